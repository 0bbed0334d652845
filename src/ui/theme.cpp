/*
 * Looks up a theme's name and hue in one constant table and computes its colours from that hue on
 * each call, with nothing cached.
 */
#include "ui/theme.h"

#include "dialog/palette.h"
#include "ring/ring.h"

namespace lumarind {

namespace {

struct ThemeInfo {
  std::string_view name;
  float hue;
};

// Rows follow the numeric order of Theme, because info uses the enum value as the index: Ember is
// 3 and finds hue 34.
constexpr std::array<ThemeInfo, theme_count> themes = {{
    {"Violet", 257.0f},
    {"Ocean", 192.0f},
    {"Jade", 161.0f},
    {"Ember", 34.0f},
    {"Rose", 344.0f},
}};

const ThemeInfo& info(Theme theme) {
  const auto index = static_cast<std::size_t>(theme);
  // A Theme value beyond the table reads row 0, Violet, so the returned reference stays in range.
  return themes[index < theme_count ? index : 0];
}

}  // namespace

Theme theme_from_index(std::uint32_t index) {
  // The check precedes the cast because Theme holds eight bits: 257 would otherwise wrap to 1,
  // Ocean.
  return index < theme_count ? static_cast<Theme>(index) : Theme::Violet;
}

std::uint32_t theme_index(Theme theme) { return static_cast<std::uint32_t>(theme); }

Theme current_theme(const AppState& state) { return theme_from_index(state.preferences.theme); }

std::string_view theme_name(Theme theme) { return info(theme).name; }
float theme_hue(Theme theme) { return info(theme).hue; }

Colour accent(Theme theme) { return hsl(theme_hue(theme), 0.9f, 0.79f); }
Colour search_glow(Theme theme) { return hsl(theme_hue(theme), 0.54f, 0.27f); }
Colour selected_swatch_fill(Theme theme) { return mix(accent(theme), palette::card_fill, 33); }
Colour watch_party_hover(Theme theme) {
  return mix(accent(theme), palette::watch_party_surface, 26);
}
Colour swatch_light(Theme theme) { return hsl(theme_hue(theme), 0.84f, 0.72f); }
Colour swatch_dark(Theme theme) { return hsl(theme_hue(theme), 0.68f, 0.25f); }

std::vector<std::uint32_t> brand_icon(std::size_t n) {
  return build_ring_sprite(n, theme_hue(Theme::Violet));
}

}  // namespace lumarind
