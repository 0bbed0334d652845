#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_TRUETYPE_TABLES_H

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "embedded/embedded.h"
#include "raster/canvas.h"

LUMARIND_EMBEDDED(inter_regular)
LUMARIND_EMBEDDED(inter_bold)

namespace lumarind {
namespace {

// Advance widths in font units (2048 per em), read from the faces' hmtx tables.
constexpr float regular_H = 1522, regular_A = 1413, regular_ellipsis = 1770;
constexpr float regular_e_acute = 1194, regular_euro = 1365, regular_notdef = 1344;
constexpr float bold_H = 1530;

float at(float units, float size) { return units * size / 2048.0f; }

TextStyle style_of(float size, float tracking = 0.0f, FontFace face = FontFace::Regular) {
  TextStyle style;
  style.size = size;
  style.tracking = tracking;
  style.face = face;
  return style;
}

Canvas& canvas() {
  // Loading the faces is the slow part; tests reset what they use.
  static Canvas shared;
  return shared;
}

Canvas& fresh(std::uint32_t w, std::uint32_t h, float scale) {
  Canvas& c = canvas();
  c.glyph_cache.clear();
  c.resize(0, 0, 1.0f);
  c.resize(w, h, scale);
  return c;
}

std::uint32_t pixel(const Canvas& c, std::uint32_t x, std::uint32_t y) {
  return c.pixels[static_cast<std::size_t>(y) * c.width + x];
}

struct Ink {
  std::int64_t left = -1, right = -1, top = -1, bottom = -1;  // inclusive; -1 when none
};

Ink ink_of(const Canvas& c) {
  Ink ink;
  for (std::uint32_t y = 0; y < c.height; ++y) {
    for (std::uint32_t x = 0; x < c.width; ++x) {
      if (pixel(c, x, y) == 0) continue;
      if (ink.left < 0 || x < ink.left) ink.left = x;
      if (x > ink.right) ink.right = x;
      if (ink.top < 0) ink.top = y;
      ink.bottom = y;
    }
  }
  return ink;
}

// A glyph planted in the cache, so placement and filtering can be checked to
// the pixel without depending on the rasteriser.
void plant(Canvas& c, char ch, float size, const Glyph& glyph) {
  const auto tenths = static_cast<std::int32_t>(std::lround(size * c.scale * 10.0f));
  c.glyph_cache[GlyphKey{static_cast<std::uint8_t>(ch), tenths, 0}] = glyph;
}

Glyph bitmap(std::size_t w, std::size_t h, std::vector<std::uint8_t> coverage, float advance,
             std::int32_t xmin = 0, std::int32_t ymin = 0) {
  Glyph g;
  g.coverage = std::move(coverage);
  g.width = w;
  g.height = h;
  g.advance = advance;
  g.xmin = xmin;
  g.ymin = ymin;
  return g;
}

TEST(Fonts, EmbeddedFacesAreInter4WithTheExpectedMetrics) {
  FT_Library library = nullptr;
  ASSERT_EQ(FT_Init_FreeType(&library), 0);
  const struct {
    std::span<const unsigned char> data;
    const char* style;
  } faces[] = {{embedded::inter_regular, "Regular"}, {embedded::inter_bold, "Bold"}};
  for (const auto& f : faces) {
    SCOPED_TRACE(f.style);
    FT_Face face = nullptr;
    ASSERT_EQ(
        FT_New_Memory_Face(library, f.data.data(), static_cast<FT_Long>(f.data.size()), 0, &face),
        0);
    EXPECT_STREQ(face->family_name, "Inter");
    EXPECT_STREQ(face->style_name, f.style);
    EXPECT_EQ(face->units_per_EM, 2048);
    EXPECT_EQ(face->ascender, 1984);
    EXPECT_EQ(face->descender, -494);
    const auto* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2));
    ASSERT_NE(os2, nullptr);
    EXPECT_EQ(os2->sCapHeight, 1490);
    const auto* head = static_cast<const TT_Header*>(FT_Get_Sfnt_Table(face, FT_SFNT_HEAD));
    ASSERT_NE(head, nullptr);
    EXPECT_EQ(head->Font_Revision >> 16, 4);
    EXPECT_EQ(((head->Font_Revision & 0xFFFF) * 1000 + 0x8000) >> 16, 1);  // 4.001
    // No legacy kerning table: glyphs follow each other by advance alone.
    EXPECT_FALSE(FT_HAS_KERNING(face));
    FT_Done_Face(face);
  }
  FT_Done_FreeType(library);
}

TEST(MeasureText, SumsAdvancesAndTrackingInLayoutUnits) {
  Canvas& c = fresh(0, 0, 2.0f);  // the scale plays no part in measuring
  const struct {
    std::string text;
    TextStyle style;
    float expected;
  } cases[] = {
      {"", style_of(12, 5), 0.0f},
      {"H", style_of(12, 5), at(regular_H, 12)},  // one character: no tracking
      {"HA", style_of(12, 1.5f), at(regular_H, 12) + 1.5f + at(regular_A, 12)},
      {"HA", style_of(12, -0.5f), at(regular_H, 12) - 0.5f + at(regular_A, 12)},
      // Not quantised to tenths of a pixel: 12.03 is not measured as 12.0.
      {"H", style_of(12.03f), at(regular_H, 12.03f)},
      {"H", style_of(12, 0, FontFace::Bold), at(bold_H, 12)},
      {"\xC3\xA9\xE2\x82\xAC", style_of(20), at(regular_e_acute, 20) + at(regular_euro, 20)},
      // Absent characters and malformed bytes advance by the missing-glyph shape.
      {"\xF0\x9F\x98\x80", style_of(10), at(regular_notdef, 10)},
      {"\xFF", style_of(10), at(regular_notdef, 10)},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.text);
    EXPECT_FLOAT_EQ(c.measure_text(k.text, k.style), k.expected);
  }
  EXPECT_NE(c.measure_text("H", style_of(12.03f)), c.measure_text("H", style_of(12.0f)));
  EXPECT_TRUE(c.glyph_cache.empty());  // measuring never rasterises
}

TEST(MeasureText, LineFeedIsAnOrdinaryCharacter) {
  Canvas& c = canvas();
  const TextStyle style = style_of(14, 0.25f);
  EXPECT_FLOAT_EQ(c.measure_text("H\nA", style),
                  at(regular_H, 14) + at(regular_notdef, 14) + at(regular_A, 14) + 0.5f);
}

TEST(ElideText, RemovesWholeCharactersAndEndsInAnEllipsis) {
  Canvas& c = fresh(0, 0, 1.0f);
  const float size = 20;
  const float E = at(regular_ellipsis, size);
  const float two = at(regular_e_acute, size);  // é, 2 bytes
  const float three = at(regular_euro, size);   // €, 3 bytes
  const float four = at(regular_notdef, size);  // 😀, 4 bytes, absent from the face
  const std::string e = "\xC3\xA9", euro = "\xE2\x82\xAC", grin = "\xF0\x9F\x98\x80";
  const std::string ellipsis = "\xE2\x80\xA6";
  const struct {
    std::string text;
    float max;
    std::string expected;
  } cases[] = {
      {"", 0.0f, ""},
      {"", -5.0f, ""},
      {e + e + e, 3 * two + 0.01f, e + e + e},  // fits: unchanged
      {e + e + e + e, 2 * two + E + 0.01f, e + e + ellipsis},
      {e + e + e + e, 2 * two + E - 0.01f, e + ellipsis},  // drops one more for the ellipsis
      {euro + euro + euro + euro, 2 * three + E + 0.01f, euro + euro + ellipsis},
      {euro + euro + euro + euro, 2 * three + E - 0.01f, euro + ellipsis},
      {grin + grin + grin + grin, 2 * four + E + 0.01f, grin + grin + ellipsis},
      {grin + grin + grin + grin, 2 * four + E - 0.01f, grin + ellipsis},
      {e + euro + grin + "A", two + three + E + 0.01f, e + euro + ellipsis},
      {e + euro + grin + "A", two + E + 0.01f, e + ellipsis},
      {e + euro + grin, E - 0.01f, ellipsis},  // not even the ellipsis fits
      {e + euro + grin, 0.0f, ellipsis},
      // Malformed bytes are one character each and are cut as such.
      {"\xE2\x82"
       "\xE2\x82"
       "\xE2\x82"
       "\xE2\x82",
       2 * four + E + 0.01f, "\xE2\x82\xE2\x82" + ellipsis},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(testing::PrintToString(k.text) + " max " + std::to_string(k.max));
    EXPECT_EQ(c.elide_text(k.text, style_of(size), k.max), k.expected);
  }
  EXPECT_TRUE(c.glyph_cache.empty());
}

TEST(ElideText, CountsTrackingAfterEveryCharacter) {
  Canvas& c = canvas();
  const TextStyle style = style_of(10, 2.0f);
  const float H = at(regular_H, 10);
  // Elision budgets "HH" as 2H + 4 (tracking after both characters).
  EXPECT_EQ(c.elide_text("HH", style, 2 * H + 4.01f), "HH");
  // Measured, it would fit; budgeted with the trailing tracking it overflows,
  // and the ellipsis (wider than H) does not fit beside one H either.
  EXPECT_LE(c.measure_text("HH", style), 2 * H + 3.0f);
  EXPECT_EQ(c.elide_text("HH", style, 2 * H + 3.0f), "\xE2\x80\xA6");
}

TEST(DrawText, PlantedGlyphsArePlacedByTheBaselineAndPenRules) {
  Canvas& c = fresh(16, 24, 1.0f);
  // 1 x 2 solid bar, 2 px above the baseline, 1 px right of the pen, advance 2.5.
  plant(c, 'a', 12, bitmap(1, 2, {255, 255}, 2.5f, 1, 2));
  c.draw_text("aaa", 0.0f, 10.0f, style_of(12));
  // Baseline row: round(0.362 * 12 + 10) = 14; rows 14 - 2 - 2 = 10 and 11.
  // Pens 0, 2.5, 5.0 round to 0, 3, 5 (halves away from zero), plus xmin 1.
  for (std::uint32_t y = 0; y < c.height; ++y) {
    for (std::uint32_t x = 0; x < c.width; ++x) {
      const bool ink = (y == 10 || y == 11) && (x == 1 || x == 4 || x == 6);
      EXPECT_EQ(pixel(c, x, y), ink ? 0xFFFFFFu : 0u) << x << "," << y;
    }
  }
}

TEST(DrawText, TrackingAndScaleMoveThePen) {
  Canvas& c = fresh(40, 40, 2.0f);
  plant(c, 'a', 10, bitmap(1, 1, {255}, 3.0f));
  c.draw_text("aa", 1.25f, 5.0f, style_of(10, 0.75f));
  // px = 20, baseline round(7.24 + 10) = 17, row 16; pens 2.5 and 2.5 + 1.5 + 3.
  const Ink ink = ink_of(c);
  EXPECT_EQ(ink.top, 16);
  EXPECT_EQ(ink.bottom, 16);
  EXPECT_EQ(pixel(c, 3, 16), 0xFFFFFFu);
  EXPECT_EQ(pixel(c, 7, 16), 0xFFFFFFu);
  EXPECT_EQ(ink.left, 3);
  EXPECT_EQ(ink.right, 7);
}

TEST(DrawText, WeightFilters) {
  // One row [255, 0, 128] and a 3 x 3 bitmap with a lone centre pixel.
  const Glyph row = bitmap(3, 1, {255, 0, 128}, 0.0f);
  const Glyph dot = bitmap(3, 3, {0, 0, 0, 0, 255, 0, 0, 0, 0}, 0.0f);
  const struct {
    const char* name;
    const Glyph& glyph;
    float weight;
    float scale;
    std::vector<std::uint32_t> expected;  // red channel of the bitmap rows plus one column
  } cases[] = {
      {"none", row, 0.0f, 1.0f, {255, 0, 128, 0}},
      // Half of the left neighbour bleeds right; the last pixel smears one column out.
      {"light 0.5", row, 0.5f, 1.0f, {255, 128, 128, 64}},
      {"light 1", row, 1.0f, 1.0f, {255, 255, 128, 128}},
      // 1.6 (l + 0.48 min(s, 1.6) w N - 0.23): centre 1, edges 136/256, corners 0.
      {"heavy", dot, 1.17f, 1.0f, {0, 135, 0, 0, 135, 255, 135, 0, 0, 135, 0, 0}},
      // At scale 2 the gain stops at 1.6, which saturates the edges.
      {"heavy scale 2", dot, 1.17f, 2.0f, {0, 255, 0, 0, 255, 255, 255, 0, 0, 255, 0, 0}},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name);
    Canvas& c = fresh(8, 40, k.scale);
    plant(c, 'a', 10, k.glyph);
    TextStyle style = style_of(10);
    style.colour = 0xFF0000;
    style.weight = k.weight;
    c.draw_text("a", 0.0f, 10.0f, style);
    const auto B = static_cast<std::uint32_t>(std::lround(0.362f * 10 * k.scale + 10 * k.scale));
    const std::uint32_t top = B - static_cast<std::uint32_t>(k.glyph.height);
    std::vector<std::uint32_t> got;
    for (std::uint32_t q = 0; q < k.glyph.height; ++q) {
      for (std::uint32_t i = 0; i <= k.glyph.width; ++i) got.push_back(pixel(c, i, top + q) >> 16);
    }
    EXPECT_EQ(got, k.expected);
    // Nothing beyond the bitmap and its smear column.
    std::size_t inked = 0;
    for (std::uint32_t p : c.pixels) inked += p != 0;
    EXPECT_EQ(inked, static_cast<std::size_t>(
                         std::count_if(got.begin(), got.end(), [](auto v) { return v != 0; })));
  }
}

TEST(DrawText, CapitalsAreCentredOnY) {
  for (float scale : {1.0f, 1.5f, 2.0f}) {
    SCOPED_TRACE(scale);
    Canvas& c = fresh(200, 100, scale);
    c.draw_text("HIH", 4.0f, 30.0f, style_of(16));
    const Ink ink = ink_of(c);
    ASSERT_GE(ink.top, 0);
    const float cap = 1490.0f / 2048.0f * 16 * scale;
    EXPECT_NEAR(static_cast<float>(ink.bottom - ink.top + 1), cap, 1.5f);
    EXPECT_NEAR((static_cast<float>(ink.top) + static_cast<float>(ink.bottom) + 1) / 2,
                30.0f * scale, 1.0f);
    EXPECT_NEAR(static_cast<float>(ink.left), 4.0f * scale + at(180, 16 * scale), 1.5f);
    // Unhinted stems of H reach full coverage somewhere at these sizes.
    EXPECT_NE(std::find(c.pixels.begin(), c.pixels.end(), 0xFFFFFFu), c.pixels.end());
  }
}

TEST(DrawText, CentredTextIsCentredOnCx) {
  Canvas& c = fresh(300, 60, 1.25f);
  c.draw_text_centered("HOH", 100.0f, 20.0f, style_of(18, 0, FontFace::Bold));
  const Ink ink = ink_of(c);
  ASSERT_GE(ink.left, 0);
  EXPECT_NEAR((static_cast<float>(ink.left) + static_cast<float>(ink.right) + 1) / 2, 125.0f, 1.0f);
}

TEST(DrawText, ClipsAtTheBufferEdges) {
  Canvas& c = fresh(60, 30, 1.0f);
  c.draw_text("W", 0.0f, 12.0f, style_of(16));
  const std::vector<std::uint32_t> whole = c.pixels;
  c.resize(60, 30, 1.0f);
  c.draw_text("W", -3.0f, 12.0f, style_of(16));
  for (std::uint32_t y = 0; y < 30; ++y) {
    for (std::uint32_t x = 0; x < 57; ++x) {
      ASSERT_EQ(pixel(c, x, y), whole[y * 60 + x + 3]) << x << "," << y;
    }
  }
  // Far outside on every side, and on an empty buffer: nothing, no fault.
  c.resize(60, 30, 1.0f);
  for (auto [x, y] : {std::pair{-500.0f, 12.0f},
                      {500.0f, 12.0f},
                      {0.0f, -500.0f},
                      {0.0f, 500.0f},
                      {-3e30f, 3e30f}}) {
    c.draw_text("W", x, y, style_of(16));
  }
  EXPECT_EQ(ink_of(c).left, -1);
  Canvas& empty = fresh(0, 0, 1.0f);
  empty.draw_text("W", 0, 0, style_of(16));
}

TEST(DrawText, EmptyTextAndDegenerateSizesDrawNothing) {
  Canvas& c = fresh(40, 40, 1.0f);
  c.draw_text("", 5, 20, style_of(16));
  for (float size : {0.0f, -12.0f, 0.04f, std::nanf(""), 1e30f}) {
    c.draw_text("H", 5, 20, style_of(size));
  }
  EXPECT_EQ(ink_of(c).left, -1);
  EXPECT_TRUE(c.glyph_cache.empty());
  // Beyond what the rasteriser takes: cached without a bitmap, still advancing.
  c.draw_text("H", 5, 20, style_of(1e6f));
  ASSERT_EQ(c.glyph_cache.size(), 1u);
  EXPECT_EQ(c.glyph_cache.begin()->second.width, 0u);
  EXPECT_FLOAT_EQ(c.glyph_cache.begin()->second.advance, at(regular_H, 1e6f));
}

TEST(DrawText, MalformedAndAbsentCharactersDrawTheMissingGlyph) {
  Canvas& c = fresh(80, 40, 1.0f);
  c.draw_text(
      "\xFF\xE2\x82"
      "\xF0\x9F\x98\x80\n",
      2, 20, style_of(16));
  EXPECT_GE(ink_of(c).left, 0);
  // Cached under their own code points (U+FFFD twice is one entry).
  EXPECT_EQ(c.glyph_cache.size(), 3u);
  EXPECT_TRUE(c.glyph_cache.contains(GlyphKey{0xFFFD, 160, 0}));
  EXPECT_TRUE(c.glyph_cache.contains(GlyphKey{0x1F600, 160, 0}));
  EXPECT_TRUE(c.glyph_cache.contains(GlyphKey{'\n', 160, 0}));
  EXPECT_FLOAT_EQ(c.glyph_cache.at(GlyphKey{0x1F600, 160, 0}).advance, at(regular_notdef, 16));
}

TEST(GlyphCache, KeysOnCodePointTenthsOfAPixelAndFace) {
  Canvas& c = fresh(200, 60, 1.25f);
  c.draw_text("HhH", 0, 20, style_of(12));
  ASSERT_EQ(c.glyph_cache.size(), 2u);  // 'h' and 'H' differ, 'H' once
  EXPECT_TRUE(c.glyph_cache.contains(GlyphKey{'H', 150, 0}));
  const Glyph H = c.glyph_cache.at(GlyphKey{'H', 150, 0});
  EXPECT_FLOAT_EQ(H.advance, at(regular_H, 15));
  EXPECT_GT(H.width, 0u);
  EXPECT_GT(H.height, 0u);

  // 12.02 x 1.25 = 15.025 px quantises to 15.0: the same entries.
  c.draw_text("HhH", 0, 40, style_of(12.02f));
  EXPECT_EQ(c.glyph_cache.size(), 2u);
  // 12.1 x 1.25 = 15.125 px is 15.1, and Bold is its own face.
  c.draw_text("H", 0, 40, style_of(12.1f));
  EXPECT_TRUE(c.glyph_cache.contains(GlyphKey{'H', 151, 0}));
  c.draw_text("H", 0, 40, style_of(12, 0, FontFace::Bold));
  EXPECT_TRUE(c.glyph_cache.contains(GlyphKey{'H', 150, 1}));
  EXPECT_EQ(c.glyph_cache.size(), 4u);
}

TEST(GlyphCache, TheGlyphPastTheLimitIsDrawnAndFlushedAtTheNextResize) {
  Canvas& c = fresh(40, 40, 1.0f);
  for (std::uint32_t i = 0; i < glyph_cache_limit; ++i) {
    c.glyph_cache[GlyphKey{0x10000 + i, 10, 0}] = Glyph{};
  }
  c.draw_text("H", 5, 20, style_of(16));
  EXPECT_EQ(c.glyph_cache.size(), glyph_cache_limit + 1);
  EXPECT_GE(ink_of(c).left, 0);
  c.resize(40, 40, 1.0f);
  EXPECT_TRUE(c.glyph_cache.empty());
}

TEST(DrawText, BoldIsHeavierThanRegular) {
  std::uint64_t sums[2] = {};
  for (FontFace face : {FontFace::Regular, FontFace::Bold}) {
    Canvas& c = fresh(120, 40, 1.0f);
    c.draw_text("Hello", 2, 20, style_of(16, 0, face));
    for (std::uint32_t p : c.pixels) sums[static_cast<int>(face)] += p & 0xFF;
  }
  EXPECT_GT(sums[1], sums[0] * 5 / 4);
}

}  // namespace
}  // namespace lumarind
