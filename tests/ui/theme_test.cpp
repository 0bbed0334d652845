/*
 * Checks each theme's name, hue and derived colours against fixed values, and the mapping between
 * themes and their numeric indices. The expected colours are written out as literals, so a change
 * in how a single one is derived shows up here. The second test ties both index functions to the
 * order of all_themes.
 */
#include "ui/theme.h"

#include <gtest/gtest.h>

namespace lumarind {
namespace {

TEST(Theme, DerivedColoursOfEveryTheme) {
  struct Case {
    Theme theme;
    std::string_view name;
    float hue;
    Colour accent, search_glow, selected_swatch_fill, watch_party_hover, swatch_light, swatch_dark;
  };
  const Case cases[] = {
      {Theme::Violet, "Violet", 257, 0xb599fa, 0x35206a, 0x252230, 0x342e42, 0x9e7cf4, 0x2d146b},
      {Theme::Ocean, "Ocean", 192, 0x99e6fa, 0x205b6a, 0x222c30, 0x313642, 0x7cdcf4, 0x145a6b},
      {Theme::Jade, "Jade", 161, 0x99fadb, 0x206a52, 0x222e2c, 0x31383f, 0x7cf4ce, 0x146b50},
      {Theme::Ember, "Ember", 34, 0xfad099, 0x6a4a20, 0x2e2923, 0x3b3438, 0xf4c07c, 0x6b4614},
      {Theme::Rose, "Rose", 344, 0xfa99b3, 0x6a2033, 0x2e2227, 0x3b2e3b, 0xf47c9c, 0x6b142c},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(theme_name(c.theme), c.name);
    EXPECT_EQ(theme_hue(c.theme), c.hue);
    EXPECT_EQ(accent(c.theme), c.accent);
    EXPECT_EQ(search_glow(c.theme), c.search_glow);
    EXPECT_EQ(selected_swatch_fill(c.theme), c.selected_swatch_fill);
    EXPECT_EQ(watch_party_hover(c.theme), c.watch_party_hover);
    EXPECT_EQ(swatch_light(c.theme), c.swatch_light);
    EXPECT_EQ(swatch_dark(c.theme), c.swatch_dark);
  }
}

TEST(Theme, IndicesInTableOrderWithVioletAsDefault) {
  for (std::uint32_t i = 0; i < theme_count; ++i) {
    EXPECT_EQ(theme_from_index(i), all_themes[i]);
    EXPECT_EQ(theme_index(all_themes[i]), i);
  }
  // Out-of-range indices fall back to Violet instead of failing: 5 is a small value past the
  // table, 0xFFFFFFFF the largest a 32-bit index holds.
  EXPECT_EQ(theme_from_index(5), Theme::Violet);
  EXPECT_EQ(theme_from_index(0xFFFFFFFF), Theme::Violet);
}

}  // namespace
}  // namespace lumarind
