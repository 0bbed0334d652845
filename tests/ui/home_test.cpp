/*
 * Paints the home page without the frame around it and checks its hit regions, easing values and
 * pixels, then the texts of the corner clock. The Home fixture owns an AppState and a window size;
 * a test changes the state, calls paint, and looks up regions by command or pixels by layout
 * point. The state outlives a paint, so hover and reveal values build up over repeated calls with
 * a time step, as they would from frame to frame. The last test writes pictures to disk instead of
 * comparing them, and skips itself unless an environment variable names a folder.
 */
#include "ui/home.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "png/png.h"
#include "ui/frame.h"
#include "ui/home_clock.h"
#include "ui/theme.h"
#include "waves/waves.h"

namespace lumarind {
namespace {

Command field_command(CommandKind kind) { return Command::with_index(kind, home_search_field); }
Command panel_command(CommandKind kind, PanelKind panel) {
  return Command::with_panel(kind, Panel{panel, {}});
}
Command shortcut(std::size_t i) { return Command::with_index(CommandKind::OpenShortcut, i); }
const Command add_tile = panel_command(CommandKind::OpenPanel, PanelKind::ShortcutEditor);
const Command scroll_left = Command::with_delta(CommandKind::ScrollShortcuts, -1);
const Command scroll_right = Command::with_delta(CommandKind::ScrollShortcuts, +1);
// Another kind than the OpenPanel command for the same panel. Commands are compared whole, so
// hovering one doesn't light the control that carries the other.
const Command saved_item = panel_command(CommandKind::DockOpenPanel, PanelKind::Bookmarks);
const Command party_item = Command::of(CommandKind::OpenWatchParty);

struct Home {
  AppState state;
  float width = 1170;
  float height = 800;
  float scale = 1;

  // One home page frame on a cleared canvas (or over the background, as the
  // frame draws it); `dt` seconds since the last.
  void paint(float dt = 0, LocalTime time = {}, bool background = false) {
    state.canvas.resize(static_cast<std::uint32_t>(std::lround(width * scale)),
                        static_cast<std::uint32_t>(std::lround(height * scale)), scale);
    // Each paint starts without regions or slots, so region() can insist on exactly one match even
    // after several paints.
    state.hit_regions.clear();
    state.field_slots = {};
    const Theme theme = theme_from_index(state.preferences.theme);
    // The background starts below the 93-unit top strip, rounded up to a whole row: at scale 1.5
    // that is row 140.
    if (background)
      draw_waves(state.waves, state.canvas, static_cast<std::size_t>(std::ceil(93 * scale)),
                 initial_wave_time, theme_hue(theme));
    // The values are matched to the members by position, so their order has to follow the
    // declaration of Paint.
    Paint paint{state,  state.canvas,  Instant{},        dt,  width,
                height, accent(theme), theme_hue(theme), time};
    paint_home(paint);
  }

  std::vector<HitRegion> regions(const Command& command) const {
    std::vector<HitRegion> found;
    for (const auto& region : state.hit_regions)
      if (region.command == command) found.push_back(region);
    return found;
  }
  // For commands that one region alone should carry. A wrong count is recorded as a failure but
  // doesn't stop the test, since ASSERT can't be used in a function that returns a value; an empty
  // region then stands in for a missing one.
  HitRegion region(const Command& command) const {
    const auto found = regions(command);
    EXPECT_EQ(found.size(), 1u) << describe(command);
    return found.empty() ? HitRegion{} : found.back();
  }
  // The device pixel under layout point (x, y).
  Colour pixel(float x, float y) const {
    const auto px = static_cast<std::size_t>(std::floor(x * scale));
    const auto py = static_cast<std::size_t>(std::floor(y * scale));
    return state.canvas.pixels[py * state.canvas.width + px];
  }
  void set_shortcuts(std::size_t n) {
    state.preferences.links.clear();
    for (std::size_t i = 0; i < n; ++i)
      state.preferences.links.push_back(
          {"Site " + std::to_string(i), "https://site" + std::to_string(i) + ".example/"});
  }
};

void expect_rect(const HitRegion& region, Rect rect) {
  EXPECT_FLOAT_EQ(region.x, rect.x);
  EXPECT_FLOAT_EQ(region.y, rect.y);
  EXPECT_FLOAT_EQ(region.width, rect.w);
  EXPECT_FLOAT_EQ(region.height, rect.h);
}

TEST(Home, SearchBoxAndRowFollowTheWindowSize) {
  struct Case {
    float width, height;
    float search_width, search_y;  // the search y also fixes the title size
    std::size_t per_row;
    float dock_item;
  };
  // The content height in these notes is the window less the 93-unit top strip: 800 - 93 = 707 and
  // 465 - 93 = 372. The widths 729 and 730 differ in the dock item alone, 36 against 41, and so
  // pin where it changes.
  const Case cases[] = {
      {1170, 800, 740, 380, 9, 41},  // title 53.235, content 707
      {620, 465, 570, 224, 7, 36},   // the smallest window; title clamped to 44
      {1170, 465, 740, 230, 9, 41},  // a low window limits the title to 0.138 x 372
      {729, 600, 570, 284, 7, 36},   // the dock grows only from 730
      {730, 600, 570, 284, 7, 41},  {1600, 1100, 740, 519, 9, 41},  // title clamped to 60
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.width << " x " << c.height);
    Home home;
    home.width = c.width;
    home.height = c.height;
    home.paint();
    const float sx = c.width / 2 - c.search_width / 2;
    const float sy = c.search_y;
    const float right = sx + c.search_width;

    const auto focus = home.regions(field_command(CommandKind::FocusField));
    // The whole box and the text inside it both focus the field; the slot must equal the inner
    // one.
    ASSERT_EQ(focus.size(), 2u);
    expect_rect(focus[0], {sx, sy, c.search_width, 59});
    expect_rect(focus[1], {sx + 57, sy + 17.5f, c.search_width - 190, 24});
    ASSERT_TRUE(home.state.field_slots[home_search_field].has_value());
    EXPECT_EQ(*home.state.field_slots[home_search_field],
              (Rect{sx + 57, sy + 17.5f, c.search_width - 190, 24}));
    expect_rect(home.region(panel_command(CommandKind::OpenPanel, PanelKind::QuickSwitch)),
                {right - 126, sy + 11.5f, 68, 36});
    expect_rect(home.region(field_command(CommandKind::SubmitField)),
                {right - 51, sy + 8.5f, 42, 42});

    EXPECT_EQ(home.state.shortcuts_per_row, c.per_row);
    // Four default shortcuts and the add tile, centred.
    for (std::size_t q = 0; q < 5; ++q) {
      // Five tiles 69 apart reach two steps either side of the middle, hence 138. At width 1170
      // the centres run from 447 to 723, and a region starts 29 left of its centre.
      const float cx = c.width / 2 - 138 + 69 * static_cast<float>(q);
      expect_rect(home.region(q < 4 ? shortcut(q) : add_tile), {cx - 29, sy + 71, 58, 74});
    }
    EXPECT_TRUE(home.regions(scroll_left).empty());
    EXPECT_TRUE(home.regions(scroll_right).empty());

    const HitRegion kova = home.region(Command::of(CommandKind::OpenKova));
    EXPECT_FLOAT_EQ(kova.width, c.dock_item);  // at rest: icon only
    EXPECT_FLOAT_EQ(kova.y, c.height - 62);
    EXPECT_FLOAT_EQ(kova.height, 42);
    // The dock is centred: as much room before the first item as after the last.
    const HitRegion first = home.region(Command::of(CommandKind::DockHome));
    const HitRegion last =
        home.region(panel_command(CommandKind::DockOpenPanel, PanelKind::Appearance));
    // The dock has 8 units of padding beyond its outer items, so its two outer margins are
    // compared.
    EXPECT_NEAR(first.x - 8, c.width - (last.x + last.width + 8), 1e-3);

    expect_rect(home.region(Command::of(CommandKind::OpenSettings)),
                {c.width - 58, c.height - 58, 40, 40});
  }
}

TEST(Home, RegionsFollowPaintingOrder) {
  Home home;
  home.paint();
  std::vector<std::string> order;
  // Comparing the described commands as one list also catches surplus or missing regions and makes
  // a failure readable.
  for (const auto& region : home.state.hit_regions) order.push_back(describe(region.command));
  const std::vector<std::string> expected = {"FocusField:1",
                                             "FocusField:1",
                                             "OpenPanel:QuickSwitch",
                                             "SubmitField:1",
                                             "OpenShortcut:0",
                                             "OpenShortcut:1",
                                             "OpenShortcut:2",
                                             "OpenShortcut:3",
                                             describe(add_tile),
                                             "DockHome",
                                             "OpenKova",
                                             "OpenWatchParty",
                                             "OpenPanel:Music",
                                             "OpenPanel:Orbit",
                                             "OpenPanel:Tools",
                                             "DockOpenPanel:Bookmarks",
                                             "DockOpenPanel:Appearance",
                                             "OpenSettings"};
  EXPECT_EQ(order, expected);
}

TEST(Home, ScrollArrowsAndClampedScroll) {
  struct Case {
    std::size_t shortcuts, scroll;
    std::size_t shown_first;  // the clamped scroll
    bool left, right;
  };
  // Nine shortcuts fit at this width, so the scroll can't exceed the count less nine: 12 shortcuts
  // stop at 3, 10 at 1, and nine or fewer at 0. The left arrow shows when something is hidden
  // before the row, the right one when something is hidden after it.
  const Case cases[] = {
      {12, 0, 0, false, true}, {12, 1, 1, true, true},
      {12, 3, 3, true, false}, {12, 7, 3, true, false},  // further steps stay at the end
      {10, 3, 1, true, false},  // removing shortcuts pulls the row back to full
      {9, 2, 0, false, false}, {0, 4, 0, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.shortcuts << " shortcuts, scroll " << c.scroll);
    Home home;
    home.set_shortcuts(c.shortcuts);
    home.state.shortcut_scroll = c.scroll;
    home.paint();
    EXPECT_EQ(home.state.shortcut_scroll, c.shown_first);
    // One entry per shortcut, hidden ones included, plus one for the add tile.
    EXPECT_EQ(home.state.tile_hover.size(), c.shortcuts + 1);

    const std::size_t vis = std::min<std::size_t>(9, c.shortcuts);
    // The add tile takes a place too, so vis + 1 tiles are centred and the first centre lies vis
    // half-steps of 34.5 left of 585: 274.5 for nine. With no shortcuts the add tile stands alone
    // at 585.
    const float row_left = 585 - 34.5f * static_cast<float>(vis);
    for (std::size_t q = 0; q < vis; ++q)
      EXPECT_FLOAT_EQ(home.region(shortcut(c.shown_first + q)).x, row_left + 69 * float(q) - 29);
    EXPECT_FLOAT_EQ(home.region(add_tile).x, row_left + 69 * float(vis) - 29);
    EXPECT_TRUE(home.regions(shortcut(c.shown_first + vis)).empty());
    if (c.shown_first > 0) {
      EXPECT_TRUE(home.regions(shortcut(c.shown_first - 1)).empty());
    }

    // The search box starts at 380 in this window and the tiles 75 below it. Both arrows keep 27
    // units from the centre of the nearest tile.
    const float ty = 380 + 75;
    if (c.left) {
      expect_rect(home.region(scroll_left), {row_left - 57, ty + 6, 30, 31});
    } else {
      EXPECT_TRUE(home.regions(scroll_left).empty());
    }
    if (c.right) {
      expect_rect(home.region(scroll_right), {row_left + 69 * float(vis) + 27, ty + 6, 30, 31});
    } else {
      EXPECT_TRUE(home.regions(scroll_right).empty());
    }
  }
}

TEST(Home, TileHoverUsesTheShortcutsOwnEntry) {
  Home home;
  home.set_shortcuts(12);
  home.state.shortcut_scroll = 3;
  home.state.motion_enabled = false;
  // Index 5 counts from the first shortcut, not from the first one shown. With a scroll of 3 it is
  // the third tile in the row, yet it must use entry 5 of tile_hover.
  home.state.hover = shortcut(5);
  home.paint(0.02f);
  std::vector<float> expected(13, 0.0f);
  expected[5] = 1.0f;  // no motion: straight to the raised state
  EXPECT_EQ(home.state.tile_hover, expected);
  // Tile 2 of the row (centre 585 - 310.5 + 138) rises by 3 and takes the
  // accent border and the lit fill; its neighbour stays down.
  EXPECT_EQ(home.pixel(412.5f, 452), accent(Theme::Violet));
  EXPECT_EQ(home.pixel(412.5f, 462), 0x202025u);
  EXPECT_EQ(home.pixel(343.5f, 452), home.pixel(309, 452));  // the search box's shadow
  // A tile at rest has its top border at 455, 3 units below the raised one.
  EXPECT_EQ(home.pixel(343.5f, 455), 0x232328u);

  home.state.hover = add_tile;
  home.paint(0.02f);
  expected[5] = 0.0f;
  expected[12] = 1.0f;  // the add tile keeps the last entry
  EXPECT_EQ(home.state.tile_hover, expected);
}

TEST(Home, TileHoverEasesWithMotion) {
  Home home;
  home.state.keyboard_focus = shortcut(1);  // keyboard selection lights like hover
  home.paint(0.05f);
  // The value closes in on its target by a factor of exp(-17 dt), so two steps of 0.05 s end where
  // one of 0.1 s would: about 0.573, then 0.817. Without the focus it decays by the same factor,
  // to about 0.349.
  EXPECT_NEAR(home.state.tile_hover[1], 1 - std::exp(-17 * 0.05f), 1e-6);
  home.paint(0.05f);
  EXPECT_NEAR(home.state.tile_hover[1], 1 - std::exp(-17 * 0.1f), 1e-6);
  home.state.keyboard_focus = {};
  home.paint(0.05f);
  EXPECT_NEAR(home.state.tile_hover[1], (1 - std::exp(-17 * 0.1f)) * std::exp(-17 * 0.05f), 1e-6);
  EXPECT_EQ(home.state.tile_hover[0], 0.0f);
}

TEST(Home, AddTileBorderIsCutIntoDashes) {
  Home home;
  home.scale = 2;  // the 1.6-unit gaps then cover whole device pixels
  home.paint();
  // Add tile at rest: centre (723, 476.5), top-left (701.5, 455).
  const float x0 = 701.5f, y0 = 455;
  // The gaps repeat every 5 units along an edge and show the fill through the border. Samples at
  // 15, 20 and 25 hit gaps, those at 17.5 and 22.5 the dashes between them. The tile is 43 units
  // square, so 42.25 falls in the far border.
  constexpr Colour gap = 0x050505, border = 0x48484e;
  for (const float along : {15.0f, 20.0f, 25.0f}) {
    SCOPED_TRACE(along);
    EXPECT_EQ(home.pixel(x0 + along - 0.25f, y0), gap);           // top edge
    EXPECT_EQ(home.pixel(x0 + along - 0.25f, y0 + 42.25f), gap);  // bottom edge
    EXPECT_EQ(home.pixel(x0, y0 + along - 0.25f), gap);           // left edge
    EXPECT_EQ(home.pixel(x0 + 42.25f, y0 + along - 0.25f), gap);  // right edge
  }
  for (const float along : {17.5f, 22.5f}) {
    SCOPED_TRACE(along);
    EXPECT_EQ(home.pixel(x0 + along, y0), border);
    EXPECT_EQ(home.pixel(x0 + along, y0 + 42.25f), border);
    EXPECT_EQ(home.pixel(x0, y0 + along), border);
    EXPECT_EQ(home.pixel(x0 + 42.25f, y0 + along), border);
  }
  // A shortcut tile's border stays whole.
  EXPECT_EQ(home.pixel(x0 - 69 + 15.25f, y0), 0x232328u);
}

TEST(Home, SearchBoxBorderAndGoButtonFollowTheirState) {
  struct Case {
    const char* name;
    std::optional<std::size_t> focused;
    Command hover, pressed;
    Colour border, go_fill;
    bool large_disc;
  };
  const Colour violet = accent(Theme::Violet);
  const Command focus = field_command(CommandKind::FocusField);
  const Command go = field_command(CommandKind::SubmitField);
  // An active field takes the accent even while hovered, but another field's focus changes nothing
  // here. Hovering the go button changes its own fill and leaves the box's border at rest, and
  // pressing it shrinks the disc.
  const Case cases[] = {
      {"resting", {}, {}, {}, 0x3c3b41, 0xffffff, true},
      {"hovered", {}, focus, {}, 0x585764, 0xffffff, true},
      {"active", home_search_field, focus, {}, violet, 0xffffff, true},
      {"other field active", address_field, {}, {}, 0x3c3b41, 0xffffff, true},
      {"go lit", {}, go, {}, 0x3c3b41, 0xdfdfe8, true},
      {"go pressed", {}, go, go, 0x3c3b41, 0xdfdfe8, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Home home;
    home.state.focused_field = c.focused;
    home.state.hover = c.hover;
    home.state.pressed = c.pressed;
    home.paint();
    EXPECT_EQ(home.pixel(585, 380), c.border);  // top edge of the box
    EXPECT_NE(home.pixel(585, 379), 0u);        // its shadow
    // The go disc is centred on (925, 409.5); 18 above its centre lies inside
    // the 19-unit disc but outside the pressed 17.5-unit one.
    EXPECT_EQ(home.pixel(925, 395), c.go_fill);
    EXPECT_EQ(home.pixel(925, 391.5f), c.large_disc ? c.go_fill : 0x0f0f12u);
  }
}

TEST(Home, DockRevealsLabelsOfLitItems) {
  Home home;
  home.state.motion_enabled = false;
  home.paint();
  // The entries follow the dock's painting order, from DockHome at 0 to Appearance at 7. Home and
  // Watch Party, 0 and 2, show their labels even with nothing lit; Bookmarks is entry 6.
  EXPECT_EQ(home.state.dock_reveal, (std::array<float, 8>{1, 0, 1, 0, 0, 0, 0, 0}));
  const float resting = home.region(saved_item).width;
  EXPECT_FLOAT_EQ(resting, 41);
  EXPECT_GT(home.region(Command::of(CommandKind::DockHome)).width, 41 + 8);
  EXPECT_GT(home.region(party_item).width, 41 + 8);

  // The toolbar's bookmarks button is another kind: it does not light the dock.
  home.state.hover = panel_command(CommandKind::OpenPanel, PanelKind::Bookmarks);
  home.paint();
  EXPECT_EQ(home.state.dock_reveal[6], 0.0f);

  home.state.hover = saved_item;
  home.paint();
  EXPECT_EQ(home.state.dock_reveal[6], 1.0f);
  const HitRegion saved = home.region(saved_item);
  EXPECT_GT(saved.width, 41 + 8);
  // Lit items get their background; the label sits after the icon.
  EXPECT_EQ(home.pixel(saved.x + 4, home.height - 41), 0x1d1d20u);
  // Counts pixels whose low byte is above 0x80. The item's fill ends in 0x20, so what is counted
  // comes from the label.
  int bright = 0;  // label pixels after the icon
  for (float x = saved.x + 38; x < saved.x + saved.width; x += 1)
    for (float y = home.height - 47; y < home.height - 35; y += 1)
      bright += (home.pixel(x, y) & 0xff) > 0x80;
  EXPECT_GT(bright, 10);
  // A resting item has no background of its own: the dock shows through.
  EXPECT_EQ(home.pixel(home.region(Command::of(CommandKind::OpenKova)).x + 4, home.height - 41),
            0x101013u);
}

TEST(Home, DockRevealEasesAndSnaps) {
  Home home;
  home.state.hover = saved_item;
  home.paint(0.05f);
  EXPECT_NEAR(home.state.dock_reveal[6], 1 - std::exp(-20 * 0.05f), 1e-6);
  EXPECT_EQ(home.state.dock_reveal[0], 1.0f);
  EXPECT_EQ(home.state.dock_reveal[2], 1.0f);  // Watch Party is always shown at once

  home.state.dock_reveal[6] = 0.995f;  // within 0.01 of the target: snaps
  home.state.dock_reveal[3] = 0.005f;
  // The step is so short that easing alone would move 0.995 to about 0.99501, so reaching exactly
  // 1 proves the snap. Further from its target, 0.5 just eases to about 0.499.
  home.paint(0.0001f);
  EXPECT_EQ(home.state.dock_reveal[6], 1.0f);
  EXPECT_EQ(home.state.dock_reveal[3], 0.0f);

  home.state.dock_reveal[3] = 0.5f;
  home.paint(0.0001f);
  EXPECT_GT(home.state.dock_reveal[3], 0.49f);
  EXPECT_LT(home.state.dock_reveal[3], 0.5f);
}

TEST(Home, WatchPartyItemTakesTheAccentWhenLit) {
  for (const bool lit : {false, true}) {
    SCOPED_TRACE(lit);
    Home home;
    // A theme other than the default, so a hover colour fixed to Violet would fail.
    home.state.preferences.theme = theme_index(Theme::Ocean);
    if (lit) home.state.hover = party_item;
    home.paint();
    const HitRegion party = home.region(party_item);
    EXPECT_EQ(home.pixel(party.x + 4, home.height - 41),
              lit ? watch_party_hover(Theme::Ocean) : 0x1d1d20u);
  }
}

TEST(Home, CornerButtonLightsWithItsOwnCommand) {
  struct Case {
    Command hover;
    Colour fill;
  };
  // The last two rows open the Appearance panel from elsewhere, and neither may light this button.
  // The sample lies 5 units below its top edge.
  const Case cases[] = {
      {Command::of(CommandKind::OpenSettings), 0x202025},
      {panel_command(CommandKind::OpenPanel, PanelKind::Appearance), 0x111114},
      {panel_command(CommandKind::DockOpenPanel, PanelKind::Appearance), 0x111114},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(describe(c.hover));
    Home home;
    home.state.hover = c.hover;
    home.paint();
    EXPECT_EQ(home.pixel(1170 - 38, 800 - 53), c.fill);
  }
}

TEST(Home, LongShortcutNamesAreShortened) {
  Home home;
  home.state.preferences.links = {
      {"A very long shortcut name that never ends", "https://a.example/"}};
  home.paint();
  // One tile centred on 550.5 and the add tile on 619.5; the label row of the
  // shortcut stays within 32 units either side of its centre.
  const float label_y = 455 + 59;
  // Scans the space between the two labels, from 2 units beyond the shortcut's limit, 584.5, to
  // 603.5 before the add tile's own label. Text that wasn't shortened would leave lit pixels
  // there.
  for (float x = 550.5f + 34; x < 619.5f - 16; x += 1)
    for (float y = label_y - 8; y < label_y + 8; y += 1)
      ASSERT_EQ(home.pixel(x, y), 0u) << x << ", " << y;
}

TEST(HomeClock, TwelveHourClock) {
  struct Case {
    int hour, minute;
    const char* text;
  };
  // Hours 0 and 12 both read as 12, with AM and PM telling them apart. Minutes are padded to two
  // digits, hours aren't.
  const Case cases[] = {
      {0, 0, "12:00 AM"}, {12, 5, "12:05 PM"},  {13, 7, "1:07 PM"},
      {9, 5, "9:05 AM"},  {11, 59, "11:59 AM"}, {23, 9, "11:09 PM"},
  };
  for (const auto& c : cases) {
    LocalTime time;
    time.hour = c.hour;
    time.minute = c.minute;
    EXPECT_EQ(clock_text(time), c.text) << c.hour << ":" << c.minute;
  }
}

TEST(HomeClock, DateNamesTheWeekdayAndMonth) {
  struct Case {
    int weekday, month, day;
    const char* text;
  };
  // Weekdays count from Sunday as 0, months from January as 1, so 7 and 13 are the first values
  // beyond the end.
  const Case cases[] = {
      {2, 3, 4, "Tuesday, Mar 4"},
      {0, 1, 31, "Sunday, Jan 31"},
      {6, 12, 25, "Saturday, Dec 25"},
      {7, 3, 4, ""},  // out of range: nothing to show
      {-1, 3, 4, ""},
      {3, 0, 4, ""},
      {3, 13, 4, ""},
  };
  for (const auto& c : cases) {
    LocalTime time;
    time.weekday = c.weekday;
    time.month = c.month;
    time.day = c.day;
    EXPECT_EQ(date_text(time), c.text) << c.weekday << " " << c.month << " " << c.day;
  }
}

TEST(HomeClock, DrawnBottomLeftFromWidth664) {
  LocalTime time;
  time.hour = 13;
  time.minute = 7;
  time.weekday = 2;
  time.month = 3;
  time.day = 4;
  for (const float width : {663.0f, 664.0f, 1170.0f}) {
    SCOPED_TRACE(width);
    Home home;
    home.width = width;
    home.height = 600;
    home.paint(0, time);

    // What the corner should show, drawn alone.
    Canvas expected;
    expected.resize(static_cast<std::uint32_t>(width), 600, 1);
    // At 663 the expected canvas stays as resized, so the comparison also proves that a window one
    // unit too narrow draws nothing in this corner.
    if (width >= 664) {
      expected.draw_text("1:07 PM", 18, 600 - 45, {18, 0xf8f8fb, -0.72f, 0.25f});
      expected.draw_text("Tuesday, Mar 4", 18, 600 - 25, {10, 0xb9b9c7});
    }
    // Compares just the corner, 100 columns by 45 rows, because the rest of the page isn't on the
    // expected canvas.
    for (std::uint32_t y = 600 - 60; y < 600 - 15; ++y)
      for (std::uint32_t x = 0; x < 100; ++x)
        ASSERT_EQ(home.state.canvas.pixels[y * home.state.canvas.width + x],
                  expected.pixels[y * expected.width + x])
            << x << ", " << y;
  }
}

// With LUMARIND_HOME_PNG set to a folder, writes a few home pages over the
// background there, to look at.
TEST(Home, WritesPicturesWhenAsked) {
  const char* folder = std::getenv("LUMARIND_HOME_PNG");
  if (folder == nullptr) GTEST_SKIP() << "LUMARIND_HOME_PNG not set";
  struct Scene {
    const char* name;
    float width, height, scale;
    std::size_t shortcuts;
    Command hover;
    std::uint32_t theme;
  };
  const Scene scenes[] = {
      {"home-1170", 1170, 800, 1, 4, {}, 0},
      {"home-620", 620, 465, 1, 4, saved_item, 1},
      {"home-scroll", 1170, 800, 1, 12, shortcut(5), 2},
      {"home-scale-2", 1170, 800, 2, 4, party_item, 3},
      {"home-focused", 1170, 800, 1.5f, 0, add_tile, 4},
  };
  for (const auto& scene : scenes) {
    Home home;
    home.width = scene.width;
    home.height = scene.height;
    home.scale = scene.scale;
    home.state.preferences.theme = scene.theme;
    if (scene.shortcuts != 4) home.set_shortcuts(scene.shortcuts);
    // Three is the furthest that 12 shortcuts scroll with nine in the row, and it keeps the
    // hovered shortcut 5 in view.
    if (scene.shortcuts == 12) home.state.shortcut_scroll = 3;
    if (scene.theme == 4) home.state.focused_field = home_search_field;
    home.state.hover = scene.hover;
    // A single frame with a time step of 0 couldn't ease anything, so motion is off to show
    // hovered items fully lit.
    home.state.motion_enabled = false;
    LocalTime time;
    time.hour = 21;
    time.minute = 42;
    time.weekday = 2;
    time.month = 3;
    time.day = 4;
    home.paint(0, time, true);
    EXPECT_TRUE(write_png(std::string(folder) + "/" + scene.name + ".png", home.state.canvas));
  }
  // And the whole frame around it.
  AppState state;
  LocalTime time;
  time.hour = 8;
  time.minute = 5;
  time.weekday = 5;
  time.month = 10;
  time.day = 17;
  // This goes through paint_frame, so the top bar is in the picture too, and the time is passed as
  // an extra argument.
  paint_frame(state, 1170, 800, 1, Instant{}, time);
  EXPECT_TRUE(write_png(std::string(folder) + "/frame-home.png", state.canvas));
}

}  // namespace
}  // namespace lumarind
