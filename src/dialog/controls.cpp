/*
 * Draws panel controls from the current state and registers their areas with the command they
 * stand for. That command is also a control's identity: is_lit and is_pressed take it to decide
 * the colours, and keyboard navigation in lists.cpp finds controls by it. Since navigation follows
 * the order of the regions, the order of drawing calls matters. Text fields also store a slot
 * rectangle in the state, and their text is drawn here only while they are not focused.
 */
#include "dialog/controls.h"

#include <algorithm>
#include <string>

#include "dialog/palette.h"

namespace lumarind {

namespace {

// A shape filled and bordered in one colour: no visible border.
void plain_shape(Canvas& canvas, Rect rect, float radius, Colour colour) {
  canvas.rounded_rect(rect, radius, colour, colour, 1.0f, 0.0f, 0);
}

void shape(Canvas& canvas, Rect rect, float radius, Colour fill, Colour border) {
  canvas.rounded_rect(rect, radius, fill, border, 1.0f, 0.0f, 0);
}

bool is_focused(const AppState& state, std::size_t field) {
  return state.focused_field && *state.focused_field == field;
}

const std::string& field_text_of(const AppState& state, std::size_t field) {
  // Static because the function returns a reference, which must stay valid after the call when the
  // index is out of range.
  static const std::string empty;
  return field < state.field_texts.size() ? state.field_texts[field] : empty;
}

// The scratchpad's inactive text, one drawn line per line feed.
void draw_lines(Paint& paint, Rect rect, std::string_view text) {
  const TextStyle style{14.0f, palette::text};
  // Lines are 19 apart and one is drawn only if its centre is at least 9 above the bottom. A
  // rectangle 60 high at y = 0 gives centres 10, 29 and 48, so three lines; the next, at 67, is
  // past the limit of 51.
  const float last_centre = rect.y + rect.h - 9.0f;
  float centre = rect.y + 10.0f;
  std::size_t start = 0;
  while (centre <= last_centre) {
    const std::size_t end = text.find('\n', start);
    std::string_view line =
        text.substr(start, end == std::string_view::npos ? text.npos : end - start);
    // Drops the carriage return of a CR LF pair, so it is not drawn as a character.
    if (end != std::string_view::npos && !line.empty() && line.back() == '\r')
      line.remove_suffix(1);
    paint.canvas.draw_text(paint.canvas.elide_text(line, style, rect.w), rect.x, centre, style);
    if (end == std::string_view::npos) break;
    // After a final line feed, start equals the text size. That is still valid for substr and
    // gives one last empty line, which ends the loop.
    start = end + 1;
    centre += 19.0f;
  }
}

}  // namespace

void icon_button(Paint& paint, Rect rect, const Command& command, std::string_view icon,
                 float icon_size, Colour icon_colour) {
  const AppState& state = paint.state;
  if (is_lit(state, command)) {
    Colour fill = palette::lit_fill;
    // Closing the window keeps its own colour even while pressed, so it is tested first. The
    // pressed colour is considered only for a button that is already lit.
    if (command.kind == CommandKind::CloseWindow) {
      fill = palette::close_window_lit;
    } else if (is_pressed(state, command)) {
      fill = palette::pressed_fill;
    }
    plain_shape(paint.canvas, rect, 10.0f, fill);
    // Replaces the caller's icon colour while the button is lit.
    icon_colour = palette::white;
  }
  paint.canvas.draw_icon(icon, rect.x + rect.w / 2.0f, rect.y + rect.h / 2.0f, icon_size,
                         icon_colour);
  add_region(paint, rect, command);
}

// Decoration only: it registers no region, so a click on it belongs to the control underneath.
void key_cap(Paint& paint, Rect cap, std::string_view label, float centre_y) {
  shape(paint.canvas, cap, 6.0f, palette::key_cap_fill, palette::key_cap_border);
  paint.canvas.draw_text_centered(label, cap.x + cap.w / 2.0f, centre_y,
                                  TextStyle{11.0f, palette::key_cap_text});
}

void text_button(Paint& paint, Rect rect, const Command& command, std::string_view label,
                 bool primary) {
  const bool lit = is_lit(paint.state, command);
  Colour fill = 0;
  Colour label_colour = 0;
  if (primary) {
    fill = lit ? palette::primary_button_lit : palette::primary_button;
    label_colour = palette::primary_label;
  } else {
    fill = lit ? palette::secondary_button_lit : palette::secondary_button;
    // The removal colour applies only to a secondary button; a primary one keeps its own label
    // colour.
    label_colour =
        command.kind == CommandKind::RemoveShortcut ? palette::remove_label : palette::text;
  }
  plain_shape(paint.canvas, rect, 21.0f, fill);
  const TextStyle style{13.0f, label_colour};
  const float text_width = paint.canvas.measure_text(label, style);
  // Centres by measured width: in a button 100 wide at x = 0, a label 40 wide starts at 30.
  paint.canvas.draw_text(label, rect.x + rect.w / 2.0f - text_width / 2.0f, rect.y + rect.h / 2.0f,
                         style);
  add_region(paint, rect, command);
}

void list_row(Paint& paint, Rect rect, const Command& command, std::optional<std::string_view> icon,
              std::string_view label, std::optional<std::string_view> hint) {
  Canvas& canvas = paint.canvas;
  if (is_lit(paint.state, command)) {
    shape(canvas, rect, 14.0f, palette::row_lit_fill, palette::row_lit_border);
  } else {
    shape(canvas, rect, 14.0f, palette::row_fill, palette::row_border);
  }
  const float cy = rect.y + rect.h / 2.0f;
  float tx = rect.x + 15.0f;
  if (icon) {
    canvas.draw_icon(*icon, rect.x + 24.0f, cy, 17.0f, paint.accent);
    tx = rect.x + 44.0f;
  }
  float right = rect.x + rect.w - 12.0f;
  if (hint) {
    const TextStyle measure_style{11.0f, palette::control_icon};
    const float tw = canvas.measure_text(*hint, measure_style);
    // The cap grows with its text but is at least 28 wide: a hint 10 wide gives 28, one 20 wide
    // gives 34.
    const float kw = std::max(28.0f, tw + 14.0f);
    key_cap(paint, {rect.x + rect.w - kw - 10.0f, cy - 11.5f, kw, 23.0f}, *hint, cy);
    // The cap starts kw + 10 from the row's right edge, so this leaves a gap of 10 between label
    // and cap. The label is shortened to the space from tx to here.
    right = rect.x + rect.w - kw - 20.0f;
  }
  const TextStyle label_style{13.0f, palette::text};
  canvas.draw_text(canvas.elide_text(label, label_style, right - tx), tx, cy, label_style);
  add_region(paint, rect, command);
}

void text_box(Paint& paint, Rect rect, std::size_t field, std::string_view placeholder) {
  AppState& state = paint.state;
  const bool focused = is_focused(state, field);
  shape(paint.canvas, rect, 14.0f, palette::row_fill, focused ? paint.accent : palette::row_border);
  // Covers the whole box, so a click on the padding also focuses the field. field_text adds a
  // second region for the text itself, and focus_stops merges the two.
  add_region(paint, rect, Command::with_index(CommandKind::FocusField, field));
  const TextStyle style{14.0f, palette::text};
  if (field != scratchpad_field) {
    field_text(paint, field,
               Rect{rect.x + 14.0f, rect.y + rect.h / 2.0f - 11.0f, rect.w - 28.0f, 22.0f}, style,
               placeholder);
    return;
  }
  const Rect text_rect{rect.x + 13.0f, rect.y + 13.0f, rect.w - 26.0f, rect.h - 26.0f};
  const std::string& text = field_text_of(state, field);
  // field_text draws one line only, so scratchpad text that is not being edited is drawn by
  // draw_lines. The slot is stored here because field_text, which otherwise does it, is skipped.
  if (!focused && !text.empty()) {
    state.field_slots[field] = text_rect;
    draw_lines(paint, text_rect, text);
  } else {
    field_text(paint, field, text_rect, style, placeholder);
  }
}

void field_text(Paint& paint, std::size_t field, Rect rect, const TextStyle& style,
                std::string_view placeholder) {
  AppState& state = paint.state;
  if (field >= field_count) return;  // no such native field
  // Slot and region are set before the focus test, so a focused field still gets its place and
  // stays reachable with Tab.
  state.field_slots[field] = rect;
  add_region(paint, rect, Command::with_index(CommandKind::FocusField, field));
  // The native field shows the text while it has the focus; drawing it here as well would double
  // it.
  if (is_focused(state, field)) return;
  const std::string& text = state.field_texts[field];
  TextStyle shown = style;
  std::string_view content = text;
  // The placeholder stands in for empty text in its own colour. The style is copied first because
  // the caller's is const.
  if (text.empty()) {
    shown.colour = palette::placeholder;
    content = placeholder;
  }
  paint.canvas.draw_text(paint.canvas.elide_text(content, shown, rect.w - 2.0f), rect.x,
                         rect.y + rect.h / 2.0f, shown);
}

}  // namespace lumarind
