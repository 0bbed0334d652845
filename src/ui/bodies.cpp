/*
 * Paints the inside of the overlay panels: the appearance and tools launchers, the shortcut
 * editor, the music player, the Orbit game, the scratchpad and the stopwatch. Each body lays
 * itself out within the PanelContent it is given, from the left edge cx, top cy, width cw and
 * bottom yb, with its lowest controls usually placed back from yb. A body only reads the settings,
 * game and clock values in AppState; a control carries a Command, so a click takes effect after
 * the paint, not during it. Moving parts are worked out from paint.now, so a frame depends on
 * stored start times and not on counters kept here.
 */
#include "ui/bodies.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>
#include <string>
#include <string_view>

#include "config/build_settings.h"
#include "dialog/controls.h"
#include "dialog/palette.h"
#include "state/notices.h"
#include "ui/theme.h"
#include "ui/tool_text.h"

namespace lumarind {

namespace {

constexpr std::string_view minus_sign = "\u2212";

// One row of a launcher column: the appearance settings and the tools.
struct LauncherRow {
  // The row holds views, not copies, of its three texts, so they must outlive the paint; the
  // tables below use literals and constants.
  Command command;
  std::string_view icon;
  std::string_view label;
  std::optional<std::string_view> hint;
};

// Leaves `editing` empty, which for ShortcutEditor means adding a new shortcut; the "Add shortcut"
// row relies on that.
Command open_panel(PanelKind kind) {
  return Command::with_panel(CommandKind::OpenPanel, Panel{kind, std::nullopt});
}

// The shaded sphere of a swatch: discs from the rim inwards, each a little
// up and left of the last, dark at the rim, the theme colour in the middle,
// white at the highlight.
void draw_swatch_ball(Canvas& canvas, float ox, float oy, Colour light, Colour dark) {
  constexpr int discs = 25;
  constexpr float highlight_end = 0.35f;
  // Runs from the largest disc to the smallest because each is painted over the last. k stops at
  // 1, as k = 0 would give a disc of radius 0.
  for (int k = discs; k >= 1; --k) {
    const float t = static_cast<float>(k) / discs;
    // The weight is the share of the first colour. At k = 8, t is 0.32 and the disc is about 91%
    // light with the rest white; at k = 9, t is 0.36 and it is about 1.5% dark with the rest
    // light, so the two ramps meet at the theme colour.
    const Colour colour =
        t < highlight_end ? mix(light, palette::white, weight_of(t / highlight_end))
                          : mix(dark, light, weight_of((t - highlight_end) / (1 - highlight_end)));
    // From one disc to the next the centre moves about 0.26 while the radius shrinks by 0.5, so
    // each disc stays inside the one before and the rim remains a clean circle of radius 12.5.
    canvas.circle(ox - 4 * (1 - t), oy - 5 * (1 - t), 12.5f * t, colour);
  }
}

void paint_theme_swatches(Paint& paint, const PanelContent& c, float sh) {
  const Theme current = current_theme(paint.state);
  // Sized for five tiles and four gaps of 5: a cw of 420 gives tiles 80 wide at steps of 85, the
  // last ending at 420. Another number of themes needs both figures changed.
  const float sw = (c.cw - 20) / 5;
  for (std::size_t i = 0; i < all_themes.size(); ++i) {
    const Theme theme = all_themes[i];
    // The payload is the position in all_themes, so whatever carries out SetTheme must index the
    // same order.
    const Command command = Command::with_index(CommandKind::SetTheme, i);
    const Rect rect{c.cx + static_cast<float>(i) * (sw + 5), c.cy, sw, sh};
    const float ox = rect.x + sw / 2;
    // Raised 10 above the middle to leave room for the name: in a tile 60 tall the ball spans 7.5
    // to 32.5 and the name is placed at 46.
    const float oy = c.cy + sh / 2 - 10;
    const bool selected = theme == current;
    // The selected look wins over hover so the current choice stays legible.
    if (selected) {
      paint.canvas.rounded_rect(rect, 15, selected_swatch_fill(current), paint.accent, 1, 0, 0);
    } else if (is_lit(paint.state, command)) {
      paint.canvas.rounded_rect(rect, 15, palette::swatch_lit_fill, palette::swatch_lit_border, 1,
                                0, 0);
    }
    const Colour light = swatch_light(theme);
    paint.canvas.glow(ox, oy, 19, light, 0.23f);
    draw_swatch_ball(paint.canvas, ox, oy, light, swatch_dark(theme));
    paint.canvas.draw_text_centered(theme_name(theme), ox, c.cy + sh - 14,
                                    {11, selected ? palette::text : palette::control_icon});
    add_region(paint, rect, command);
  }
}

// `pitch` is the distance from one row's top to the next and includes `gap`, so a row is pitch -
// gap tall. The callers divide their free height by the same five rows the array type fixes.
void paint_rows(Paint& paint, const PanelContent& c, float top, float pitch, float gap,
                const std::array<LauncherRow, 5>& rows) {
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const auto& row = rows[i];
    list_row(paint, {c.cx, top + static_cast<float>(i) * pitch, c.cw, pitch - gap}, row.command,
             row.icon, row.label, row.hint);
  }
}

}  // namespace

void paint_appearance_body(Paint& paint, const PanelContent& content) {
  const float sh = content.h < 385 ? 60.0f : 78.0f;
  paint_theme_swatches(paint, content, sh);

  const float y0 = content.cy + sh + 10;
  // Rows shrink to fit but never exceed a pitch of 53. With 214 units below y0 the pitch is 40 and
  // the rows are 34 tall; with 300 the share would be 57.2, so 53 applies.
  const float rh = std::min(53.0f, (content.yb - y0 - 14) / 5);
  // The motion hint shows the saved preference, not motion_enabled, which can be off while the
  // preference is on if the system disallows animations.
  const std::array<LauncherRow, 5> rows = {{
      {Command::of(CommandKind::ToggleMotion), "slider", "Animated background",
       paint.state.preferences.motion ? "On" : "Off"},
      {Command::of(CommandKind::ImportBookmarks), "book", "Import bookmarks", "HTML"},
      {Command::of(CommandKind::OpenVpnSettings), "world", notices::vpn_settings_label, "Open"},
      {open_panel(PanelKind::KeyboardShortcuts), "grid", "Keyboard shortcuts", std::nullopt},
      {open_panel(PanelKind::ShortcutEditor), "plus", "Add shortcut", std::nullopt},
  }};
  paint_rows(paint, content, y0, rh, 6, rows);
}

void paint_tools_body(Paint& paint, const PanelContent& content) {
  const float rh = std::min(53.0f, (content.yb - content.cy - 15) / 5);
  // The key names are display text only; editing one here does not change which key works.
  const std::array<LauncherRow, 5> rows = {{
      {Command::of(CommandKind::OpenKovaSports), "calendar", "KOVA Sports", "Alt + G"},
      {open_panel(PanelKind::Scratchpad), "note", "Scratchpad", std::nullopt},
      {open_panel(PanelKind::Stopwatch), "clock", "Stopwatch", std::nullopt},
      {open_panel(PanelKind::KeyboardShortcuts), "grid", "Keyboard shortcuts", std::nullopt},
      {open_panel(PanelKind::QuickSwitch), "search", "Quick switch", "Ctrl + K"},
  }};
  paint_rows(paint, content, content.cy, rh, 7, rows);
}

void paint_shortcut_editor_body(Paint& paint, const PanelContent& content) {
  const auto& c = content;
  text_box(paint, {c.cx, c.cy, c.cw, 44}, panel_field, "Name");
  text_box(paint, {c.cx, c.cy + 55, c.cw, 44}, shortcut_address_field, config::example_address);

  // Tests whether an index is present, not its value, since 0 is a valid shortcut to edit.
  const bool editing = paint.state.panel && paint.state.panel->editing.has_value();
  const float y = c.yb - 65;
  // Neither Save nor Remove carries an index, so the open panel's `editing` is what identifies the
  // shortcut, or tells that a new one is being added.
  const Command save = Command::of(CommandKind::SaveShortcut);
  if (editing) {
    // Leaves 8 between the buttons: with cw 400 each is 196 wide and the second starts at 204.
    const float half = c.cw / 2 - 4;
    text_button(paint, {c.cx, y, half, 41}, Command::of(CommandKind::RemoveShortcut), "Remove",
                false);
    text_button(paint, {c.cx + c.cw - half, y, half, 41}, save, "Save", true);
  } else {
    text_button(paint, {c.cx, y, c.cw, 41}, save, "Save", true);
  }
}

void paint_music_body(Paint& paint, const PanelContent& content) {
  const auto& c = content;
  const AppState& state = paint.state;
  Canvas& canvas = paint.canvas;

  canvas.draw_icon("music", c.cx + 10, c.cy + 10, 18, paint.accent);
  const TextStyle title_style{15, palette::text, 0, 0, FontFace::Bold};
  // The explicit string_view keeps both branches views. With a bare literal the expression would
  // make a temporary std::string, and `title` would point into it after it was destroyed.
  const std::string_view title =
      state.track_name.empty() ? std::string_view("Choose a local audio file") : state.track_name;
  canvas.draw_text(canvas.elide_text(title, title_style, c.cw - 50), c.cx + 32, c.cy + 10,
                   title_style);

  canvas.rounded_rect({c.cx, c.cy + 47, c.cw, 5}, 3, palette::secondary_button_lit,
                      palette::secondary_button_lit, 1, 0, 0);
  const float f = music_progress(state.track_position_ms, state.track_length_ms);
  if (f > 0)
    canvas.rounded_rect({c.cx, c.cy + 47, c.cw * f, 5}, 3, paint.accent, paint.accent, 1, 0, 0);

  const TextStyle time_style{12, palette::muted_text};
  canvas.draw_text(music_time_text(state.track_position_ms), c.cx, c.cy + 70, time_style);
  canvas.draw_text(music_time_text(state.track_length_ms), c.cx + c.cw - 36, c.cy + 70, time_style);

  const float y = c.yb - 64;
  text_button(paint, {c.cx, y, 111, 40}, Command::of(CommandKind::ChooseTrack), "Choose file",
              false);
  // A length of 0 counts as having no track to control: the seek and play buttons are not drawn,
  // so they leave nothing to click either.
  if (state.track_length_ms != 0) {
    const std::string back = std::string(minus_sign) + "10 s";
    text_button(paint, {c.cx + 120, y, 68, 40}, Command::with_delta(CommandKind::SeekTrack, -10),
                back, false);
    text_button(paint, {c.cx + 196, y, 68, 40}, Command::with_delta(CommandKind::SeekTrack, 10),
                "+10 s", false);
    text_button(paint, {c.cx + 272, y, c.cw - 272, 40}, Command::of(CommandKind::PlayPause),
                state.playing ? "Pause" : "Play", true);
  } else {
    canvas.draw_text("MP3 or WAV", c.cx + 126, c.yb - 44, time_style);
  }
}

void paint_orbit_body(Paint& paint, const PanelContent& content) {
  const auto& c = content;
  const AppState& state = paint.state;
  Canvas& canvas = paint.canvas;

  canvas.draw_text("Catch the glowing orb as many times as you can.", c.cx, c.cy + 6,
                   {13, palette::muted_text});
  const std::uint32_t left = orbit_seconds_left(state.orbit_started, paint.now);
  canvas.draw_text(orbit_status_text(state.orbit_hits, left, state.preferences.orbit), c.cx,
                   c.cy + 38, {14, palette::text, 0, 0, FontFace::Bold});

  // The height puts the bottom edge at yb - 24, whatever the panel's height.
  const Rect field{c.cx, c.cy + 60, c.cw, c.yb - c.cy - 84};
  canvas.rounded_rect(field, 20, palette::orbit_field_fill, palette::orbit_field_border, 1, 0, 0);

  // The orb shows for as long as orbit_started is set, even if `left` is 0; ending the game is not
  // done here.
  if (state.orbit_started) {
    // The position is derived from the hit count, so AppState stores none, and a hit is what moves
    // the orb.
    const OrbSpot centre = orbit_orb_centre(field, state.orbit_hits);
    const auto x = static_cast<float>(centre.x);
    const auto y = static_cast<float>(centre.y);
    float r = 16;
    if (state.motion_enabled) {
      // A frame time earlier than the start counts as 0. The radius then swings between 15 and 17,
      // about once every 1.26 seconds.
      const float e = std::max(0.0f, seconds(paint.now - *state.orbit_started));
      r += std::sin(5 * e);
    }
    canvas.glow(x, y, 39, paint.accent, 0.4f);
    canvas.circle(x, y, r, paint.accent);
    // The clickable square keeps a half side of 17, the largest radius, so the target does not
    // pulse with the orb.
    add_region(paint, {x - 17, y - 17, 34, 34}, Command::of(CommandKind::OrbitHit));
  } else {
    // The hit count outlives the game, which is how a finished round is recognised; one that ended
    // without a hit offers "Play" again.
    text_button(paint, {c.cx + c.cw / 2 - 67, field.y + field.h / 2 - 21, 134, 42},
                Command::of(CommandKind::StartOrbit), state.orbit_hits == 0 ? "Play" : "Play again",
                true);
  }
}

void paint_scratchpad_body(Paint& paint, const PanelContent& content) {
  const auto& c = content;
  // Ends at yb - 80, which leaves 16 above the Save button.
  text_box(paint, {c.cx, c.cy, c.cw, c.yb - c.cy - 80}, scratchpad_field, "Write something.");
  paint.canvas.draw_text("Saved on this device", c.cx, c.yb - 44, {12, palette::muted_text});
  text_button(paint, {c.cx + c.cw - 98, c.yb - 64, 98, 40}, Command::of(CommandKind::SaveNote),
              "Save", true);
}

void paint_stopwatch_body(Paint& paint, const PanelContent& content) {
  const auto& c = content;
  const AppState& state = paint.state;
  // Combines the time already banked with the stretch now running, if there is one, so painting
  // never has to advance the stopwatch.
  const std::uint64_t ms =
      stopwatch_ms(state.stopwatch_elapsed, state.stopwatch_started, paint.now);
  paint.canvas.draw_text_centered(stopwatch_text(ms), c.cx + c.cw / 2, c.cy + 37,
                                  {54, palette::text, -2.8f});

  const float y = c.yb - 66;
  const float half = c.cw / 2 - 5;
  // One command both starts and pauses; only the label follows stopwatch_started.
  text_button(paint, {c.cx, y, half, 41}, Command::of(CommandKind::ToggleStopwatch),
              state.stopwatch_started ? "Pause" : "Start", true);
  text_button(paint, {c.cx + c.cw / 2 + 5, y, half, 41}, Command::of(CommandKind::ResetStopwatch),
              "Reset", false);
}

}  // namespace lumarind
