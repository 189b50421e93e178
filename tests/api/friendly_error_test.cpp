// friendlyError: every rule and text, in the order the rules apply.
#include <gtest/gtest.h>

#include <stdexcept>

#include "utils/http_error.h"
#include "utils/app_exception.h"
#include "utils/error_utils.h"

namespace sonavi {
namespace {

using json = nlohmann::ordered_json;

// Compares friendlyError's exact texts with two tables, one for HTTP errors and one for all other
// exceptions. An HttpCase row holds the parts an HttpError is built from and the text the user
// should see. For every kind but badResponse the kind alone decides; for badResponse a known code
// in the body comes first, then the body's own text, then the status. Other exceptions show their
// own text, less a leading "Exception:".
struct HttpCase {
  const char* name;
  HttpErrorKind kind;
  std::optional<int> status;
  json body;
  const char* expected;
};

TEST(FriendlyError, HttpErrorsByKindStatusAndBody) {
  // Neighbouring rows fix the order of the rules. With status 429, a body saying "slow down" is
  // shown as it is, and only an empty object gives the text for too many requests. A null error
  // gives way to message, but an empty one does not: it goes on to the status, where 499 and 500
  // mark the border between a failed request and a server fault.
  const HttpCase cases[] = {
      {"connect timeout", HttpErrorKind::connectionTimeout, {}, nullptr, "网络连接超时，请检查网络后重试"},
      {"send timeout", HttpErrorKind::sendTimeout, {}, nullptr, "网络连接超时，请检查网络后重试"},
      {"receive timeout", HttpErrorKind::receiveTimeout, {}, nullptr, "网络连接超时，请检查网络后重试"},
      {"bad certificate", HttpErrorKind::badCertificate, {}, nullptr, "网络异常，请检查网络后重试"},
      {"connection error", HttpErrorKind::connectionError, {}, nullptr, "无法连接到服务器，请检查网络设置"},
      {"cancelled", HttpErrorKind::cancelled, {}, nullptr, "网络异常，请检查网络后重试"},
      {"unknown", HttpErrorKind::unknown, {}, nullptr, "网络异常，请检查网络后重试"},
      {"balance code beats error text", HttpErrorKind::badResponse, 402,
       json::parse(R"({"code":"INSUFFICIENT_BALANCE","error":"not enough"})"), "点数余额不足，请充值后再试"},
      {"device limit", HttpErrorKind::badResponse, 403, json::parse(R"({"code":"DEVICE_LIMIT_REACHED"})"),
       "已达到设备数量上限，请先在其他设备上解绑后再登录"},
      {"error text", HttpErrorKind::badResponse, 400, json::parse(R"({"error":"邮箱格式不正确"})"), "邮箱格式不正确"},
      {"error text before 429", HttpErrorKind::badResponse, 429, json::parse(R"({"error":"slow down"})"),
       "slow down"},
      {"message when error absent", HttpErrorKind::badResponse, 400, json::parse(R"({"message":"bad input"})"),
       "bad input"},
      {"message when error null", HttpErrorKind::badResponse, 400,
       json::parse(R"({"error":null,"message":"bad input"})"), "bad input"},
      {"empty error is not replaced by message", HttpErrorKind::badResponse, 400,
       json::parse(R"({"error":"","message":"bad input"})"), "请求失败，请重试"},
      {"empty error at 503", HttpErrorKind::badResponse, 503, json::parse(R"({"error":""})"),
       "服务器暂时不可用，请稍后再试"},
      {"error as number", HttpErrorKind::badResponse, 400, json::parse(R"({"error":7})"), "7"},
      {"other code falls to error", HttpErrorKind::badResponse, 401,
       json::parse(R"({"code":"TOKEN_EXPIRED","error":"expired"})"), "expired"},
      {"429", HttpErrorKind::badResponse, 429, json::object(), "操作过于频繁，请稍后再试"},
      {"list body by status", HttpErrorKind::badResponse, 400, json::parse(R"(["error"])"), "请求失败，请重试"},
      {"text body by status", HttpErrorKind::badResponse, 500, "oops", "服务器暂时不可用，请稍后再试"},
      {"499", HttpErrorKind::badResponse, 499, nullptr, "请求失败，请重试"},
      {"500", HttpErrorKind::badResponse, 500, nullptr, "服务器暂时不可用，请稍后再试"},
      {"no status", HttpErrorKind::badResponse, {}, nullptr, "请求失败，请重试"},
  };
  for (const auto& c : cases) {
    // The detail is the same for every row and appears in no expected text, so it must not leak
    // through to the user.
    EXPECT_EQ(friendlyError(HttpError(c.kind, c.status, c.body, QStringLiteral("detail"))),
              QString::fromUtf8(c.expected))
        << c.name;
  }
}

TEST(FriendlyError, OtherErrorsShowTheirTextWithoutTheLeadingExceptionWord) {
  // The blanks and tabs after the colon go with the prefix, and a text that is nothing but the
  // prefix becomes empty. The same word further inside a text is left alone.
  const std::pair<std::string, const char*> cases[] = {
      {"Exception: 请登录后使用此功能", "请登录后使用此功能"},
      {"Exception:\t  文件不存在: /a", "文件不存在: /a"},
      {"Exception:", ""},
      {"文件不存在", "文件不存在"},
      {"type 'Null' is not a subtype of type 'String'", "type 'Null' is not a subtype of type 'String'"},
      {"An Exception: here", "An Exception: here"},  // only at the very start
  };
  for (const auto& [text, expected] : cases) {
    EXPECT_EQ(friendlyError(std::runtime_error(text)), QString::fromUtf8(expected)) << text;
  }
  // An AppException gives the bare message, so callers need not strip anything themselves.
  EXPECT_EQ(friendlyError(AppException(QStringLiteral("请登录后使用此功能"))), "请登录后使用此功能");
  // The form for a stored exception has to find the same text as the form that takes the exception
  // itself.
  EXPECT_EQ(friendlyError(std::make_exception_ptr(AppException(QStringLiteral("x")))), "x");
}

}  // namespace
}  // namespace sonavi
