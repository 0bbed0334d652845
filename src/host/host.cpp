#include "host/host.h"

#include <algorithm>
#include <cmath>
#include <optional>

#include "ui/frame.h"
#include "utf8/utf8.h"

namespace lumarind {

namespace {

constexpr float base_width = 1170.0f;
constexpr float base_height = 800.0f;
constexpr float min_width = 620.0f;
constexpr float min_height = 465.0f;
constexpr float resize_border = 5.0f;
constexpr float caption_full = 43.0f;
constexpr float caption_kova = 11.0f;
constexpr std::size_t max_read_units = 32'768;

float clamp_scale(float scale) {
  if (!(scale >= 1.0f)) return 1.0f;  // also NaN
  return std::min(scale, 4.0f);
}

// Round to the nearest integer, halves away from zero, into a pixel coordinate.
std::int32_t round_px(float value) {
  const float r = std::round(value);
  if (!(r > -2.0e9f)) return -2'000'000'000;
  if (r > 2.0e9f) return 2'000'000'000;
  return static_cast<std::int32_t>(r);
}

std::uint32_t truncate_px(double value) {
  if (!(value > 0.0)) return 0;
  if (value > 4.0e9) return 4'000'000'000u;
  return static_cast<std::uint32_t>(value);
}

bool is_actionable(const Command& command) {
  return static_cast<std::uint32_t>(command.kind) >=
         static_cast<std::uint32_t>(CommandKind::Minimize);
}

bool is_list_panel(const std::optional<Panel>& panel) {
  if (!panel) return false;
  return panel->kind == PanelKind::Bookmarks || panel->kind == PanelKind::QuickSwitch ||
         panel->kind == PanelKind::KeyboardShortcuts;
}

// The text's length in UTF-16 units, the unit the fields select in.
std::size_t utf16_length(std::string_view text) {
  std::size_t units = 0;
  for (std::size_t pos = 0; pos < text.size();) {
    const auto decoded = utf8::decode_at(text, pos);
    units += decoded.code_point > 0xFFFF ? 2 : 1;
    pos += decoded.length;
  }
  return units;
}

}  // namespace

// --- The window --------------------------------------------------------------

PixelSize initial_window_size(const System& system) {
  const PixelSize screen = system.screen_size();
  const double scale = system.system_scale();
  const double width = std::min(static_cast<double>(screen.width) - 40.0, base_width * scale);
  const double height = std::min(static_cast<double>(screen.height) - 80.0, base_height * scale);
  return {truncate_px(width), truncate_px(height)};
}

Window* create_main_window(Platform& platform, Events& events) {
  Window* window = platform.create_main_window(events, initial_window_size(platform.system()));
  if (window != nullptr) update_field_fonts(*window, platform.text_fields());
  return window;
}

PixelSize min_track_size(const Window& window) {
  const float s = clamp_scale(window.scale());
  return {truncate_px(min_width * s), truncate_px(min_height * s)};
}

float caption_height(const AppState& state) {
  return state.kova_mode && !state.panel ? caption_kova : caption_full;
}

FrameHit frame_hit_test(const AppState& state, const Window& window, std::int32_t x,
                        std::int32_t y) {
  const PixelSize size = window.client_size();
  const float s = clamp_scale(window.scale());
  const Command command = command_at(state, x, y);
  const float fx = static_cast<float>(x);
  const float fy = static_cast<float>(y);
  const float w = static_cast<float>(size.width);
  const float h = static_cast<float>(size.height);

  if (!window.is_maximized() && command.kind != CommandKind::LeaveKova) {
    const float b = resize_border * s;
    if (fx < b) {
      if (fy < b) return FrameHit::TopLeft;
      if (fy > h - b) return FrameHit::BottomLeft;
      return FrameHit::Left;
    }
    if (fx > w - b) {
      if (fy < b) return FrameHit::TopRight;
      if (fy > h - b) return FrameHit::BottomRight;
      return FrameHit::Right;
    }
    if (fy < b) return FrameHit::Top;
    if (fy > h - b) return FrameHit::Bottom;
  }
  if (!command.is_none()) return FrameHit::Client;
  return fy < caption_height(state) * s ? FrameHit::Caption : FrameHit::Client;
}

FrameHit frame_hit_test(const Window& window, std::int32_t x, std::int32_t y) {
  // The window's answers come from the platform, which never calls back here.
  return with_app_state([&](AppState& state) { return frame_hit_test(state, window, x, y); });
}

void queue_command(Window& window, const Command& command) {
  command_queue().push(command);
  window.post(MSG_COMMANDS_QUEUED, 0);
}

Command command_at(const AppState& state, std::int32_t x, std::int32_t y) {
  const float scale = state.scale > 0.0f ? state.scale : 1.0f;
  return command_at(state.hit_regions, static_cast<float>(x) / scale,
                    static_cast<float>(y) / scale);
}

Command command_at(std::int32_t x, std::int32_t y) {
  return with_app_state([&](AppState& state) { return command_at(state, x, y); });
}

CursorShape cursor_for(const Command& hover) {
  if (hover.kind == CommandKind::FocusField) return CursorShape::IBeam;
  if (!is_actionable(hover)) return CursorShape::Arrow;
  return CursorShape::Hand;
}

CursorShape window_cursor() {
  return with_app_state([](AppState& state) { return cursor_for(state.hover); });
}

// --- Pointer, wheel and window events ------------------------------------------

void handle_pointer_move(Window& window, std::int32_t x, std::int32_t y) {
  const bool changed = with_app_state([&](AppState& state) {
    const Command under = command_at(state, x, y);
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
  if (window.has_capture()) window.release_pointer();
  if (is_actionable(result)) queue_command(window, result);
  window.invalidate();
}

void handle_wheel(Window& window, std::int32_t /*x*/, std::int32_t /*y*/, std::int32_t delta) {
  // One message is one step whatever its size; towards the user (or zero) is forward.
  const std::int32_t step = delta <= 0 ? 1 : -1;
  const std::optional<Command> command =
      with_app_state([&](AppState& state) -> std::optional<Command> {
        if (is_list_panel(state.panel)) return Command::with_delta(CommandKind::TurnPage, step);
        if (state.home_is_showing() && !state.panel &&
            state.preferences.links.size() > state.shortcuts_per_row) {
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
  with_app_state([](AppState& state) { state.pressed = {}; });
}

void handle_size_changed(Window& window, bool minimized) {
  if (minimized) return;
  window.invalidate();
  window.post(MSG_RESIZED, 0);
}

bool handle_app_command(Window& window, AppCommand command) {
  CommandKind kind = CommandKind::None;
  switch (command) {
    case AppCommand::Back:
      kind = CommandKind::Back;
      break;
    case AppCommand::Forward:
      kind = CommandKind::Forward;
      break;
    case AppCommand::Refresh:
      kind = CommandKind::Reload;
      break;
    case AppCommand::Home:
      kind = CommandKind::GoHome;
      break;
  }
  if (kind == CommandKind::None) return false;
  queue_command(window, Command::of(kind));
  return true;
}

FrameView paint_window(Window& window, const Clock& clock) {
  const PixelSize size = window.client_size();
  if (size.width == 0 || size.height == 0) return {};
  if (static_cast<std::uint64_t>(size.width) * size.height > max_paint_pixels) return {};
  const float s = clamp_scale(window.scale());
  const bool zoomed = window.is_maximized();
  const Instant now = clock.now();
  const LocalTime local = clock.local_time();
  return with_app_state([&](AppState& state) {
    state.zoomed = zoomed;
    paint_frame(state, size.width, size.height, s, now, local);
    return FrameView{state.canvas.pixels.data(), state.canvas.width, state.canvas.height};
  });
}

// --- The text fields ------------------------------------------------------------

void update_field_fonts(const Window& window, TextFields& fields) {
  const float s = clamp_scale(window.scale());
  for (std::size_t i = 0; i < text_field_count; ++i) {
    fields.set_font_pixel_size(i, round_px(text_field_specs[i].font_size * s));
  }
}

void activate_field(Window& window, TextFields& fields, std::size_t index, bool select_all) {
  if (index >= field_count) return;
  const bool switching = with_app_state(
      [&](AppState& state) { return state.focused_field && *state.focused_field != index; });
  if (switching) deactivate_field(window, fields);

  with_app_state([&](AppState& state) {
    state.focused_field = index;
    state.keyboard_focus = {};
  });
  // Paint now so the painter records where the field's box is in this frame.
  window.invalidate();
  window.paint_now();

  struct Found {
    bool painted = false;
    std::size_t length = 0;
  };
  const Found found = with_app_state([&](AppState& state) {
    Found result;
    // The paint may have been refused, or something re-entered and moved the focus.
    result.painted = state.focused_field == index && state.field_slots[index].has_value();
    if (!result.painted) {
      if (state.focused_field == index) state.focused_field.reset();
    } else {
      result.length = utf16_length(state.field_texts[index]);
    }
    return result;
  });
  if (!found.painted) return;

  place_active_field(fields);
  fields.focus(index);
  if (select_all) {
    fields.select(index, 0, std::nullopt);
  } else {
    fields.select(index, found.length, std::nullopt);
  }
  window.invalidate();
}

void deactivate_field(Window& window, TextFields& fields) {
  const std::optional<std::size_t> active = with_app_state([](AppState& state) {
    const std::optional<std::size_t> field = state.focused_field;
    state.focused_field.reset();
    return field;
  });
  if (active) {
    // The field is no longer active, so its focus loss posts nothing.
    if (fields.has_focus(*active)) window.take_focus();
    fields.hide(*active);
  }
  window.invalidate();
}

PixelRect field_rect(std::size_t index, const Rect& slot, float scale) {
  const float s = scale;
  std::int32_t height = 0;
  switch (index) {
    case address_field:
      height = round_px(16.64f * s);
      break;
    case home_search_field:
      height = round_px(19.2f * s);
      break;
    case panel_field:
    case shortcut_address_field:
      height = round_px(17.92f * s);
      break;
    default: {
      const float full = slot.h * s;
      height = full > 2.0e9f ? 2'000'000'000 : (full > 0.0f ? static_cast<std::int32_t>(full) : 0);
      break;
    }
  }
  PixelRect rect;
  rect.x = round_px(slot.x * s);
  rect.y = round_px(slot.y * s + (slot.h * s) / 2.0f - static_cast<float>(height) / 2.0f);
  rect.width = round_px(slot.w * s);
  rect.height = height;
  if (rect.width < 2) rect.width = 1;
  if (rect.height < 2) rect.height = 1;
  return rect;
}

void place_active_field(TextFields& fields) {
  struct Placement {
    std::size_t field = 0;
    PixelRect rect;
  };
  const std::optional<Placement> placement =
      with_app_state([](AppState& state) -> std::optional<Placement> {
        if (!state.focused_field || *state.focused_field >= field_count) return std::nullopt;
        const std::size_t field = *state.focused_field;
        const auto& slot = state.field_slots[field];
        if (!slot) return std::nullopt;
        return Placement{field, field_rect(field, *slot, state.scale)};
      });
  if (placement) fields.place(placement->field, placement->rect);
}

void set_field_text(TextFields& fields, std::size_t index, std::string_view text) {
  if (index >= field_count) return;
  with_app_state([&](AppState& state) { state.field_texts[index] = std::string(text); });
  fields.set_text(index, text);
}

std::string read_field_text(const TextFields& fields, std::size_t index) {
  const std::string text = fields.text(index);
  std::string out;
  out.reserve(text.size());
  std::size_t units = 0;
  for (std::size_t pos = 0; pos < text.size();) {
    const auto decoded = utf8::decode_at(text, pos);
    const std::size_t need = decoded.code_point > 0xFFFF ? 2 : 1;
    if (units + need > max_read_units) {
      // Half of a surrogate pair fits: it reads as an unpaired one.
      if (units < max_read_units) utf8::append(out, utf8::replacement_character);
      break;
    }
    utf8::append(out, decoded.valid ? decoded.code_point : utf8::replacement_character);
    units += need;
    pos += decoded.length;
  }
  return out;
}

void handle_field_changed(Window& window, const TextFields& fields, std::size_t index) {
  if (index >= field_count) return;
  std::string text = read_field_text(fields, index);
  with_app_state([&](AppState& state) {
    state.field_texts[index] = std::move(text);
    if (index == panel_field) {
      // The filtered list starts again at its first page.
      state.list_page = 0;
      state.keyboard_focus = {};
    }
  });
  window.invalidate();
}

void handle_field_lost_focus(Window& window, std::size_t index) {
  if (index >= field_count) return;
  const bool active = with_app_state([&](AppState& state) { return state.focused_field == index; });
  if (active) {
    window.post(MSG_FIELD_BLUR, first_field_control_id + static_cast<std::uintptr_t>(index));
  }
}

}  // namespace lumarind
