/*
 * Moves text, focus and position between AppState and the text fields laid over the painted boxes.
 * Activation drops any other active field, marks the new one, paints to obtain its slot, then
 * places, focuses and selects it. Changes reported by a field flow back through
 * handle_field_changed into field_texts. focused_field is the shared record of which field is
 * active, and calls on the fields or the window are made after with_app_state has returned,
 * because they may lead back into these handlers.
 */
#include <cmath>
#include <optional>

#include "input/input.h"
#include "state/chrome.h"
#include "utf8/utf8.h"

namespace lumarind {

namespace {

constexpr std::size_t max_read_units = 32'768;

// Round to the nearest integer, halves away from zero, into a pixel coordinate.
std::int32_t round_px(float value) {
  const float r = std::round(value);
  // Written as a negation so that NaN, which fails each comparison, also ends here instead of
  // reaching the cast, where it would be undefined.
  if (!(r > -2.0e9f)) return -2'000'000'000;
  if (r > 2.0e9f) return 2'000'000'000;
  return static_cast<std::int32_t>(r);
}

// The text's length in UTF-16 units, the unit the fields select in.
std::size_t utf16_length(std::string_view text) {
  std::size_t units = 0;
  for (std::size_t pos = 0; pos < text.size();) {
    const auto decoded = utf8::decode_at(text, pos);
    // Code points above U+FFFF take a surrogate pair, so "a" followed by an emoji counts 1 + 2 = 3
    // units although it holds five bytes.
    units += decoded.code_point > 0xFFFF ? 2 : 1;
    pos += decoded.length;
  }
  return units;
}

}  // namespace

void update_field_fonts(const Window& window, TextFields& fields) {
  const float s = layout_scale(window.scale());
  for (std::size_t i = 0; i < text_field_count; ++i) {
    fields.set_font_pixel_size(i, round_px(text_field_specs[i].font_size * s));
  }
}

void activate_field(Window& window, TextFields& fields, std::size_t index, bool select_all) {
  if (index >= field_count) return;
  const bool switching = with_app_state(
      [&](AppState& state) { return state.focused_field && *state.focused_field != index; });
  // Runs before the new index is stored, because deactivate_field hides whichever field
  // focused_field names at that moment.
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
      // Cleared only if it still names this field; if another one became active during the paint,
      // that one keeps its place.
      if (state.focused_field == index) state.focused_field.reset();
    } else {
      result.length = utf16_length(state.field_texts[index]);
    }
    return result;
  });
  if (!found.painted) return;

  // The field gets its rectangle before it receives the focus, so it does not take the keyboard at
  // an outdated position.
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
  // Reads and clears the active index in one access, so handle_field_lost_focus already finds no
  // active field when the focus moves below.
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

// Known fields get a fixed text height centred in the slot; others fill the slot. For
// address_field at scale 1 with a slot at y 10 and height 30, the height is round(16.64) = 17 and
// y is 10 + 15 - 8.5 = 16.5, rounded to 17.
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
      // The fraction is cut off rather than rounded; a negative or NaN height becomes 0 and is
      // raised to one pixel below.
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
  // The rectangle is computed from the slot and scale in one access and copied out, so
  // fields.place runs with AppState released.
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
  // Stored before the field is touched, in an access that has ended by then: the change report
  // leads to handle_field_changed, which enters AppState itself.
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
    // The limit counts UTF-16 units, not bytes. With 32,767 units used, a code point needing two
    // does not fit, so one replacement character fills the last unit and reading stops.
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
  // Compares against the active index, so a field that was already deactivated, or replaced by
  // another, posts nothing when its focus loss arrives.
  const bool active = with_app_state([&](AppState& state) { return state.focused_field == index; });
  if (active) {
    window.post(MSG_FIELD_BLUR, first_field_control_id + static_cast<std::uintptr_t>(index));
  }
}

}  // namespace lumarind
