/*
 * Pointer, wheel and browser-key events become queued commands here, and the chrome is painted on
 * request. A point is looked up in the hit regions of the last painted frame, at that frame's
 * scale, so input follows what was last drawn. AppState carries the hovered and pressed commands
 * from one event to the next, and a left click needs a press and a release that agree. Handlers
 * decide inside a short with_app_state access and call the window after it ends, since such a call
 * may come back into a handler.
 */
#include "host/host.h"

#include <algorithm>
#include <iterator>
#include <memory>
#include <optional>
#include <utility>

#include "input/input.h"
#include "ui/frame.h"

namespace lumarind {

namespace {

// The negated test also sends NaN to 0. The upper cap comes before the cast because converting a
// double outside the target's range is undefined. 697.5 gives 697.
std::uint32_t truncate_px(double value) {
  if (!(value > 0.0)) return 0;
  if (value > 4.0e9) return 4'000'000'000u;
  return static_cast<std::uint32_t>(value);
}

}  // namespace

// --- The window --------------------------------------------------------------

PixelSize initial_window_size(const System& system) {
  const PixelSize screen = system.screen_size();
  const double scale = system.system_scale();
  // On a 1366 × 768 screen at scale 1 the width is min(1326, 1170) = 1170 and the height min(688,
  // 800) = 688. A screen under 40 pixels wide gives a negative width, which truncates to 0.
  const double width =
      std::min(static_cast<double>(screen.width) - 40.0, default_window_width * scale);
  const double height =
      std::min(static_cast<double>(screen.height) - 80.0, default_window_height * scale);
  return {truncate_px(width), truncate_px(height)};
}

Window* create_main_window(Platform& platform, Events& events) {
  Window* window = platform.create_main_window(events, initial_window_size(platform.system()));
  if (window != nullptr) update_field_fonts(*window, platform.text_fields());
  return window;
}

PixelSize min_track_size(const Window& window) {
  const float s = layout_scale(window.scale());
  return {truncate_px(min_window_width * s), truncate_px(min_window_height * s)};
}

FrameHit frame_hit_test(const AppState& state, const Window& window, std::int32_t x,
                        std::int32_t y) {
  const PixelSize size = window.client_size();
  const float s = layout_scale(window.scale());
  const Command command = command_at(state, x, y);

  // A restored window's resize border wins over the controls beneath it, except LeaveKova, which
  // stays clickable right up to the edge.
  if (!window.is_maximized() && command.kind != CommandKind::LeaveKova) {
    // The same pixels the web view leaves free (content_bounds).
    const EdgePixels edge = resize_border_pixels(s);
    // Signed 64-bit copies let the subtractions below go negative in a window narrower than its
    // border instead of wrapping.
    const std::int64_t w = size.width;
    const std::int64_t h = size.height;
    const bool left = x < edge.left;
    const bool right = !left && x >= w - edge.right;
    const bool top = y < edge.top;
    const bool bottom = !top && y >= h - edge.bottom;
    // The sides are tested first so that corners are found: a point in both the left and top bands
    // is TopLeft, not Left.
    if (left) return top ? FrameHit::TopLeft : bottom ? FrameHit::BottomLeft : FrameHit::Left;
    if (right) return top ? FrameHit::TopRight : bottom ? FrameHit::BottomRight : FrameHit::Right;
    if (top) return FrameHit::Top;
    if (bottom) return FrameHit::Bottom;
  }
  // A control or inert region in the caption band stays client area, so its clicks reach the
  // button handlers instead of dragging the window.
  if (!command.is_none()) return FrameHit::Client;
  return static_cast<float>(y) < caption_height(state) * s ? FrameHit::Caption : FrameHit::Client;
}

FrameHit frame_hit_test(const Window& window, std::int32_t x, std::int32_t y) {
  // The window's answers come from the platform, which never calls back here.
  return with_app_state([&](AppState& state) { return frame_hit_test(state, window, x, y); });
}

Command command_at(const AppState& state, std::int32_t x, std::int32_t y) {
  // The fallback avoids dividing by zero when no usable scale is set. At scale 1.25, pixel 100 is
  // layout unit 80.
  const float scale = state.scale > 0.0f ? state.scale : 1.0f;
  return command_at(state.hit_regions, static_cast<float>(x) / scale,
                    static_cast<float>(y) / scale);
}

Command command_at(std::int32_t x, std::int32_t y) {
  return with_app_state([&](AppState& state) { return command_at(state, x, y); });
}

CursorShape cursor_for(const Command& hover) {
  if (hover.kind == CommandKind::FocusField) return CursorShape::IBeam;
  if (!hover.is_actionable()) return CursorShape::Arrow;
  return CursorShape::Hand;
}

CursorShape window_cursor() {
  return with_app_state([](AppState& state) { return cursor_for(state.hover); });
}

// --- Pointer, wheel and window events ------------------------------------------

void handle_pointer_move(Window& window, std::int32_t x, std::int32_t y) {
  const bool changed = with_app_state([&](AppState& state) {
    const Command under = command_at(state, x, y);
    // Movement within one region changes nothing: there is no repaint, and a keyboard selection
    // survives until the hovered command changes.
    if (under == state.hover) return false;
    state.hover = under;
    state.keyboard_focus = {};
    return true;
  });
  window.track_pointer_leave();
  if (changed) window.invalidate();
}

void handle_button_down(Window& window, MouseButton button, std::int32_t x, std::int32_t y) {
  // Right and middle clicks act on release only.
  if (button != MouseButton::Left) return;
  const Command pressed = with_app_state([&](AppState& state) {
    state.pressed = command_at(state, x, y);
    state.keyboard_focus = {};
    return state.pressed;
  });
  // A press on a field's box leaves the keyboard with that field.
  if (pressed.kind != CommandKind::FocusField) window.take_focus();
  // With the pointer captured, a release outside the window still arrives here and can end the
  // press.
  window.capture_pointer();
  window.invalidate();
}

void handle_button_up(Window& window, MouseButton button, std::int32_t x, std::int32_t y) {
  if (button == MouseButton::Right) {
    const Command under = command_at(x, y);
    if (under.kind == CommandKind::OpenShortcut) {
      queue_command(window, Command::with_panel(CommandKind::OpenPanel,
                                                Panel{PanelKind::ShortcutEditor,
                                                      static_cast<std::size_t>(under.index)}));
    }
    return;
  }
  if (button == MouseButton::Middle) {
    const Command under = command_at(x, y);
    if (under.kind == CommandKind::SelectTab) {
      queue_command(window, Command::with_index(CommandKind::CloseTab, under.index));
    }
    return;
  }

  // The click counts only if the release is over the command that was pressed; dragging off a
  // control cancels it. None equals None, so pressing and releasing on empty space below the top
  // chrome closes an open panel. An inert region is not None, so a click there leaves the panel
  // open and is dropped by the is_actionable test.
  const Command result = with_app_state([&](AppState& state) {
    const Command under = command_at(state, x, y);
    const Command pressed = state.pressed;
    state.pressed = {};
    if (!(under == pressed)) return Command{};
    if (under.is_none() && state.panel && static_cast<float>(y) > top_chrome_height * state.scale) {
      return Command::of(CommandKind::ClosePanel);
    }
    return under;
  });
  // Losing the capture can run handle_capture_lost, which clears the pressed command, so this must
  // follow the comparison above.
  if (window.has_capture()) window.release_pointer();
  if (result.is_actionable()) queue_command(window, result);
  window.invalidate();
}

void handle_wheel(Window& window, std::int32_t /*x*/, std::int32_t /*y*/, std::int32_t delta) {
  // One message is one step whatever its size; towards the user (or zero) is forward.
  const std::int32_t step = delta <= 0 ? 1 : -1;
  const std::optional<Command> command =
      with_app_state([&](AppState& state) -> std::optional<Command> {
        // An open panel takes the wheel from the home page: a paged list turns its page, and other
        // panels ignore it.
        if (state.panel && is_paged_list(state.panel->kind))
          return Command::with_delta(CommandKind::TurnPage, step);
        if (state.home_is_showing() && !state.panel && max_shortcut_scroll(state) > 0) {
          return Command::with_delta(CommandKind::ScrollShortcuts, step);
        }
        return std::nullopt;
      });
  if (command) queue_command(window, *command);
}

void handle_pointer_left(Window& window) {
  with_app_state([](AppState& state) { state.hover = {}; });
  window.invalidate();
}

void handle_capture_lost() {
  // With the press forgotten, a later release over a control no longer matches and triggers
  // nothing.
  with_app_state([](AppState& state) { state.pressed = {}; });
}

void handle_size_changed(Window& window, bool minimized) {
  if (minimized) return;
  window.invalidate();
  window.post(MSG_RESIZED, 0);
}

bool handle_app_command(Window& window, AppCommand command) {
  // The browser keys act like the toolbar buttons.
  constexpr std::pair<AppCommand, CommandKind> buttons[] = {
      {AppCommand::Back, CommandKind::Back},
      {AppCommand::Forward, CommandKind::Forward},
      {AppCommand::Refresh, CommandKind::Reload},
      {AppCommand::Home, CommandKind::GoHome},
  };
  const auto* found = std::find_if(std::begin(buttons), std::end(buttons),
                                   [&](const auto& button) { return button.first == command; });
  if (found == std::end(buttons)) return false;
  queue_command(window, Command::of(found->second));
  return true;
}

std::future<Canvas> prepare_first_frame() {
  return std::async(std::launch::async, [] {
    auto home = std::make_unique<AppState>();
    paint_frame(*home, truncate_px(default_window_width), truncate_px(default_window_height),
                layout_scale(1.0f), Instant{}, LocalTime{});
    // The canvas is moved out before its state is destroyed. A future from std::async waits for
    // its thread when destroyed, so the caller has to keep it for the work to run alongside.
    return std::move(home->canvas);
  });
}

FrameView paint_window(Window& window, const Clock& clock) {
  const PixelSize size = window.client_size();
  if (size.width == 0 || size.height == 0) return {};
  // Widening before multiplying matters: 65536 × 65536 would wrap to 0 in 32 bits and pass. 8000 ×
  // 8000 is exactly the limit and is painted.
  if (static_cast<std::uint64_t>(size.width) * size.height > max_paint_pixels) return {};
  const float s = layout_scale(window.scale());
  const bool zoomed = window.is_maximized();
  const Instant now = clock.now();
  const LocalTime local = clock.local_time();
  return with_app_state([&](AppState& state) {
    state.zoomed = zoomed;
    paint_frame(state, size.width, size.height, s, now, local);
    // The view points into the state's own canvas, so its pixels must be copied before another
    // paint overwrites or resizes them.
    return FrameView{state.canvas.pixels.data(), state.canvas.width, state.canvas.height};
  });
}

}  // namespace lumarind
