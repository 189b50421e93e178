/*
 * Uploads audio files to the service and downloads them into the sync folder, turning request
 * failures into sentences for the user. Both transfers check the login first, then wait on
 * ApiClient. An HttpError is logged and becomes an AppException through the matching message
 * function, while other standard exceptions from the transfer are logged and passed on unchanged.
 * A download gets its path only after the body has arrived, by asking StorageService which paths
 * other records hold.
 */
#include "services/cloud/oss_service.h"

#include <QCryptographicHash>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include "services/cloud/api_client.h"
#include "services/cloud/cloud_paths.h"
#include "services/storage/storage_service.h"
#include "utils/app_exception.h"
#include "utils/json_fields.h"
#include "utils/json_text.h"

namespace sonavi {

namespace {

const QString kLoginRequired = QStringLiteral("请登录后使用此功能");

// How much of a record id prefixes its downloaded file's name.
constexpr qsizetype kIdPrefixLength = 8;

QString serverErrorText(int status) { return QStringLiteral("服务器异常 (%1)，请稍后重试").arg(status); }

QString statusText(const HttpError& e) {
  return e.statusCode() ? QString::number(*e.statusCode()) : QStringLiteral("null");
}

bool loggedIn() { return StorageService::instance().getSettings()->isLoggedIn(); }

}  // namespace

// Each kind named in the switch returns at once except badResponse, which goes on to the reply
// itself: first status 413, then the error text in the body, then the bare status number.
QString OssService::uploadErrorMessage(const HttpError& e) {
  switch (e.kind()) {
    case HttpErrorKind::connectionTimeout: return QStringLiteral("连接超时，请重试");
    case HttpErrorKind::sendTimeout: return QStringLiteral("发送超时，请重试");
    case HttpErrorKind::receiveTimeout: return QStringLiteral("接收超时，请重试");
    case HttpErrorKind::badCertificate: return QStringLiteral("网络异常，请稍后重试");
    case HttpErrorKind::cancelled: return QStringLiteral("请求已取消");
    case HttpErrorKind::connectionError: return QStringLiteral("网络连接失败，请重试");
    case HttpErrorKind::unknown: return QStringLiteral("网络异常，请稍后重试");
    case HttpErrorKind::badResponse: break;
  }
  // Tested before the body is read, so the size sentence wins over any error text the server sent.
  // An absent status compares unequal to 413.
  if (e.statusCode() == 413) return QStringLiteral("文件超过 10MB 限制，无法上传");
  qDebug().noquote() << "OssService.uploadAudio badResponse: statusCode=" + statusText(e) +
                            ", data=" + QString::fromStdString(e.body().dump());
  const auto& body = e.body();
  // The contains test must come first, because operator[] on a const json needs the key to exist.
  // A null error counts as no text and falls through to the status sentence.
  if (body.is_object() && body.contains("error") && !body["error"].is_null()) return jsonAsText(body["error"]);
  return serverErrorText(e.statusCode().value_or(0));
}

QString OssService::downloadErrorMessage(const HttpError& e) {
  switch (e.kind()) {
    case HttpErrorKind::connectionTimeout: return QStringLiteral("连接超时，请重试");
    case HttpErrorKind::sendTimeout: return QStringLiteral("发送超时，请重试");
    case HttpErrorKind::receiveTimeout: return QStringLiteral("接收超时，请重试");
    case HttpErrorKind::cancelled: return QStringLiteral("请求已取消");
    case HttpErrorKind::connectionError: return QStringLiteral("网络连接失败，请检查网络后重试");
    // Kinds without a sentence here, badResponse among them, go by status: 404 gives the server
    // sentence with 404 in it, and no status gives the general network one.
    default: break;
  }
  if (e.statusCode()) return serverErrorText(*e.statusCode());
  return QStringLiteral("网络异常，请稍后重试");
}

OssService& OssService::instance() {
  static OssService service;
  return service;
}

// Tries names until one is free. If singleComponent leaves them unchanged, id 0123456789 and file
// a.mp3 give 01234567_a.mp3, then 0123456789_a.mp3, then 0123456789-2_a.mp3 and so on. An id of
// eight characters or fewer gives the same path twice before the number is added.
QString OssService::downloadPath(const QString& subfolder, const QString& audioFileId, const QString& fileName) {
  const QString folder = CloudPaths::documentsDirectory() + QStringLiteral("/sync/") +
                         CloudPaths::singleComponent(subfolder) + QLatin1Char('/');
  const QString name = QLatin1Char('_') + CloudPaths::singleComponent(fileName);
  const QString id = CloudPaths::singleComponent(audioFileId);
  const StorageService& storage = StorageService::instance();
  auto usedByOther = [&](const QString& path) {
    // Until the storage is initialized no path counts as used, so the first candidate is taken.
    // The lookup gets the record id as passed in, not the form made for the file name.
    return storage.isInitialized() && storage.isLocalPathUsedByOther(path, audioFileId);
  };
  QString path = folder + id.left(kIdPrefixLength) + name;
  for (int n = 1; usedByOther(path); ++n) {
    path = folder + (n == 1 ? id : id + QLatin1Char('-') + QString::number(n)) + name;
  }
  return path;
}

// The parameters are values because the coroutine can outlive the expression that called it; a
// reference could dangle after the co_await.
QCoro::Task<UploadResult> OssService::uploadAudio(QString localPath, QString folderId, TransferProgress onSendProgress,
                                                  QPointer<CancelToken> cancel) {
  if (!loggedIn()) throw AppException(kLoginRequired);
  if (!QFileInfo(localPath).isFile()) throw AppException(QStringLiteral("文件不存在: ") + localPath);
  const qsizetype slash = localPath.lastIndexOf(QLatin1Char('/'));
  const QString fileName = slash < 0 ? localPath : localPath.mid(slash + 1);
  qDebug().noquote() << "OssService.uploadAudio: localPath=" + localPath;

  try {
    QList<QPair<QString, QString>> fields;
    fields.append(qMakePair(QStringLiteral("filename"), fileName));
    fields.append(qMakePair(QStringLiteral("enableAsr"), QStringLiteral("false")));
    fields.append(qMakePair(QStringLiteral("folderId"), folderId));
    const HttpResponse response = co_await ApiClient::instance().uploadFile(
        std::move(fields), fileName, localPath, std::move(onSendProgress), cancel);
    qDebug().noquote() << "OssService.uploadAudio: response=" + QString::fromStdString(response.data.dump());
    co_return UploadResult{json_fields::text(json_fields::object(response.data, "upload response"), "objectKey")};
  } catch (const HttpError& e) {
    qDebug().noquote() << "OssService.uploadAudio " + QString::fromLatin1(HttpError::kTypeName) + ": " +
                              httpErrorKindName(e.kind());
    throw AppException(uploadErrorMessage(e));
  } catch (const std::exception& e) {
    qDebug().noquote() << "OssService.uploadAudio error: " + QString::fromUtf8(e.what());
    // A bare throw passes on the same object with its real type; throwing e would cut it down to
    // std::exception.
    throw;
  }
}

QCoro::Task<QString> OssService::downloadAudio(QString objectKey, QString subfolder, QString audioFileId,
                                               QString fileName, TransferProgress onReceiveProgress,
                                               QPointer<CancelToken> cancel) {
  if (!loggedIn()) throw AppException(kLoginRequired);
  const QUrlQuery query = makeQuery(QStringLiteral("objectKey"), objectKey);
  try {
    const HttpResponse response = co_await ApiClient::instance().download(
        QStringLiteral("/api/download"), query, std::move(onReceiveProgress), cancel);
    // Chosen after the wait, so it reflects the records as they are once the transfer is over. No
    // co_await follows, so no other work on this thread comes between the choice and the commit.
    const QString path = downloadPath(subfolder, audioFileId, fileName);
    const QString directory = QFileInfo(path).absolutePath();
    if (!QDir().mkpath(directory)) throw std::runtime_error(("cannot create " + directory).toStdString());
    // Written beside the final name and renamed over it once complete, so
    // a failure never leaves part of a file under the name.
    QSaveFile file(path);
    // The order matters: commit does the rename and runs only once every byte was accepted. If
    // open or write fails, the uncommitted QSaveFile drops its temporary file when destroyed.
    if (!file.open(QIODevice::WriteOnly) || file.write(response.bytes) != response.bytes.size() || !file.commit()) {
      throw std::runtime_error(("cannot write " + path + ": " + file.errorString()).toStdString());
    }
    co_return path;
  } catch (const HttpError& e) {
    qDebug().noquote() << "OssService.downloadAudio " + QString::fromLatin1(HttpError::kTypeName) + ": " +
                              httpErrorKindName(e.kind());
    throw AppException(downloadErrorMessage(e));
  } catch (const std::exception& e) {
    qDebug().noquote() << "OssService.downloadAudio error: " + QString::fromUtf8(e.what());
    throw;
  }
}

QCoro::Task<QString> OssService::getFileMd5(QString path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) throw AppException(QStringLiteral("文件不存在: ") + path);
  QCryptographicHash hash(QCryptographicHash::Md5);
  QByteArray chunk;
  while (!(chunk = file.read(256 * 1024)).isEmpty()) hash.addData(chunk);
  // An empty read means either the end or a failure. Without this test a half-read file would
  // yield a digest that looks valid; an empty file passes and gives the digest of zero bytes.
  if (file.error() != QFileDevice::NoError) {
    throw std::runtime_error(("cannot read " + path + ": " + file.errorString()).toStdString());
  }
  co_return QString::fromLatin1(hash.result().toHex());
}

QCoro::Task<std::optional<nlohmann::ordered_json>> OssService::getFileInfo(QString objectKey) {
  co_return co_await ApiClient::instance().getFileInfo(objectKey);
}

}  // namespace sonavi
