// Blending a colour over one pixel of the background with a coverage, through
// the canvas blend rule (inline in canvas.h, so the few million blends a
// frame cost no call each).
#pragma once

#include <cstdint>

#include "raster/canvas.h"

namespace lumarind::waves_detail {

// A zero weight leaves the pixel as it is.
inline void blend(std::uint32_t& pixel, Colour colour, float coverage) {
  const std::uint32_t w = weight_of(coverage);
  if (w != 0) pixel = mix(colour, pixel, w);
}

}  // namespace lumarind::waves_detail
