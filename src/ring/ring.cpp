/*
 * Paints a tilted disc mark from a cached sprite. build_ring_sprite takes sixteen samples per
 * pixel, turns each into the disc's own coordinates and has shade_sample colour it as stone or
 * ring, storing coverage as alpha. draw_ring lays down the optional glow, finds or builds the
 * sprite by size and hue key, clips it to the canvas and blends it in.
 */
#include "ring/ring.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace lumarind {

namespace {

struct Stop {
  float position;
  Colour colour;
};

constexpr float cos29 = 0.8746197f;
constexpr float sin29 = 0.4848096f;
constexpr float degrees_per_radian = 57.2957795130823208767981548141051703f;

// One sample of the mark at Z = (zx, zy) in the unit square of the disc.
Colour shade_sample(float zx, float zy, const std::array<Stop, 8>& stops, Colour rim) {
  const float ex = (zx - 0.462f) / 0.371f, ey = (zy - 0.485f) / 0.308f;
  if (ex * ex + ey * ey <= 1.0f) {
    // Position along the diagonal, the mean of two normalised axes; it picks one of three gradient
    // bands. mix weights its first colour, so in the first band 0x07070B takes over as e rises to
    // 0.22.
    const float e = ((zx - 0.1f) / 0.75f + (zy - 0.17f) / 0.63f) / 2.0f;
    Colour band;
    if (e < 0.22f) {
      band = mix(0x07070B, 0xD4CFF5, weight_of(e / 0.22f));
    } else if (e < 0.8f) {
      band = mix(0x060608, 0x030306, weight_of((e - 0.45f) / 0.35f));
    } else {
      band = mix(0xBFB6EB, 0x0B0B0E, weight_of((e - 0.8f) / 0.2f));
    }
    // The same ellipse moved by 0.086 in zy. What lies in the first but outside this one is a thin
    // crescent, which takes 77/256 of the band colour and the rest from rim.
    const float rx = (zx - 0.471f) / 0.371f, ry = (zy - 0.571f) / 0.308f;
    if (rx * rx + ry * ry > 1.0f) band = mix(band, rim, 77);
    return band;
  }
  // The angle around the centre in turns, shifted by 1/30. Straight up (zx 0.5, zy 0) gives -0.25
  // + 0.033 = -0.217, which the wrap below turns into 0.783, within the range of the stops.
  float q = std::atan2(0.81f * (zy - 0.5f), 0.5f - zx) * degrees_per_radian / 360.0f + 1.0f / 30.0f;
  q = std::fmod(q, 1.0f);
  if (q < 0.0f) q += 1.0f;
  // Starts at 1 so that stops[i - 1] exists, and halts at the last stop. For q = 0.2 it ends at i
  // = 2, between 0.11 and 0.29, giving t = 0.5.
  std::size_t i = 1;
  while (i + 1 < stops.size() && stops[i].position < q) ++i;
  const float t = (q - stops[i - 1].position) / (stops[i].position - stops[i - 1].position);
  return mix(stops[i].colour, stops[i - 1].colour, weight_of(t));
}

std::int64_t round_to_i64(float v) {
  if (std::isnan(v)) return 0;
  // Just under 2^63, because casting a float outside the integer's range is undefined; infinities
  // are pinned here too.
  constexpr float limit = 9.0e18f;
  return static_cast<std::int64_t>(std::round(std::clamp(v, -limit, limit)));
}

}  // namespace

std::uint16_t ring_hue_key(float hue) {
  if (std::isnan(hue)) return 0;
  return static_cast<std::uint16_t>(std::clamp(hue, 0.0f, 65535.0f));
}

Colour ring_glow_colour(float hue) { return hsl_chroma(hue, 0.224f, 0.72f); }

std::vector<std::uint32_t> build_ring_sprite(std::size_t n, float hue) {
  const std::array<Stop, 8> stops = {{
      {0.0f, 0xFFFFFF},
      {0.11f, hsl_chroma(hue, 0.115f, 0.5f)},
      {0.29f, 0xFFFFFF},
      {0.40f, 0xF3F2FF},
      {0.47f, hsl_chroma(hue, 0.2196f, 0.64f)},
      {0.53f, hsl_chroma(hue, 0.135f, 0.45f)},
      {0.76f, 0xF8F9FF},
      {1.0f, 0xFFFFFF},
  }};
  const Colour rim = hsl_chroma(hue, 0.0952f, 0.72f);
  const float f = static_cast<float>(4 * n);

  std::vector<std::uint32_t> sprite(n * n, 0u);
  for (std::size_t i = 0; i < n; ++i) {
    for (std::size_t j = 0; j < n; ++j) {
      std::uint32_t red = 0, green = 0, blue = 0, count = 0;
      for (std::size_t k = 0; k < 4; ++k) {
        // Sample centres run inside -0.5..0.5: with n = 2 the first is 0.5 / 8 - 0.5 = -0.4375.
        const float y = (static_cast<float>(4 * i + k) + 0.5f) / f - 0.5f;
        for (std::size_t m = 0; m < 4; ++m) {
          const float x = (static_cast<float>(4 * j + m) + 0.5f) / f - 0.5f;
          // Rotates the sample by 29 degrees, then stretches one axis by 1 / 0.76, so a plain
          // circle test of radius 0.5 yields a tilted ellipse.
          const float u = cos29 * y - sin29 * x;
          const float v = (cos29 * x + sin29 * y) / 0.76f;
          if (u * u + v * v > 0.25f) continue;
          const Colour c = shade_sample(u + 0.5f, v + 0.5f, stops, rim);
          red += c >> 16 & 0xFF;
          green += c >> 8 & 0xFF;
          blue += c & 0xFF;
          ++count;
        }
      }
      // A pixel with no sample inside stays zero, and the divisions below never see a zero count.
      if (count == 0) continue;
      // Scales 0..16 hits to 0..255 without overflow: 16 gives 0xFF000000 and so 255, 8 gives 127.
      // Colours are divided by count, not 16, so edge pixels keep full colour and only alpha
      // falls.
      const std::uint32_t alpha = (count * 0x0FF00000u) >> 24;
      sprite[i * n + j] = alpha << 24 | (red / count) << 16 | (green / count) << 8 | blue / count;
    }
  }
  return sprite;
}

void draw_ring(Canvas& canvas, float cx, float cy, float size, float hue, bool glow) {
  const float s = canvas.scale;
  // At least 2 pixels, also for zero, negative or NaN sizes.
  const std::size_t n = static_cast<std::size_t>(std::max<std::int64_t>(2, round_to_i64(size * s)));
  // The halo goes under the mark; building a sprite touches no pixel.
  if (glow) canvas.glow(cx, cy, 0.79f * size, ring_glow_colour(hue), 0.095f);
  if (n > ring_sprite_max_side) return;
  const RingSpriteKey key{n, ring_hue_key(hue)};
  auto found = canvas.ring_sprites.find(key);
  if (found == canvas.ring_sprites.end()) {
    // Hues that share a key share this sprite, which is built from the first hue asked for.
    found = canvas.ring_sprites.emplace(key, build_ring_sprite(n, hue)).first;
  }

  const float half = static_cast<float>(n) / 2.0f;
  const std::int64_t x0 = round_to_i64(cx * s - half);
  const std::int64_t y0 = round_to_i64(cy * s - half);
  const std::int64_t side = static_cast<std::int64_t>(n);
  // Skips sprite rows above the canvas: y0 = -3 starts at row 3. Columns are clipped the same way.
  const std::int64_t i_lo = std::max<std::int64_t>(0, -y0);
  const std::int64_t i_hi =
      std::min<std::int64_t>(side, static_cast<std::int64_t>(canvas.height) - y0);
  const std::int64_t j_lo = std::max<std::int64_t>(0, -x0);
  const std::int64_t j_hi =
      std::min<std::int64_t>(side, static_cast<std::int64_t>(canvas.width) - x0);
  // Must come before the cast below, where a negative width would wrap to a huge count.
  if (i_lo >= i_hi || j_lo >= j_hi) return;
  const auto count = static_cast<std::size_t>(j_hi - j_lo);
  const std::vector<std::uint32_t>& sprite = found->second;
  for (std::int64_t i = i_lo; i < i_hi; ++i) {
    const std::uint32_t* src = sprite.data() + static_cast<std::size_t>(i * side + j_lo);
    std::uint32_t* dst = canvas.pixels.data() + static_cast<std::size_t>(y0 + i) * canvas.width +
                         static_cast<std::size_t>(x0 + j_lo);
    // weight_of(alpha / 255) is alpha + (alpha >> 7) for every alpha 0..255,
    // and a zero pixel blends with weight 0, so the loop needs no branch.
    for (std::size_t k = 0; k < count; ++k) {
      const std::uint32_t p = src[k];
      const std::uint32_t alpha = p >> 24;
      dst[k] = mix(p & 0xFFFFFFu, dst[k], alpha + (alpha >> 7));
    }
  }
}

}  // namespace lumarind
