#pragma once

#include <QString>
#include <nlohmann/json.hpp>
#include <optional>
#include <stdexcept>

namespace sonavi {

enum class HttpErrorKind {
  connectionTimeout,
  sendTimeout,
  receiveTimeout,
  badCertificate,
  badResponse,  // the server answered with a status outside 200..299
  cancelled,
  connectionError,  // no connection to the server
  unknown,
};

// The kind in lower-case words, as it appears in the error's text form and
// in debug lines ("receive timeout", "bad response").
QString httpErrorKindName(HttpErrorKind kind);

// A failed request of the HTTP client: its kind and, where the server
// answered, the status and the decoded body (object, list, text or null).
// The text form names the kind and, for a status, the number and
// "Client error" (4xx) or "Server error" (5xx).
class HttpError : public std::runtime_error {
 public:
  static constexpr const char* kTypeName = "HttpError";

  HttpError(HttpErrorKind kind, std::optional<int> statusCode, nlohmann::ordered_json body,
            const QString& detail);

  HttpErrorKind kind() const { return _kind; }
  std::optional<int> statusCode() const { return _statusCode; }
  const nlohmann::ordered_json& body() const { return _body; }
  // What went wrong, without the kind: the transport's message or the status line.
  const QString& message() const { return _message; }

 private:
  HttpErrorKind _kind;
  std::optional<int> _statusCode;
  nlohmann::ordered_json _body;
  QString _message;
};

}  // namespace sonavi
