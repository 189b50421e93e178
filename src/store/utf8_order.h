#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace sonavi {

// Compares two UTF-8 texts in the order of their UTF-16 code units (the
// order QString gives), without decoding them: -1, 0 or 1.
//
// UTF-8 bytes sort by code point, and so does UTF-16, except that a
// character past U+FFFF (a surrogate pair, D800-DBFF first) sorts before
// U+E000-U+FFFF. Where the texts first differ both bytes start a character
// (the same bytes before them make the same characters); only when one
// starts a character past U+FFFF (lead byte F0-F4) and the other one in
// U+E000-U+FFFF (lead byte EE-EF) do the two orders disagree, and the lead
// bytes are moved so that F0-F4 come first.
inline int compareUtf8InUtf16Order(const char* a, std::size_t na, const char* b, std::size_t nb) {
  const std::size_t n = na < nb ? na : nb;
  std::size_t i = 0;
  while (i < n && a[i] == b[i]) ++i;
  if (i == n) return na < nb ? -1 : (na > nb ? 1 : 0);
  auto rank = [](std::uint8_t c) -> unsigned {
    if (c >= 0xF0) return c - 2u;   // F0-F4 (past U+FFFF) -> EE-F2
    if (c >= 0xEE) return c + 5u;   // EE-EF (U+E000-U+FFFF) -> F3-F4
    return c;
  };
  const unsigned x = rank(static_cast<std::uint8_t>(a[i]));
  const unsigned y = rank(static_cast<std::uint8_t>(b[i]));
  return x < y ? -1 : 1;
}

}  // namespace sonavi
