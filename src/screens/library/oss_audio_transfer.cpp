/*
 * Adapts OssService to the transfer interface of the file list, turning its JSON into a plain map
 * and its progress reports into the interface's callback. It keeps no state of its own, and errors
 * thrown by the service pass through to the caller, which can word them with friendlyError.
 */
#include "screens/library/oss_audio_transfer.h"

#include "services/cloud/oss_service.h"
#include "utils/error_utils.h"

namespace sonavi {

OssAudioTransfer& OssAudioTransfer::instance() {
  static OssAudioTransfer transfer;
  return transfer;
}

QCoro::Task<std::optional<QVariantMap>> OssAudioTransfer::getFileInfo(QString objectKey) {
  const std::optional<nlohmann::ordered_json> info = co_await OssService::instance().getFileInfo(objectKey);
  // An absent object is an empty result, while a failed request is an exception; the file list
  // relies on this difference to tell "not in the cloud" from "not reached".
  if (!info) co_return std::nullopt;
  // Only keys of the expected kind are passed on; a missing one makes the
  // copies count as different.
  QVariantMap map;
  // contains must come first, because operator[] on a const JSON value has undefined behaviour for
  // a missing key. A size sent as text or as a fraction is left out.
  if (info->contains("fileSize") && (*info)["fileSize"].is_number_integer()) {
    map.insert(QStringLiteral("fileSize"), QVariant::fromValue<qint64>((*info)["fileSize"].get<qint64>()));
  }
  if (info->contains("md5") && (*info)["md5"].is_string()) {
    map.insert(QStringLiteral("md5"), QString::fromStdString((*info)["md5"].get<std::string>()));
  }
  co_return map;
}

QCoro::Task<QString> OssAudioTransfer::getFileMd5(QString path) {
  co_return co_await OssService::instance().getFileMd5(path);
}

QCoro::Task<QString> OssAudioTransfer::uploadAudio(QString path, QString folderId, Progress progress) {
  const TransferProgress onSend = [progress](qint64 sent, qint64 total) {
    // The check allows a caller to pass an empty callback, which would throw if called.
    if (progress) progress(sent, total);
  };
  const UploadResult result = co_await OssService::instance().uploadAudio(path, folderId, onSend);
  co_return result.objectKey;
}

QCoro::Task<QString> OssAudioTransfer::downloadAudio(QString objectKey, QString folderName, QString audioFileId,
                                                     QString fileName, Progress progress) {
  const TransferProgress onReceive = [progress](qint64 received, qint64 total) {
    if (progress) progress(received, total);
  };
  co_return co_await OssService::instance().downloadAudio(objectKey, folderName, audioFileId, fileName, onReceive);
}

// The sonavi:: prefix is needed: an unqualified call would find this method and recurse without
// end.
QString OssAudioTransfer::friendlyError(const std::exception& error) const { return sonavi::friendlyError(error); }

}  // namespace sonavi
