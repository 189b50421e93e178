/*
 * Walks a text one character at a time, the lead byte giving the length and the allowed
 * continuation bytes, and stops at the first fault; the storable check adds a ban on zero bytes.
 */
#include "common/utf8_text.h"

namespace sonavi::service {

bool isValidUtf8(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size()) {
    const auto lead = static_cast<unsigned char>(text[i]);
    if (lead < 0x80) {
      ++i;
      continue;
    }
    int length = 0;
    // The first continuation byte's range rules out overlong forms, surrogates and values above
    // U+10FFFF; the others are 0x80..0xbf.
    unsigned char low = 0x80, high = 0xbf;
    // 0xc0 and 0xc1 are left out because they could only begin overlong forms.
    if (lead >= 0xc2 && lead <= 0xdf) {
      length = 2;
    } else if (lead >= 0xe0 && lead <= 0xef) {
      length = 3;
      if (lead == 0xe0) low = 0xa0;
      if (lead == 0xed) high = 0x9f;
    } else if (lead >= 0xf0 && lead <= 0xf4) {
      length = 4;
      if (lead == 0xf0) low = 0x90;
      if (lead == 0xf4) high = 0x8f;
    } else {
      return false;
    }
    // i is below the size here, so the subtraction cannot wrap, and past this check the
    // character's bytes all exist.
    if (text.size() - i < static_cast<std::size_t>(length)) return false;
    const auto first = static_cast<unsigned char>(text[i + 1]);
    if (first < low || first > high) return false;
    for (int k = 2; k < length; ++k) {
      const auto next = static_cast<unsigned char>(text[i + k]);
      if (next < 0x80 || next > 0xbf) return false;
    }
    i += static_cast<std::size_t>(length);
  }
  return true;
}

bool isStorableText(std::string_view text) {
  return text.find('\0') == std::string_view::npos && isValidUtf8(text);
}

}  // namespace sonavi::service
