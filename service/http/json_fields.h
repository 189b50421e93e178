// Reading request bodies and query parameters: every wrong shape becomes a 400 answer.
#pragma once

#include <httplib.h>

#include <nlohmann/json.hpp>
#include <optional>
#include <string>

namespace sonavi::service {

using Json = nlohmann::ordered_json;

// Arrays and objects nested deeper than this make a body malformed.
constexpr std::size_t maxJsonDepth = 64;
// Far above what a push of 500 records holds, word times and all; it bounds what parsing one body
// costs (a 4 MB body of tiny values held 100 MB once parsed).
constexpr std::size_t maxJsonValues = 250000;

// The body as a JSON object; malformed JSON, more than maxJsonValues values, nesting deeper than
// maxJsonDepth, a text holding the zero character or another JSON type is a 400.
Json parseJsonObject(const std::string& body);

std::string requireText(const Json& object, const char* key);
// Absent or null gives nothing; any other non-text value is a 400.
std::optional<std::string> optionalText(const Json& object, const char* key);
std::optional<int64_t> optionalInteger(const Json& object, const char* key);

std::string requireParam(const httplib::Request& req, const char* key);
std::optional<std::string> optionalParam(const httplib::Request& req, const char* key);
// A decimal integer parameter within [min, max]; absent gives the default.
int64_t integerParam(const httplib::Request& req, const char* key, int64_t fallback, int64_t min, int64_t max);

}  // namespace sonavi::service
