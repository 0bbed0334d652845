// Icon documents and the coverage-mask cache the Canvas owns (icons.cpp).
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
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

// The stroke width a table icon is drawn with, in its 24 x 24 grid.
double icon_stroke_width(std::string_view name);

// The n x n coverage mask of an SVG document: rendered at 4n x 4n, fitted and
// centred, then box-filtered down by 4. Nothing when the document does not parse.
std::optional<std::vector<std::uint8_t>> render_icon_mask(std::string_view document, std::size_t n);

}  // namespace lumarind
