/*
 * Gives the painting code its shared rules for hit regions, control states, animation steps and
 * site icons.
 */
#include "dialog/paint.h"

#include <cmath>

#include "config/build_settings.h"

namespace lumarind {

void add_region(Paint& paint, Rect rect, const Command& command) {
  if (command.is_none()) return;
  paint.state.hit_regions.push_back({rect.x, rect.y, rect.w, rect.h, command});
}

bool is_lit(const AppState& state, const Command& command) {
  return !command.is_none() && (command == state.hover || command == state.keyboard_focus);
}

bool is_pressed(const AppState& state, const Command& command) {
  return !command.is_none() && command == state.pressed;
}

float smoothing(const AppState& state, float rate, float dt) {
  if (!state.motion_enabled) return 1.0f;
  // The result does not depend on the frame rate: at rate 10, one step of 0.1 s leaves e^-1 of the
  // distance, and two steps of 0.05 s leave the same.
  return 1.0f - std::exp(-rate * dt);
}

std::string_view site_icon(std::string_view address) {
  if (address == config::kova_base) return "kova";
  if (address == config::shortcut_youtube) return "youtube";
  if (address == config::shortcut_spotify) return "spotify";
  if (address == config::shortcut_github) return "github";
  return "world";
}

}  // namespace lumarind
