// The chrome painter: draws the whole frame from AppState into its Canvas and
// rebuilds the hit regions and field slots as it goes.
#pragma once

#include <cstdint>

#include "state/app_state.h"
#include "state/chrome.h"

namespace lumarind {

// Renders one frame of width_px x height_px device pixels at `scale` device
// pixels per layout unit; `now` is the platform clock's reading and
// `local_time` the wall clock the home page shows.
void paint_frame(AppState& state, std::uint32_t width_px, std::uint32_t height_px, float scale,
                 Instant now, const LocalTime& local_time = {});

}  // namespace lumarind
