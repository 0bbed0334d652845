// The fixed figures of the chrome's layout, in layout units, that the
// painter, the window host, the web views and the keyboard all place things
// by, and the rules that pick between them.
#pragma once

#include <algorithm>

#include "state/app_state.h"

namespace lumarind {

// Tab strip plus toolbar; the content area starts below it.
inline constexpr float top_chrome_height = 93.0f;
// Rows filled with the top bar's colour; a 2-pixel rule follows them.
inline constexpr float top_bar_fill_height = 92.0f;
// The collapsed chrome of Kova mode.
inline constexpr float kova_strip_height = 11.0f;
// The band of empty space that drags the window while the full chrome shows.
inline constexpr float full_caption_height = 43.0f;

// The window's first client size at scale 1, and the smallest it may become.
inline constexpr float default_window_width = 1170.0f;
inline constexpr float default_window_height = 800.0f;
inline constexpr float min_window_width = 620.0f;
inline constexpr float min_window_height = 465.0f;

// Device pixels per layout unit: the window's DPI / 96, kept within 1..4
// (NaN and anything below 1 give 1).
inline float layout_scale(float scale) {
  if (!(scale >= 1.0f)) return 1.0f;
  return std::min(scale, 4.0f);
}

// Kova mode collapses the chrome to its strip while no panel is open.
inline bool kova_strip_shown(const AppState& state) { return state.kova_mode && !state.panel; }

// Top of the content area, the height of the chrome above it: the Kova strip
// or the top chrome.
inline float content_top(const AppState& state) {
  return kova_strip_shown(state) ? kova_strip_height : top_chrome_height;
}

// The caption band: the Kova strip, or the full band.
inline float caption_height(const AppState& state) {
  return kova_strip_shown(state) ? kova_strip_height : full_caption_height;
}

}  // namespace lumarind
