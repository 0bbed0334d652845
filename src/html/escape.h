// Text made safe to place in HTML or XML: as element content and as a quoted
// attribute value alike.
#pragma once

#include <string>
#include <string_view>

namespace lumarind::html {

// Replaces & < > " and ' by their character references; every other byte is
// kept as it is.
std::string escape(std::string_view text);

}  // namespace lumarind::html
