// The animated backdrop below the chrome: three bands of fine swaying lines, a
// glow along the main band and twinkling stars, tinted from the theme's hue.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "raster/canvas.h"

namespace lumarind {

// One column of a band: centre, spread, sine sway, cosine sway and ripple,
// each as a fraction of the background height (the sways as weights).
struct WaveProfile {
  float p0 = 0, p1 = 0, p2 = 0, p3 = 0, p4 = 0;
  bool operator==(const WaveProfile&) const = default;
};

// One column of the shared palette.
struct WaveTint {
  Colour colour = 0;
  float alpha = 0;
  bool operator==(const WaveTint&) const = default;
};

inline constexpr std::size_t wave_layer_count = 3;

struct WaveState {
  std::array<std::vector<WaveProfile>, wave_layer_count> profiles;
  std::vector<WaveTint> palette;
  std::vector<std::uint32_t> frame;  // background rows of a frame drawn twice in a row
  std::size_t rows = 0;
  float hue = 0;
  float time = 0;
  // The saved frame also depends on where it started and on the pixel scale
  // (line thickness, star and glow size), so both are part of its key.
  std::size_t top = 0;
  float scale = 0;
};

// Draws the background into rows top..height-1 of the canvas. Must be the first
// drawing into those rows in a frame: a still frame is restored by a plain copy
// (kept from its second drawing on, so a moving background copies nothing).
void draw_waves(WaveState& state, Canvas& canvas, std::size_t top, float time, float hue);

// The band profile of layer 0..2 at relative column position x in [0, 1].
WaveProfile wave_profile(std::size_t layer, float x);

// A colour of hue h with lightness l and chroma factor a (the a = s * min(l, 1 - l)
// of the usual HSL conversion, given directly).
Colour wave_colour(float hue, float lightness, float chroma);

// Background time: where it starts, how far one animation tick of dt seconds
// moves it (a stalled loop moves it by at most one capped step), and the jump
// of a reload on the home page.
inline constexpr float wave_time_start = 5.25f;
inline constexpr float wave_reload_step = 0.45f;
float wave_time_step(float dt_seconds);

}  // namespace lumarind
