#pragma once

#include <regex>

#include "service_process.h"

namespace sonavi::service::test {

// ISO-8601 UTC with three millisecond digits, as the service writes every time.
inline bool isApiTime(const Json& value) {
  static const std::regex pattern(R"(\d{4}-\d{2}-\d{2}T\d{2}:\d{2}:\d{2}\.\d{3}Z)");
  return value.is_string() && std::regex_match(value.get<std::string>(), pattern);
}

}  // namespace sonavi::service::test
