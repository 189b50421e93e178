/*
 * Copies text byte by byte, replacing control bytes and backslashes with visible escapes; because
 * the backslash is escaped too, a typed \n stays distinct from a real line break.
 */
#include "log_text.h"

namespace sonavi::service {

std::string escapedForLog(std::string_view text) {
  static const char digits[] = "0123456789abcdef";
  std::string out;
  out.reserve(text.size());
  for (const char c : text) {
    // Unsigned, so that UTF-8 bytes from 0x80 up are not negative and do not pass for control
    // bytes.
    const auto byte = static_cast<unsigned char>(c);
    switch (c) {
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      case '\\': out += "\\\\"; break;
      default:
        if (byte < 0x20 || byte == 0x7f) {
          out += "\\x";
          // High half first: byte 0x1b becomes \x1b.
          out += digits[byte >> 4];
          out += digits[byte & 15];
        } else {
          out += c;
        }
    }
  }
  return out;
}

}  // namespace sonavi::service
