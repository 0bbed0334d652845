#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "raster/canvas.h"
#include "raster/svg.h"

namespace lumarind {
namespace {

// One Canvas for the whole program: building it loads the fonts.
Canvas& canvas() {
  static Canvas instance;
  return instance;
}

const std::vector<std::string> table_names = {
    "party", "chevron", "expand", "pin",      "play",   "calendar", "plus", "min",  "max",    "x",
    "left",  "right",   "reload", "house",    "world",  "star",     "book", "dots", "search", "go",
    "music", "game",    "grid",   "bookmark", "slider", "check",    "note", "clock"};

TEST(IconSources, TableIconsAndBrandLogos) {
  const IconSources& sources = canvas().icon_sources;
  EXPECT_EQ(sources.size(), 32u);
  for (const std::string& name : table_names) EXPECT_TRUE(sources.contains(name)) << name;
  for (const char* name : {"kova", "youtube", "spotify", "github"}) {
    EXPECT_TRUE(sources.contains(name)) << name;
  }
  EXPECT_EQ(sources.at("plus"),
            "<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 24 24\" fill=\"none\" "
            "stroke=\"white\" stroke-width=\"1.65\" stroke-linecap=\"round\" "
            "stroke-linejoin=\"round\"><path d=\"M12 5v14M5 12h14\"/></svg>");
  EXPECT_NE(sources.at("go").find("stroke-width=\"2\""), std::string::npos);
  EXPECT_NE(sources.at("dots").find("stroke-width=\"3.2\""), std::string::npos);
  EXPECT_NE(sources.at("world").find("d=\"M21.5 12A9.5 9.5 0 1 1 2.5 12a9.5 9.5 0 1 1 19 0M3 12h18"
                                     "M12 2.5c5 4.5 5 14.5 0 19-5-4.5-5-14.5 0-19\""),
            std::string::npos);
  EXPECT_TRUE(sources.at("kova").starts_with("<?xml"));
}

TEST(IconSources, EveryDocumentParsesWithItsSize) {
  for (const auto& [name, text] : canvas().icon_sources) {
    SCOPED_TRACE(name);
    const svg::ParseResult parsed = svg::parse(text);
    ASSERT_TRUE(parsed.document) << parsed.error;
    EXPECT_FALSE(parsed.document->shapes.empty());
    if (name == "kova") {
      EXPECT_DOUBLE_EQ(parsed.document->width, 1634.4);
      EXPECT_DOUBLE_EQ(parsed.document->height, 1748.1);
    } else {
      EXPECT_EQ(parsed.document->width, 24);
      EXPECT_EQ(parsed.document->height, 24);
    }
    // Every path in the table is well formed.
    for (const svg::Shape& shape : parsed.document->shapes) EXPECT_FALSE(shape.path.verbs.empty());
  }
  for (const auto& [name, text] : canvas().icon_sources) {
    const std::size_t at = text.find(" d=\"");
    ASSERT_NE(at, std::string::npos);
    const std::string d = text.substr(at + 4, text.find('"', at + 4) - at - 4);
    EXPECT_TRUE(svg::parse_path_data(d).complete) << name;
  }
}

TEST(IconMasks, SizesAndCacheKeys) {
  Canvas& c = canvas();
  c.resize(64, 64, 1.5f);
  c.icon_masks.clear();
  c.draw_icon("x", 20, 20, 14, 0xFFFFFF);
  ASSERT_EQ(c.icon_masks.size(), 1u);
  ASSERT_TRUE(c.icon_masks.contains({"x", 21}));
  EXPECT_EQ(c.icon_masks.at({"x", 21}).size(), 21u * 21u);
  c.draw_icon("x", 30, 10, 14, 0x808080);     // same size elsewhere: reused
  c.draw_icon("x", 30, 10, 14.2f, 0x808080);  // 21.3 rounds to the same mask
  EXPECT_EQ(c.icon_masks.size(), 1u);
  c.draw_icon("x", 20, 20, 15, 0xFFFFFF);  // 22.5 rounds up
  EXPECT_TRUE(c.icon_masks.contains({"x", 23}));
  c.draw_icon("plus", 20, 20, 14, 0xFFFFFF);
  EXPECT_TRUE(c.icon_masks.contains({"plus", 21}));
  EXPECT_EQ(c.icon_masks.size(), 3u);
  // Tiny and senseless sizes still make a 2 x 2 mask; unknown names nothing.
  c.draw_icon("min", 5, 5, 0.2f, 0xFFFFFF);
  c.draw_icon("max", 5, 5, std::nanf(""), 0xFFFFFF);
  EXPECT_TRUE(c.icon_masks.contains({"min", 2}));
  EXPECT_TRUE(c.icon_masks.contains({"max", 2}));
  c.draw_icon("no-such-icon", 5, 5, 14, 0xFFFFFF);
  EXPECT_EQ(c.icon_masks.size(), 5u);
  // A new scale starts the cache afresh.
  c.resize(64, 64, 1.0f);
  EXPECT_TRUE(c.icon_masks.empty());
}

// Box filter: (sum of 16 supersamples + 8) >> 4.
TEST(IconMasks, SupersampledAndBoxFiltered) {
  // 2 x 2 mask of an 8 x 8 document: the rect covers one supersample column
  // of each left mask pixel, and all 16 of the bottom-right one.
  const auto mask = render_icon_mask(
      "<svg viewBox='0 0 8 8'><rect width='1' height='8'/><rect x='4' y='4' width='4' "
      "height='4'/></svg>",
      2);
  ASSERT_TRUE(mask);
  EXPECT_EQ(*mask, (std::vector<std::uint8_t>{64, 0, 64, 255}));
  EXPECT_FALSE(render_icon_mask("<svg", 4));
}

struct Box {
  std::size_t left = SIZE_MAX, top = SIZE_MAX, right = 0, bottom = 0;  // inclusive
};

Box coverage_box(const std::vector<std::uint8_t>& mask, std::size_t n) {
  Box box;
  for (std::size_t y = 0; y < n; ++y) {
    for (std::size_t x = 0; x < n; ++x) {
      if (mask[y * n + x] == 0) continue;
      box.left = std::min(box.left, x);
      box.right = std::max(box.right, x);
      box.top = std::min(box.top, y);
      box.bottom = std::max(box.bottom, y);
    }
  }
  return box;
}

TEST(IconMasks, KovaIsFittedByItsHeightAndCentred) {
  const std::size_t n = 48;
  const auto mask = render_icon_mask(canvas().icon_sources.at("kova"), n);
  ASSERT_TRUE(mask);
  const Box box = coverage_box(*mask, n);
  // Full height; 48 * 1634.4 / 1748.1 = 44.9 wide, 1.56 px free each side.
  EXPECT_EQ(box.top, 0u);
  EXPECT_EQ(box.bottom, n - 1);
  EXPECT_EQ(box.left, 1u);
  EXPECT_EQ(box.right, n - 2);
}

TEST(IconMasks, DotsAreThreeRoundDots) {
  const std::size_t n = 48;  // two pixels per grid unit
  const auto mask = render_icon_mask(canvas().icon_sources.at("dots"), n);
  ASSERT_TRUE(mask);
  auto at = [&](std::size_t x, std::size_t y) { return (*mask)[y * n + x]; };
  // Three separate runs along the middle row.
  int runs = 0;
  for (std::size_t x = 0; x < n; ++x) {
    if (at(x, 24) != 0 && (x == 0 || at(x - 1, 24) == 0)) ++runs;
  }
  EXPECT_EQ(runs, 3);
  // Dots centred at grid x 5.1, 12 and 18.9 (px 10.2, 24, 37.8), radius 1.6
  // units (3.2 px): solid centres, empty corners of the enclosing square,
  // and as tall as wide.
  for (const std::size_t cx : {10u, 24u, 37u}) {
    SCOPED_TRACE(cx);
    EXPECT_EQ(at(cx, 23), 255);
    EXPECT_EQ(at(cx, 24), 255);
    EXPECT_EQ(at(cx + 3, 27), 0);
    EXPECT_EQ(at(cx - 3, 20), 0);
    int wide = 0, tall = 0;
    for (std::size_t i = 0; i < n; ++i) {
      wide += std::abs(static_cast<int>(i) - static_cast<int>(cx)) < 6 && at(i, 24) > 127;
      tall += at(cx, i) > 127;
    }
    EXPECT_LE(std::abs(wide - tall), 1);
  }
}

TEST(DrawIcon, PlacementAndTint) {
  Canvas& c = canvas();
  c.resize(16, 16, 1.0f);
  c.draw_icon("max", 8, 8, 5, 0xFFFFFF);
  const std::vector<std::uint8_t>& mask = c.icon_masks.at({"max", 5});
  // x0 = round(8 - 2.5) = 6 (half away from zero); pure coverage in white.
  for (std::size_t y = 0; y < 16; ++y) {
    for (std::size_t x = 0; x < 16; ++x) {
      const bool inside = x >= 6 && x < 11 && y >= 6 && y < 11;
      const std::uint8_t o = inside ? mask[(y - 6) * 5 + (x - 6)] : 0;
      const Colour expected = mix(0xFFFFFF, 0, weight_of(static_cast<float>(o) / 255.0f));
      EXPECT_EQ(c.pixels[y * 16 + x], expected) << x << "," << y;
    }
  }
  // Black over black changes nothing.
  c.resize(16, 16, 1.0f);
  c.draw_icon("star", 8, 8, 12, 0x000000);
  EXPECT_TRUE(std::all_of(c.pixels.begin(), c.pixels.end(), [](Colour p) { return p == 0; }));

  // Partly off the canvas: x0 = round(0 - 2.5) = -3, so mask columns 3 and 4
  // land on canvas columns 0 and 1.
  c.resize(16, 16, 1.0f);
  c.draw_icon("max", 0, 0, 5, 0xFFFFFF);
  for (std::size_t y = 0; y < 2; ++y) {
    for (std::size_t x = 0; x < 3; ++x) {
      const std::uint8_t o = x < 2 ? mask[(y + 3) * 5 + (x + 3)] : 0;
      EXPECT_EQ(c.pixels[y * 16 + x], mix(0xFFFFFF, 0, weight_of(static_cast<float>(o) / 255.0f)))
          << x << "," << y;
    }
  }
  // Wholly off the canvas, or no canvas at all: nothing drawn, no fault.
  c.resize(16, 16, 1.0f);
  c.draw_icon("max", -50, 100, 5, 0xFFFFFF);
  EXPECT_TRUE(std::all_of(c.pixels.begin(), c.pixels.end(), [](Colour p) { return p == 0; }));
  c.resize(0, 0, 1.0f);
  c.draw_icon("max", 0, 0, 5, 0xFFFFFF);
}

TEST(DrawIcon, TintBlendsOverTheBackground) {
  Canvas& c = canvas();
  c.resize(24, 24, 1.0f);
  std::fill(c.pixels.begin(), c.pixels.end(), 0x102030);
  c.draw_icon("clock", 12, 12, 24, 0xE0A040);
  const std::vector<std::uint8_t>& mask = c.icon_masks.at({"clock", 24});
  for (std::size_t i = 0; i < mask.size(); ++i) {
    EXPECT_EQ(c.pixels[i],
              mix(0xE0A040, 0x102030, weight_of(static_cast<float>(mask[i]) / 255.0f)));
  }
  EXPECT_EQ(*std::max_element(mask.begin(), mask.end()), 255);
}

}  // namespace
}  // namespace lumarind
