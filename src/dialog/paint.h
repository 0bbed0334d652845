// What every painting routine of the chrome works with during one frame, and
// the small rules they share: hit regions, lit and pressed controls, the
// animation step.
#pragma once

#include <string_view>

#include "raster/canvas.h"
#include "state/app_state.h"

namespace lumarind {

struct Paint {
  AppState& state;
  Canvas& canvas;  // state.canvas
  Instant now;
  float dt = 0;      // seconds since the last painted frame (frame_tick)
  float width = 0;   // W, layout units
  float height = 0;  // H, layout units
  Colour accent = 0;
  float hue = 0;
  LocalTime local_time{};  // wall clock for the home page's clock and date
};

// Appends a region for the command; a `None` command appends nothing.
void add_region(Paint& paint, Rect rect, const Command& command);

// A control is lit when its command is not None and equals the hovered or
// keyboard-selected one; pressed when it equals the pressed one.
bool is_lit(const AppState& state, const Command& command);
bool is_pressed(const AppState& state, const Command& command);

// The share of the way to its target an animated value moves this frame:
// 1 - e^(-rate * dt), or 1 when motion is off.
float smoothing(const AppState& state, float rate, float dt);

// The icon of a site: a brand icon for the default shortcut addresses,
// exactly; `world` for every other address.
std::string_view site_icon(std::string_view address);

}  // namespace lumarind
