#pragma once

#include <QString>
#include <QVariantMap>
#include <cstdint>
#include <exception>
#include <functional>
#include <optional>
#include <qcoro/qcorotask.h>

namespace sonavi {

// What the file list needs from the service's audio object transfer: the
// stored object's information, a file's MD5, upload and download with
// progress. The window gives the file list one when the cloud client is
// there; without one the list offers no transfers.
class AudioTransfer {
 public:
  // (bytes done, total bytes); a total of 0 or less carries no progress.
  using Progress = std::function<void(std::int64_t done, std::int64_t total)>;

  virtual ~AudioTransfer() = default;
  // The object's information ({"fileSize": integer, "md5": text}), or none
  // when the service does not hold it. Throws when the service cannot be reached.
  virtual QCoro::Task<std::optional<QVariantMap>> getFileInfo(QString objectKey) = 0;
  // The MD5 of a local file's content, lowercase hexadecimal.
  virtual QCoro::Task<QString> getFileMd5(QString path) = 0;
  // Uploads a local file; the object key of the stored copy.
  virtual QCoro::Task<QString> uploadAudio(QString path, QString folderId, Progress progress) = 0;
  // Downloads an object into the documents directory as the copy of the
  // audio file record `audioFileId`; the written file's path, never one
  // another record's copy has.
  virtual QCoro::Task<QString> downloadAudio(QString objectKey, QString folderName, QString audioFileId,
                                             QString fileName, Progress progress) = 0;
  // One Chinese sentence for a failure of the calls above.
  virtual QString friendlyError(const std::exception& error) const = 0;
};

}  // namespace sonavi
