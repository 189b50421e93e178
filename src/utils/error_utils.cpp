/*
 * Turns a caught exception into one sentence for the user. A pointer is rethrown to reach the
 * overload taking a reference, which picks a sentence by the kind of an HttpError and strips the
 * prefix from other errors' text. Only a bad response has its body and status examined. The login
 * check stands apart and answers with empty text when it does not apply.
 */
#include "utils/error_utils.h"

#include "utils/http_error.h"
#include "utils/json_text.h"

namespace sonavi {

namespace {

// Skips any whitespace after the prefix too, so "Exception: abc" gives "abc"; text without the
// prefix comes back unchanged.
QString withoutExceptionPrefix(const QString& text) {
  static const QString prefix = QStringLiteral("Exception:");
  if (!text.startsWith(prefix)) return text;
  int i = prefix.size();
  while (i < text.size() && text.at(i).isSpace()) ++i;
  return text.mid(i);
}

QString forBadResponse(const HttpError& e) {
  const auto& body = e.body();
  if (body.is_object()) {
    // Known codes are tested first, so their sentences win over the server's own text.
    const QString code = body.contains("code") && !body["code"].is_null() ? jsonAsText(body["code"]) : QString();
    if (code == QLatin1String("INSUFFICIENT_BALANCE")) return QStringLiteral("点数余额不足，请充值后再试");
    if (code == QLatin1String("DEVICE_LIMIT_REACHED")) {
      return QStringLiteral("已达到设备数量上限，请先在其他设备上解绑后再登录");
    }
    QString text;
    if (body.contains("error") && !body["error"].is_null()) {
      text = jsonAsText(body["error"]);
    } else if (body.contains("message") && !body["message"].is_null()) {
      text = jsonAsText(body["message"]);
    }
    if (!text.isEmpty()) return text;
  }
  const auto status = e.statusCode();
  // 429 must come before the next test, which would take it as below 500.
  if (status == 429) return QStringLiteral("操作过于频繁，请稍后再试");
  if (!status || *status < 500) return QStringLiteral("请求失败，请重试");
  return QStringLiteral("服务器暂时不可用，请稍后再试");
}

}  // namespace

QString friendlyError(const std::exception& error) {
  const auto* http = dynamic_cast<const HttpError*>(&error);
  if (!http) return withoutExceptionPrefix(QString::fromUtf8(error.what()));
  switch (http->kind()) {
    case HttpErrorKind::connectionTimeout:
    case HttpErrorKind::sendTimeout:
    case HttpErrorKind::receiveTimeout:
      return QStringLiteral("网络连接超时，请检查网络后重试");
    case HttpErrorKind::badCertificate:
      return QStringLiteral("网络异常，请检查网络后重试");
    case HttpErrorKind::connectionError:
      return QStringLiteral("无法连接到服务器，请检查网络设置");
    case HttpErrorKind::cancelled:
    case HttpErrorKind::unknown:
      return QStringLiteral("网络异常，请检查网络后重试");
    case HttpErrorKind::badResponse:
      return forBadResponse(*http);
  }
  return QStringLiteral("网络异常，请检查网络后重试");
}

QString loginMovedText(const std::exception& error) {
  const auto* http = dynamic_cast<const HttpError*>(&error);
  if (!http || http->statusCode() != 401) return {};
  const auto& body = http->body();
  // The key is checked first because operator[] on a const JSON object requires it to exist.
  if (!body.is_object() || !body.contains("code") || body["code"] != "TOKEN_REPLACED") return {};
  return QStringLiteral("此设备已在别处重新登录（例如本机的另一个数据文件夹），这里的登录已结束，请重新登录");
}

QString friendlyError(std::exception_ptr error) {
  try {
    // A null pointer skips the rethrow and, like an exception not derived from std::exception,
    // ends at the general network sentence.
    if (error) std::rethrow_exception(error);
  } catch (const std::exception& e) {
    return friendlyError(e);
  } catch (...) {
  }
  return QStringLiteral("网络异常，请检查网络后重试");
}

}  // namespace sonavi
