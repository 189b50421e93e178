#pragma once

#include <QString>
#include <QUrlQuery>
#include <optional>

#include "services/cloud/http_client.h"

namespace sonavi {

// The one gateway to the service's API for account, transfer, recognition,
// sync and points calls. Every request carries the login token (read afresh
// from the settings) and the local time-zone offset; a 401 answer drops the
// login (AuthState tells the screens), and the call still fails.
class ApiClient {
 public:
  static ApiClient& instance();

  // The service's clock offset kept with the settings, then the base URL from the service URL
  // setting, the time-outs and the hooks.
  void init();
  // Lets the current connection finish what it carries and starts a fresh one.
  void resetConnection();
  // Tests shorten the time-outs; init() keeps what was set here.
  void setTimeouts(HttpTimeouts timeouts);

  QCoro::Task<HttpResponse> get(QString path, QUrlQuery queryParameters = {});
  QCoro::Task<HttpResponse> post(QString path, nlohmann::ordered_json data);
  QCoro::Task<HttpResponse> deleteRequest(QString path);
  // A POST whose body is the bytes given (a recording), not JSON.
  QCoro::Task<HttpResponse> postBytes(QString path, QByteArray body, QByteArray contentType);
  // Multipart POST to /api/upload: the text fields, then the file.
  QCoro::Task<HttpResponse> uploadFile(QList<QPair<QString, QString>> fields, QString filename, QString filePath,
                                       TransferProgress onSendProgress = {}, QPointer<CancelToken> cancel = {});
  // Raw bytes of a GET, with receive progress.
  QCoro::Task<HttpResponse> download(QString path, QUrlQuery queryParameters, TransferProgress onReceiveProgress = {},
                                     QPointer<CancelToken> cancel = {});
  // The object's information, or nothing when the service has no such object.
  QCoro::Task<std::optional<nlohmann::ordered_json>> getFileInfo(QString objectKey);
  QCoro::Task<HttpResponse> login(nlohmann::ordered_json body);
  QCoro::Task<HttpResponse> sendCode(QString email);

  HttpClient& http() { return _http; }

  // The request body as written to the debug log: values of one-time codes,
  // tokens and password-like keys are masked, and a list longer than two
  // items shows its first two and how many more.
  static nlohmann::ordered_json maskedForLog(const nlohmann::ordered_json& data);

 private:
  // Base URL, time-outs and hooks; reads nothing from the store.
  void _configure();
  ApiClient() = default;
  void _onRequest(HttpRequest& request);
  void _handleUnauthorized(const nlohmann::ordered_json& body);

  HttpClient _http;
  HttpTimeouts _timeouts{std::chrono::seconds(30), std::chrono::milliseconds(0), std::chrono::seconds(30)};
};

}  // namespace sonavi
