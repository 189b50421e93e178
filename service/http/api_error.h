// An error answer of the service: HTTP status, a machine code, a Chinese text for the user and
// an English text for developers. Handlers throw it; the server turns it into the JSON body
// {"code", "error", "message"}.
#pragma once

#include <stdexcept>
#include <string>

namespace sonavi::service {

class ApiError : public std::runtime_error {
 public:
  ApiError(int status, std::string code, std::string userText, const std::string& detail)
      : std::runtime_error(detail), _status(status), _code(std::move(code)), _userText(std::move(userText)) {}

  int status() const { return _status; }
  const std::string& code() const { return _code; }
  const std::string& userText() const { return _userText; }

  static ApiError badRequest(const std::string& detail) {
    return ApiError(400, "BAD_REQUEST", "请求参数错误", detail);
  }
  static ApiError invalidFileName() {
    return ApiError(400, "INVALID_FILE_NAME", "文件名无效", "the file name is not UTF-8 text without the zero character");
  }
  static ApiError notFound(const std::string& code, const std::string& detail) {
    return ApiError(404, code, "请求的资源不存在", detail);
  }

 private:
  int _status;
  std::string _code;
  std::string _userText;
};

}  // namespace sonavi::service
