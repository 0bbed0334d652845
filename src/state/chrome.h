// The fixed figures of the chrome's layout, in layout units, that the
// painter, the window host, the web views and the keyboard all place things
// by, and the rules that pick between them.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "platform/platform.h"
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

// A window that is not maximized is resized from within this distance of its
// edges, whatever is drawn there.
inline constexpr float resize_border = 5.0f;

// The whole pixels the resize border takes at each edge at `scale`. A point x
// pixels from the left edge of a window W pixels wide is on it when x < 5s or
// x > W - 5s (and the same down the window): ceil(5s) pixels at the left and
// top edges, one fewer at the right and bottom ones.
struct EdgePixels {
  std::int32_t left = 0, top = 0, right = 0, bottom = 0;
  bool operator==(const EdgePixels&) const = default;
};
inline EdgePixels resize_border_pixels(float scale) {
  const auto width = static_cast<std::int32_t>(std::ceil(resize_border * layout_scale(scale)));
  return {width, width, width - 1, width - 1};
}

// Where the web page lies in a client area of `client` pixels at `scale`:
// below the chrome, `top` units tall, and in a window that is not maximized
// inside the resize border at the other three edges, which the chrome paints,
// so that the border resizes the window over a page as over the chrome. At
// least one pixel each way.
inline PixelRect content_bounds(PixelSize client, float scale, float top, bool maximized) {
  const float s = layout_scale(scale);
  const EdgePixels edge = maximized ? EdgePixels{} : resize_border_pixels(s);
  const auto y = static_cast<std::int64_t>(std::lround(top * s));
  const std::int64_t width = std::int64_t{client.width} - edge.left - edge.right;
  const std::int64_t height = std::int64_t{client.height} - y - edge.bottom;
  const auto at_least_one = [](std::int64_t length) {
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(length, 1, INT32_MAX));
  };
  return {edge.left, static_cast<std::int32_t>(y), at_least_one(width), at_least_one(height)};
}

}  // namespace lumarind
