// The brand mark: a tilted ring with a conic gradient around a dark glossy
// stone, rendered once per (pixel size, hue key) into a sprite and blended.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "raster/canvas.h"

namespace lumarind {

// The hue in degrees clamped to 0..65535 and truncated; NaN gives 0.
std::uint16_t ring_hue_key(float hue);

// The colour of the soft glow drawn behind the mark.
Colour ring_glow_colour(float hue);

// An n x n sprite of 0xAARRGGBB words (AA coverage, colour not premultiplied).
std::vector<std::uint32_t> build_ring_sprite(std::size_t n, float hue);

// Sprites above this side are not built: the chrome's marks stay far below
// it, and a wild size must not ask for gigabytes.
inline constexpr std::size_t ring_sprite_max_side = 2048;

// Draws the mark centred on (cx, cy) with side `size` (layout units), building
// and caching its sprite on first use; with `glow` a coloured halo goes under it.
void draw_ring(Canvas& canvas, float cx, float cy, float size, float hue, bool glow);

}  // namespace lumarind
