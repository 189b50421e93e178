#pragma once

#include <QPointer>
#include <QString>
#include <nlohmann/json.hpp>
#include <optional>
#include <qcoro/qcorotask.h>

#include "services/cloud/cancel_token.h"
#include "services/cloud/http_client.h"

namespace sonavi {

struct UploadResult {
  QString objectKey;  // as the service gave it; never built or parsed here
};

// Audio objects on the service: upload, download into the documents
// directory's sync folder, the MD5 of a local file and an object's size and MD5.
class OssService {
 public:
  static OssService& instance();

  QCoro::Task<UploadResult> uploadAudio(QString localPath, QString folderId, TransferProgress onSendProgress = {},
                                        QPointer<CancelToken> cancel = {});
  // Writes the object to downloadPath(subfolder, audioFileId, fileName) and
  // returns that full path. A failed or cancelled download leaves nothing
  // under that name (an earlier file there stays as it was).
  QCoro::Task<QString> downloadAudio(QString objectKey, QString subfolder, QString audioFileId, QString fileName,
                                     TransferProgress onReceiveProgress = {}, QPointer<CancelToken> cancel = {});
  // 32 lower-case hexadecimal digits; the file is read in chunks.
  QCoro::Task<QString> getFileMd5(QString path);
  // "fileSize" and "md5", or nothing when the service has no such object.
  QCoro::Task<std::optional<nlohmann::ordered_json>> getFileInfo(QString objectKey);

  // Where the audio file record `audioFileId` named `fileName` is downloaded:
  // "sync/<subfolder>/<id>_<fileName>" under the documents directory, <id>
  // being the record id's first eight characters, so two records of one name
  // in one folder get a file each. Where another live record points at that
  // path already, the whole id is used (then the whole id and a number), so
  // a download never replaces a file another record plays.
  static QString downloadPath(const QString& subfolder, const QString& audioFileId, const QString& fileName);
  // The user's sentence for a failed upload or download request.
  static QString uploadErrorMessage(const HttpError& error);
  static QString downloadErrorMessage(const HttpError& error);

 private:
  OssService() = default;
};

}  // namespace sonavi
