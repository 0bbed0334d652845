// The five colour themes: each is one hue, and every themed colour of the
// chrome is derived from it at paint time. The colours that stay the same in
// every theme are the palette of dialog/palette.h.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>
#include <vector>

#include "preferences/preferences.h"
#include "raster/canvas.h"
#include "state/app_state.h"

namespace lumarind {

enum class Theme : std::uint8_t { Violet = 0, Ocean = 1, Jade = 2, Ember = 3, Rose = 4 };

inline constexpr std::array<Theme, theme_count> all_themes = {
    Theme::Violet, Theme::Ocean, Theme::Jade, Theme::Ember, Theme::Rose};

// The stored theme index; anything outside 0..4 is the default, Violet.
Theme theme_from_index(std::uint32_t index);
std::uint32_t theme_index(Theme theme);
// The theme of the preferences in use.
Theme current_theme(const AppState& state);

// The name shown in the appearance panel ("Violet", ...).
std::string_view theme_name(Theme theme);
// The hue in degrees, handed to the brand ring and the background.
float theme_hue(Theme theme);

Colour accent(Theme theme);                // hsl(hue, 0.9, 0.79)
Colour search_glow(Theme theme);           // hsl(hue, 0.54, 0.27)
Colour selected_swatch_fill(Theme theme);  // mix(accent, palette::card_fill, 33)
Colour watch_party_hover(Theme theme);     // mix(accent, palette::watch_party_surface, 26)
Colour swatch_light(Theme theme);          // hsl(hue, 0.84, 0.72)
Colour swatch_dark(Theme theme);           // hsl(hue, 0.68, 0.25)

// The program's icon at n x n pixels: the brand ring in the default theme's hue,
// 0xAARRGGBB words with straight (not premultiplied) alpha.
std::vector<std::uint32_t> brand_icon(std::size_t n);

}  // namespace lumarind
