// Times on the wire: ISO-8601 texts. The service writes UTC with three millisecond digits and a
// closing "Z" (2024-05-06T07:08:09.123Z) and reads any ISO-8601 date-time, with or without an offset.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace sonavi::service {

// The times the service takes: 0001-01-01T00:00:00.000Z to 9999-12-31T23:59:59.999Z.
constexpr int64_t minApiTimeMs = -62135596800000;
constexpr int64_t maxApiTimeMs = 253402300799999;

// Milliseconds since 1970-01-01 UTC, from the system clock.
int64_t nowMs();
std::string formatApiTime(int64_t ms);
// Accepts YYYY-MM-DD, or that followed by "T" (or a space) and HH:MM[:SS[.fraction]] with an
// optional "Z" or ±HH:MM / ±HHMM. Without an offset the time is taken as UTC. A time outside the
// years 0001 to 9999 in UTC gives nothing.
std::optional<int64_t> parseIsoTime(std::string_view text);

}  // namespace sonavi::service
