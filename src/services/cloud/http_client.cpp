/*
 * Sends requests as coroutines: the owner's hook may alter the request first, its fields decide
 * the form of the body, and the reply is awaited while a watcher on the same thread runs the
 * timers. The watcher notes why it stopped a transfer before aborting it, so after the wait that
 * reason is read ahead of the HTTP status and the network error. Failures go through the error
 * hook and are then thrown. Requests are counted against a shared network manager, which lets the
 * client retire it while they are still running.
 */
#include "utils/date_utils.h"
#include "services/cloud/http_client.h"

#include <QCoreApplication>
#include <QDebug>
#include <QFile>
#include <QHttpMultiPart>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSslError>
#include <QTimer>
#include <qcoro/qcoronetworkreply.h>

namespace sonavi {

// Names match without regard to case, so setting "content-type" overwrites the value of a stored
// "Content-Type" and keeps the stored spelling and position.
void HttpRequest::setHeader(const QByteArray& name, const QByteArray& value) {
  for (auto& h : headers) {
    if (h.first.compare(name, Qt::CaseInsensitive) == 0) {
      h.second = value;
      return;
    }
  }
  headers.append({name, value});
}

QUrlQuery makeQuery(const QList<std::pair<QString, QString>>& items) {
  QUrlQuery q;
  for (const auto& [name, value] : items) {
    // QUrlQuery expects text that is already encoded and would leave "&" or "+" as delimiters.
    // Encoding first turns "a&b" into "a%26b" and "+" into "%2B". The encoded text is ASCII, so
    // the Latin-1 conversion loses nothing.
    q.addQueryItem(QString::fromLatin1(QUrl::toPercentEncoding(name)),
                   QString::fromLatin1(QUrl::toPercentEncoding(value)));
  }
  return q;
}

QUrlQuery makeQuery(const QString& name, const QString& value) {
  QList<std::pair<QString, QString>> items;
  items.append(std::make_pair(name, value));
  return makeQuery(items);
}

// A network manager and the number of requests it still carries; once let
// go of, it is deleted when the last of them ends.
struct HttpClient::Manager {
  QPointer<QNetworkAccessManager> nam;
  int inFlight = 0;
  bool retired = false;

  // Runs after each of the two events that can complete the condition: retirement and the end of a
  // request. With two requests running, close() deletes nothing, the first end leaves the count at
  // 1, and the second brings it to 0 and deletes the manager.
  void release() {
    if (retired && inFlight == 0 && nam) nam->deleteLater();
  }
};

namespace {

// Watches one reply: the connect, send and receive time-outs, cancellation
// and progress. When a time-out fires or the transfer is cancelled, the
// reply is aborted and the reason kept.
class TransferWatch : public QObject {
 public:
  TransferWatch(QNetworkReply* reply, const HttpTimeouts& timeouts, bool hasBody, const HttpRequest& request)
      : _reply(reply), _timeouts(timeouts), _hasBody(hasBody) {
    for (QTimer* t : {&_connectTimer, &_sendTimer, &_receiveTimer}) t->setSingleShot(true);
    connect(&_connectTimer, &QTimer::timeout, this, [this] { stop(HttpErrorKind::connectionTimeout); });
    connect(&_sendTimer, &QTimer::timeout, this, [this] { stop(HttpErrorKind::sendTimeout); });
    connect(&_receiveTimer, &QTimer::timeout, this, [this] { stop(HttpErrorKind::receiveTimeout); });
    // The connect time-out runs from construction; the signals below stop it and start the send or
    // receive timer in its place.
    arm(_connectTimer, _timeouts.connect);

    connect(reply, &QNetworkReply::uploadProgress, this,
            [this, cb = request.onSendProgress](qint64 sent, qint64 total) {
              _connectTimer.stop();
              // At 4096 of 4096 bytes the upload is done and waiting for the answer begins; at
              // 1024 of 4096 the send timer starts afresh.
              if (sent > 0 && total > 0 && sent >= total) {
                _sendTimer.stop();
                arm(_receiveTimer, _timeouts.receive);
              } else if (_hasBody) {
                // Bytes still going out: the server cannot be expected to answer yet.
                arm(_sendTimer, _timeouts.send);
                // A receive timer that is already running is pushed back too, so it cannot expire
                // in the middle of an upload.
                if (_receiveTimer.isActive()) arm(_receiveTimer, _timeouts.receive);
              }
              if (cb && total > 0) cb(sent, total);
            });
    connect(reply, &QNetworkReply::requestSent, this, [this] {
      _connectTimer.stop();
      _sendTimer.stop();
      arm(_receiveTimer, _timeouts.receive);
    });
    connect(reply, &QNetworkReply::metaDataChanged, this, [this] { received(); });
    connect(reply, &QNetworkReply::downloadProgress, this,
            [this, cb = request.onReceiveProgress](qint64 got, qint64 total) {
              received();
              if (cb) cb(got, total);
            });
    // The texts are only collected for the final error. Nothing here tells Qt to ignore them, so
    // the handshake still fails.
    connect(reply, &QNetworkReply::sslErrors, this, [this](const QList<QSslError>& errors) {
      for (const auto& e : errors) _sslErrors << e.errorString();
    });
    if (request.cancel) {
      connect(request.cancel.data(), &CancelToken::cancelled, this, [this] { stop(HttpErrorKind::cancelled); });
    }
  }

  std::optional<HttpErrorKind> stopped() const { return _stopped; }
  const QStringList& sslErrors() const { return _sslErrors; }
  void finish() {
    _connectTimer.stop();
    _sendTimer.stop();
    _receiveTimer.stop();
  }

 private:
  // Starting a running timer restarts its full period. A zero duration leaves the timer off, which
  // is how the default send time-out means no limit.
  static void arm(QTimer& timer, std::chrono::milliseconds ms) {
    if (ms.count() > 0) timer.start(ms);
  }
  // Each arrival restarts the receive timer, so it limits silence and not the whole download: with
  // 30 s allowed, data every 10 s can go on for minutes.
  void received() {
    _connectTimer.stop();
    _sendTimer.stop();
    arm(_receiveTimer, _timeouts.receive);
  }
  void stop(HttpErrorKind why) {
    // The first reason wins, so a cancel that follows a time-out changes nothing, and a reply that
    // has already finished is not turned into a failure.
    if (_stopped || _reply->isFinished()) return;
    _stopped = why;
    finish();
    // Aborting finishes the reply, which resumes the awaiting request at
    // once; queue it so that this watch is not deleted under its own slot.
    QMetaObject::invokeMethod(_reply, &QNetworkReply::abort, Qt::QueuedConnection);
  }

  QNetworkReply* _reply;
  HttpTimeouts _timeouts;
  bool _hasBody;
  QTimer _connectTimer;
  QTimer _sendTimer;
  QTimer _receiveTimer;
  std::optional<HttpErrorKind> _stopped;
  QStringList _sslErrors;
};

// An empty body becomes null. The parser is told not to throw, so malformed JSON falls through and
// is kept as text, as is a body of another content type.
nlohmann::ordered_json decodeBody(const QByteArray& bytes, const QByteArray& contentType) {
  if (bytes.isEmpty()) return nullptr;
  if (contentType.toLower().contains("json")) {
    auto parsed = nlohmann::ordered_json::parse(bytes.constBegin(), bytes.constEnd(), nullptr, false);
    if (!parsed.is_discarded()) return parsed;
  }
  // Going through QString replaces invalid UTF-8 sequences, which the JSON library would otherwise
  // reject when the value is dumped.
  return QString::fromUtf8(bytes).toStdString();
}

// Consulted only when there is no HTTP status and the watch did not stop the transfer. A failed
// handshake counts as a bad certificate only if certificate errors were collected; otherwise it is
// a connection error.
HttpErrorKind kindOf(QNetworkReply::NetworkError error, bool sslErrors) {
  switch (error) {
    case QNetworkReply::ConnectionRefusedError:
    case QNetworkReply::RemoteHostClosedError:
    case QNetworkReply::HostNotFoundError:
    case QNetworkReply::TemporaryNetworkFailureError:
    case QNetworkReply::NetworkSessionFailedError:
    case QNetworkReply::UnknownNetworkError:
    case QNetworkReply::ProxyConnectionRefusedError:
    case QNetworkReply::ProxyConnectionClosedError:
    case QNetworkReply::ProxyNotFoundError:
      return HttpErrorKind::connectionError;
    case QNetworkReply::TimeoutError:
    case QNetworkReply::ProxyTimeoutError:
      return HttpErrorKind::connectionTimeout;
    case QNetworkReply::SslHandshakeFailedError:
      return sslErrors ? HttpErrorKind::badCertificate : HttpErrorKind::connectionError;
    case QNetworkReply::OperationCanceledError:
      return HttpErrorKind::cancelled;
    default:
      return HttpErrorKind::unknown;
  }
}

// Deletes the reply (and its multipart body) once the request is over.
struct ReplyGuard {
  QNetworkReply* reply;
  ~ReplyGuard() {
    if (reply) reply->deleteLater();
  }
};

// Counts a request against its manager for as long as it runs.
struct InFlight {
  // Shared ownership keeps the record alive after close() has reset the client's own pointer. The
  // destructor body calls done() before this member is released.
  std::shared_ptr<void> manager;
  std::function<void()> done;
  ~InFlight() { done(); }
};

}  // namespace

HttpClient::HttpClient() = default;

HttpClient::~HttpClient() { close(); }

void HttpClient::setHooks(RequestHook onRequest, ErrorHook onError) {
  _onRequest = std::move(onRequest);
  _onError = std::move(onError);
}

void HttpClient::close() {
  if (!_manager) return;
  _manager->retired = true;
  _manager->release();
  _manager.reset();
}

std::shared_ptr<HttpClient::Manager> HttpClient::manager() {
  if (!_manager || !_manager->nam) {
    _manager = std::make_shared<Manager>();
    // Owned by the application object, so nothing outlives the event loop.
    _manager->nam = new QNetworkAccessManager(QCoreApplication::instance());
    // Redirects only within the service's own origin: the login token must
    // never follow a redirect to another host.
    _manager->nam->setRedirectPolicy(QNetworkRequest::SameOriginRedirectPolicy);
  }
  return _manager;
}

QUrl HttpClient::urlFor(const HttpRequest& request) const {
  QString base = _baseUrl;
  while (base.endsWith(QLatin1Char('/'))) base.chop(1);
  // A base ending in "/v1//" with the path "/words" gives "/v1/words". The path must bring its own
  // leading slash, and a query written inside the path survives when the request's query is empty.
  QUrl url(base + request.path);
  if (!request.query.isEmpty()) url.setQuery(request.query);
  return url;
}

QCoro::Task<HttpResponse> HttpClient::send(HttpRequest request) {
  if (_onRequest) _onRequest(request);
  // The hooks are copied into the coroutine, and nothing after the wait reads a member of the
  // client, so a request can finish after its client is gone.
  const ErrorHook onError = _onError;
  auto fail = [&onError](HttpError error) -> HttpError {
    if (onError) onError(error);
    return error;
  };
  // The watch only hears the token's signal, so a token cancelled earlier has to be caught here.
  if (request.cancel && request.cancel->isCancelled()) {
    throw fail(HttpError(HttpErrorKind::cancelled, std::nullopt, nullptr, QStringLiteral("the request was cancelled")));
  }

  auto slot = manager();
  // Counted before anything below can throw, so the early exit for an unreadable file also gives
  // its place back.
  ++slot->inFlight;
  InFlight counted{slot, [slot] {
                     --slot->inFlight;
                     slot->release();
                   }};

  QNetworkRequest qreq(urlFor(request));
  for (const auto& [name, value] : request.headers) qreq.setRawHeader(name, value);

  QNetworkReply* reply = nullptr;
  bool hasBody = false;
  // The first form present wins: multipart, then typed bytes, then JSON, then no body. A multipart
  // request is sent as POST whatever its method says.
  if (!request.multipart.isEmpty()) {
    auto* form = new QHttpMultiPart(QHttpMultiPart::FormDataType);
    for (const auto& field : request.multipart) {
      QHttpPart part;
      if (field.filePath.isEmpty()) {
        part.setHeader(QNetworkRequest::ContentDispositionHeader,
                       QStringLiteral("form-data; name=\"%1\"").arg(field.name));
        part.setBody(field.value.toUtf8());
      } else {
        QString safeName = field.fileName;
        // A quote would end the file name early in the header: a"b.mp3 is sent as a_b.mp3.
        safeName.replace(QLatin1Char('"'), QLatin1Char('_'));
        part.setHeader(QNetworkRequest::ContentDispositionHeader,
                       QStringLiteral("form-data; name=\"%1\"; filename=\"%2\"").arg(field.name, safeName));
        part.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/octet-stream"));
        auto* file = new QFile(field.filePath, form);
        if (!file->open(QIODevice::ReadOnly)) {
          // No reply owns the form yet. Deleting it also deletes the files opened for earlier
          // parts, which are its children.
          delete form;
          throw fail(HttpError(HttpErrorKind::unknown, std::nullopt, nullptr,
                               QStringLiteral("cannot read %1").arg(field.filePath)));
        }
        part.setBodyDevice(file);
      }
      form->append(part);
    }
    reply = slot->nam->post(qreq, form);
    // The form and its open files are read during the transfer, so they must live as long as the
    // reply.
    form->setParent(reply);
    hasBody = true;
  } else if (!request.bodyType.isEmpty()) {
    qreq.setHeader(QNetworkRequest::ContentTypeHeader, QString::fromLatin1(request.bodyType));
    reply = slot->nam->sendCustomRequest(qreq, request.method, request.body);
    hasBody = true;
  } else if (request.json) {
    qreq.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
    const QByteArray body = QByteArray::fromStdString(request.json->dump());
    reply = slot->nam->sendCustomRequest(qreq, request.method, body);
    hasBody = true;
  } else if (request.method == "GET") {
    reply = slot->nam->get(qreq);
  } else if (request.method == "DELETE") {
    reply = slot->nam->deleteResource(qreq);
  } else {
    reply = slot->nam->sendCustomRequest(qreq, request.method);
  }
  // Locals are destroyed in reverse order: the watch goes first, then the reply is queued for
  // deletion, and last the manager's count drops.
  ReplyGuard guard{reply};
  TransferWatch watch(reply, _timeouts, hasBody, request);
  const std::int64_t sentMs = AppDateUtils::now().millis();
  const ServiceTimeHook onServiceTime = _onServiceTime;

  co_await reply;
  watch.finish();
  // Read before the status is judged, so an error answer reports the service's time as well. A
  // value that is not a number is ignored.
  if (onServiceTime && reply->hasRawHeader("X-Service-Time")) {
    bool ok = false;
    const qint64 serviceMs = reply->rawHeader("X-Service-Time").toLongLong(&ok);
    if (ok) onServiceTime(serviceMs, sentMs, AppDateUtils::now().millis());
  }

  const QByteArray bytes = reply->isOpen() ? reply->readAll() : QByteArray();
  const QVariant statusAttr = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
  std::optional<int> status;
  if (statusAttr.isValid()) status = statusAttr.toInt();

  // Must come before the status check: a receive time-out halfway through a 200 body has a status
  // already, but its bytes are incomplete.
  if (auto why = watch.stopped()) {
    const QString detail = *why == HttpErrorKind::cancelled ? QStringLiteral("the request was cancelled")
                                                           : QStringLiteral("the request took too long");
    throw fail(HttpError(*why, std::nullopt, nullptr, detail));
  }

  HttpResponse response;
  response.statusCode = status;
  response.bytes = bytes;
  const QByteArray contentType = reply->header(QNetworkRequest::ContentTypeHeader).toByteArray();

  // The status decides before reply->error(), because Qt also reports a 404 as a network error,
  // and the caller needs its status and body.
  if (status) {
    if (*status >= 200 && *status <= 299) {
      if (!request.rawBytes) response.data = decodeBody(bytes, contentType);
      co_return response;
    }
    // An error body is decoded even when the request asked for raw bytes.
    throw fail(HttpError(HttpErrorKind::badResponse, status, decodeBody(bytes, contentType), QString()));
  }
  if (reply->error() == QNetworkReply::NoError) {
    throw fail(HttpError(HttpErrorKind::unknown, std::nullopt, nullptr, QStringLiteral("no HTTP status received")));
  }
  const bool badCertificate = !watch.sslErrors().isEmpty();
  const QString detail = badCertificate ? watch.sslErrors().join(QStringLiteral("; ")) : reply->errorString();
  throw fail(HttpError(kindOf(reply->error(), badCertificate), std::nullopt, nullptr, detail));
}

}  // namespace sonavi
