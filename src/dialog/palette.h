// The chrome's fixed colours by role. They are the same in every theme; the
// colours that follow the theme's hue are derived in ui/theme.h. The colours
// the native text fields need (their text and backgrounds) and the chrome's
// background, which the web views show too, live with the platform.
#pragma once

#include "platform/platform.h"
#include "raster/canvas.h"
#include "state/app_state.h"

namespace lumarind::palette {

// --- Text -------------------------------------------------------------------------
inline constexpr Colour text = text_field_colour;  // labels, titles, field texts
inline constexpr Colour muted_text = 0xaaaab8;     // hints beneath panels, times, messages
inline constexpr Colour placeholder = 0x989aa3;    // an empty field's placeholder
inline constexpr Colour white = 0xffffff;          // lit icons, brand icons, highlights

// --- Shared by the controls ---------------------------------------------------------
// Icons of buttons, unselected swatch names; also the style a hint is measured in.
inline constexpr Colour control_icon = 0xc2c2ce;
inline constexpr Colour disabled_icon = 0x585861;
inline constexpr Colour lit_fill = 0x202025;  // a lit icon button, tile or corner button
inline constexpr Colour pressed_fill = 0x33333b;
inline constexpr Colour close_window_lit = 0xac2e43;
inline constexpr Colour primary_button = 0xfafafa;
inline constexpr Colour primary_button_lit = 0xe7e7ef;
inline constexpr Colour primary_label = 0x0a0a0d;  // also the home search's go arrow
inline constexpr Colour secondary_button = 0x232329;
inline constexpr Colour secondary_button_lit = 0x303039;  // also the music progress track
inline constexpr Colour remove_label = 0xffacac;
inline constexpr Colour row_fill = text_field_specs[panel_field].background;  // rows, text boxes
inline constexpr Colour row_border = 0x27272b;
inline constexpr Colour row_lit_fill = 0x24242b;
inline constexpr Colour row_lit_border = 0x38383f;
inline constexpr Colour key_cap_fill = 0x151518;
inline constexpr Colour key_cap_border = 0x2a2a2f;
inline constexpr Colour key_cap_text = 0xbfbecb;

// --- Top bar and toolbar --------------------------------------------------------------
inline constexpr Colour top_bar = chrome_background;
inline constexpr Colour top_bar_rule = 0x141415;
inline constexpr Colour tab_text = 0xb0b0bc;
inline constexpr Colour active_tab_text = 0xfafafa;
inline constexpr Colour active_tab_fill = 0x1c1c20;
inline constexpr Colour active_tab_border = 0x26262b;
inline constexpr Colour tab_lit_fill = 0x151518;
inline constexpr Colour kova_handle = 0x777782;
inline constexpr Colour address_bar_fill = text_field_specs[address_field].background;
inline constexpr Colour address_bar_border = 0x1c1c1f;
inline constexpr Colour address_bar_icon = 0xbcbcc9;
inline constexpr Colour address_bar_text = 0xf0f0f4;
inline constexpr Colour notice_fill = 0x1c1c22;
inline constexpr Colour notice_border = 0x40404b;

// --- Panels -------------------------------------------------------------------------
inline constexpr Colour backdrop = 0x050508;  // what the content below the chrome dims toward
inline constexpr Colour card_fill = 0x101012;
inline constexpr Colour card_border_start = 0x36363d;  // while the card fades in
inline constexpr Colour card_border = 0x26262c;
inline constexpr Colour card_close_fill = 0x232328;
inline constexpr Colour swatch_lit_fill = 0x202026;
inline constexpr Colour swatch_lit_border = 0x34343d;
inline constexpr Colour orbit_field_fill = 0x080809;
inline constexpr Colour orbit_field_border = 0x33333a;

// --- Home page ---------------------------------------------------------------------
inline constexpr Colour search_fill = text_field_specs[home_search_field].background;
inline constexpr Colour search_border = 0x3c3b41;
inline constexpr Colour search_lit_border = 0x585764;
inline constexpr Colour search_icon = 0xc4c4d1;
inline constexpr Colour go_disc = 0xffffff;
inline constexpr Colour go_disc_lit = 0xdfdfe8;
inline constexpr Colour tile_fill = 0x111113;
inline constexpr Colour tile_border = 0x232328;
inline constexpr Colour add_tile_fill = 0x08080a;
inline constexpr Colour add_tile_border = 0x48484e;
inline constexpr Colour add_tile_gap = 0x050505;  // the cuts that make its border dashed
inline constexpr Colour add_tile_icon = 0xc5c4d0;
inline constexpr Colour tile_label = 0xc9c9d4;
inline constexpr Colour dock_fill = 0x101013;
inline constexpr Colour dock_border = 0x303035;
inline constexpr Colour dock_item = 0x1d1d20;
inline constexpr Colour dock_icon = 0xa9a8b6;
inline constexpr Colour watch_party_surface =
    0x25222d;  // the lit Watch Party item blends toward it
inline constexpr Colour date_text = 0xb9b9c7;
inline constexpr Colour corner_fill = 0x111114;
inline constexpr Colour corner_border = 0x2f2f34;

}  // namespace lumarind::palette
