#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <QUrlQuery>
#include <QtGlobal>
#include <chrono>
#include <initializer_list>
#include <utility>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <qcoro/qcorotask.h>

#include "services/cloud/cancel_token.h"
#include "utils/http_error.h"

class QNetworkAccessManager;

namespace sonavi {

// Bytes done and bytes total of a transfer; the total is not positive when unknown.
using TransferProgress = std::function<void(qint64 done, qint64 total)>;

// The time-outs of one client; zero means none.
struct HttpTimeouts {
  std::chrono::milliseconds connect{30000};
  std::chrono::milliseconds send{0};
  std::chrono::milliseconds receive{30000};
};

// One part of a multipart form: a text field, or a file streamed from disk.
struct MultipartField {
  QString name;
  QString value;             // a text field
  QString filePath;          // a file part when not empty
  QString fileName;          // the form file name of a file part
};

struct HttpRequest {
  QByteArray method = "GET";
  QString path;  // relative to the base URL
  QUrlQuery query;
  QList<QPair<QByteArray, QByteArray>> headers;
  std::optional<nlohmann::ordered_json> json;  // sent as the body when present
  QList<MultipartField> multipart;             // a multipart body when not empty
  QByteArray bodyType;                         // with body: its content type, when not empty
  QByteArray body;                             // sent as it is when bodyType is set
  bool rawBytes = false;                       // the body is kept as bytes, not decoded
  TransferProgress onSendProgress;
  TransferProgress onReceiveProgress;
  QPointer<CancelToken> cancel;

  void setHeader(const QByteArray& name, const QByteArray& value);
};

// A query string whose values are sent exactly as given ("&", "+", "=" and
// "#" in a value stay part of it).
QUrlQuery makeQuery(const QList<std::pair<QString, QString>>& items);
QUrlQuery makeQuery(const QString& name, const QString& value);

struct HttpResponse {
  std::optional<int> statusCode;
  nlohmann::ordered_json data;  // the decoded body: object, list, text or null
  QByteArray bytes;             // the body as received
};

// The HTTP client: one network manager, a base URL, time-outs and the
// request and error hooks of its owner. Statuses outside 200..299 fail with
// HttpError, as does every transport failure. TLS certificates are always
// verified. Runs on the event thread; every wait is a co_await.
class HttpClient {
 public:
  using RequestHook = std::function<void(HttpRequest&)>;
  using ErrorHook = std::function<void(const HttpError&)>;

  HttpClient();
  ~HttpClient();
  HttpClient(const HttpClient&) = delete;
  HttpClient& operator=(const HttpClient&) = delete;

  void setBaseUrl(const QString& baseUrl) { _baseUrl = baseUrl; }
  const QString& baseUrl() const { return _baseUrl; }
  void setTimeouts(HttpTimeouts timeouts) { _timeouts = timeouts; }
  const HttpTimeouts& timeouts() const { return _timeouts; }
  void setHooks(RequestHook onRequest, ErrorHook onError);
  // Called with the service's time of an answer that tells it (header
  // "X-Service-Time", milliseconds since the epoch) and this clock's times
  // when the request left and the answer came.
  using ServiceTimeHook = std::function<void(std::int64_t serviceMs, std::int64_t sentMs, std::int64_t receivedMs)>;
  void setServiceTimeHook(ServiceTimeHook hook) { _onServiceTime = std::move(hook); }

  // Lets go of the network manager without aborting what it carries (it is
  // deleted once its last request ends); the next request makes a new one.
  void close();

  QCoro::Task<HttpResponse> send(HttpRequest request);

 private:
  struct Manager;
  std::shared_ptr<Manager> manager();
  QUrl urlFor(const HttpRequest& request) const;

  QString _baseUrl;
  HttpTimeouts _timeouts;
  RequestHook _onRequest;
  ErrorHook _onError;
  ServiceTimeHook _onServiceTime;
  std::shared_ptr<Manager> _manager;
};

}  // namespace sonavi
