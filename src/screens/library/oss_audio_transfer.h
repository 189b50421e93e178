#pragma once

#include "screens/library/audio_transfer.h"

namespace sonavi {

// The file list's transfers over the service's audio objects (OssService).
class OssAudioTransfer : public AudioTransfer {
 public:
  // The window's one instance.
  static OssAudioTransfer& instance();

  QCoro::Task<std::optional<QVariantMap>> getFileInfo(QString objectKey) override;
  QCoro::Task<QString> getFileMd5(QString path) override;
  QCoro::Task<QString> uploadAudio(QString path, QString folderId, Progress progress) override;
  QCoro::Task<QString> downloadAudio(QString objectKey, QString folderName, QString audioFileId, QString fileName,
                                     Progress progress) override;
  QString friendlyError(const std::exception& error) const override;
};

}  // namespace sonavi
