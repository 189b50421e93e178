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

// Whether the bytes are UTF-8 as a QString encodes it: no overlong forms, no
// encoded surrogates, nothing past U+10FFFF. Only such texts compare and
// decode the same way as bytes and as QStrings.
inline bool isWellFormedUtf8(const char* s, std::size_t n) {
  std::size_t i = 0;
  while (i < n) {
    const auto c = static_cast<std::uint8_t>(s[i]);
    if (c < 0x80) {
      ++i;
      continue;
    }
    std::size_t len;
    std::uint32_t cp;
    if (c >= 0xC2 && c <= 0xDF) {
      len = 2;
      cp = c & 0x1Fu;
    } else if (c >= 0xE0 && c <= 0xEF) {
      len = 3;
      cp = c & 0x0Fu;
    } else if (c >= 0xF0 && c <= 0xF4) {
      len = 4;
      cp = c & 0x07u;
    } else {
      return false;
    }
    if (n - i < len) return false;
    for (std::size_t k = 1; k < len; ++k) {
      const auto d = static_cast<std::uint8_t>(s[i + k]);
      if ((d & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (d & 0x3Fu);
    }
    if (len == 3 && (cp < 0x800 || (cp >= 0xD800 && cp <= 0xDFFF))) return false;
    if (len == 4 && (cp < 0x10000 || cp > 0x10FFFF)) return false;
    i += len;
  }
  return true;
}

// Walks well-formed UTF-8 as the UTF-16 code units a QString would hold.
class Utf8AsUtf16 {
 public:
  Utf8AsUtf16(const char* s, std::size_t n) : _s(s), _n(n) {}
  bool atEnd() const { return _low == 0 && _i == _n; }
  char16_t next() {
    if (_low != 0) {
      const char16_t u = _low;
      _low = 0;
      return u;
    }
    const auto c = static_cast<std::uint8_t>(_s[_i]);
    if (c < 0x80) {
      ++_i;
      return c;
    }
    const std::size_t len = c >= 0xF0 ? 4 : (c >= 0xE0 ? 3 : 2);
    std::uint32_t cp = c & (0x7Fu >> len);
    for (std::size_t k = 1; k < len; ++k) cp = (cp << 6) | (static_cast<std::uint8_t>(_s[_i + k]) & 0x3Fu);
    _i += len;
    if (cp < 0x10000) return static_cast<char16_t>(cp);
    cp -= 0x10000;
    _low = static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
    return static_cast<char16_t>(0xD800 + (cp >> 10));
  }

 private:
  const char* _s;
  std::size_t _n;
  std::size_t _i = 0;
  char16_t _low = 0;
};

// Compares UTF-16 code units with well-formed UTF-8 in the order of the
// code units, as if the UTF-8 were decoded first: -1, 0 or 1.
inline int compareUtf16WithUtf8(const char16_t* a, std::size_t na, const char* b, std::size_t nb) {
  Utf8AsUtf16 units(b, nb);
  for (std::size_t i = 0;; ++i) {
    if (units.atEnd()) return i < na ? 1 : 0;
    if (i == na) return -1;
    const char16_t u = units.next();
    if (a[i] != u) return a[i] < u ? -1 : 1;
  }
}

// Whether well-formed UTF-8, decoded, starts with the given code units.
inline bool utf8StartsWithUtf16(const char* s, std::size_t n, const char16_t* prefix, std::size_t np) {
  Utf8AsUtf16 units(s, n);
  for (std::size_t i = 0; i < np; ++i) {
    if (units.atEnd() || units.next() != prefix[i]) return false;
  }
  return true;
}

}  // namespace sonavi
