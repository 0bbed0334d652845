// The chrome painter: draws the whole frame from AppState into its Canvas and
// rebuilds the hit regions and field slots as it goes.
#pragma once

#include <cstdint>

#include "state/app_state.h"

namespace lumarind {

// Height of the tab strip and toolbar; the content area starts below it.
inline constexpr float top_chrome_height = 93.0f;
// Height of the collapsed chrome in Kova mode.
inline constexpr float kova_strip_height = 11.0f;

// Renders one frame of width_px x height_px device pixels at `scale` device
// pixels per layout unit; `now` is the platform clock's reading and
// `local_time` the wall clock the home page shows.
void paint_frame(AppState& state, std::uint32_t width_px, std::uint32_t height_px, float scale,
                 Instant now, const LocalTime& local_time = {});

}  // namespace lumarind
