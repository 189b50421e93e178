/*
 * Builds the text of a failed request from its kind and either a status line or the caller's
 * detail. The constructor keeps that text in two forms: with the kind in front for what(), and
 * without it for message().
 */
#include "utils/http_error.h"

namespace sonavi {

QString httpErrorKindName(HttpErrorKind kind) {
  switch (kind) {
    case HttpErrorKind::connectionTimeout: return QStringLiteral("connection timeout");
    case HttpErrorKind::sendTimeout: return QStringLiteral("send timeout");
    case HttpErrorKind::receiveTimeout: return QStringLiteral("receive timeout");
    case HttpErrorKind::badCertificate: return QStringLiteral("bad certificate");
    case HttpErrorKind::badResponse: return QStringLiteral("bad response");
    case HttpErrorKind::cancelled: return QStringLiteral("cancelled");
    case HttpErrorKind::connectionError: return QStringLiteral("connection error");
    case HttpErrorKind::unknown: return QStringLiteral("unknown");
  }
  // Reached only by a value outside the enumerators. The switch has no default, so compilers can
  // warn when a new kind has no name here.
  return QStringLiteral("unknown");
}

namespace {

QString statusMessage(int status) {
  QString text = QStringLiteral("the server answered with status %1").arg(status);
  // 404 gets the client note and 503 the server note, while 302 keeps the bare number.
  if (status >= 400 && status <= 499) {
    text += QStringLiteral(". Client error - the request was refused");
  } else if (status >= 500 && status <= 599) {
    text += QStringLiteral(". Server error - the server failed to fulfil the request");
  }
  return text;
}

std::string textForm(HttpErrorKind kind, const QString& message) {
  return (QStringLiteral("HttpError [") + httpErrorKindName(kind) + QStringLiteral("]: ") + message)
      .toStdString();
}

}  // namespace

// A bad response with a status uses statusMessage and drops `detail`; otherwise `detail` is the
// message. The choice is written twice because the base class is initialised before _message
// exists.
HttpError::HttpError(HttpErrorKind kind, std::optional<int> statusCode, nlohmann::ordered_json body,
                     const QString& detail)
    : std::runtime_error(textForm(kind, kind == HttpErrorKind::badResponse && statusCode
                                            ? statusMessage(*statusCode)
                                            : detail)),
      _kind(kind),
      _statusCode(statusCode),
      _body(std::move(body)),
      _message(kind == HttpErrorKind::badResponse && statusCode ? statusMessage(*statusCode) : detail) {}

}  // namespace sonavi
