#include "services/cloud/api_client.h"

#include <QDebug>
#include <cstdlib>

#include "services/cloud/auth_state.h"
#include "services/cloud/service_url.h"
#include "services/storage/storage_service.h"
#include "utils/date_utils.h"

namespace sonavi {

ApiClient& ApiClient::instance() {
  static ApiClient client;
  return client;
}

void ApiClient::init() {
  // Stamps of changes are in the service's time: the offset its last answer
  // told is kept with the settings, for a start that has not talked to it yet.
  AppDateUtils::setServiceOffsetMillis(StorageService::instance().serviceClockOffset());
  _configure();
}

void ApiClient::_configure() {
  _http.setServiceTimeHook([](std::int64_t serviceMs, std::int64_t sentMs, std::int64_t receivedMs) {
    const std::int64_t offset = serviceMs - (sentMs + receivedMs) / 2;
    // Kept when it moved by more than the jitter of one answer.
    if (std::llabs(offset - AppDateUtils::serviceOffsetMillis()) < 20) return;
    AppDateUtils::setServiceOffsetMillis(offset);
    try {
      StorageService::instance().saveServiceClockOffset(offset);
    } catch (const std::exception& e) {
      qDebug().noquote() << "[ApiClient] saving the service's clock offset failed:" << e.what();
    }
  });
  _http.setBaseUrl(ServiceUrl::get());
  _http.setTimeouts(_timeouts);
  _http.setHooks([this](HttpRequest& r) { _onRequest(r); },
                 [this](const HttpError& e) {
                   if (e.statusCode() == 401) _handleUnauthorized(e.body());
                 });
}

void ApiClient::resetConnection() {
  _http.close();
  // The offset in use stays: the store may be closed by now (a data folder being switched, the
  // end of a test), and it holds nothing newer than what the answers already set.
  _configure();
}

void ApiClient::setTimeouts(HttpTimeouts timeouts) {
  // Kept as a member as well, so that init applies the same limits again after a reset.
  _timeouts = timeouts;
  _http.setTimeouts(timeouts);
}

void ApiClient::_onRequest(HttpRequest& request) {
  // Settings are read for each request, so a new or cleared token counts from the next request on.
  // Without a token the Authorization header is left out, as for a request made before login.
  const auto settings = StorageService::instance().getSettings();
  if (settings->token && !settings->token->isEmpty()) {
    request.setHeader("Authorization", "Bearer " + settings->token->toUtf8());
  }
  request.setHeader("X-Timezone-Offset", AppDateUtils::getTimeZoneOffset().toUtf8());
}

void ApiClient::_handleUnauthorized(const nlohmann::ordered_json& body) {
  // TOKEN_EXPIRED and DEVICE_REVOKED are told apart by the service, but every
  // 401 ends the login the same way; the e-mail and creation time stay.
  QString code;
  // The body of a 401 can have any shape. Checking for an object, the key and a string first keeps
  // the lookup and conversion from throwing; otherwise the code stays empty and the login is
  // cleared all the same.
  if (body.is_object() && body.contains("code") && body["code"].is_string()) {
    code = QString::fromStdString(body["code"].get<std::string>());
  }
  qDebug().noquote() << "[ApiClient] 401, login cleared" << (code.isEmpty() ? QString() : "code=" + code);
  try {
    auto& storage = StorageService::instance();
    auto settings = storage.getSettings();
    settings->token.reset();
    settings->userId.reset();
    settings->deviceId.reset();
    storage.saveSettings(settings);
  } catch (const std::exception& e) {
    // A failed save is only logged, so the listeners below are still notified.
    qDebug().noquote() << "[ApiClient] saving the cleared login failed:" << e.what();
  }
  AuthState::instance().notifyChanged();
}

// Copies JSON for a log line, recursing through objects and arrays. Masking goes by key name, so
// the object branch decides what is hidden.
nlohmann::ordered_json ApiClient::maskedForLog(const nlohmann::ordered_json& data) {
  if (data.is_array()) {
    // A long list (a sync batch of hundreds of records) shows its first
    // items and how many more: the log line stays a line, and copying the
    // whole body for it would cost more than sending it.
    constexpr std::size_t kShown = 2;
    nlohmann::ordered_json out = nlohmann::ordered_json::array();
    // A list of 300 records gives two masked items and then the text "… 298 more".
    for (std::size_t i = 0; i < data.size() && i < kShown; ++i) out.push_back(maskedForLog(data[i]));
    if (data.size() > kShown) out.push_back("… " + std::to_string(data.size() - kShown) + " more");
    return out;
  }
  if (!data.is_object()) return data;
  nlohmann::ordered_json out = nlohmann::ordered_json::object();
  for (const auto& [key, value] : data.items()) {
    // Lower case makes the match independent of spelling: "accessToken" and "ACCESS_TOKEN" both
    // contain "token". "code" and "pwd" must match the whole key, so "statusCode" stays readable.
    const QString k = QString::fromStdString(key).toLower();
    const bool secret = k == QLatin1String("code") || k.contains(QLatin1String("token")) ||
                        k.contains(QLatin1String("password")) || k.contains(QLatin1String("passwd")) ||
                        k == QLatin1String("pwd") || k.contains(QLatin1String("secret"));
    // A secret key hides its whole value, even a nested object or list, without descending into
    // it.
    out[key] = secret ? nlohmann::ordered_json("***") : maskedForLog(value);
  }
  return out;
}

QCoro::Task<HttpResponse> ApiClient::get(QString path, QUrlQuery queryParameters) {
  HttpRequest r;
  r.path = path;
  r.query = queryParameters;
  co_return co_await _http.send(std::move(r));
}

QCoro::Task<HttpResponse> ApiClient::post(QString path, nlohmann::ordered_json data) {
  // Has to come before the body is moved into the request below, after which data no longer holds
  // it.
  qDebug().noquote() << "ApiClient.post: path=" + path + ", data=" + QString::fromStdString(maskedForLog(data).dump());
  const auto settings = StorageService::instance().getSettings();
  // Logs only whether a token is present, not the token itself.
  qDebug().noquote() << "ApiClient.post: hasToken=" +
                            QString::fromLatin1(settings->token && !settings->token->isEmpty() ? "true" : "false");
  HttpRequest r;
  r.method = "POST";
  r.path = path;
  r.json = std::move(data);
  co_return co_await _http.send(std::move(r));
}

QCoro::Task<HttpResponse> ApiClient::postBytes(QString path, QByteArray body, QByteArray contentType) {
  qDebug().noquote() << "ApiClient.postBytes: path=" + path + ", bytes=" + QString::number(body.size());
  HttpRequest r;
  r.method = "POST";
  r.path = path;
  r.bodyType = std::move(contentType);
  r.body = std::move(body);
  co_return co_await _http.send(std::move(r));
}

QCoro::Task<HttpResponse> ApiClient::deleteRequest(QString path) {
  HttpRequest r;
  r.method = "DELETE";
  r.path = path;
  co_return co_await _http.send(std::move(r));
}

QCoro::Task<HttpResponse> ApiClient::uploadFile(QList<QPair<QString, QString>> fields, QString filename,
                                                QString filePath, TransferProgress onSendProgress,
                                                QPointer<CancelToken> cancel) {
  HttpRequest r;
  r.method = "POST";
  r.path = QStringLiteral("/api/upload");
  // The file part goes first and carries a path and a file name; the plain fields that follow
  // carry a name and a value and leave those two empty.
  r.multipart.append(MultipartField{QStringLiteral("file"), QString(), filePath, filename});
  for (const auto& [name, value] : fields) r.multipart.append(MultipartField{name, value, QString(), QString()});
  r.onSendProgress = std::move(onSendProgress);
  r.cancel = cancel;
  co_return co_await _http.send(std::move(r));
}

QCoro::Task<HttpResponse> ApiClient::download(QString path, QUrlQuery queryParameters,
                                              TransferProgress onReceiveProgress, QPointer<CancelToken> cancel) {
  HttpRequest r;
  r.path = path;
  r.query = queryParameters;
  r.rawBytes = true;
  r.onReceiveProgress = std::move(onReceiveProgress);
  r.cancel = cancel;
  co_return co_await _http.send(std::move(r));
}

// Gives none for a 404, for a status other than 200 and for a null body. Other HTTP errors are
// rethrown, so a caller can tell a missing file from a failed request.
QCoro::Task<std::optional<nlohmann::ordered_json>> ApiClient::getFileInfo(QString objectKey) {
  const QUrlQuery q = makeQuery(QStringLiteral("objectKey"), objectKey);
  try {
    HttpResponse response = co_await get(QStringLiteral("/api/file/info"), q);
    if (response.statusCode == 200 && !response.data.is_null()) co_return response.data;
    co_return std::nullopt;
  } catch (const HttpError& e) {
    if (e.statusCode() == 404) co_return std::nullopt;
    throw;
  }
}

QCoro::Task<HttpResponse> ApiClient::login(nlohmann::ordered_json body) {
  // Going through post means the credentials in the body are masked in its log line.
  co_return co_await post(QStringLiteral("/api/auth/login"), std::move(body));
}

QCoro::Task<HttpResponse> ApiClient::sendCode(QString email) {
  nlohmann::ordered_json body = nlohmann::ordered_json::object();
  body["email"] = email.toStdString();
  co_return co_await post(QStringLiteral("/api/auth/send-code"), std::move(body));
}

}  // namespace sonavi
