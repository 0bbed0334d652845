// UTF-8 to UTF-16 and back at every Windows call.
#pragma once

#include <string>
#include <string_view>

namespace lumarind::win32 {

// Ill-formed UTF-8 becomes U+FFFD.
std::wstring to_wide(std::string_view text);
// Unpaired surrogates become U+FFFD.
std::string from_wide(std::wstring_view text);

}  // namespace lumarind::win32
