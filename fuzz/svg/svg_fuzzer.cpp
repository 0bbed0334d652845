// Any bytes as an SVG document: parsing and rendering must never fault.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "raster/svg.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  lumarind::svg::parse_path_data(text);
  const auto parsed = lumarind::svg::parse(text);
  if (!parsed.document) return 0;
  const double k = 32 / std::max(parsed.document->width, parsed.document->height);
  lumarind::svg::render(*parsed.document, {k, 0, 0, k, 0, 0}, 32, 32);
  return 0;
}
