// UTF-8 checks for client-supplied text that is kept and later sent back in a JSON answer.
#pragma once

#include <string_view>

namespace sonavi::service {

// Well-formed UTF-8: no stray or missing continuation bytes, no overlong forms, no surrogates,
// nothing above U+10FFFF.
bool isValidUtf8(std::string_view text);

}  // namespace sonavi::service
