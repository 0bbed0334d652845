/*
 * Draws one frame of the browser's chrome from the app state: tab strip and toolbar, then, when no
 * page is showing, waves with the home page or an open panel on top. paint_frame sizes the canvas,
 * empties the hit regions and field slots, and gathers the frame's values in a Paint that the
 * smaller painters share. Backgrounds go down before controls; the notice and focus marker come
 * last because they read slots and regions recorded earlier in the same frame. While the Kova
 * strip shows, a single handle replaces all of this.
 */
#include "ui/frame.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <string>

#include "dialog/controls.h"
#include "dialog/palette.h"
#include "dialog/panels.h"
#include "ring/ring.h"
#include "ui/bodies.h"
#include "ui/home.h"
#include "ui/theme.h"
#include "waves/waves.h"

namespace lumarind {
namespace {

constexpr float tab_top = 5;
constexpr float tab_height = 33;
// The middle of the tab row, 5 + 33 / 2, so it has to move together with tab_top and tab_height.
constexpr float tab_centre_y = 21.5f;
constexpr float strip_left = 55;
constexpr float strip_reserved = 234;  // brand ring, new-tab and window buttons
constexpr float tab_min_slot = 66;
constexpr float tab_max_slot = 148;
// Decides how many tabs fit, while the two limits above only bound the resulting width. Slots
// therefore stay at 77 or more, except when a narrow window forces a single tab.
constexpr float tab_fit_slot = 77;

// Passes one colour for both fill and border, so no outline stands out.
void fill_shape(Canvas& canvas, Rect rect, float radius, Colour colour) {
  canvas.rounded_rect(rect, radius, colour, colour, 1.0f, 0.0f, 0);
}

// Writes whole pixel rows [first, first + count), clipped to the canvas.
void fill_rows(Canvas& canvas, std::size_t first, std::size_t count, Colour colour) {
  const std::size_t rows = canvas.height;
  // Without this return, a start row below the canvas would put `begin` past the end of the
  // pixels.
  if (first >= rows) return;
  const std::size_t last = std::min(rows, first + count);
  const auto begin = canvas.pixels.begin() + static_cast<std::ptrdiff_t>(first * canvas.width);
  const auto end = canvas.pixels.begin() + static_cast<std::ptrdiff_t>(last * canvas.width);
  std::fill(begin, end, colour);
}

// Rounds halves away from zero, as every pixel-row figure of the chrome does.
std::size_t round_rows(float value) {
  return value <= 0 ? 0 : static_cast<std::size_t>(std::lround(value));
}

std::size_t ceil_rows(float value) {
  // A started pixel row counts as a whole one, so 120.2 gives 121 where round_rows gives 120.
  return value <= 0 ? 0 : static_cast<std::size_t>(std::ceil(value));
}

// Fills what lies beside and below `page` from its top row down: the
// border the chrome paints around a page.
void fill_around(Canvas& canvas, const PixelRect& page, Colour colour) {
  const std::size_t width = canvas.width;
  // The negative offset is raised to 0 while still signed; converted first, it would become a huge
  // unsigned row.
  const std::size_t top = std::min<std::size_t>(std::max(page.y, 0), canvas.height);
  const std::size_t left = std::min<std::size_t>(std::max(page.x, 0), width);
  // The sum is taken in 64 bits so that it cannot overflow, and held between `left` and the canvas
  // edge. A page without width thus gives right == left, and its rows are filled from edge to
  // edge.
  const std::size_t right =
      std::clamp<std::int64_t>(std::int64_t{page.x} + page.width, std::int64_t(left), width);
  const std::size_t bottom = std::clamp<std::int64_t>(std::int64_t{page.y} + page.height,
                                                      std::int64_t(top), canvas.height);
  // On an 800 x 600 canvas, a page at (6, 90) of 788 x 504 gets columns 0 to 5 and 794 to 799
  // filled in rows 90 to 593; the call after the loop fills rows 594 to 599.
  for (std::size_t row = top; row < bottom; ++row) {
    const auto line = canvas.pixels.begin() + static_cast<std::ptrdiff_t>(row * width);
    std::fill(line, line + static_cast<std::ptrdiff_t>(left), colour);
    std::fill(line + static_cast<std::ptrdiff_t>(right), line + static_cast<std::ptrdiff_t>(width),
              colour);
  }
  fill_rows(canvas, bottom, canvas.height - bottom, colour);
}

// An empty address marks a tab that shows the home page instead of a web page.
bool is_web_tab(const TabInfo& tab) { return !tab.address.empty(); }

void paint_kova_strip(Paint& paint) {
  const Command leave = Command::of(CommandKind::LeaveKova);
  const bool lit = is_lit(paint.state, leave);
  const float a = lit ? 60.0f : 41.0f;
  const Colour colour = lit ? paint.accent : palette::kova_handle;
  fill_shape(paint.canvas, {paint.width / 2 - a / 2, 4, a, 3}, 1.5f, colour);
  // The region is wider than the handle drawn, 96 units against at most 60, and spans the strip's
  // full height, so the thin bar need not be hit exactly.
  add_region(paint, {paint.width / 2 - 48, 0, 96, kova_strip_height}, leave);
}

// `index` must be a valid position in state.tabs, and `w` is the painted width with the gap to the
// next tab already taken off.
void paint_tab(Paint& paint, std::size_t index, float x, float w) {
  AppState& state = paint.state;
  const TabInfo& tab = state.tabs[index];
  const Rect rect{x, tab_top, w, tab_height};
  const Command select = Command::with_index(CommandKind::SelectTab, index);
  const Command close = Command::with_index(CommandKind::CloseTab, index);

  Colour text_colour = palette::tab_text;
  if (index == state.active_tab) {
    paint.canvas.rounded_rect(rect, 13, palette::active_tab_fill, palette::active_tab_border, 1.0f,
                              0.0f, 0);
    // The active look wins over the lit one, so an active tab does not change its fill when lit.
    text_colour = palette::active_tab_text;
  } else if (is_lit(state, select) || is_lit(state, close)) {
    fill_shape(paint.canvas, rect, 13, palette::tab_lit_fill);
  }
  add_region(paint, rect, select);

  // Narrow tabs pull the icon and the title closer to the left edge.
  const bool tight = w <= 95;
  const float d = tight ? 13.0f : 20.0f;
  const float g = tight ? 11.0f : 18.0f;
  if (is_web_tab(tab)) {
    // The Kova mark is tested first, so a tab with both marks gets the Kova icon.
    const std::string_view icon = tab.is_kova    ? std::string_view{"kova"}
                                  : tab.is_party ? std::string_view{"party"}
                                                 : site_icon(tab.address);
    paint.canvas.draw_icon(icon, x + d, tab_centre_y, 14, text_colour);
  } else {
    draw_ring(paint.canvas, x + d, tab_centre_y, 16, paint.hue, false);
  }

  const TextStyle style{12, text_colour, 0, 0.17f};
  const std::string_view title = is_web_tab(tab) ? std::string_view{tab.title} : "New tab";
  const float text_x = x + d + g;
  // The 27 units kept free at the right are the close button's: 23 wide plus a margin of 4. A tab
  // 81 wide leaves 81 - 13 - 11 - 27 = 30 for the title.
  const std::string shown = paint.canvas.elide_text(title, style, (x + w) - text_x - 27);
  paint.canvas.draw_text(shown, text_x, tab_centre_y, style);

  icon_button(paint, {x + w - 27, 10, 23, 23}, close, "x", 14, palette::control_icon);
}

void paint_tab_strip(Paint& paint) {
  AppState& state = paint.state;
  const std::size_t n = state.tabs.size();
  // An index past the end counts as the last tab, and the test for 0 keeps n - 1 from wrapping
  // around in an empty list.
  const std::size_t active = std::min(state.active_tab, n == 0 ? 0 : n - 1);

  const float available = paint.width - strip_reserved;
  // At least one tab is allowed however narrow the window. The sign is tested before the cast
  // because converting a negative float to an unsigned type is undefined.
  const std::size_t fit = std::max<std::size_t>(
      1, available > 0 ? static_cast<std::size_t>(available / tab_fit_slot) : 0);
  const std::size_t shown = std::min(n, fit);
  // The strip scrolls so that the active tab is the last one shown once it
  // lies beyond the first `shown` tabs.
  const std::size_t first = active + 1 < shown ? 0 : active + 1 - shown;
  // The inner max avoids dividing by zero without tabs. Three tabs in 766 units would get 255 each
  // and are cut to 148, so a few tabs stay packed at the left.
  const float slot = std::clamp(available / static_cast<float>(std::max<std::size_t>(shown, 1)),
                                tab_min_slot, tab_max_slot);
  const float w = slot - 4;

  for (std::size_t k = 0; k < shown; ++k) {
    paint_tab(paint, first + k, strip_left + static_cast<float>(k) * slot, w);
  }

  // The button follows the last tab shown. With the slots filling all available space it ends at
  // width - 148.5, clear of the minimize button at width - 130.
  icon_button(paint, {strip_left + static_cast<float>(shown) * slot + 0.5f, 6, 30, 31},
              Command::of(CommandKind::NewTab), "plus", 18, palette::control_icon);

  const float W = paint.width;
  icon_button(paint, {W - 130, tab_top, 42, tab_height}, Command::of(CommandKind::Minimize), "min",
              14, palette::control_icon);
  icon_button(paint, {W - 88, tab_top, 42, tab_height}, Command::of(CommandKind::ToggleMaximize),
              "max", 14, palette::control_icon);
  icon_button(paint, {W - 46, tab_top, 42, tab_height}, Command::of(CommandKind::CloseWindow), "x",
              14, palette::control_icon);
}

bool is_bookmarked(const AppState& state, std::string_view address) {
  // A new tab has no address, so it never lights the star, whatever the bookmark list holds.
  if (address.empty()) return false;
  return std::any_of(state.bookmarks.begin(), state.bookmarks.end(),
                     [&](const Bookmark& bookmark) { return bookmark.address == address; });
}

void paint_toolbar(Paint& paint) {
  AppState& state = paint.state;
  const TabInfo& tab = state.active_tab_info();

  const auto nav_button = [&](float x, std::string_view icon, bool enabled, CommandKind kind) {
    // A disabled button is still drawn, in the dimmer colour, but carries a default command
    // instead of its own.
    const Command command = enabled ? Command::of(kind) : Command{};
    icon_button(paint, {x, 47.5f, 34, 34}, command, icon, 18,
                enabled ? palette::control_icon : palette::disabled_icon);
  };
  nav_button(13, "left", tab.can_go_back, CommandKind::Back);
  nav_button(49, "right", tab.can_go_forward, CommandKind::Forward);
  nav_button(85, "reload", true, CommandKind::Reload);
  nav_button(121, "house", true, CommandKind::GoHome);

  // The positions in the bar hang together: at width 1000 B is 744, the bar spans 164 to 908, the
  // text 203 to 865 and the star 873 to 901. Changing one offset means checking the others.
  const float B = paint.width - 256;
  const Rect bar{164, 47, B, 35};
  const bool focused = state.focused_field == address_field;
  paint.canvas.rounded_rect(bar, 18, palette::address_bar_fill,
                            focused ? paint.accent : palette::address_bar_border, 1.0f,
                            focused ? 9.0f : 0.0f, paint.accent);
  paint.canvas.draw_icon("world", 185.5f, 64.5f, 15, palette::address_bar_icon);
  add_region(paint, bar, Command::with_index(CommandKind::FocusField, address_field));
  field_text(paint, address_field, {203, 53, B - 82, 23},
             TextStyle{12.7f, palette::address_bar_text}, "Search or enter an address");

  const Colour star = is_bookmarked(state, tab.address) ? paint.accent : palette::control_icon;
  icon_button(paint, {B + 129, 50.5f, 28, 28}, Command::of(CommandKind::ToggleBookmark), "star", 15,
              star);
  icon_button(paint, {paint.width - 83, 47.5f, 34, 34},
              Command::with_panel(CommandKind::OpenPanel, Panel{PanelKind::Bookmarks, {}}), "book",
              18, palette::control_icon);
  icon_button(paint, {paint.width - 47, 47.5f, 34, 34},
              Command::with_panel(CommandKind::OpenPanel, Panel{PanelKind::Appearance, {}}), "dots",
              18, palette::control_icon);
}

void paint_panel(Paint& paint, const Panel& panel) {
  // The frame has to be painted first, since it yields the content rectangle the body paints into.
  const PanelContent content = paint_panel_frame(paint, panel);
  // There is no default case, so a compiler that checks enum switches can report a new panel kind
  // that has no body here.
  switch (panel.kind) {
    case PanelKind::Appearance:
      paint_appearance_body(paint, content);
      break;
    case PanelKind::Tools:
      paint_tools_body(paint, content);
      break;
    case PanelKind::Music:
      paint_music_body(paint, content);
      break;
    case PanelKind::Orbit:
      paint_orbit_body(paint, content);
      break;
    case PanelKind::Bookmarks:
      paint_bookmarks_panel(paint, content);
      break;
    case PanelKind::QuickSwitch:
      paint_quick_switch_panel(paint, content);
      break;
    case PanelKind::ShortcutEditor:
      paint_shortcut_editor_body(paint, content);
      break;
    case PanelKind::KeyboardShortcuts:
      paint_keyboard_shortcuts_panel(paint, content);
      break;
    case PanelKind::Scratchpad:
      paint_scratchpad_body(paint, content);
      break;
    case PanelKind::Stopwatch:
      paint_stopwatch_body(paint, content);
      break;
  }
}

// Drops the notice once its time is up; true while it should still show.
bool notice_is_live(AppState& state, Instant now) {
  // A true result must mean that a notice is present, because paint_notice dereferences it
  // straight afterwards.
  if (notice_showing(state, now)) return true;
  state.notice.reset();
  return false;
}

bool overlaps(const Rect& a, const Rect& b) {
  // The comparisons are strict, so rectangles that merely share an edge do not overlap.
  return a.x < b.x + b.w && b.x < a.x + a.w && a.y < b.y + b.h && b.y < a.y + a.h;
}

// The notice's pill, 34 units high around its centre line: its usual place,
// unless a native text field of this frame lies there and would cover it,
// as the address field does in the strip over a page; then the tab strip's
// row, which holds no field, its top on the tabs' top.
Rect notice_pill(const AppState& state, bool web_covered, float width, float height,
                 float pill_width) {
  // Over a page the pill sits in the toolbar row, the only choice that ignores `height`: the
  // canvas may then be just the chrome strip while `height` still measures the whole window.
  const float usual = web_covered ? 65.0f : state.panel ? height - 25 : height - 91;
  const auto at = [&](float y) { return Rect{(width - pill_width) / 2, y - 17, pill_width, 34}; };
  const Rect pill = at(usual);
  // Only slots filled in this frame count, so the toolbar and the page body must be painted before
  // this is asked.
  const bool covered = std::any_of(state.field_slots.begin(), state.field_slots.end(),
                                   [&](const std::optional<Rect>& slot) {
                                     return slot && overlaps(pill, *slot);
                                   });
  return covered ? at(tab_top + 17) : pill;
}

void paint_notice(Paint& paint, bool web_covered) {
  AppState& state = paint.state;
  if (!notice_is_live(state, paint.now)) return;
  const TextStyle style{12, palette::text};
  const std::string text = paint.canvas.elide_text(state.notice->text, style, paint.width - 65);
  // The 36 units are 18 of padding on each side of the text. Together with the 65 kept back when
  // eliding, a long notice leaves about 14 units free at either window edge.
  const float b = paint.canvas.measure_text(text, style) + 36;
  const Rect pill = notice_pill(state, web_covered, paint.width, paint.height, b);
  const float y = pill.y + pill.h / 2;
  paint.canvas.rounded_rect(pill, 17, palette::notice_fill, palette::notice_border, 1.0f, 0.0f, 0);
  paint.canvas.draw_text_centered(text, paint.width / 2, y, style);
}

void paint_focus_marker(Paint& paint) {
  const Command& focus = paint.state.keyboard_focus;
  if (focus.kind == CommandKind::None || focus.kind == CommandKind::Inert) return;
  const auto& regions = paint.state.hit_regions;
  // Searching from the back picks the region added last when several carry the same command.
  const auto found = std::find_if(regions.rbegin(), regions.rend(),
                                  [&](const HitRegion& region) { return region.command == focus; });
  // The focused command may have no region in this frame; then no marker is drawn and the focus
  // itself stays as it is.
  if (found == regions.rend()) return;
  fill_shape(paint.canvas, {found->x + found->width / 2 - 10, found->y + found->height - 2, 20, 2},
             1, paint.accent);
}

}  // namespace

void paint_frame(AppState& state, std::uint32_t width_px, std::uint32_t height_px, float scale,
                 Instant now, const LocalTime& local_time) {
  const float s = scale;
  state.scale = s;
  // Layout units are device pixels divided by the scale, so 1500 pixels at 1.5 are 1000 units. The
  // scale must not be zero.
  state.layout_width = static_cast<float>(width_px) / s;
  state.layout_height = static_cast<float>(height_px) / s;

  // An open panel takes the place of the page, so even a web tab then gets the full canvas with
  // waves and panel.
  const bool web_covered = !state.panel && !state.active_tab_info().address.empty();
  const bool kova_strip = kova_strip_shown(state);
  const std::size_t chrome_px = ceil_rows(content_top(state) * s);
  // Over a page the frame is the chrome strip, and in a window that is not
  // maximized also the resize border the page leaves around itself.
  const bool strip_only = web_covered && state.zoomed && height_px >= chrome_px;
  const std::uint32_t canvas_height =
      strip_only ? static_cast<std::uint32_t>(chrome_px) : height_px;
  state.canvas.resize(width_px, canvas_height, s);
  state.hit_regions.clear();
  for (auto& slot : state.field_slots) slot.reset();

  const Theme theme = current_theme(state);
  // A clock reading at or before the last frame gives a step of 0 instead of a negative one.
  const float dt = now > state.frame_tick ? seconds(now - state.frame_tick) : 0.0f;
  Paint paint{
      state,         state.canvas,     now,       dt, state.layout_width, state.layout_height,
      accent(theme), theme_hue(theme), local_time};

  if (kova_strip) {
    paint_kova_strip(paint);
    // Nothing is shown over the strip, but a notice still runs out on time,
    // so an idle Kova tab does not keep repainting for a toast nobody sees.
    notice_is_live(state, now);
    return;
  }

  fill_rows(state.canvas, 0, round_rows(top_bar_fill_height * s), palette::top_bar);
  // The rule is 2 device pixels at every scale. It starts at the same rounded row where the fill
  // ends, so there is neither gap nor overlap.
  fill_rows(state.canvas, round_rows(top_bar_fill_height * s), 2, palette::top_bar_rule);
  if (web_covered && !strip_only) {
    fill_around(state.canvas,
                content_bounds({width_px, height_px}, s, content_top(state), state.zoomed),
                palette::top_bar);
  }
  draw_ring(state.canvas, 27.25f, 21.5f, 25, paint.hue, false);
  paint_tab_strip(paint);
  paint_toolbar(paint);

  if (!web_covered) {
    // The waves start at the first row below the chrome, and go down before the panel or home page
    // that lies on them.
    draw_waves(state.waves, state.canvas, chrome_px, state.wave_time, paint.hue);
    if (state.panel) {
      // A copy, because the painters get the state by mutable reference and the panel they are
      // given should not depend on state.panel staying set.
      const Panel panel = *state.panel;
      paint_panel(paint, panel);
    } else {
      paint_home(paint);
    }
  }

  paint_notice(paint, web_covered);
  paint_focus_marker(paint);
  // Stored only at the end; the step for this frame was worked out above from the previous value.
  state.frame_tick = now;
}

}  // namespace lumarind
