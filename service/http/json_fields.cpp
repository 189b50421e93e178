#include "http/json_fields.h"

#include <algorithm>
#include <charconv>

#include "http/api_error.h"

namespace sonavi::service {

namespace {

// What a JSON text holds, found without parsing it: the deepest nesting of arrays and objects
// (nothing the service takes nests deeper than a few levels; the depth is checked before any
// recursive work on the value, copying, printing, freeing, can run out of stack), and whether a
// text in it holds the zero character, which no text of the service may hold (PostgreSQL cannot
// keep it, and no client has a use for it).
struct JsonShape {
  std::size_t deepest = 0;
  // Arrays, objects and the members and elements in them, about: every value parsed costs a node
  // of tens of bytes, so a body of many tiny values ("[{},{},...]") costs far more than its size.
  std::size_t values = 0;
  bool zeroCharacter = false;
};

JsonShape shapeOf(const std::string& text) {
  JsonShape shape;
  std::size_t depth = 0;
  bool inString = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (inString) {
      if (c == '\\') {
        if (text.compare(i + 1, 5, "u0000") == 0) shape.zeroCharacter = true;
        ++i;
      } else if (c == '"') {
        inString = false;
      }
    } else if (c == '"') {
      inString = true;
    } else if (c == '[' || c == '{') {
      shape.deepest = std::max(shape.deepest, ++depth);
      ++shape.values;
    } else if ((c == ']' || c == '}') && depth > 0) {
      --depth;
    } else if (c == ',') {
      ++shape.values;
    }
  }
  return shape;
}

}  // namespace

Json parseJsonObject(const std::string& body) {
  const JsonShape shape = shapeOf(body);
  if (shape.deepest > maxJsonDepth)
    throw ApiError(400, "INVALID_JSON", "请求格式错误",
                   "the body nests arrays and objects deeper than " + std::to_string(maxJsonDepth) + " levels");
  if (shape.values > maxJsonValues)
    throw ApiError(400, "INVALID_JSON", "请求格式错误",
                   "the body holds more than " + std::to_string(maxJsonValues) + " values");
  Json value = Json::parse(body, nullptr, false);
  if (value.is_discarded()) throw ApiError(400, "INVALID_JSON", "请求格式错误", "the body is not valid JSON");
  if (shape.zeroCharacter)
    throw ApiError(400, "INVALID_JSON", "请求格式错误", "a text in the body holds the zero character (\\u0000)");
  if (!value.is_object()) throw ApiError(400, "INVALID_JSON", "请求格式错误", "the body must be a JSON object");
  return value;
}

std::string requireText(const Json& object, const char* key) {
  const auto it = object.find(key);
  if (it == object.end() || !it->is_string())
    throw ApiError::badRequest(std::string("\"") + key + "\" must be a text");
  return it->get<std::string>();
}

std::optional<std::string> optionalText(const Json& object, const char* key) {
  const auto it = object.find(key);
  if (it == object.end() || it->is_null()) return std::nullopt;
  if (!it->is_string()) throw ApiError::badRequest(std::string("\"") + key + "\" must be a text");
  return it->get<std::string>();
}

std::optional<int64_t> optionalInteger(const Json& object, const char* key) {
  const auto it = object.find(key);
  if (it == object.end() || it->is_null()) return std::nullopt;
  if (!it->is_number_integer()) throw ApiError::badRequest(std::string("\"") + key + "\" must be an integer");
  return it->get<int64_t>();
}

std::string requireParam(const httplib::Request& req, const char* key) {
  if (!req.has_param(key)) throw ApiError::badRequest(std::string("query parameter \"") + key + "\" is missing");
  return req.get_param_value(key);
}

std::optional<std::string> optionalParam(const httplib::Request& req, const char* key) {
  if (!req.has_param(key)) return std::nullopt;
  return req.get_param_value(key);
}

int64_t integerParam(const httplib::Request& req, const char* key, int64_t fallback, int64_t min, int64_t max) {
  if (!req.has_param(key)) return fallback;
  const std::string text = req.get_param_value(key);
  int64_t value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size() || value < min || value > max)
    throw ApiError::badRequest(std::string("query parameter \"") + key + "\" must be an integer from " +
                               std::to_string(min) + " to " + std::to_string(max));
  return value;
}

}  // namespace sonavi::service
