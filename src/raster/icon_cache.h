// Icon documents and the coverage-mask cache the Canvas owns (icons.cpp).
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace lumarind {

// Icon name -> SVG document text, built once when the Canvas is created.
using IconSources = std::map<std::string, std::string, std::less<>>;

struct IconMaskKey {
  std::string name;
  std::size_t size = 0;  // pixels
  auto operator<=>(const IconMaskKey&) const = default;
};
// n x n coverage bytes, rows top to bottom.
using IconMasks = std::map<IconMaskKey, std::vector<std::uint8_t>>;

// Builds the documents of every icon and brand logo.
IconSources build_icon_sources();

}  // namespace lumarind
