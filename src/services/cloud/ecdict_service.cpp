/*
 * Looks words up and caches their pronunciations as files, with a client of its own. Both calls
 * turn an HttpError or a standard exception into an empty result and a log line, apart from a 404
 * in queryWord, which is not logged. getTtsAudio looks on disk first and goes to the service only
 * when the file is not there.
 */
#include "services/cloud/ecdict_service.h"

#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QSaveFile>

#include "services/cloud/cloud_paths.h"
#include "services/cloud/service_url.h"

namespace sonavi {

EcdictService& EcdictService::instance() {
  static EcdictService service;
  return service;
}

EcdictService::EcdictService() {
  _http.setTimeouts({std::chrono::seconds(30), std::chrono::seconds(30), std::chrono::seconds(30)});
}

HttpClient& EcdictService::http() {
  // The base URL is read on first use rather than in the constructor, and only once, so an address
  // set on the client afterwards is not overwritten.
  if (!_configured) {
    _http.setBaseUrl(ServiceUrl::get());
    _configured = true;
  }
  return _http;
}

QString EcdictService::pronunciationPath(const QString& word) {
  // Lower-casing makes Apple and apple share apple.mp3; getTtsAudio queries with the same
  // lower-case form.
  return CloudPaths::documentsDirectory() + QStringLiteral("/word/") + CloudPaths::singleComponent(word.toLower()) +
         QStringLiteral(".mp3");
}

QCoro::Task<std::optional<EcdictEntry>> EcdictService::queryWord(QString word) {
  HttpRequest request;
  request.path = QStringLiteral("/api/ecdict/query");
  request.query = makeQuery(QStringLiteral("word"), word);
  try {
    const HttpResponse response = co_await http().send(std::move(request));
    if (response.statusCode == 200 && response.data.is_object()) co_return EcdictEntry::fromJson(response.data);
    co_return std::nullopt;
  } catch (const HttpError& e) {
    if (e.statusCode() != 404) {
      qDebug().noquote() << "EcdictService.queryWord " + QString::fromLatin1(HttpError::kTypeName) + ": " +
                                httpErrorKindName(e.kind()) + " " + e.message();
    }
  } catch (const std::exception& e) {
    qDebug().noquote() << "EcdictService.queryWord error: " + QString::fromUtf8(e.what());
  }
  co_return std::nullopt;
}

QCoro::Task<std::optional<QString>> EcdictService::getTtsAudio(QString word) {
  const QString key = word.toLower();
  const QString path = pronunciationPath(word);
  try {
    if (QFileInfo::exists(path)) co_return path;
    const QString directory = CloudPaths::documentsDirectory() + QStringLiteral("/word");
    if (!QDir().mkpath(directory)) throw std::runtime_error(("cannot create " + directory).toStdString());
    HttpRequest request;
    request.path = QStringLiteral("/api/ecdict/tts");
    request.query = makeQuery(QStringLiteral("word"), key);
    // Audio is wanted as bytes; without this, send would also decode the body as JSON or text.
    request.rawBytes = true;
    const HttpResponse response = co_await http().send(std::move(request));
    // An empty body is not written, as the file would then count as a cached pronunciation from
    // then on.
    if (response.statusCode != 200 || response.bytes.isEmpty()) co_return std::nullopt;
    // Renamed into place only when complete: a failed write leaves no file,
    // so the next request tries again.
    QSaveFile file(path);
    // A short write counts as failure, and commit runs only after the whole body is written. The
    // throw is caught below, so the caller gets nothing.
    if (!file.open(QIODevice::WriteOnly) || file.write(response.bytes) != response.bytes.size() || !file.commit()) {
      throw std::runtime_error(("cannot write " + path + ": " + file.errorString()).toStdString());
    }
    co_return path;
  } catch (const HttpError& e) {
    qDebug().noquote() << "EcdictService.getTtsAudio " + QString::fromLatin1(HttpError::kTypeName) + ": " +
                              httpErrorKindName(e.kind()) + " " + e.message();
  } catch (const std::exception& e) {
    qDebug().noquote() << "EcdictService.getTtsAudio error: " + QString::fromUtf8(e.what());
  }
  co_return std::nullopt;
}

}  // namespace sonavi
