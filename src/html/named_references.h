// The named character references of the WHATWG HTML Standard.
#pragma once

#include <array>
#include <string_view>

namespace lumarind::html {

struct NamedReference {
  std::string_view name;   // without '&'; ends with ';' unless it is a legacy form
  std::string_view value;  // one or two code points, UTF-8
};

extern const std::array<NamedReference, 2231> named_references;

}  // namespace lumarind::html
