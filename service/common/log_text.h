// Client-supplied text on its way into the service's log: control characters are written as
// escapes, so one call is one line and no text can pose as another line of the log.
#pragma once

#include <string>
#include <string_view>

namespace sonavi::service {

// "\n", "\r" and "\t" become \\n, \\r and \\t; other bytes below 0x20, 0x7f and the backslash
// itself are written \xNN (the backslash as \\), and so is every byte that is no part of a
// well-formed UTF-8 character. Everything else is kept as it is.
std::string escapedForLog(std::string_view text);

}  // namespace sonavi::service
