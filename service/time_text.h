// Times on the wire: ISO-8601 texts. The service writes UTC with three millisecond digits and a
// closing "Z" (2024-05-06T07:08:09.123Z) and reads any ISO-8601 date-time, with or without an offset.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace sonavi::service {

// Milliseconds since 1970-01-01 UTC, from the system clock.
int64_t nowMs();
std::string formatApiTime(int64_t ms);
// Accepts YYYY-MM-DD, or that followed by "T" (or a space) and HH:MM[:SS[.fraction]] with an
// optional "Z" or ±HH:MM / ±HHMM. Without an offset the time is taken as UTC.
std::optional<int64_t> parseIsoTime(std::string_view text);

}  // namespace sonavi::service
