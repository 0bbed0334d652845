/*
 * Paints the home page in layout units: title, search box, shortcut tiles, dock, clock and corner
 * button. paint_home computes one HomeLayout from the window size and passes it to the painters,
 * so the parts keep their distances when the window changes. Painting also moves state on: the
 * tile and dock painters advance their hover values by the frame's dt, and the tile painter stores
 * the row length and the limited scroll position. The painters add hit regions as they go, with
 * smaller targets after the larger ones they lie in.
 */
#include "ui/home.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <string>
#include <string_view>

#include "dialog/controls.h"
#include "dialog/palette.h"
#include "ring/ring.h"
#include "state/chrome.h"
#include "ui/home_clock.h"
#include "ui/theme.h"

namespace lumarind {

namespace {

// The figures every part of the page is placed from.
struct HomeLayout {
  float width = 0;
  float height = 0;
  float search_width = 0;  // sw
  float title_size = 0;    // I
  float block_top = 0;     // cI: top of the title and search box
  float search_x = 0;      // sx
  float search_y = 0;      // sy
};

HomeLayout home_layout(float width, float height) {
  HomeLayout layout;
  layout.width = width;
  layout.height = height;
  const float content = height - top_chrome_height;
  // A width of 1000 gives 716. A width of 600 gives 429.6, raised to 570 and then cut to 558, so
  // that 21 units stay free on either side.
  layout.search_width = std::min(std::clamp(0.716f * width, 570.0f, 740.0f), width - 42.0f);
  // The width suggests a size from 44 to 60, and the height may lower it, though not below 38.
  // With 300 units of content the limit is 41.4.
  layout.title_size =
      std::min(std::clamp(0.0455f * width, 44.0f, 60.0f), std::max(0.138f * content, 38.0f));
  // The 142 units start at the search box's top and take in the box and the tiles with their
  // labels. The 1.69 must match the one in search_y, or the block is no longer centred where
  // block_top puts it.
  const float block_height = 142.0f + 1.69f * layout.title_size;
  layout.block_top = top_chrome_height + 0.443f * content - block_height / 2.0f;
  layout.search_x = width / 2.0f - layout.search_width / 2.0f;
  // Rounded to a whole unit; the tiles are placed from this value too, so they move along with the
  // box.
  layout.search_y = std::round(layout.block_top + 1.69f * layout.title_size);
  return layout;
}

void paint_title(Paint& paint, const HomeLayout& layout) {
  const float size = layout.title_size;
  const TextStyle style{size, palette::text, -0.048f * size, 1.17f, FontFace::Regular};
  constexpr std::string_view title = "Lumarind";
  // Measured with the same style it is drawn in, since the negative letter spacing changes the
  // width and so the centring.
  const float text_width = paint.canvas.measure_text(title, style);
  // Ring and title are centred as one group. At size 50 the ring's centre is about 23 units from
  // the group's left edge and the text starts at about 71.
  const float group_x = layout.width / 2.0f - (1.5215f * size + text_width) / 2.0f;
  const float centre_y = layout.block_top + 0.575f * size;
  draw_ring(paint.canvas, group_x + 0.405f * 1.15f * size, centre_y, 1.15f * size, paint.hue, true);
  paint.canvas.draw_text(title, group_x + 1.4215f * size, centre_y, style);
}

void paint_search(Paint& paint, const HomeLayout& layout) {
  AppState& state = paint.state;
  const float sx = layout.search_x;
  const float sy = layout.search_y;
  const float sw = layout.search_width;
  const float mid = sy + 29.5f;
  const Rect box{sx, sy, sw, 59.0f};
  const Command focus = Command::with_index(CommandKind::FocusField, home_search_field);

  Colour border = palette::search_border;
  float shadow = 16.0f;
  Colour shadow_colour = search_glow(current_theme(state));
  // Focus is tested before hover, so a focused box keeps its accent border and wider glow while
  // the pointer is over it.
  if (state.focused_field == home_search_field) {
    border = paint.accent;
    shadow = 21.0f;
    shadow_colour = paint.accent;
  } else if (is_lit(state, focus)) {
    border = palette::search_lit_border;
  }
  paint.canvas.rounded_rect(box, 29.5f, palette::search_fill, border, 1.0f, shadow, shadow_colour);
  paint.canvas.draw_icon("search", sx + 32.5f, mid, 21.0f, palette::search_icon);
  add_region(paint, box, focus);
  // The text ends 133 units before the box's right edge, which leaves room for the two key caps
  // and the go button.
  field_text(paint, home_search_field, {sx + 57.0f, sy + 17.5f, sw - 190.0f, 24.0f},
             {15.0f, palette::text}, "Search the web or type a URL");

  key_cap(paint, {sx + sw - 121.0f, sy + 18.0f, 32.0f, 23.0f}, "Ctrl", mid);
  key_cap(paint, {sx + sw - 85.0f, sy + 18.0f, 22.0f, 23.0f}, "K", mid);
  // One region covers both key caps and the gap between them. It is added after the box's region,
  // which it lies inside; the go button's follows for the same reason.
  add_region(paint, {sx + sw - 126.0f, sy + 11.5f, 68.0f, 36.0f},
             Command::with_panel(CommandKind::OpenPanel, Panel{PanelKind::QuickSwitch, {}}));

  const Command go = Command::with_index(CommandKind::SubmitField, home_search_field);
  // Only the disc shrinks on a press. The region stays 42 units wide, so the press cannot lose its
  // target through the change in size.
  const float r = is_pressed(state, go) ? 17.5f : 19.0f;
  const float go_x = sx + sw - 30.0f;
  const Colour disc = is_lit(state, go) ? palette::go_disc_lit : palette::go_disc;
  paint.canvas.rounded_rect({go_x - r, mid - r, 2.0f * r, 2.0f * r}, r, disc, disc, 1.0f, 0.0f, 0);
  paint.canvas.draw_icon("go", go_x, mid, 21.0f, palette::primary_label);
  add_region(paint, {sx + sw - 51.0f, sy + 8.5f, 42.0f, 42.0f}, go);
}

// Twelve short gaps cut into the add tile's border make it read as dashed.
void dash_border(Paint& paint, float x0, float y0) {
  constexpr Colour gap = palette::add_tile_gap;
  constexpr float side = 1.6f;
  for (const float along : {14.2f, 19.2f, 24.2f}) {
    paint.canvas.rounded_rect({x0 + along, y0 - 0.3f, side, side}, 0.0f, gap, gap, 1.0f, 0.0f, 0);
    paint.canvas.rounded_rect({x0 + along, y0 + 41.7f, side, side}, 0.0f, gap, gap, 1.0f, 0.0f, 0);
    paint.canvas.rounded_rect({x0 - 0.3f, y0 + along, side, side}, 0.0f, gap, gap, 1.0f, 0.0f, 0);
    paint.canvas.rounded_rect({x0 + 41.7f, y0 + along, side, side}, 0.0f, gap, gap, 1.0f, 0.0f, 0);
  }
}

void paint_tiles(Paint& paint, const HomeLayout& layout) {
  AppState& state = paint.state;
  const auto& shortcuts = state.preferences.links;
  const std::size_t n = shortcuts.size();
  const float half = layout.width / 2.0f;

  // Tiles are 69 units apart, and 80 units are kept back for the rest of the row. A search width
  // of 716 gives 636 / 69, so 9 tiles; at least 2 are shown however narrow the window is.
  const auto fit = static_cast<std::size_t>(std::max(0.0f, (layout.search_width - 80.0f) / 69.0f));
  const std::size_t per = std::max<std::size_t>(2, fit);
  // Stored before the scroll limit is requested from the same state, so that the limit can use
  // this frame's row length.
  state.shortcuts_per_row = per;
  const std::size_t scroll = std::min(max_shortcut_scroll(state), state.shortcut_scroll);
  // Written back so that an old position does not survive a wider window or a shorter list. The
  // loop below reads shortcuts[scroll + q] and needs scroll + vis to be at most n.
  state.shortcut_scroll = scroll;

  const std::size_t vis = std::min(per, n);
  // The row holds vis + 1 tiles, the last being the add tile. With 4 shortcuts at a width of 1000,
  // the centres are 362, 431, 500, 569 and 638, evenly around 500.
  const float row_left = half - 34.5f * static_cast<float>(vis);  // centre of tile 0
  const float ty = layout.search_y + 75.0f;

  // The arrows appear only when the list is longer than the row, and each one only while entries
  // are hidden on its side.
  if (n > per) {
    if (scroll > 0)
      icon_button(paint, {row_left - 57.0f, ty + 6.0f, 30.0f, 31.0f},
                  Command::with_delta(CommandKind::ScrollShortcuts, -1), "left", 17.0f,
                  palette::control_icon);
    if (scroll + per < n)
      icon_button(paint,
                  {row_left + 69.0f * static_cast<float>(vis) + 27.0f, ty + 6.0f, 30.0f, 31.0f},
                  Command::with_delta(CommandKind::ScrollShortcuts, +1), "right", 17.0f,
                  palette::control_icon);
  }

  // One value per shortcut plus a last one for the add tile. They are indexed by list entry and
  // not by screen position, so a fading highlight stays with its shortcut when the row scrolls.
  state.tile_hover.resize(n + 1, 0.0f);
  const float factor = smoothing(state, 17.0f, paint.dt);
  const TextStyle label_style{12.0f, palette::tile_label};

  for (std::size_t q = 0; q <= vis; ++q) {
    const bool add = q == vis;
    const std::size_t entry = add ? n : scroll + q;
    const Command command =
        add ? Command::with_panel(CommandKind::OpenPanel, Panel{PanelKind::ShortcutEditor, {}})
            : Command::with_index(CommandKind::OpenShortcut, entry);

    float& hover = state.tile_hover[entry];
    const float target = is_lit(state, command) ? 1.0f : 0.0f;
    // Covers a share of the remaining distance, so the fade slows towards its end: a factor of
    // 0.25 goes from 0 to 0.25 and then to 0.44.
    hover += (target - hover) * factor;
    const std::uint32_t a = weight_of(std::clamp(hover, 0.0f, 1.0f));
    const Colour fill =
        mix(palette::lit_fill, add ? palette::add_tile_fill : palette::tile_fill, a);
    const Colour border =
        mix(paint.accent, add ? palette::add_tile_border : palette::tile_border, a);

    const float cx = row_left + 69.0f * static_cast<float>(q);
    // A hovered tile rises by up to 3 units. Its label and region are placed from ty and stay
    // still, so the lift cannot move the tile out from under the pointer.
    const float cy = ty + 21.5f - 3.0f * hover;
    const float x0 = cx - 21.5f;
    const float y0 = cy - 21.5f;
    paint.canvas.rounded_rect({x0, y0, 43.0f, 43.0f}, 15.0f, fill, border, 1.0f, 0.0f, 0);
    if (add) {
      dash_border(paint, x0, y0);
      paint.canvas.draw_icon("plus", cx, cy, 20.0f, palette::add_tile_icon);
    } else {
      paint.canvas.draw_icon(site_icon(shortcuts[entry].address), cx, cy, 20.0f, palette::white);
    }
    const std::string label = paint.canvas.elide_text(
        add ? std::string_view{"Add"} : std::string_view{shortcuts[entry].name}, label_style,
        64.0f);
    paint.canvas.draw_text_centered(label, cx, ty + 59.0f, label_style);
    add_region(paint, {cx - 29.0f, ty - 4.0f, 58.0f, 74.0f}, command);
  }
}

struct DockItem {
  Command command;
  std::string_view icon;
  std::string_view label;
};

// These positions must match the order in dock_items; they select the entries with special
// treatment in paint_dock.
constexpr std::size_t dock_home = 0;
constexpr std::size_t dock_kova = 1;
constexpr std::size_t dock_party = 2;

std::array<DockItem, dock_item_count> dock_items() {
  const auto panel = [](CommandKind kind, PanelKind panel_kind) {
    return Command::with_panel(kind, Panel{panel_kind, {}});
  };
  // The last two use DockOpenPanel, while the toolbar opens the same panels with OpenPanel. The
  // commands differ, so focus on one button is not taken for focus on the other.
  return {{
      {Command::of(CommandKind::DockHome), "house", "Home"},
      {Command::of(CommandKind::OpenKova), "kova", "KOVA"},
      {Command::of(CommandKind::OpenWatchParty), "party", "Watch Party"},
      {panel(CommandKind::OpenPanel, PanelKind::Music), "music", "Music"},
      {panel(CommandKind::OpenPanel, PanelKind::Orbit), "game", "Games"},
      {panel(CommandKind::OpenPanel, PanelKind::Tools), "grid", "Tools"},
      {panel(CommandKind::DockOpenPanel, PanelKind::Bookmarks), "bookmark", "Saved"},
      {panel(CommandKind::DockOpenPanel, PanelKind::Appearance), "slider", "Settings"},
  }};
}

void paint_dock(Paint& paint, const HomeLayout& layout) {
  AppState& state = paint.state;
  const float W = layout.width;
  const float H = layout.height;
  const auto items = dock_items();
  const float z = W < 730.0f ? 36.0f : 41.0f;
  const float factor = smoothing(state, 20.0f, paint.dt);

  std::array<float, dock_item_count> widths{};
  std::array<TextStyle, dock_item_count> styles{};
  // Starts with 8 units of padding at either end. The widths are added up in a first pass because
  // the dock is centred, so its left edge depends on the total.
  float dock_width = 16.0f;
  for (std::size_t i = 0; i < dock_item_count; ++i) {
    float& reveal = state.dock_reveal[i];
    if (i == dock_home) {
      reveal = 1.0f;
    } else {
      // The party item uses a factor of 1 and a target of 1, so it is fully open from the first
      // frame, like the home item. The others open only while lit.
      const bool party = i == dock_party;
      const float target = party || is_lit(state, items[i].command) ? 1.0f : 0.0f;
      reveal += (target - reveal) * (party ? 1.0f : factor);
      // Easing alone only approaches the target; the snap ends the animation and lets a closed
      // item reach exactly 0.
      if (std::abs(target - reveal) < 0.01f) reveal = target;
    }
    styles[i] = {12.0f, palette::text, 0.0f, 0.22f};
    const float label_width = paint.canvas.measure_text(items[i].label, styles[i]);
    // With z at 41, a label of 30 and half the reveal, an item is 41 + 38 * 0.5 = 60 units wide.
    // Its neighbours shift as it opens.
    widths[i] = z + (label_width + 8.0f) * reveal;
    dock_width += widths[i];
  }

  const float left = (W - dock_width) / 2.0f;
  paint.canvas.rounded_rect({left, H - 70.0f, dock_width, 58.0f}, 29.0f, palette::dock_fill,
                            palette::dock_border, 1.0f, 0.0f, 0);

  float x = left + 8.0f;
  for (std::size_t i = 0; i < dock_item_count; ++i) {
    const DockItem& item = items[i];
    const float reveal = state.dock_reveal[i];
    const Rect rect{x, H - 62.0f, widths[i], 42.0f};
    const bool party = i == dock_party;

    Colour background = mix(palette::dock_item, palette::dock_fill, weight_of(reveal));
    if (party)
      background = is_lit(state, item.command) ? watch_party_hover(current_theme(state))
                                               : palette::dock_item;
    // A closed item has no pill of its own and shows only its icon on the dock.
    if (party || reveal > 0.01f)
      paint.canvas.rounded_rect(rect, 21.0f, background, background, 1.0f, 0.0f, 0);

    const float icon_x = x + z / 2.0f;
    if (i == dock_kova)
      paint.canvas.draw_icon(item.icon, icon_x, H - 41.0f, 22.0f, palette::text);
    else
      paint.canvas.draw_icon(item.icon, icon_x, H - 41.0f, 19.0f,
                             mix(paint.accent, palette::dock_icon, weight_of(reveal)));

    // The label waits until the item is nearly wide enough, then fades in from the background
    // colour: a reveal of 0.89 is halfway.
    if (reveal > 0.78f) {
      TextStyle style = styles[i];
      style.colour = mix(palette::text, background,
                         weight_of(std::clamp((reveal - 0.78f) / 0.22f, 0.0f, 1.0f)));
      paint.canvas.draw_text(item.label, icon_x + 17.5f, H - 41.0f, style);
    }
    // Uses the animated rectangle, so the region grows with the item and neighbouring regions meet
    // without a gap.
    add_region(paint, rect, item.command);
    x += widths[i];
  }
}

void paint_clock(Paint& paint, const HomeLayout& layout) {
  // Narrow windows drop the clock and date, which share the bottom band with the centred dock.
  if (layout.width < 664.0f) return;
  const float H = layout.height;
  paint.canvas.draw_text(clock_text(paint.local_time), 18.0f, H - 45.0f,
                         {18.0f, palette::text, -0.72f, 0.25f});
  paint.canvas.draw_text(date_text(paint.local_time), 18.0f, H - 25.0f,
                         {10.0f, palette::date_text});
}

void paint_corner(Paint& paint, const HomeLayout& layout) {
  const Command command = Command::of(CommandKind::OpenSettings);
  // Leaves 18 units to the right and bottom edges, matching the clock's distance from the left.
  const Rect rect{layout.width - 58.0f, layout.height - 58.0f, 40.0f, 40.0f};
  const Colour fill = is_lit(paint.state, command) ? palette::lit_fill : palette::corner_fill;
  paint.canvas.rounded_rect(rect, 20.0f, fill, palette::corner_border, 1.0f, 0.0f, 0);
  paint.canvas.draw_icon("slider", rect.x + 20.0f, rect.y + 20.0f, 16.0f, palette::control_icon);
  add_region(paint, rect, command);
}

}  // namespace

void paint_home(Paint& paint) {
  const HomeLayout layout = home_layout(paint.width, paint.height);
  paint_title(paint, layout);
  paint_search(paint, layout);
  paint_tiles(paint, layout);
  paint_dock(paint, layout);
  paint_clock(paint, layout);
  paint_corner(paint, layout);
}

}  // namespace lumarind
