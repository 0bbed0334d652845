// The chrome's software frame buffer, its render resources and caches, and the
// shared colour arithmetic. Pixels are 0x00RRGGBB, rows top to bottom with no
// padding: the layout of a 32-bit top-down device-independent bitmap.
#pragma once

#include <array>
#include <compare>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "raster/icon_cache.h"
#include "raster/text_cache.h"

namespace lumarind {

using Colour = std::uint32_t;  // 0x00RRGGBB

// Layout units: one unit is `scale` device pixels.
struct Rect {
  float x = 0, y = 0, w = 0, h = 0;
  bool operator==(const Rect&) const = default;
};

// A fraction to a blend weight 0..256; negative or NaN gives 0.
// Inline, with mix, because every drawing loop calls them per pixel.
inline std::uint32_t weight_of(float fraction) {
  if (!(fraction >= 0.0f)) return 0;  // negative or NaN
  return static_cast<std::uint32_t>((fraction < 1.0f ? fraction : 1.0f) * 256.0f + 0.5f);
}

// Blends src over dst; w is src's weight 0..256. Red and blue share one lane,
// green has its own; the top byte of the result is 0.
inline Colour mix(Colour src, Colour dst, std::uint32_t w) {
  // Weights above 256 would wrap the complement and bleed across lanes.
  w = w < 256 ? w : 256;
  const std::uint32_t inv = 256 - w;
  const std::uint32_t rb =
      (((src & 0xFF00FFu) * w + (dst & 0xFF00FFu) * inv + 0x800080u) >> 8) & 0xFF00FFu;
  const std::uint32_t g =
      (((src & 0x00FF00u) * w + (dst & 0x00FF00u) * inv + 0x008000u) >> 8) & 0x00FF00u;
  return rb | g;
}
// HSL to RGB; hue in degrees, saturation and lightness in 0..1.
Colour hsl(float hue, float saturation, float lightness);
// The same formula with its chroma factor a given directly, for tints that
// keep exactly the chroma they were designed with.
Colour hsl_chroma(float hue, float a, float lightness);

// Brand ring sprites: key (pixel size, hue key) to n x n words 0xAARRGGBB
// (coverage in AA, colour not premultiplied).
struct RingSpriteKey {
  std::size_t size = 0;
  std::uint16_t hue_key = 0;
  auto operator<=>(const RingSpriteKey&) const = default;
};
using RingSprites = std::map<RingSpriteKey, std::vector<std::uint32_t>>;

// Soft glow dots: key (radius in device pixels, strength), both as their float
// bits, to the blend weight of every offset of the square around the centre.
struct GlowMaskKey {
  std::uint32_t radius_bits = 0, strength_bits = 0;
  auto operator<=>(const GlowMaskKey&) const = default;
};
struct GlowMask {
  std::int64_t reach = 0;              // offsets -reach..reach each way
  std::vector<std::uint16_t> weights;  // (2 reach + 1)^2, row by row
};
using GlowMasks = std::map<GlowMaskKey, GlowMask>;

// Rounded rectangles with a shadow: the device-pixel geometry and the three
// colours, as bits, to what the shape does to each pixel of its box.
struct ShapeKey {
  std::array<std::uint32_t, 10> bits{};
  auto operator<=>(const ShapeKey&) const = default;
};
struct ShapeOps {
  std::int64_t row0 = 0, col0 = 0;  // top-left pixel of the box
  std::int64_t rows = 0, cols = 0;
  // Per pixel: shape_op_fill, or a weight 0..256 of the shadow colour, or
  // shape_op_edge | an index into `edges`.
  std::vector<std::uint16_t> ops;
  std::vector<std::pair<Colour, std::uint32_t>> edges;  // colour and weight
};
inline constexpr std::uint16_t shape_op_fill = 0xFFFF;
inline constexpr std::uint16_t shape_op_edge = 0x8000;
using ShapeCache = std::map<ShapeKey, ShapeOps>;

// Cache limits checked at the start of every frame by resize().
inline constexpr std::size_t glyph_cache_limit = 2200;
inline constexpr std::size_t ring_sprite_limit = 30;
inline constexpr std::size_t glow_mask_limit = 30;
inline constexpr std::size_t shape_cache_limit = 30;
// Larger glows and shapes are drawn directly, never cached.
inline constexpr std::size_t cached_shape_max_pixels = std::size_t{1} << 21;
// Buffers of at least two such parts are cleared by the pixel helpers too.
inline constexpr std::size_t parallel_clear_pixels = std::size_t{1} << 18;

class Workers;

class Canvas {
 public:
  // Loads the two embedded faces and builds the icon documents.
  Canvas();
  ~Canvas();
  Canvas(Canvas&&) noexcept;
  Canvas& operator=(Canvas&&) noexcept;

  std::vector<std::uint32_t> pixels;
  Fonts fonts;
  GlyphCache glyph_cache;
  IconSources icon_sources;
  IconMasks icon_masks;
  RingSprites ring_sprites;
  GlowMasks glow_masks;
  ShapeCache shapes;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  float scale = 1.0f;
  // Helper threads for the pure pixel work of large drawings, started on
  // first use (default_helper_count() of them) unless set before.
  std::unique_ptr<Workers> workers;

  Workers& pixel_workers();

  // Sizes the buffer, flushes the caches when the scale changed or they grew
  // past their limits, and clears every pixel to black.
  void resize(std::uint32_t width_px, std::uint32_t height_px, float new_scale);

  // Shapes (layout units).
  void rounded_rect(Rect rect, float radius, Colour fill, Colour border, float border_width,
                    float shadow, Colour shadow_colour);
  void circle(float cx, float cy, float r, Colour colour);
  void glow(float cx, float cy, float radius, Colour colour, float strength);

  // Blends colour over device pixel (x, y) with weight w; clips.
  void blend_pixel(std::int64_t x, std::int64_t y, Colour colour, std::uint32_t w) {
    if (x < 0 || y < 0 || x >= width || y >= height) return;
    auto& pixel = pixels[static_cast<std::size_t>(y) * width + static_cast<std::size_t>(x)];
    pixel = mix(colour, pixel, w);
  }

  // Text (raster/text.cpp).
  void draw_text(std::string_view text, float x, float y, const TextStyle& style);
  void draw_text_centered(std::string_view text, float cx, float y, const TextStyle& style);
  float measure_text(std::string_view text, const TextStyle& style);
  std::string elide_text(std::string_view text, const TextStyle& style, float max_width);

  // Icons (raster/icons.cpp).
  void draw_icon(std::string_view name, float cx, float cy, float size, Colour colour);
};

}  // namespace lumarind
