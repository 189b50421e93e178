#pragma once

#include <QString>
#include <nlohmann/json.hpp>
#include <optional>
#include <stdexcept>

#include "utils/date_utils.h"

namespace sonavi {

// Reading fields of a received JSON object. A value of the wrong type throws
// a type error whose text says "is not a subtype".
class JsonTypeError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

namespace json_fields {

using Json = nlohmann::ordered_json;

QString typeName(const Json& value);
[[noreturn]] void typeError(const Json& value, const char* wanted, const char* key);

const Json& object(const Json& value, const char* what);
QString text(const Json& object, const char* key);
std::optional<QString> optText(const Json& object, const char* key);
std::int64_t integer(const Json& object, const char* key);
std::optional<std::int64_t> optInteger(const Json& object, const char* key);
bool flag(const Json& object, const char* key);
// An ISO-8601 text as a UTC instant.
DateTime time(const Json& object, const char* key);
std::optional<DateTime> parseTime(const QString& text);

}  // namespace json_fields
}  // namespace sonavi
