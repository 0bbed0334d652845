/*
 * Checks a software canvas down to exact pixel values. weight_of turns a fraction into a blend
 * weight from 0 to 256 and mix applies it; the shape tests express many expected pixels through
 * these two, which have tests of their own first. Shapes and glows are also compared with plain
 * per-pixel loops kept here. The canvas stores finished glyphs, masks and shapes in caches that
 * resize empties when the scale changes or a limit is passed, so several tests draw twice on one
 * canvas to cover both the first drawing and its reuse.
 */
#include "raster/canvas.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <random>

#include "raster/workers.h"

namespace lumarind {
namespace {

// NaN fails every ordered comparison, so it slips past range checks written as "too small" or "too
// large".
constexpr float nan = std::numeric_limits<float>::quiet_NaN();

// A canvas of the given size at scale 1 with every pixel set to `background`.
void prepare(Canvas& canvas, std::uint32_t w, std::uint32_t h, Colour background,
             float scale = 1.0f) {
  // The resize must come first, since it sets the buffer's length and clears it. It keeps the
  // caches while the scale stays the same, so a canvas can be prepared again between drawings
  // without losing them.
  canvas.resize(w, h, scale);
  std::fill(canvas.pixels.begin(), canvas.pixels.end(), background);
}

Colour at(const Canvas& canvas, std::uint32_t x, std::uint32_t y) {
  // Rows lie one after another: (1, 10) on a canvas 20 wide is index 201. The caller must keep x
  // below the width, or the index falls into the next row.
  return canvas.pixels[static_cast<std::size_t>(y) * canvas.width + x];
}

TEST(WeightOf, ConvertsFractionsWithRoundingAndClamping) {
  struct Case {
    float fraction;
    std::uint32_t weight;
  };
  // The scale is 256, so that full coverage is a plain shift by 8. 0.002 gives 0.512 and rounds to
  // 1, 0.095 gives 24.32 and becomes 24, and 0.998 gives 255.49 and stays at 255. NaN must end as
  // 0, meaning that nothing is drawn.
  const Case cases[] = {
      {-1.0f, 0},
      {nan, 0},
      {-0.0f, 0},
      {0.0f, 0},
      {0.001f, 0},
      {0.002f, 1},
      {0.5f, 128},
      {0.095f, 24},
      {0.115f, 29},
      {0.998f, 255},
      {1.0f, 256},
      {7.5f, 256},
      {std::numeric_limits<float>::infinity(), 256},
      {-std::numeric_limits<float>::infinity(), 0},
  };
  for (const auto& c : cases) EXPECT_EQ(weight_of(c.fraction), c.weight) << c.fraction;
}

TEST(Mix, MatchesPerChannelBlendWithoutCrossTalk) {
  // The two-lane form must equal blending each 8-bit channel on its own.
  std::mt19937 random(7);
  for (int round = 0; round < 20000; ++round) {
    // The source keeps a random top byte, which must not reach the result, because the expected
    // value is built from the three low channels only.
    const Colour src = static_cast<Colour>(random());
    const Colour dst = static_cast<Colour>(random() & 0xFFFFFF);
    // The remainder by 257 includes both ends, 0 and 256.
    const auto w = static_cast<std::uint32_t>(random() % 257);
    Colour expected = 0;
    for (int shift : {0, 8, 16}) {
      const std::uint32_t s = src >> shift & 0xFF, d = dst >> shift & 0xFF;
      // The two weights add up to 256 and 128 rounds to nearest. The largest sum is 255 * 256 +
      // 128 = 65,408, which shifts down to 255, so a channel cannot overflow.
      expected |= ((s * w + d * (256 - w) + 128) >> 8) << shift;
    }
    ASSERT_EQ(mix(src, dst, w), expected) << std::hex << src << ' ' << dst << ' ' << w;
  }
}

TEST(Mix, EndWeightsReturnAnOperandExactly) {
  struct Case {
    Colour src, dst;
    std::uint32_t w;
    Colour expected;
  };
  // White over black at 128 is (255 * 128 + 128) >> 8 = 128, or 0x80 in each channel. At weights
  // 24 and 29 the same sum gives 0x18 and 0x1D. The row with a top byte of FF shows that it is
  // dropped even at full weight.
  const Case cases[] = {
      {0x123456, 0xABCDEF, 256, 0x123456}, {0x123456, 0xABCDEF, 0, 0xABCDEF},
      {0xFFFFFF, 0x000000, 128, 0x808080}, {0xFF123456, 0x000000, 256, 0x123456},
      {0xFFFFFF, 0x000000, 24, 0x181818},  {0xFFFFFF, 0x000000, 29, 0x1D1D1D},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(mix(c.src, c.dst, c.w), c.expected) << std::hex << c.src << ' ' << c.w;
  }
}

TEST(Hsl, ConvertsStandardAndThemeColours) {
  struct Case {
    float hue, saturation, lightness;
    Colour expected;
  };
  // Hue is in degrees and wraps, so 480 equals 120. For hue 257, saturation 0.9 and lightness 0.79
  // the spread is 0.42 * 0.9 = 0.378, so the channels run from 0.601 to 0.979, which are 0x99 and
  // 0xFA.
  const Case cases[] = {
      {0, 1, 0.5f, 0xFF0000},       {120, 1, 0.5f, 0x00FF00},      {240, 1, 0.5f, 0x0000FF},
      {480, 1, 0.5f, 0x00FF00},     {60, 1, 0.5f, 0xFFFF00},       {0, 0, 0.5f, 0x808080},
      {0, 0, 1, 0xFFFFFF},          {0, 0, 0, 0x000000},           {257, 0.9f, 0.79f, 0xB599FA},
      {192, 0.9f, 0.79f, 0x99E6FA}, {161, 0.9f, 0.79f, 0x99FADB},  {34, 0.9f, 0.79f, 0xFAD099},
      {344, 0.9f, 0.79f, 0xFA99B3}, {257, 0.54f, 0.27f, 0x35206A},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(hsl(c.hue, c.saturation, c.lightness), c.expected)
        << c.hue << ' ' << c.saturation << ' ' << c.lightness;
  }
}

TEST(Hsl, OutOfRangeInputsStayInsideTheirChannels) {
  // A lightness above 1 or saturation above 1 clamps instead of carrying into
  // the neighbouring channel.
  EXPECT_EQ(hsl(0, 0, 1.5f), 0xFFFFFFu);
  EXPECT_EQ(hsl(0, 0, -0.5f), 0x000000u);
  // Only the top byte is checked, so the exact colour for a saturation of 3 is left open.
  EXPECT_EQ(hsl(0, 3, 0.5f) & 0xFF000000u, 0u);
}

// --- resize -----------------------------------------------------------------

void fill_caches(Canvas& canvas, std::size_t glyphs, std::size_t sprites, std::size_t masks) {
  // Each loop varies one number of the key, so a cache gains exactly as many entries as asked for;
  // equal keys would overwrite each other. The stored values are placeholders, since only the
  // entry counts are checked.
  for (std::uint32_t i = 0; i < glyphs; ++i) canvas.glyph_cache[GlyphKey{i, 150, 0}] = Glyph{};
  for (std::size_t i = 0; i < sprites; ++i) {
    canvas.ring_sprites[RingSpriteKey{2 + i, 257}] = std::vector<std::uint32_t>(4, 1);
  }
  for (std::size_t i = 0; i < masks; ++i) {
    canvas.icon_masks[IconMaskKey{"x", 2 + i}] = std::vector<std::uint8_t>(4, 1);
  }
}

TEST(Resize, SizesAndClearsTheBuffer) {
  Canvas canvas;
  EXPECT_EQ(canvas.width, 0u);
  EXPECT_EQ(canvas.height, 0u);
  EXPECT_EQ(canvas.scale, 1.0f);
  EXPECT_TRUE(canvas.pixels.empty());

  canvas.resize(7, 5, 1.5f);
  EXPECT_EQ(canvas.width, 7u);
  EXPECT_EQ(canvas.height, 5u);
  EXPECT_EQ(canvas.scale, 1.5f);
  ASSERT_EQ(canvas.pixels.size(), 35u);

  // The buffer is painted before a resize to the same size, to show that clearing does not depend
  // on a change of size.
  std::fill(canvas.pixels.begin(), canvas.pixels.end(), 0x123456u);
  canvas.resize(7, 5, 1.5f);
  for (Colour p : canvas.pixels) ASSERT_EQ(p, 0u);

  std::fill(canvas.pixels.begin(), canvas.pixels.end(), 0x123456u);
  canvas.resize(3, 2, 1.5f);
  ASSERT_EQ(canvas.pixels.size(), 6u);
  for (Colour p : canvas.pixels) ASSERT_EQ(p, 0u);

  // One side of zero is enough to empty the buffer, as 0 * 9 is 0 pixels.
  canvas.resize(0, 9, 1.5f);
  EXPECT_TRUE(canvas.pixels.empty());
}

// Buffers of a few parts are cleared by the helpers side by side, wholly,
// whether or not the parts divide the buffer evenly.
TEST(Resize, LargeBuffersAreClearedWhole) {
  constexpr std::uint32_t width = 1024;
  // The number of rows of this width that make up one part of a shared clear.
  constexpr auto part_rows = static_cast<std::uint32_t>(parallel_clear_pixels / width);
  // The first height is exactly two parts; the second leaves 65 rows over after six, so a
  // remainder has to be cleared too.
  for (const std::uint32_t height : {2 * part_rows, 6 * part_rows + 65}) {
    SCOPED_TRACE(testing::Message() << "height " << height);
    Canvas canvas;
    // The helpers must be in place before the resize, which is the call that uses them.
    canvas.workers = std::make_unique<Workers>(2);
    canvas.resize(width, height, 2.0f);
    std::fill(canvas.pixels.begin(), canvas.pixels.end(), 0x123456u);
    canvas.resize(width, height, 2.0f);
    // Counting zeros over the whole buffer finds a missed strip wherever it lies.
    EXPECT_EQ(std::count(canvas.pixels.begin(), canvas.pixels.end(), 0u),
              static_cast<std::ptrdiff_t>(canvas.pixels.size()));
  }
}

TEST(Resize, KeepsCapacityWithinThreeTimesTheLength) {
  Canvas canvas;
  canvas.resize(1000, 1000, 1);
  // Comparing the address later tells whether the same allocation is still in use; the old pointer
  // itself is not read through.
  const auto* big = canvas.pixels.data();
  canvas.resize(999, 999, 1);  // small shrink: the buffer is reused
  EXPECT_EQ(canvas.pixels.data(), big);
  canvas.resize(100, 100, 1);
  // 100 * 100 is 10,000 pixels, so at most 30,000 may stay reserved of the earlier million.
  EXPECT_LE(canvas.pixels.capacity(), 3u * 100 * 100);
  canvas.resize(0, 0, 1);
  // Three times zero is zero, so an empty canvas must give its memory back.
  EXPECT_EQ(canvas.pixels.capacity(), 0u);
}

TEST(Resize, FlushesCachesOnScaleChangeOrOverLimits) {
  struct Case {
    const char* name;
    std::size_t glyphs, sprites, masks;
    float new_scale;
    bool flushed;
  };
  // The limits are inclusive: 2,200 glyphs or 30 sprites stay and one more flushes. One cache over
  // its limit empties all three, as the rows with a single mask show. The scale is compared
  // exactly, so even the next representable float counts as a change.
  const Case cases[] = {
      {"same scale, under limits", 10, 3, 50, 1.25f, false},
      {"exactly 2200 glyphs", 2200, 0, 1, 1.25f, false},
      {"2201 glyphs", 2201, 0, 1, 1.25f, true},
      {"exactly 30 sprites", 0, 30, 1, 1.25f, false},
      {"31 sprites", 0, 31, 1, 1.25f, true},
      {"icon masks have no limit", 0, 0, 5000, 1.25f, false},
      {"new scale", 1, 1, 1, 1.5f, true},
      {"tiny scale change", 1, 1, 1, std::nextafter(1.25f, 2.0f), true},
      {"NaN scale", 1, 1, 1, nan, true},
  };
  for (const auto& c : cases) {
    Canvas canvas;
    // The scale is set before the caches are filled, so that the rows with 1.25 really repeat the
    // same scale.
    canvas.resize(4, 4, 1.25f);
    fill_caches(canvas, c.glyphs, c.sprites, c.masks);
    canvas.resize(4, 4, c.new_scale);
    EXPECT_EQ(canvas.glyph_cache.size(), c.flushed ? 0 : c.glyphs) << c.name;
    EXPECT_EQ(canvas.ring_sprites.size(), c.flushed ? 0 : c.sprites) << c.name;
    EXPECT_EQ(canvas.icon_masks.size(), c.flushed ? 0 : c.masks) << c.name;
  }
}

TEST(Resize, NanScaleFlushesEveryFrame) {
  Canvas canvas;
  canvas.resize(4, 4, nan);
  fill_caches(canvas, 1, 1, 1);
  // NaN is not equal to itself, so repeating the same NaN still counts as a new scale and flushes.
  canvas.resize(4, 4, nan);
  EXPECT_TRUE(canvas.glyph_cache.empty());
  EXPECT_TRUE(canvas.icon_masks.empty());
}

// --- rounded_rect -------------------------------------------------------------

TEST(RoundedRect, EdgeValuesOfABorderlessShape) {
  Canvas canvas;
  // Pixel centres at x = 0.5 lie exactly 0.5 px inside a rectangle starting at 0,
  // and exactly on the edge of one starting at 0.5.
  struct Case {
    float x;
    Colour background, fill, expected;
  };
  // d is the signed distance from the pixel centre to the edge, negative inside, and coverage is
  // 0.5 - d clamped to 0..1. Row 5 is far from the top and bottom, so x alone decides. A left edge
  // at 0.5 gives d = 0, coverage 0.5 and weight 128, which turns white over black into 0x808080.
  const Case cases[] = {
      {0.0f, 0x000000, 0xC86432, 0xC86432},  // d = -0.5: written, not blended
      {0.5f, 0x000000, 0xFFFFFF, 0x808080},  // d = 0: weight 128
      {0.5f, 0x204060, 0xC86432, mix(0xC86432, 0x204060, 128)},
      {1.0f, 0x204060, 0xC86432, 0x204060},  // d = 0.5: outside, untouched
  };
  for (const auto& c : cases) {
    prepare(canvas, 20, 20, c.background);
    canvas.rounded_rect({c.x, 0, 10, 10}, 0, c.fill, c.fill, 1.0f, 0, 0);
    EXPECT_EQ(at(canvas, 0, 5), c.expected) << c.x;
  }
}

TEST(RoundedRect, BorderWithAntiAliasedSeam) {
  Canvas canvas;
  const Colour fill = 0x3060C0, border = 0xE0A020, background = 0x101010;
  prepare(canvas, 20, 20, background);
  // With a border of 3 the plain interior begins at d = -0.5 - 3 = -3.5, which is column 3. In
  // column 2 the seam weight is 0.5 - 3 + 2.5 = 0, so it is still pure border.
  canvas.rounded_rect({0, 0, 20, 20}, 0, fill, border, 3.0f, 0, 0);
  // Along row 10, column c has d = -(c + 0.5).
  EXPECT_EQ(at(canvas, 0, 10), border);                // d = -0.5
  EXPECT_EQ(at(canvas, 1, 10), border);                // d = -1.5
  EXPECT_EQ(at(canvas, 2, 10), mix(fill, border, 0));  // d = -2.5
  EXPECT_EQ(at(canvas, 3, 10), fill);                  // d = -3.5: interior
  EXPECT_EQ(at(canvas, 10, 10), fill);

  // A border that is not a whole number of pixels blends the seam.
  prepare(canvas, 20, 20, background);
  canvas.rounded_rect({0, 0, 20, 20}, 0, fill, border, 1.5f, 0, 0);
  EXPECT_EQ(at(canvas, 1, 10), mix(fill, border, 128));  // d = -1.5, 0.5 - b - d = 0.5
  // The interior now begins at d = -0.5 - 1.5 = -2, and column 2 lies at -2.5.
  EXPECT_EQ(at(canvas, 2, 10), fill);

  // Equal fill and border colours mean no border, whatever its width.
  prepare(canvas, 20, 20, background);
  canvas.rounded_rect({0, 0, 20, 20}, 0, fill, fill, 3.0f, 0, 0);
  for (std::uint32_t x = 0; x < 20; ++x) ASSERT_EQ(at(canvas, x, 10), fill) << x;
}

TEST(RoundedRect, BorderScalesWithTheCanvas) {
  Canvas canvas;
  const Colour fill = 0x3060C0, border = 0xE0A020;
  prepare(canvas, 40, 40, 0, 2.0f);
  // At scale 2 the rectangle fills all 40 pixels. Column 2 has d = -2.5, exactly where the
  // interior begins, so it is already plain fill.
  canvas.rounded_rect({0, 0, 20, 20}, 0, fill, border, 1.0f, 0, 0);  // 2 px border
  EXPECT_EQ(at(canvas, 1, 20), border);
  EXPECT_EQ(at(canvas, 2, 20), fill);
  EXPECT_EQ(at(canvas, 39, 39), border);
}

TEST(RoundedRect, OversizedRadiusIsHalfTheSmallerSide) {
  Canvas a, b;
  prepare(a, 40, 30, 0x111111);
  prepare(b, 40, 30, 0x111111);
  // The shorter side is 12, so a radius of 100 becomes 6. The fractional position makes the partly
  // covered edge pixels take part in the comparison.
  a.rounded_rect({3.3f, 4.7f, 30, 12}, 100, 0xF0E0D0, 0x405060, 1.0f, 0, 0);
  b.rounded_rect({3.3f, 4.7f, 30, 12}, 6, 0xF0E0D0, 0x405060, 1.0f, 0, 0);
  EXPECT_EQ(a.pixels, b.pixels);
  // A negative radius is a square corner.
  a.rounded_rect({3.3f, 4.7f, 30, 12}, -4, 0xF0E0D0, 0xF0E0D0, 1.0f, 0, 0);
  // Both canvases still hold the same first drawing, so they need no clearing before this pair.
  b.rounded_rect({3.3f, 4.7f, 30, 12}, 0, 0xF0E0D0, 0xF0E0D0, 1.0f, 0, 0);
  EXPECT_EQ(a.pixels, b.pixels);
}

TEST(RoundedRect, CornersAreRoundedAndAntiAliased) {
  Canvas canvas;
  prepare(canvas, 20, 20, 0);
  // The arc centres lie 8 px in from the sides. Pixel (0, 0) has q = (7.5, 7.5) and d = 10.607 - 8
  // = 2.607, well outside. Pixel (8, 0) lies beyond the arc, where the straight side gives d = 7.5
  // - 8 = -0.5 and full colour.
  canvas.rounded_rect({0, 0, 20, 20}, 8, 0xFFFFFF, 0xFFFFFF, 1, 0, 0);
  EXPECT_EQ(at(canvas, 0, 0), 0u);  // far outside the arc
  EXPECT_EQ(at(canvas, 19, 19), 0u);
  EXPECT_EQ(at(canvas, 8, 0), 0xFFFFFFu);
  // (2, 2): q = (5.5, 5.5), d = 7.778 - 8 = -0.222: coverage 0.722.
  EXPECT_EQ(at(canvas, 2, 2), mix(0xFFFFFF, 0, weight_of(0.5f + 0.2218f)));
}

TEST(RoundedRect, NothingOutsideTheEdgeWithoutShadow) {
  Canvas canvas;
  prepare(canvas, 40, 40, 0x0A0B0C);
  canvas.rounded_rect({10.25f, 10.25f, 20, 20}, 5, 0xFFFFFF, 0x808080, 1, 0, 0xFF0000);
  for (std::uint32_t y = 0; y < 40; ++y) {
    for (std::uint32_t x = 0; x < 40; ++x) {
      // The shape ends at 30.25, so column 30 is still partly covered: its centre has d = 0.25.
      // The red shadow colour must not appear anywhere, because the shadow size is 0.
      const bool near = x >= 10 && x <= 30 && y >= 10 && y <= 30;
      if (!near) {
        ASSERT_EQ(at(canvas, x, y), 0x0A0B0Cu) << x << ',' << y;
      }
    }
  }
}

TEST(RoundedRect, ShadowIsFaintAndFallsOffOutsideTheShape) {
  Canvas canvas;
  prepare(canvas, 60, 60, 0);
  const Rect rect{20, 20, 20, 20};
  canvas.rounded_rect(rect, 0, 0x808080, 0x808080, 1, 4, 0xFFFFFF);
  // Along row 30, column 40 + k has d = k + 0.5.
  std::uint32_t previous = 256;
  for (std::uint32_t k = 0; k < 9; ++k) {
    const float d = static_cast<float>(k) + 0.5f;
    // At k = 0 the distance is 0.5 px and the weight 29, the most a strength of 0.115 can give.
    // The divisor 4 is the shadow size at scale 1.
    const std::uint32_t w = weight_of(0.115f * std::exp(-1.15f * (d / 4) * (d / 4)));
    EXPECT_EQ(at(canvas, 40 + k, 30), mix(0xFFFFFF, 0, w)) << k;
    EXPECT_LE(w, 29u);
    EXPECT_LE(w, previous);
    previous = w;
  }
  // The margin is 2t + 1 = 9 px: columns 49 and beyond are never visited.
  for (std::uint32_t x = 49; x < 60; ++x) EXPECT_EQ(at(canvas, x, 30), 0u) << x;
  EXPECT_EQ(at(canvas, 30, 30), 0x808080u);  // the shape itself is not shaded
}

TEST(RoundedRect, ShadowColourUsesItsLowBitsOnly) {
  Canvas a, b;
  prepare(a, 30, 30, 0);
  prepare(b, 30, 30, 0);
  // The two shadow colours differ only in their top byte, so equal buffers show that it is
  // ignored.
  a.rounded_rect({10, 10, 10, 10}, 2, 0x808080, 0x808080, 1, 3, 0xFF20C0E0);
  b.rounded_rect({10, 10, 10, 10}, 2, 0x808080, 0x808080, 1, 3, 0x0020C0E0);
  EXPECT_EQ(a.pixels, b.pixels);
  for (Colour p : a.pixels) ASSERT_EQ(p >> 24, 0u);
}

// The per-pixel rule, written out plainly, as the reference for the drawing
// code's span filling.
void reference_rounded_rect(Canvas& c, Rect rect, float radius, Colour fill, Colour border,
                            float border_width, float shadow, Colour shadow_colour) {
  const float s = c.scale;
  const float x = rect.x * s, y = rect.y * s, w = rect.w * s, h = rect.h * s;
  // A negative shadow counts as none. The margin of twice the shadow plus one pixel limits how far
  // the falloff is drawn.
  const float t = std::max(shadow * s, 0.0f), m = 2 * t + 1;
  // The visited rows and columns are half-open ranges clipped to the buffer, so the writes below
  // need no further check. The conversion to an integer needs finite values in range, which the
  // callers here supply.
  const auto r0 = std::max<std::int64_t>(0, static_cast<std::int64_t>(std::floor(y - m)));
  const auto r1 = std::min<std::int64_t>(c.height, static_cast<std::int64_t>(std::ceil(y + h + m)));
  const auto c0 = std::max<std::int64_t>(0, static_cast<std::int64_t>(std::floor(x - m)));
  const auto c1 = std::min<std::int64_t>(c.width, static_cast<std::int64_t>(std::ceil(x + w + m)));
  // The radius is held between 0 and half the shorter side, which keeps hx and hy from going
  // negative.
  const float r = std::max(0.0f, std::min(radius * s, std::min(w, h) / 2));
  const float b = fill == border ? 0.0f : border_width * s;
  // hx and hy are the half sides of the inner box left after taking off the radius. Growing that
  // box by r on all sides gives the rounded shape.
  const float cx = x + w / 2, cy = y + h / 2, hx = w / 2 - r, hy = h / 2 - r;
  for (std::int64_t row = r0; row < r1; ++row) {
    for (std::int64_t col = c0; col < c1; ++col) {
      const float qx = std::abs(static_cast<float>(col) + 0.5f - cx) - hx;
      const float qy = std::abs(static_cast<float>(row) + 0.5f - cy) - hy;
      // Where both q values are positive, the pixel is in a corner zone and its distance is
      // measured to the arc's centre. Elsewhere the nearer straight side decides.
      const float d = qx > 0 && qy > 0 ? std::sqrt(qx * qx + qy * qy) - r : std::max(qx, qy) - r;
      Colour& p = c.pixels[static_cast<std::size_t>(row) * c.width + static_cast<std::size_t>(col)];
      // Three zones follow from d: plain fill, which ignores the old pixel, then an anti-aliased
      // band up to 0.5, then the shadow. A pixel at exactly d = 0.5 belongs to the shadow.
      if (d <= -0.5f - b) {
        p = fill;
      } else if (d < 0.5f) {
        // The weight is the share of fill at the seam between border and interior. With b = 1.5
        // and d = -1.5 it is 0.5, an even blend.
        const Colour edge =
            b > 0 ? mix(fill, border, weight_of(std::clamp(0.5f - b - d, 0.0f, 1.0f))) : fill;
        p = mix(edge, p, weight_of(std::clamp(0.5f - d, 0.0f, 1.0f)));
      } else if (t > 0) {
        // At d = t the strength is 0.115 * exp(-1.15) = 0.036, a weight of 9.
        p = mix(shadow_colour, p, weight_of(0.115f * std::exp(-1.15f * (d / t) * (d / t))));
      }
    }
  }
}

TEST(RoundedRect, MatchesThePerPixelRuleEverywhere) {
  // A fixed seed makes a failing round repeatable from its number.
  std::mt19937 random(11);
  // Positions and sizes reach past the 48 by 40 buffer, so shapes that are clipped, wholly outside
  // or very thin all come up.
  std::uniform_real_distribution<float> pos(-20, 70), len(0, 60), small(0, 12);
  const float scales[] = {1.0f, 1.25f, 1.5f, 2.0f, 3.0f};
  for (int round = 0; round < 400; ++round) {
    Canvas a, b;
    // The remainders by 5, 7, 3 and 2 share no factor, so every combination of scale, large
    // radius, missing border and shadow occurs within 210 rounds.
    const float scale = scales[round % 5];
    prepare(a, 48, 40, 0x223344, scale);
    prepare(b, 48, 40, 0x223344, scale);
    const Rect rect{pos(random), pos(random), len(random), len(random)};
    const float radius = small(random) * (round % 7 == 0 ? 10 : 1);
    const Colour fill = static_cast<Colour>(random() & 0xFFFFFF);
    const Colour border = round % 3 == 0 ? fill : static_cast<Colour>(random() & 0xFFFFFF);
    const float border_width = small(random) / 3;
    const float shadow = round % 2 ? small(random) : 0;
    a.rounded_rect(rect, radius, fill, border, border_width, shadow, 0x0A1B2C);
    reference_rounded_rect(b, rect, radius, fill, border, border_width, shadow, 0x0A1B2C);
    ASSERT_EQ(a.pixels, b.pixels) << "round " << round;
  }
}

// A shadowed shape is worked out once and replayed: every replay, over any
// background and clipped by any edge, is what the per-pixel rule draws.
TEST(RoundedRect, CachedShapeReplaysThePerPixelRule) {
  struct Case {
    const char* name;
    std::uint32_t w, h;
    float scale;
  };
  // With a shadow of 16 the margin is 33 px, so at scale 1 the drawing spans x from -10.75 to
  // 115.25 and y from -17.5 to 78.5. The first size therefore cuts it at the left and top, the
  // second at the right and bottom as well.
  const Case cases[] = {{"whole", 120, 80, 1.0f},
                        {"clipped right and below", 70, 45, 1.0f},
                        {"scale 2", 200, 140, 2.0f}};
  const Rect rect{22.25f, 15.5f, 60, 30};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Canvas canvas;
    std::mt19937 random(5);
    for (const Colour border : {0x3c3b41u, 0x585764u, 0x0f0f12u}) {  // the last: no border
      // The first pass builds the cached shape and the second replays it. prepare keeps the scale,
      // so the entry survives the resize between them.
      for (int pass = 0; pass < 2; ++pass) {
        Canvas reference;
        prepare(canvas, c.w, c.h, 0, c.scale);
        prepare(reference, c.w, c.h, 0, c.scale);
        for (std::size_t i = 0; i < canvas.pixels.size(); ++i) {
          // Each pass gets a new random background, so a replay that had stored blended pixels
          // instead of weights would not match.
          canvas.pixels[i] = reference.pixels[i] = static_cast<Colour>(random() & 0xFFFFFF);
        }
        canvas.rounded_rect(rect, 29.5f, 0x0f0f12, border, 1, 16, 0x2a1d57);
        reference_rounded_rect(reference, rect, 29.5f, 0x0f0f12, border, 1, 16, 0x2a1d57);
        ASSERT_EQ(canvas.pixels, reference.pixels) << "pass " << pass;
      }
    }
    // Six drawings leave three entries, because only the border colour differs between them.
    EXPECT_EQ(canvas.shapes.size(), 3u);  // one per colour set, each reused
  }
}

// Drawing partly off the buffer shows exactly the on-buffer part of the same
// drawing made on a larger buffer.
TEST(Primitives, OffBufferPartsAreClipped) {
  struct Case {
    const char* name;
    // A plain function pointer is enough, as the lambdas capture nothing.
    void (*draw)(Canvas&, float offset);
  };
  const Case cases[] = {
      {"rounded_rect",
       [](Canvas& c, float o) {
         c.rounded_rect({o - 6.3f, o - 4.1f, 14, 11}, 4, 0xF0C080, 0x4080F0, 2, 3, 0x40FF40);
       }},
      {"circle", [](Canvas& c, float o) { c.circle(o - 1.5f, o - 2.25f, 6, 0xFFEEDD); }},
      {"glow", [](Canvas& c, float o) { c.glow(o - 2, o - 3, 4, 0xFFFFFF, 0.8f); }},
  };
  // The shift is a whole number of pixels, so the anti-aliasing stays the same. The glow's centre
  // is a whole number too: truncation goes toward zero, and a negative fraction would move to
  // another pixel once shifted.
  constexpr std::uint32_t offset = 16;
  for (const auto& c : cases) {
    Canvas small, large;
    prepare(small, 24, 24, 0x202020);
    prepare(large, 24 + offset, 24 + offset, 0x202020);
    c.draw(small, 0);
    c.draw(large, static_cast<float>(offset));
    // Two untouched buffers would also be equal, so the test needs proof that something was
    // painted.
    bool drew = false;
    for (std::uint32_t y = 0; y < 24; ++y) {
      for (std::uint32_t x = 0; x < 24; ++x) {
        ASSERT_EQ(at(small, x, y), at(large, x + offset, y + offset)) << c.name << x << ',' << y;
        drew |= at(small, x, y) != 0x202020u;
      }
    }
    EXPECT_TRUE(drew) << c.name;
  }
}

TEST(Primitives, DegenerateInputsDrawNothingAndDoNotCrash) {
  Canvas canvas;
  prepare(canvas, 16, 16, 0x303030);
  // One snapshot covers all the calls below, so a mismatch does not tell which of them painted.
  const auto before = canvas.pixels;
  const float huge = 1e30f, inf = std::numeric_limits<float>::infinity();
  canvas.rounded_rect({nan, 0, 5, 5}, 1, 0xFFFFFF, 0xFFFFFF, 1, 0, 0);
  canvas.rounded_rect({-huge, -huge, 5, 5}, 1, 0xFFFFFF, 0xFFFFFF, 1, 2, 0xFFFFFF);
  canvas.rounded_rect({huge, 3, 5, 5}, 1, 0xFFFFFF, 0xFFFFFF, 1, 2, 0xFFFFFF);
  canvas.rounded_rect({40, 40, 5, 5}, 1, 0xFFFFFF, 0xFFFFFF, 1, 2, 0xFFFFFF);
  canvas.circle(-inf, 5, 3, 0xFFFFFF);
  canvas.glow(5, 5, -3, 0xFFFFFF, 1);
  canvas.glow(5, 5, nan, 0xFFFFFF, 1);
  canvas.glow(5, 5, 0, 0xFFFFFF, 1);
  canvas.glow(huge, 5, 3, 0xFFFFFF, 1);
  canvas.glow(-huge, -huge, huge, 0xFFFFFF, 1);  // every offset is far away
  canvas.glow(5, 5, 3, 0xFFFFFF, nan);
  EXPECT_EQ(canvas.pixels, before);

  // A huge glow centred on the buffer covers it without visiting 10^60 offsets.
  canvas.glow(5, 5, huge, 0xFFFFFF, 1);
  // The corner is 5 pixels away in each direction, nothing beside a radius of 1e30, so its weight
  // is the full 256 and the result is exact white.
  EXPECT_EQ(at(canvas, 0, 0), 0xFFFFFFu);

  // A canvas that was never resized has no pixels, so each primitive must clip its range to
  // nothing before it writes.
  Canvas empty;
  empty.rounded_rect({0, 0, 5, 5}, 1, 0xFFFFFF, 0xFFFFFF, 1, 4, 0xFFFFFF);
  empty.circle(1, 1, 3, 0xFFFFFF);
  empty.glow(1, 1, 3, 0xFFFFFF, 1);
  EXPECT_TRUE(empty.pixels.empty());
}

// --- circle -----------------------------------------------------------------

TEST(Circle, CoversItsBoxWithAnExactCentre) {
  Canvas canvas;
  const Colour colour = 0x7FC0E0, background = 0x102030;
  prepare(canvas, 20, 20, background);
  canvas.circle(10, 10, 5, colour);
  for (std::uint32_t y = 0; y < 20; ++y) {
    for (std::uint32_t x = 0; x < 20; ++x) {
      const bool in_box = x >= 5 && x < 15 && y >= 5 && y < 15;
      if (!in_box) {
        ASSERT_EQ(at(canvas, x, y), background) << x << ',' << y;
      }
    }
  }
  // The centre (10, 10) is a corner shared by four pixels, so (9, 9) and (10, 10) lie equally
  // close to it.
  EXPECT_EQ(at(canvas, 10, 10), colour);
  EXPECT_EQ(at(canvas, 9, 9), colour);
  // The edge of the box is anti-aliased, the box corners stay outside the disc.
  EXPECT_NE(at(canvas, 5, 10), colour);
  // Pixel (5, 10) has d = 4.528 - 5 = -0.472, so its weight is 249: close to the colour but still
  // a blend.
  EXPECT_NE(at(canvas, 5, 10), background);
  EXPECT_EQ(at(canvas, 5, 5), background);

  Canvas same;
  prepare(same, 20, 20, background);
  // A circle must equal a square whose radius is half its side. The border width of 1 has no
  // effect, since both colours are the same.
  same.rounded_rect({5, 5, 10, 10}, 5, colour, colour, 1, 0, 0);
  EXPECT_EQ(canvas.pixels, same.pixels);
}

// --- glow ---------------------------------------------------------------------

TEST(Glow, WeakGlowNeverExceedsItsWeight) {
  Canvas canvas;
  prepare(canvas, 40, 40, 0);
  canvas.glow(20, 20, 8, 0xFFFFFF, 0.095f);
  Colour brightest = 0;
  // Comparing packed colours works here because white over black gives only greys, where a larger
  // number is a brighter pixel.
  for (Colour p : canvas.pixels) brightest = std::max(brightest, p);
  EXPECT_EQ(brightest, mix(0xFFFFFF, 0, 24));
  EXPECT_EQ(at(canvas, 20, 20), mix(0xFFFFFF, 0, 24));
}

TEST(Glow, CentreIsTruncatedAndReachIsCeilOfOneAndAHalfRadii) {
  Canvas canvas;
  prepare(canvas, 20, 20, 0);
  canvas.glow(6.9f, 5.99f, 2, 0xFFFFFF, 1);  // centre pixel (6, 5); R = 3
  EXPECT_EQ(at(canvas, 6, 5), 0xFFFFFFu);
  // Three pixels away the fraction is exp(-3.825) = 0.0218, a weight of 6, so the last column is
  // still visible and the cut at 4 can be told apart from the falloff.
  const std::uint32_t w3 = weight_of(std::exp(-1.7f * 9.0f / 4.0f));
  EXPECT_EQ(at(canvas, 9, 5), mix(0xFFFFFF, 0, w3));
  EXPECT_EQ(at(canvas, 3, 5), mix(0xFFFFFF, 0, w3));
  EXPECT_EQ(at(canvas, 6, 8), mix(0xFFFFFF, 0, w3));
  EXPECT_EQ(at(canvas, 10, 5), 0u);
  EXPECT_EQ(at(canvas, 6, 9), 0u);
  EXPECT_EQ(at(canvas, 2, 5), 0u);

  // Truncation goes toward zero, so -0.9 lands on column 0.
  prepare(canvas, 20, 20, 0);
  canvas.glow(-0.9f, 10, 2, 0xFFFFFF, 1);
  // Rounding down would put the centre in column -1 and leave column 0 weaker than full white.
  EXPECT_EQ(at(canvas, 0, 10), 0xFFFFFFu);
}

// The weights of a glow are kept and reused wherever it is drawn next.
TEST(Glow, RepeatsFromItsKeptWeightsAtAnyPosition) {
  // Works out each weight afresh from the formula, with no memory between calls. The blend order
  // and the truncated centre have to match the canvas exactly, because the buffers are compared
  // without tolerance.
  const auto reference = [](Canvas& c, float cx, float cy, float radius, Colour colour,
                            float strength) {
    const float r = radius * c.scale;
    const auto reach = static_cast<std::int64_t>(std::ceil(1.5f * r));
    const auto x0 = static_cast<std::int64_t>(cx * c.scale);
    const auto y0 = static_cast<std::int64_t>(cy * c.scale);
    for (std::int64_t dy = -reach; dy <= reach; ++dy) {
      for (std::int64_t dx = -reach; dx <= reach; ++dx) {
        const std::int64_t x = x0 + dx, y = y0 + dy;
        // Offsets off the buffer are skipped one by one, so the centre itself may lie outside.
        if (x < 0 || y < 0 || x >= c.width || y >= c.height) continue;
        const float a = std::exp(-1.7f * static_cast<float>(dx * dx + dy * dy) / (r * r));
        Colour& p = c.pixels[static_cast<std::size_t>(y) * c.width + static_cast<std::size_t>(x)];
        p = mix(colour, p, weight_of(std::clamp(a * strength, 0.0f, 1.0f)));
      }
    }
  };
  struct Spot {
    float x, y;
  };
  // These cover the middle, two corners, a centre left of the buffer and one below it. At scale 1
  // the reach is ceil(14.25) = 15, so the glow at y = 60 still touches rows 45 to 47.
  const Spot spots[] = {{30, 25}, {2, 3}, {58.7f, 47.2f}, {-4, 20}, {30, 60}};
  for (const float scale : {1.0f, 1.5f}) {
    Canvas canvas, plain;
    prepare(canvas, 60, 48, 0x102030, scale);
    prepare(plain, 60, 48, 0x102030, scale);
    for (const Spot& spot : spots) {
      // The glows pile up on the same two canvases, so each one also blends over the earlier ones.
      canvas.glow(spot.x, spot.y, 9.5f, 0xb8a3f0, 0.4f);
      reference(plain, spot.x, spot.y, 9.5f, 0xb8a3f0, 0.4f);
      ASSERT_EQ(canvas.pixels, plain.pixels) << spot.x << ',' << spot.y << " scale " << scale;
    }
    // Five positions leave one mask, so the position is not part of the key.
    EXPECT_EQ(canvas.glow_masks.size(), 1u);
  }
}

TEST(Resize, FlushesGlowAndShapeCachesOnScaleChangeOrOverLimits) {
  struct Case {
    const char* name;
    std::size_t entries;
    float new_scale;
    bool flushed;
  };
  const Case cases[] = {
      {"same scale, at the limit", 30, 1.25f, false},
      {"31 entries", 31, 1.25f, true},
      {"new scale", 1, 1.5f, true},
  };
  for (const auto& c : cases) {
    Canvas canvas;
    canvas.resize(4, 4, 1.25f);
    // Both caches get the same number of distinct keys, so the row with 31 entries puts each of
    // them one over its limit.
    for (std::uint32_t i = 0; i < c.entries; ++i) {
      canvas.glow_masks[GlowMaskKey{i, 0}] = GlowMask{};
      ShapeKey key;
      key.bits[0] = i;
      canvas.shapes[key] = ShapeOps{};
    }
    canvas.resize(4, 4, c.new_scale);
    EXPECT_EQ(canvas.glow_masks.size(), c.flushed ? 0 : c.entries) << c.name;
    EXPECT_EQ(canvas.shapes.size(), c.flushed ? 0 : c.entries) << c.name;
  }
}

TEST(Glow, ScalesWithTheCanvas) {
  Canvas canvas;
  prepare(canvas, 40, 40, 0, 2.0f);
  canvas.glow(10, 10, 2, 0xFFFFFF, 1);  // c = 4 px, R = 6, centre (20, 20)
  EXPECT_EQ(at(canvas, 20, 20), 0xFFFFFFu);
  // Offset 6 is the last one reached, with a weight of 6; offset 7 is not visited at all.
  EXPECT_NE(at(canvas, 26, 20), 0u);
  EXPECT_EQ(at(canvas, 27, 20), 0u);
}

}  // namespace
}  // namespace lumarind
