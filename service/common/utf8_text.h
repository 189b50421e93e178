// UTF-8 checks for client-supplied text that is kept and later sent back in a JSON answer.
#pragma once

#include <string_view>

namespace sonavi::service {

// Well-formed UTF-8: no stray or missing continuation bytes, no overlong forms, no surrogates,
// nothing above U+10FFFF.
bool isValidUtf8(std::string_view text);

// Text every database engine can hold and compare: well-formed UTF-8 without the zero character.
// An id that is not such a text was never stored, so it names nothing.
bool isStorableText(std::string_view text);

}  // namespace sonavi::service
