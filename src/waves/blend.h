// The shared blend rule (Canvas mix over weight_of), inlined here because the
// background blends a few million pixels per frame and a call per pixel into
// the canvas library costs about as much as the drawing itself.
#pragma once

#include <algorithm>
#include <cstdint>

#include "raster/canvas.h"

namespace lumarind::waves_detail {

inline std::uint32_t weight(float coverage) {
  if (!(coverage >= 0.0f)) return 0;  // negative or NaN
  return static_cast<std::uint32_t>(std::min(coverage, 1.0f) * 256.0f + 0.5f);
}

inline Colour mix(Colour src, Colour dst, std::uint32_t w) {
  const std::uint32_t inv = 256 - w;
  const std::uint32_t rb =
      (((src & 0xFF00FFu) * w + (dst & 0xFF00FFu) * inv + 0x800080u) >> 8) & 0xFF00FFu;
  const std::uint32_t g =
      (((src & 0x00FF00u) * w + (dst & 0x00FF00u) * inv + 0x008000u) >> 8) & 0x00FF00u;
  return rb | g;
}

// Blends colour over the pixel with the given coverage; a zero weight leaves
// the pixel as it is.
inline void blend(std::uint32_t& pixel, Colour colour, float coverage) {
  const std::uint32_t w = weight(coverage);
  if (w != 0) pixel = mix(colour, pixel, w);
}

}  // namespace lumarind::waves_detail
