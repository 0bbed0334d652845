// The per-column part of the background, the glow and the lines of the three
// bands: pure pixel work on a range of columns, so that ranges can be drawn in
// any order, or side by side on several threads.
#pragma once

#include <array>
#include <atomic>
#include <cmath>
#include <cstddef>
#include <cstdint>

#include "waves/waves.h"

namespace lumarind::waves_detail {

inline constexpr std::size_t main_lines = 124;  // layer 0
inline constexpr std::size_t other_lines = 84;  // layers 1 and 2

// A pixel index from a coordinate, truncated toward zero; negatives and NaN give
// 0 and huge values are capped so that the conversion is always defined.
inline std::int64_t trunc_index(float v) {
  if (!(v > 0.0f)) return 0;
  if (v >= 1e15f) return std::int64_t{1} << 50;
  return static_cast<std::int64_t>(v);
}

inline std::int64_t ceil_index(float v) { return trunc_index(std::ceil(v)); }

struct Line {
  float f;         // position across the band, 0..1
  float wobble;    // w_k
  float strength;  // g_k
};

struct LineSet {
  std::array<Line, main_lines> line;
  std::size_t count = 0;
};

inline constexpr std::size_t star_count = 83;

// A star's rectangle in device pixels and its brightness.
struct Star {
  float x0 = 0, x1 = 0, y0 = 0, y1 = 0;
  float brightness = 0;
};

// Everything the bands of one frame read; only `pixels` is written.
struct BandFrame {
  std::uint32_t* pixels = nullptr;  // row 0 of the canvas
  std::size_t width = 0;            // the canvas width, the row stride
  std::size_t columns = 0;          // columns with profile and palette
  std::int64_t top = 0, height = 0;
  float rows = 0;  // background height n
  float sway_sin = 0, sway_cos = 0;
  float half_thickness = 0;  // 0.34 s
  float glow_extra = 0;      // 17 s
  std::array<const WaveProfile*, wave_layer_count> profiles{};
  const WaveTint* palette = nullptr;
  std::array<LineSet, wave_layer_count> lines;
  std::array<Star, star_count> stars{};
  Colour star_colour = 0;
  bool wide_vectors = false;  // eight columns at a time (AVX2) where it can
};

// Whether this processor has the eight-column path; it gives the same pixels
// as the four-column one.
bool wide_vectors_supported();

// Lets tests draw with the four-column path on any processor.
inline std::atomic<bool> wide_vectors_allowed{true};

// Draws the stars, the glow and then every line into columns [begin, end) of
// the frame; no other column is read or written.
void draw_band_columns(const BandFrame& frame, std::size_t begin, std::size_t end);

// Columns a caller should hand out together: whole blocks keep the vector
// loops full.
inline constexpr std::size_t band_block = 32;

}  // namespace lumarind::waves_detail
