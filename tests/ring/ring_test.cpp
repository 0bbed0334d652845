/*
 * Checks ring drawing from the small helpers up to finished pixels. A hue becomes an integer key,
 * key and pixel size select a sprite kept in the canvas, and draw_ring blends that sprite over
 * what the pixels already hold, with an optional glow laid down first. The drawing tests rebuild
 * the expected pixels from build_ring_sprite, mix and weight_of, so they pin placement, caching
 * and order rather than those helpers' own results.
 */
#include "ring/ring.h"

#include <gtest/gtest.h>

#include <limits>

namespace lumarind {
namespace {

// The resize comes first because it gives the buffer its length; the fill then covers anything it
// left there.
void prepare(Canvas& canvas, std::uint32_t w, std::uint32_t h, Colour background,
             float scale = 1.0f) {
  canvas.resize(w, h, scale);
  std::fill(canvas.pixels.begin(), canvas.pixels.end(), background);
}

Colour at(const Canvas& canvas, std::int64_t x, std::int64_t y) {
  return canvas.pixels[static_cast<std::size_t>(y) * canvas.width + static_cast<std::size_t>(x)];
}

TEST(RingHueKey, ClampsAndTruncates) {
  struct Case {
    float hue;
    std::uint16_t key;
  };
  // A float outside the range of uint16_t has no defined conversion, so the key must be limited
  // first: 1e9 gives 65535, -300 gives 0, and NaN, which fails ordered comparisons, has to come
  // out as 0.
  const Case cases[] = {
      {257.0f, 257}, {257.9f, 257},     {0.0f, 0},     {-0.5f, 0},
      {-300.0f, 0},  {65535.0f, 65535}, {1e9f, 65535}, {std::numeric_limits<float>::quiet_NaN(), 0},
  };
  for (const auto& c : cases) EXPECT_EQ(ring_hue_key(c.hue), c.key) << c.hue;
}

TEST(RingSprite, ShapeAndCoverage) {
  const std::size_t n = 40;
  const auto sprite = build_ring_sprite(n, 257);
  ASSERT_EQ(sprite.size(), n * n);
  // Corners lie outside the tilted disc.
  EXPECT_EQ(sprite[0], 0u);
  EXPECT_EQ(sprite[n - 1], 0u);
  EXPECT_EQ(sprite[(n - 1) * n], 0u);
  EXPECT_EQ(sprite[n * n - 1], 0u);

  // Alphas are floor(255 l / 16) for l samples; whole pixels are 255.
  bool any_partial = false;
  for (std::uint32_t p : sprite) {
    const std::uint32_t alpha = p >> 24;
    if (p == 0) continue;
    bool valid = false;
    // For example 8 samples give 255 * 8 / 16 = 127, and 16 give 255; any other alpha means the
    // coverage was counted or rounded differently.
    for (std::uint32_t l = 1; l <= 16; ++l) valid |= alpha == 255 * l / 16;
    ASSERT_TRUE(valid) << alpha;
    any_partial |= alpha < 255;
  }
  EXPECT_TRUE(any_partial);

  // The centre is the dark stone; the far left of the middle row is the light ring.
  const std::uint32_t centre = sprite[(n / 2) * n + n / 2];
  EXPECT_EQ(centre >> 24, 255u);
  EXPECT_LT(centre & 0xFF, 0x20u);
  EXPECT_LT(centre >> 8 & 0xFF, 0x20u);
  EXPECT_LT(centre >> 16 & 0xFF, 0x20u);
  std::uint32_t light = 0;
  // The scan takes columns 0 to 9 of row 20 and keeps the brightest opaque pixel, because the
  // exact column where the ring starts is not fixed here. The channel sum must pass 3 * 176 = 528.
  for (std::size_t j = 0; j < n / 4; ++j) {
    const std::uint32_t p = sprite[(n / 2) * n + j];
    if (p >> 24 == 255) light = std::max(light, (p >> 16 & 0xFF) + (p >> 8 & 0xFF) + (p & 0xFF));
  }
  EXPECT_GT(light, 3u * 0xB0);
}

TEST(RingSprite, TintFollowsTheHue) {
  EXPECT_NE(build_ring_sprite(24, 257), build_ring_sprite(24, 34));
  EXPECT_EQ(build_ring_sprite(24, 257), build_ring_sprite(24, 257));
  // The smallest sprite still has content.
  const auto tiny = build_ring_sprite(2, 161);
  EXPECT_EQ(tiny.size(), 4u);
  EXPECT_NE(tiny, std::vector<std::uint32_t>(4, 0u));
}

TEST(RingGlowColour, IsTheHueAtLightness72) {
  // a = 0.224 at l = 0.72 is saturation 0.8.
  EXPECT_EQ(ring_glow_colour(257), hsl(257, 0.8f, 0.72f));
  EXPECT_EQ(ring_glow_colour(34), hsl(34, 0.8f, 0.72f));
}

TEST(DrawRing, BlitsTheSpriteAtTheRoundedCorner) {
  struct Case {
    float cx, cy, size, scale;
    std::size_t n;
    std::int64_t x0, y0;
  };
  // The left column is cx * scale - n / 2 rounded, so the first case gives 27.25 - 12.5 = 14.75,
  // hence 15. The third shows a half going up: 20 * 1.5 - 11.5 = 18.5, hence row 19.
  const Case cases[] = {
      {27.25f, 21.5f, 25, 1.0f, 25, 15, 9},  // the title bar's mark
      {20, 20, 16, 1.25f, 20, 15, 15},
      {20.2f, 20, 15, 1.5f, 23, 19, 19},  // 22.5 rounds up; 30.3 - 11.5
      {5, 5, 0.4f, 1.0f, 2, 4, 4},        // never below 2 x 2
  };
  for (const auto& c : cases) {
    Canvas canvas;
    const Colour background = 0x203040;
    prepare(canvas, 64, 64, background, c.scale);
    draw_ring(canvas, c.cx, c.cy, c.size, 257, false);
    ASSERT_EQ(canvas.ring_sprites.size(), 1u);
    const auto& [key, sprite] = *canvas.ring_sprites.begin();
    EXPECT_EQ(key.size, c.n);
    EXPECT_EQ(key.hue_key, 257);
    ASSERT_EQ(sprite, build_ring_sprite(c.n, 257));

    for (std::int64_t y = 0; y < 64; ++y) {
      for (std::int64_t x = 0; x < 64; ++x) {
        const std::int64_t i = y - c.y0, j = x - c.x0;
        const bool inside = i >= 0 && j >= 0 && i < static_cast<std::int64_t>(c.n) &&
                            j < static_cast<std::int64_t>(c.n);
        const std::uint32_t p = inside ? sprite[static_cast<std::size_t>(i) * c.n + j] : 0;
        const Colour expected =
            p == 0 ? background
                   : mix(p & 0xFFFFFF, background, weight_of(static_cast<float>(p >> 24) / 255.0f));
        ASSERT_EQ(at(canvas, x, y), expected) << c.size << " at " << x << ',' << y;
        // Opaque pixels must replace the background exactly, with no rounding left over from the
        // blend.
        if (p >> 24 == 255) {
          ASSERT_EQ(at(canvas, x, y), p & 0xFFFFFF);
        }
      }
    }
  }
}

TEST(DrawRing, SpritesAreSharedByPixelSizeAndHueKey) {
  Canvas canvas;
  prepare(canvas, 64, 64, 0);
  draw_ring(canvas, 20, 20, 25, 257.0f, false);
  draw_ring(canvas, 40, 40, 25, 257.9f, false);  // same key: reused, not rebuilt
  // 25.2 rounds to 25 pixels and 257.5 truncates to 257, so this is the same entry again.
  draw_ring(canvas, 40, 40, 25.2f, 257.5f, false);
  ASSERT_EQ(canvas.ring_sprites.size(), 1u);
  EXPECT_EQ(canvas.ring_sprites.begin()->second, build_ring_sprite(25, 257.0f));

  draw_ring(canvas, 20, 20, 25, -40.0f, false);
  draw_ring(canvas, 20, 20, 25, -1.0f, false);
  EXPECT_EQ(canvas.ring_sprites.size(), 2u);
  EXPECT_EQ(canvas.ring_sprites.count(RingSpriteKey{25, 0}), 1u);

  draw_ring(canvas, 20, 20, 16, 257.0f, false);
  EXPECT_EQ(canvas.ring_sprites.size(), 3u);
}

TEST(DrawRing, The31stSpriteIsDrawnAndFlushedAtTheNextResize) {
  Canvas canvas;
  prepare(canvas, 64, 64, 0);
  for (int k = 0; k < 30; ++k) draw_ring(canvas, 32, 32, 8, static_cast<float>(k), false);
  // Thirty entries survive a resize; one more passes the limit, and then the whole cache goes, not
  // just the oldest entry.
  canvas.resize(64, 64, 1.0f);
  EXPECT_EQ(canvas.ring_sprites.size(), 30u);

  draw_ring(canvas, 32, 32, 8, 100.0f, false);
  EXPECT_EQ(canvas.ring_sprites.size(), 31u);
  EXPECT_NE(at(canvas, 32, 32), 0u);
  canvas.resize(64, 64, 1.0f);
  EXPECT_TRUE(canvas.ring_sprites.empty());
}

TEST(DrawRing, GlowGoesUnderTheSprite) {
  Canvas plain, glowing;
  prepare(plain, 80, 80, 0);
  prepare(glowing, 80, 80, 0);
  draw_ring(plain, 40, 40, 20, 192, false);
  draw_ring(glowing, 40, 40, 20, 192, true);

  Canvas glow_only;
  prepare(glow_only, 80, 80, 0);
  glow_only.glow(40, 40, 0.79f * 20, ring_glow_colour(192), 0.095f);

  const auto& sprite = glowing.ring_sprites.begin()->second;
  const std::int64_t x0 = 30, y0 = 30;
  for (std::int64_t y = 0; y < 80; ++y) {
    for (std::int64_t x = 0; x < 80; ++x) {
      const std::int64_t i = y - y0, j = x - x0;
      const bool inside = i >= 0 && j >= 0 && i < 20 && j < 20;
      const std::uint32_t p = inside ? sprite[static_cast<std::size_t>(i * 20 + j)] : 0;
      // Blending over the glow-only canvas fixes the order: a glow added after the sprite would
      // tint the opaque pixels too.
      const Colour under = at(glow_only, x, y);
      const Colour expected =
          p == 0 ? under
                 : mix(p & 0xFFFFFF, under, weight_of(static_cast<float>(p >> 24) / 255.0f));
      ASSERT_EQ(at(glowing, x, y), expected) << x << ',' << y;
    }
  }
  // Column 25 is left of the sprite's columns 30 to 49, so only the glow can colour it.
  EXPECT_NE(at(glowing, 25, 40), 0u);  // the halo reaches beyond the mark
  EXPECT_EQ(at(plain, 25, 40), 0u);
}

TEST(DrawRing, ClipsAtTheBufferEdges) {
  Canvas canvas;
  prepare(canvas, 16, 16, 0);
  // The first mark covers -10 to 9 and the second 6 to 25, so each is cut by two edges; the third
  // misses the buffer entirely.
  draw_ring(canvas, 0, 0, 20, 257, true);
  draw_ring(canvas, 16, 16, 20, 257, false);
  draw_ring(canvas, -100, 500, 20, 257, true);
  draw_ring(canvas, 8, 8, std::numeric_limits<float>::quiet_NaN(), 257, false);
  EXPECT_NE(at(canvas, 1, 1), 0u);
  EXPECT_NE(at(canvas, 14, 14), 0u);

  Canvas empty;
  draw_ring(empty, 4, 4, 8, 257, true);
  EXPECT_EQ(empty.ring_sprites.size(), 1u);
}

// A size no chrome ever asks for would need gigabytes (or, infinite, never
// finish): the mark is left out, and the glow under it still drawn.
TEST(DrawRing, AbsurdSizesBuildNoSprite) {
  // At four bytes a pixel, 1.0e5 squared is 40 GB, and 3.0e9 no longer fits a signed 32-bit
  // integer.
  const float sizes[] = {1.0e5f, 3.0e9f, std::numeric_limits<float>::infinity()};
  for (const float size : sizes) {
    SCOPED_TRACE(size);
    Canvas canvas;
    prepare(canvas, 16, 16, 0);
    draw_ring(canvas, 8, 8, size, 257, false);
    EXPECT_TRUE(canvas.ring_sprites.empty());
    EXPECT_EQ(at(canvas, 8, 8), 0u);

    draw_ring(canvas, 8, 8, size, 257, true);
    EXPECT_TRUE(canvas.ring_sprites.empty());
    EXPECT_NE(at(canvas, 8, 8), 0u);
  }
}

}  // namespace
}  // namespace lumarind
