/*
 * Draws the animated background in two stages: tables kept in WaveState are refreshed when their
 * inputs change, then a BandFrame is filled and its columns are drawn in runs through the canvas's
 * workers. The profiles come from fixed Bezier control points and depend only on the width, the
 * palette on width and hue. Lines and stars are rebuilt for each drawn frame because they change
 * with time. The state also records the inputs of the last drawn frame, which decide whether the
 * next one can be copied back instead of drawn.
 */
#include "waves/waves.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <span>

#include "raster/workers.h"
#include "waves/band.h"

namespace lumarind {
namespace {

// x is interpolated with the same weights as the five values, so x has to rise from point to point
// within a table: wave_profile finds its place on the curve by bisection on x.
struct ControlPoint {
  float x;
  WaveProfile v;
};

// Cubic Bezier segments sharing their end points (0-3, 3-6, 6-9, ...).
constexpr ControlPoint layer0_points[] = {
    {0.0f, {0.68f, -0.061f, 0.0f, 0.0f, 1.0f}},     {0.066f, {0.65f, -0.03f, 0.0f, 0.0f, 1.0f}},
    {0.105f, {0.69f, -0.126f, 0.31f, 0.0f, 0.0f}},  {0.152f, {0.716f, -0.15f, 0.31f, 0.0f, 0.0f}},
    {0.221f, {0.745f, -0.166f, 0.31f, 0.0f, 0.0f}}, {0.245f, {0.84f, -0.169f, 0.0f, 0.4f, 0.0f}},
    {0.304f, {0.9f, -0.196f, 0.0f, 0.4f, 0.0f}},    {0.375f, {0.975f, -0.229f, 0.0f, 0.3f, 0.0f}},
    {0.422f, {1.2f, -0.06f, 0.0f, 0.0f, 1.0f}},     {0.5f, {1.052f, 0.0f, 0.0f, 0.0f, 0.0f}},
    {0.614f, {0.895f, -0.1f, 0.0f, 0.0f, 1.0f}},    {0.684f, {0.653f, -0.008f, 0.0f, 1.0f, 0.0f}},
    {0.75f, {0.675f, -0.013f, 0.0f, 1.0f, 0.0f}},   {0.805f, {0.696f, -0.017f, 0.0f, 1.0f, 0.0f}},
    {0.835f, {0.461f, 0.1f, 0.0f, 0.0f, 1.0f}},     {1.0f, {0.758f, -0.217f, 1.0f, 0.0f, 0.0f}},
};

constexpr ControlPoint layer1_points[] = {
    {0.0f, {0.4f, 0.35f, 1.0f, 0.0f, 0.0f}},    {0.12f, {0.34f, 0.35f, 0.0f, 1.0f, 0.0f}},
    {0.24f, {0.82f, -0.21f, 0.0f, 0.0f, 0.0f}}, {0.44f, {0.97f, 0.11f, 0.0f, 0.0f, 1.0f}},
    {0.59f, {1.15f, -0.15f, 0.0f, 0.0f, 0.0f}}, {0.7f, {0.44f, 0.6f, 0.0f, 0.0f, 1.0f}},
    {1.0f, {0.69f, -0.12f, 0.0f, 0.0f, 0.0f}},
};

constexpr ControlPoint layer2_points[] = {
    {0.0f, {0.7f, -0.09f, 0.0f, -1.0f, 0.0f}},  {0.14f, {0.66f, 0.15f, 0.0f, 0.0f, 1.0f}},
    {0.22f, {0.66f, -0.31f, 0.0f, 0.0f, 0.0f}}, {0.5f, {0.93f, 0.27f, 0.0f, 0.0f, 0.0f}},
    {0.7f, {1.3f, -0.32f, 1.0f, 0.0f, 0.0f}},   {0.77f, {0.37f, 0.53f, 0.0f, 0.0f, 1.0f}},
    {1.0f, {0.62f, 0.13f, 0.0f, 0.0f, 0.0f}},
};

// Indexed by layer number. wave_profile reads four points starting at 0, 3, 6 and so on, so a
// table needs 3m + 1 points (16 and 7 here).
constexpr std::span<const ControlPoint> layer_points[wave_layer_count] = {
    layer0_points, layer1_points, layer2_points};

struct PaletteStop {
  float x, lightness, chroma, alpha;
};

// x has to rise strictly from 0 to 1: build_palette searches from the left and divides by the
// distance between neighbours.
constexpr PaletteStop palette_stops[] = {
    {0.0f, 0.76f, 0.1728f, 0.75f},  {0.15f, 0.67f, 0.2343f, 1.0f}, {0.38f, 0.54f, 0.2852f, 0.03f},
    {0.56f, 0.54f, 0.2898f, 0.03f}, {0.82f, 0.77f, 0.2185f, 1.0f}, {1.0f, 0.66f, 0.238f, 0.4f},
};
constexpr std::size_t palette_stop_count = std::size(palette_stops);

constexpr float star_lightness = 0.8f;
constexpr float star_chroma = 0.168f;

// The weights of a cubic segment's four points. They add up to 1; u = 0.5 gives 0.125, 0.375,
// 0.375 and 0.125.
struct Bernstein {
  float b0, b1, b2, b3;
};

Bernstein bernstein(float u) {
  const float v = 1.0f - u;
  return {v * v * v, 3.0f * v * v * u, 3.0f * v * u * u, u * u * u};
}

using waves_detail::BandFrame;
using waves_detail::Line;
using waves_detail::LineSet;
using waves_detail::main_lines;
using waves_detail::other_lines;
using waves_detail::Star;

void build_lines(LineSet& set, std::size_t layer, float time) {
  const bool main = layer == 0;
  set.count = main ? main_lines : other_lines;
  const float last = static_cast<float>(set.count - 1);
  const float phase = 0.61f * time;
  for (std::size_t k = 0; k < set.count; ++k) {
    const float kf = static_cast<float>(k);
    const float f = kf / last;
    Line& line = set.line[k];
    line.f = f;
    line.wobble = 0.025f * std::sin(2.6f * f + phase);
    if (main) {
      // The outermost lines of the main band are the brightest.
      line.strength = 0.34f * std::pow(2.0f * std::fabs(f - 0.5f), 21.0f) +
                      0.036f * std::cos(4.72f * kf) + 0.051f;
    } else {
      line.strength = 0.04f * std::sin(3.81f * kf) + 0.049f;
    }
  }
}

void build_profiles(WaveState& state, std::size_t width) {
  const float w = static_cast<float>(width);
  for (std::size_t layer = 0; layer < wave_layer_count; ++layer) {
    auto& profile = state.profiles[layer];
    profile.resize(width);
    for (std::size_t c = 0; c < width; ++c) {
      // Sampled at pixel centres: a width of 4 gives x = 0.125, 0.375, 0.625 and 0.875.
      profile[c] = wave_profile(layer, (static_cast<float>(c) + 0.5f) / w);
    }
  }
}

void build_palette(WaveState& state, std::size_t width, float hue) {
  Colour stop_colour[palette_stop_count];
  for (std::size_t i = 0; i < palette_stop_count; ++i) {
    stop_colour[i] = wave_colour(hue, palette_stops[i].lightness, palette_stops[i].chroma);
  }
  const float w = static_cast<float>(width);
  state.palette.resize(width);
  for (std::size_t c = 0; c < width; ++c) {
    const float x = (static_cast<float>(c) + 0.5f) / w;
    // i becomes the right-hand stop of the pair around x and cannot pass the last stop. For x =
    // 0.69 it is 4, between 0.56 and 0.82, so t = 0.5 and alpha = 0.03 + 0.97 * 0.5 = 0.515.
    std::size_t i = 1;
    while (i + 1 < palette_stop_count && palette_stops[i].x < x) ++i;
    const PaletteStop& lo = palette_stops[i - 1];
    const PaletteStop& hi = palette_stops[i];
    const float t = (x - lo.x) / (hi.x - lo.x);
    state.palette[c] = {mix(stop_colour[i], stop_colour[i - 1], weight_of(t)),
                        lo.alpha + (hi.alpha - lo.alpha) * t};
  }
}

// The stars' rectangles; the bands paint them column by column.
void build_stars(BandFrame& frame, float width, float scale, std::size_t top, std::size_t n,
                 float time) {
  const float star_w = 1.5f * scale;
  const float star_h = 1.1f * scale;
  for (std::size_t i = 0; i < waves_detail::star_count; ++i) {
    const int u = static_cast<int>(i) + 1;
    const float uf = static_cast<float>(u);
    Star& star = frame.stars[i];
    star.x0 = (0.5f + 0.5f * std::sin(531.0f * uf)) * width;
    // 53 and 89 share no factor, so the 83 stars all get different heights. Star 1 sits at 53 / 89
    // * 0.88 + 0.12 = 0.644 of the background. Time enters only the brightness below, so stars
    // twinkle but stay in place.
    star.y0 = (static_cast<float>((53 * u) % 89) / 89.0f * 0.88f + 0.12f) * static_cast<float>(n) +
              static_cast<float>(top);
    star.brightness = 0.17f + 0.12f * std::sin(213.0f * uf + time);
    star.x1 = star.x0 + star_w;
    star.y1 = star.y0 + star_h;
  }
}

}  // namespace

WaveProfile wave_profile(std::size_t layer, float x) {
  const std::span<const ControlPoint> pts = layer_points[std::min(layer, wave_layer_count - 1)];
  const std::size_t count = pts.size();
  std::size_t b;
  // Picks the segment that holds x. The count tests keep the shorter tables from being read past
  // their end; with 7 points the last branch gives b = 3, their second segment. In layer 0, x =
  // 0.4 lies between 0.304 and 0.5 and gives b = 6.
  if (x <= pts[3].x) {
    b = 0;
  } else if (count >= 10 && x <= pts[6].x) {
    b = 3;
  } else if (count >= 13 && x <= pts[9].x) {
    b = 6;
  } else if (count >= 16 && x <= pts[12].x) {
    b = 9;
  } else {
    b = (count - 4) - ((count - 4) % 3);
  }

  // Bisects for the curve parameter whose x matches; 17 halvings narrow it to 1/131072. An x
  // outside 0..1 settles at the nearest end of the curve.
  float lo = 0.0f;
  float hi = 1.0f;
  for (int i = 0; i < 17; ++i) {
    const float mid = (lo + hi) / 2.0f;
    const Bernstein k = bernstein(mid);
    const float xm =
        k.b0 * pts[b].x + k.b1 * pts[b + 1].x + k.b2 * pts[b + 2].x + k.b3 * pts[b + 3].x;
    if (xm < x) {
      lo = mid;
    } else {
      hi = mid;
    }
  }
  const Bernstein k = bernstein((lo + hi) / 2.0f);
  const auto value = [&](float WaveProfile::*p) {
    return k.b0 * (pts[b].v.*p) + k.b1 * (pts[b + 1].v.*p) + k.b2 * (pts[b + 2].v.*p) +
           k.b3 * (pts[b + 3].v.*p);
  };
  return {value(&WaveProfile::p0), value(&WaveProfile::p1), value(&WaveProfile::p2),
          value(&WaveProfile::p3), value(&WaveProfile::p4)};
}

Colour wave_colour(float hue, float lightness, float chroma) {
  // Hue is in degrees, 30 to a unit of k. For hue 0 and lightness and chroma 0.5, n = 0 clamps to
  // -1 and gives 255, while n = 8 and n = 4 clamp to 1 and give 0: pure red.
  const auto channel = [&](float n) -> std::uint32_t {
    const float k = std::fmod(n + hue / 30.0f, 12.0f);
    const float f = lightness - chroma * std::max(-1.0f, std::min({k - 3.0f, 9.0f - k, 1.0f}));
    const float v = std::round(f * 255.0f);
    if (!(v > 0.0f)) return 0;
    return v >= 255.0f ? 255u : static_cast<std::uint32_t>(v);
  };
  return channel(0.0f) << 16 | channel(8.0f) << 8 | channel(4.0f);
}

float wave_time_step(float dt_seconds) {
  // A monotonic clock never runs backwards; a bogus reading moves nothing.
  if (!(dt_seconds > 0.0f)) return 0.0f;
  // A stall of several seconds counts as 0.09 s, which moves the time by about 0.027.
  return std::min(dt_seconds, 0.09f) / 3.28f;
}

void draw_waves(WaveState& state, Canvas& canvas, std::size_t top, float time, float hue) {
  const std::size_t width = canvas.width;
  const std::size_t height = canvas.height;
  if (top >= height) return;
  const std::size_t n = height - top;
  const std::size_t area = width * n;
  std::uint32_t* const background = canvas.pixels.data() + top * width;

  // The palette's size stands for the last frame's width. The floats are compared exactly, so the
  // smallest change of time counts as a new frame.
  const bool repeated = state.palette.size() == width && state.rows == n && state.hue == hue &&
                        state.time == time && state.top == top && state.scale == canvas.scale;
  if (repeated && state.frame.size() == area) {
    if (area != 0) std::memcpy(background, state.frame.data(), area * sizeof(std::uint32_t));
    return;
  }
  // While the background moves no frame is ever shown twice, so copying each
  // one would be wasted: a frame is kept once it is drawn a second time, and
  // the copy serves every frame after that.
  const bool save = repeated;
  // Swapping with a temporary releases the memory, which clear() would not do.
  if (!save) std::vector<std::uint32_t>().swap(state.frame);

  // The layers are resized together, so layer 0 speaks for all three.
  if (state.profiles[0].size() != width) build_profiles(state, width);
  if (state.palette.size() != width || state.hue != hue) {
    state.hue = hue;
    build_palette(state, width, hue);
  }
  state.rows = n;
  state.time = time;
  state.top = top;
  state.scale = canvas.scale;

  const float s = canvas.scale;
  BandFrame frame;
  frame.pixels = canvas.pixels.data();
  frame.width = width;
  frame.columns = std::min(state.palette.size(), state.profiles[0].size());
  frame.top = static_cast<std::int64_t>(top);
  frame.height = static_cast<std::int64_t>(height);
  frame.rows = static_cast<float>(n);
  frame.sway_sin = 0.034f * std::sin(time);
  frame.sway_cos = 0.023f * std::cos(0.8f * time);
  frame.half_thickness = 0.34f * s;
  frame.glow_extra = 17.0f * s;
  frame.palette = state.palette.data();
  build_stars(frame, static_cast<float>(width), s, top, n, time);
  frame.star_colour = wave_colour(hue, star_lightness, star_chroma);
  // Read once per frame, so all runs take the same path even if the switch changes meanwhile.
  frame.wide_vectors =
      waves_detail::wide_vectors_allowed.load() && waves_detail::wide_vectors_supported();
  for (std::size_t layer = 0; layer < wave_layer_count; ++layer) {
    frame.profiles[layer] = state.profiles[layer].data();
    build_lines(frame.lines[layer], layer, time);
  }
  // Columns are independent of each other: helpers draw runs of them.
  constexpr std::size_t run = 2 * waves_detail::band_block;
  // Rounded up, with the last run cut short: 1000 columns make 16 runs, the last covering 960 to
  // 999. The lambda refers to the local frame and the copy below reads the pixels, so no run may
  // still be drawing once run() returns.
  const std::size_t runs = (frame.columns + run - 1) / run;
  canvas.pixel_workers().run(runs, [&frame](std::size_t i) {
    waves_detail::draw_band_columns(frame, i * run, std::min(frame.columns, (i + 1) * run));
  });

  if (save) state.frame.assign(background, background + area);
}

}  // namespace lumarind
