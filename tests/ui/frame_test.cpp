/*
 * Paints frames into an in-memory canvas and checks what they leave behind. The tests fill an
 * AppState by hand, call paint_frame with a size in device pixels, a scale and a made-up time,
 * then read the results back from that same state: pixels, hit regions, field slots, notice and
 * layout size. Region rectangles are in layout units while the canvas is in device pixels, so the
 * helpers multiply by the canvas scale before indexing. Time comes in as an argument, so notices
 * expire without any waiting. Several tests paint the same state twice, and whatever they need
 * from the first frame must be copied before the second.
 */
#include "ui/frame.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "ui/theme.h"

namespace lumarind {
namespace {

// Turns seconds into an Instant counted from the clock's epoch. The cast truncates to the clock's
// tick, so tests at an exact boundary use values a double holds exactly, such as 10 and 12.25.
Instant at(double secs) {
  return Instant{} + std::chrono::duration_cast<Duration>(std::chrono::duration<double>(secs));
}

TabInfo web_tab(std::string title, std::string address) {
  TabInfo tab;
  tab.title = std::move(title);
  tab.address = std::move(address);
  return tab;
}

// The index goes into both title and address, so no two tabs share either one.
std::vector<TabInfo> web_tabs(std::size_t n) {
  std::vector<TabInfo> tabs;
  for (std::size_t i = 0; i < n; ++i) {
    tabs.push_back(web_tab("Tab " + std::to_string(i), "https://t" + std::to_string(i) + ".test/"));
  }
  return tabs;
}

// Keeps the order of state.hit_regions, so for SelectTab the result runs from the leftmost visible
// tab to the right. The regions are copies and stay valid after another paint.
std::vector<HitRegion> regions_of(const AppState& state, CommandKind kind) {
  std::vector<HitRegion> found;
  for (const auto& region : state.hit_regions) {
    if (region.command.kind == kind) found.push_back(region);
  }
  return found;
}

// Returns the first region whose whole command matches, index or panel included. When two regions
// carry the same command, as the address bar and its text do with FocusField(0), this finds the
// one painted earlier.
std::optional<HitRegion> region_of(const AppState& state, const Command& command) {
  for (const auto& region : state.hit_regions) {
    if (region.command == command) return region;
  }
  return std::nullopt;
}

// Reads the device pixel under a layout point. The product is truncated, so y = 47.2 at scale 1
// reads row 47. Nothing is range checked: the point must lie inside the canvas, which can be much
// shorter than the window when a web page is shown.
Colour pixel(const AppState& state, float x, float y) {
  const auto px = static_cast<std::size_t>(x * state.canvas.scale);
  const auto py = static_cast<std::size_t>(y * state.canvas.scale);
  return state.canvas.pixels[py * state.canvas.width + px];
}

// Whether some pixel of the layout rectangle is exactly `colour`.
bool shows_colour(const AppState& state, Rect rect, Colour colour) {
  // Both edges are truncated to whole pixels and the far one is excluded: at scale 3 a rectangle
  // at y 47.5 with height 34 covers rows 142 to 243. The rectangle must fit in the canvas, as no
  // clamping is done.
  const float s = state.canvas.scale;
  for (auto y = static_cast<std::size_t>(rect.y * s);
       y < static_cast<std::size_t>((rect.y + rect.h) * s); ++y) {
    for (auto x = static_cast<std::size_t>(rect.x * s);
         x < static_cast<std::size_t>((rect.x + rect.w) * s); ++x) {
      if (state.canvas.pixels[y * state.canvas.width + x] == colour) return true;
    }
  }
  return false;
}

// The tests leave the theme of a new AppState alone and expect this accent, so they depend on
// Violet being the default.
Colour violet_accent() { return accent(Theme::Violet); }

TEST(Frame, TabStripScrollsToTheActiveTabAndClampsTheSlot) {
  struct Case {
    const char* name;
    float width;
    std::size_t tabs, active, first, shown;
    float tab_width;
  };
  // The expected widths come from the window less 234 units, split between the visible tabs, less
  // a gap of 4: (700 - 234) / 6 - 4 = 73.67. A lone tab at 620 would get 386, but the slot stops
  // at 148, hence 144. At 240 only 6 units remain, and the tab still keeps 62. The strip scrolls
  // just far enough to show the active tab last: tab 8 with six shown gives a first tab of 8 - 6 +
  // 1 = 3.
  const Case cases[] = {
      {"ten tabs, active beyond the strip", 700, 10, 8, 3, 6, 466.0f / 6 - 4},
      {"ten tabs, active among the first", 700, 10, 2, 0, 6, 466.0f / 6 - 4},
      {"ten tabs, active last of the first six", 700, 10, 5, 0, 6, 466.0f / 6 - 4},
      {"one tab gets the widest slot", 620, 1, 0, 0, 1, 144},
      {"a very narrow window still shows one", 240, 3, 1, 1, 1, 62},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    AppState state;
    state.tabs = web_tabs(c.tabs);
    state.active_tab = c.active;
    paint_frame(state, static_cast<std::uint32_t>(c.width), 600, 1, at(1));

    const auto tabs = regions_of(state, CommandKind::SelectTab);
    // Fatal on a mismatch, because the loop below indexes tabs up to the expected count.
    ASSERT_EQ(tabs.size(), c.shown);
    const float slot = c.tab_width + 4;
    for (std::size_t k = 0; k < c.shown; ++k) {
      // The command holds the tab's index in state.tabs, not its place in the strip, so a click on
      // a scrolled strip still selects the right tab.
      EXPECT_EQ(tabs[k].command.index, c.first + k);
      EXPECT_NEAR(tabs[k].x, 55 + static_cast<float>(k) * slot, 1e-3);
      EXPECT_EQ(tabs[k].y, 5);
      EXPECT_NEAR(tabs[k].width, c.tab_width, 1e-3);
      EXPECT_EQ(tabs[k].height, 33);
      const auto close = region_of(state, Command::with_index(CommandKind::CloseTab, c.first + k));
      ASSERT_TRUE(close);
      EXPECT_NEAR(close->x, tabs[k].x + c.tab_width - 27, 1e-3);
    }
    const auto new_tab = region_of(state, Command::of(CommandKind::NewTab));
    ASSERT_TRUE(new_tab);
    // The new-tab button follows the last visible slot rather than the window edge. With one tab
    // at the widest slot it starts at 55 + 148 + 0.5 = 203.5.
    EXPECT_NEAR(new_tab->x, 55 + static_cast<float>(c.shown) * slot + 0.5f, 1e-3);
  }
}

// The tab's icon is the only thing drawn in its left part when the title is
// empty, so the centre of the changed pixels is the icon offset.
TEST(Frame, NarrowTabsUseTheTightIconOffset) {
  struct Case {
    float width;
    std::size_t tabs;
    float tab_width, offset;
  };
  // The widths sit on both sides of the switch: (531 - 234) / 3 - 4 = 95 and (534 - 234) / 3 - 4 =
  // 96. In the last case (1170 - 234) / 2 is 468, so the 148 slot limit applies and the tab is 144
  // wide.
  const Case cases[] = {
      {700, 10, 466.0f / 6 - 4, 13},  // 73.67
      {531, 3, 95, 13},               // exactly 95 is still tight
      {534, 3, 96, 20},
      {1170, 2, 144, 20},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.width);
    AppState state;
    state.tabs = std::vector<TabInfo>(c.tabs, web_tab("", "https://plain.test/"));
    state.active_tab = c.tabs - 1;  // tab 0 is drawn plain, over the top bar colour
    paint_frame(state, static_cast<std::uint32_t>(c.width), 400, 1, at(1));
    const auto tabs = regions_of(state, CommandKind::SelectTab);
    ASSERT_FALSE(tabs.empty());
    // tabs[0] is the leftmost visible tab. With ten tabs and tab 9 active, the strip has scrolled
    // and that is tab 4, which is inactive as well.
    EXPECT_NEAR(tabs[0].width, c.tab_width, 1e-3);

    double sum = 0, count = 0;
    for (std::size_t y = 10; y < 33; ++y) {
      // Stops 27 units before the tab's right edge, where the close button starts, so its cross
      // can't pull the average to the right.
      for (auto x = static_cast<std::size_t>(tabs[0].x);
           x < static_cast<std::size_t>(tabs[0].x + tabs[0].width - 27); ++x) {
        if (state.canvas.pixels[y * state.canvas.width + x] != 0x070708) {
          // Adds the pixel's centre, not its left edge; otherwise the mean would come out half a
          // pixel too small.
          sum += static_cast<double>(x) + 0.5;
          count += 1;
        }
      }
    }
    ASSERT_GT(count, 0);
    EXPECT_NEAR(sum / count, tabs[0].x + c.offset, 0.75);
  }
}

TEST(Frame, WebFrameRegionsInPaintingOrder) {
  AppState state;
  state.tabs = {web_tab("Example", "https://example.test/")};
  state.tabs[0].can_go_forward = true;
  paint_frame(state, 1170, 800, 1, at(1));

  struct Expected {
    Command command;
    Rect rect;
  };
  // Width of the address bar: 1170 - 256 = 914. It starts at 164, and its text slot starts at 203
  // and is 82 narrower, so the text ends at 1035, before the star at 1043.
  const float B = 1170 - 256;
  // The order matters as well as the rectangles. The address bar is listed before its text with
  // the same command, and the focus marker goes to the last region carrying a command.
  const Expected expected[] = {
      {Command::with_index(CommandKind::SelectTab, 0), {55, 5, 144, 33}},
      {Command::with_index(CommandKind::CloseTab, 0), {55 + 144 - 27, 10, 23, 23}},
      {Command::of(CommandKind::NewTab), {55 + 148 + 0.5f, 6, 30, 31}},
      {Command::of(CommandKind::Minimize), {1170 - 130, 5, 42, 33}},
      {Command::of(CommandKind::ToggleMaximize), {1170 - 88, 5, 42, 33}},
      {Command::of(CommandKind::CloseWindow), {1170 - 46, 5, 42, 33}},
      // No Back: the tab cannot go back, so its button carries nothing.
      {Command::of(CommandKind::Forward), {49, 47.5f, 34, 34}},
      {Command::of(CommandKind::Reload), {85, 47.5f, 34, 34}},
      {Command::of(CommandKind::GoHome), {121, 47.5f, 34, 34}},
      {Command::with_index(CommandKind::FocusField, 0), {164, 47, B, 35}},
      {Command::with_index(CommandKind::FocusField, 0), {203, 53, B - 82, 23}},
      {Command::of(CommandKind::ToggleBookmark), {B + 129, 50.5f, 28, 28}},
      {Command::with_panel(CommandKind::OpenPanel, {PanelKind::Bookmarks, {}}),
       {1170 - 83, 47.5f, 34, 34}},
      {Command::with_panel(CommandKind::OpenPanel, {PanelKind::Appearance, {}}),
       {1170 - 47, 47.5f, 34, 34}},
  };
  ASSERT_EQ(state.hit_regions.size(), std::size(expected));
  for (std::size_t i = 0; i < std::size(expected); ++i) {
    SCOPED_TRACE(describe(expected[i].command));
    const auto& region = state.hit_regions[i];
    EXPECT_EQ(region.command, expected[i].command);
    EXPECT_EQ((Rect{region.x, region.y, region.width, region.height}), expected[i].rect);
  }
  // A click on the disabled back button reaches nothing.
  EXPECT_TRUE(command_at(state.hit_regions, 30, 64).is_none());

  EXPECT_EQ(state.field_slots[0], (Rect{203, 53, B - 82, 23}));
  // Slots of fields that are not on this frame must be empty, not left with some old rectangle.
  for (std::size_t i = 1; i < field_count; ++i) EXPECT_FALSE(state.field_slots[i]);
  EXPECT_EQ(state.frame_tick, at(1));
  EXPECT_EQ(state.layout_width, 1170);
  EXPECT_EQ(state.layout_height, 800);
}

TEST(Frame, DisabledBackButtonNeverLights) {
  AppState state;
  state.tabs = {web_tab("Example", "https://example.test/")};
  // Scale 3 makes the strokes wide enough to show their colour untinted.
  paint_frame(state, 2400, 1800, 3, at(1));
  // A copy is needed because the next paint draws into the same canvas.
  const std::vector<std::uint32_t> idle = state.canvas.pixels;
  // Hover and keyboard focus are both set to a command that has no region in this frame. The
  // second frame must match the first pixel for pixel, so neither a highlight nor a focus marker
  // may appear.
  state.hover = Command::of(CommandKind::Back);
  state.keyboard_focus = Command::of(CommandKind::Back);
  paint_frame(state, 2400, 1800, 3, at(1));
  EXPECT_EQ(state.canvas.pixels, idle);
  EXPECT_TRUE(shows_colour(state, {13, 47.5f, 34, 34}, 0x585861));
  EXPECT_FALSE(shows_colour(state, {13, 47.5f, 34, 34}, 0xc2c2ce));
  // Reload is enabled and shows the normal icon colour. This proves that the colour can be found
  // at this scale, so its absence from Back means something.
  EXPECT_TRUE(shows_colour(state, {85, 47.5f, 34, 34}, 0xc2c2ce));
}

TEST(Frame, CanvasHeightFollowsWhatCoversTheContent) {
  struct Case {
    const char* name;
    float scale;
    std::uint32_t height_px;
    bool web, panel, kova;
    std::uint32_t expected;
  };
  // Over a page the canvas holds only the strip of 93 units, rounded up to whole pixels: 93 * 1.25
  // = 116.25 gives 117, and 93 * 2.75 = 255.75 gives 256. The Kova strip is 11 units, so 16.5
  // becomes 17 at scale 1.5. The window's height is the upper limit, as with 60. A panel or the
  // home page needs the full height.
  const Case cases[] = {
      {"web page, scale 1", 1, 800, true, false, false, 93},
      {"web page, scale 1.25", 1.25f, 1000, true, false, false, 117},
      {"web page, scale 1.5", 1.5f, 1200, true, false, false, 140},
      {"web page, scale 2", 2, 1600, true, false, false, 186},
      {"web page, scale 2.75", 2.75f, 1600, true, false, false, 256},
      {"web page under a panel", 1, 800, true, true, false, 800},
      {"home page", 1.5f, 1200, false, false, false, 1200},
      {"window shorter than the strip", 1, 60, true, false, false, 60},
      {"kova strip", 1.5f, 1200, true, false, true, 17},
      {"kova with a panel shows the whole chrome", 1, 800, true, true, true, 800},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    AppState state;
    if (c.web) state.tabs = {web_tab("Page", "https://page.test/")};
    if (c.panel) state.panel = Panel{PanelKind::Tools, {}};
    state.kova_mode = c.kova;
    state.zoomed = true;  // a page leaves a restored window's border to the frame (below)
    paint_frame(state, 900, c.height_px, c.scale, at(1));
    EXPECT_EQ(state.canvas.height, c.expected);
    EXPECT_EQ(state.canvas.width, 900u);
    EXPECT_EQ(state.canvas.pixels.size(), std::size_t{900} * c.expected);
    // The layout height describes the whole window even when the canvas covers just the strip:
    // 1200 pixels at 1.5 are 800 units, while the canvas has 140 rows.
    EXPECT_FLOAT_EQ(state.layout_height, static_cast<float>(c.height_px) / c.scale);
  }
}

// A page in a restored window leaves the resize border around it, which the
// frame fills: the chrome's background, or the Kova strip's black. Above the
// page the frame is the maximized window's strip; below the chrome's rule the
// page's own pixels are left to it.
TEST(Frame, ARestoredWindowsFramePaintsTheBorderAroundThePage) {
  struct Case {
    float scale;
    bool kova;
    Colour border;
  };
  for (const Case c : {Case{1, false, 0x070708}, Case{1.25f, false, 0x070708},
                       Case{2, false, 0x070708}, Case{1.5f, true, 0}}) {
    SCOPED_TRACE(c.scale);
    AppState maximized;
    AppState restored;
    // The two states differ in nothing but zoomed, so a difference between the frames comes from
    // the border handling.
    for (AppState* state : {&maximized, &restored}) {
      state->tabs = {web_tab("Page", "https://page.test/")};
      state->kova_mode = c.kova;
      state->zoomed = state == &maximized;
    }
    const std::uint32_t width = 900, height = 600;
    paint_frame(maximized, width, height, c.scale, at(1));
    paint_frame(restored, width, height, c.scale, at(1));
    // Here the canvas spans the window, since the border runs down both sides and along the
    // bottom. This must hold before at_px indexes rows near the bottom.
    ASSERT_EQ(restored.canvas.height, height);

    const PixelRect page = content_bounds({width, height}, c.scale, content_top(restored), false);
    const auto at_px = [&](std::int32_t x, std::int32_t y) {
      return restored.canvas
          .pixels[static_cast<std::size_t>(y) * width + static_cast<std::size_t>(x)];
    };
    // right and bottom are exclusive: they name the first column and row outside the page. The
    // border checks therefore use right and bottom themselves, and the page checks use right - 1
    // and bottom - 1.
    const std::int32_t right = page.x + page.width, bottom = page.y + page.height;
    const std::int32_t mid_x = page.x + page.width / 2, mid_y = page.y + page.height / 2;
    for (const auto& [x, y] : {std::pair{0, mid_y},
                               {page.x - 1, mid_y},
                               {right, mid_y},
                               {static_cast<std::int32_t>(width) - 1, mid_y},
                               {mid_x, bottom},
                               {0, static_cast<std::int32_t>(height) - 1},
                               {page.x - 1, page.y},
                               {right, page.y}}) {
      EXPECT_EQ(at_px(x, y), c.border) << x << "," << y;
    }
    for (const auto& [x, y] :
         {std::pair{page.x, bottom - 1}, {right - 1, bottom - 1}, {mid_x, mid_y}}) {
      EXPECT_EQ(at_px(x, y), 0u) << x << "," << y;  // the page's
    }
    // Number of pixels in the rows above the page. Both canvases have the same width and store
    // rows one after another, so comparing this prefix compares the whole strip, though the
    // maximized canvas is much shorter.
    const auto strip = static_cast<std::ptrdiff_t>(std::size_t{width} * page.y);
    EXPECT_TRUE(std::equal(maximized.canvas.pixels.begin(), maximized.canvas.pixels.begin() + strip,
                           restored.canvas.pixels.begin()));
    ASSERT_EQ(restored.hit_regions.size(), maximized.hit_regions.size());
    for (std::size_t i = 0; i < restored.hit_regions.size(); ++i) {
      EXPECT_EQ(restored.hit_regions[i].command, maximized.hit_regions[i].command);
      EXPECT_EQ(restored.hit_regions[i].x, maximized.hit_regions[i].x);
      EXPECT_EQ(restored.hit_regions[i].y, maximized.hit_regions[i].y);
    }
  }
}

TEST(Frame, TopBarRowsAreFilledInWholePixels) {
  struct Case {
    float scale;
    std::size_t bar_rows;
  };
  // The bar is 92 units high, and these scales make that a whole number of pixels: 92 * 1.25 = 115
  // and 92 * 2.25 = 207. The rows after it belong to the rule that closes the strip.
  for (const Case c : {Case{1, 92}, Case{1.25f, 115}, Case{1.5f, 138}, Case{2.25f, 207}}) {
    SCOPED_TRACE(c.scale);
    AppState state;
    state.tabs = {web_tab("Page", "https://page.test/")};
    state.zoomed = true;  // x = 2 lies on a restored window's resize border
    const auto width = static_cast<std::uint32_t>(std::lround(800 * c.scale));
    paint_frame(state, width, width, c.scale, at(1));
    const std::size_t x = 2;  // left of every control
    const auto row = [&](std::size_t y) { return state.canvas.pixels[y * state.canvas.width + x]; };
    EXPECT_EQ(row(0), 0x070708u);
    EXPECT_EQ(row(c.bar_rows - 1), 0x070708u);
    // The limit matters at scale 1, where the canvas has 93 rows and the rule just one, row 92. At
    // 1.25 the canvas has 117 rows, so rows 115 and 116 are both checked.
    for (std::size_t y = c.bar_rows; y < std::min<std::size_t>(c.bar_rows + 2, state.canvas.height);
         ++y)
      EXPECT_EQ(row(y), 0x141415u);
  }
}

TEST(Frame, KovaStripShowsOnlyTheHandle) {
  AppState state;
  state.tabs = {web_tab("KOVA", "https://kova.test/")};
  state.tabs[0].is_kova = true;
  state.kova_mode = true;
  state.zoomed = true;  // the strip alone
  // An earlier tick than the time painted below. The strip must leave it untouched, unlike a full
  // frame, which stores its own time there.
  state.frame_tick = at(0.5);
  // The focused control isn't on the strip, so it must not add a region.
  state.keyboard_focus = Command::of(CommandKind::NewTab);
  paint_frame(state, 700, 500, 1, at(1));

  ASSERT_EQ(state.hit_regions.size(), 1u);
  const auto& handle = state.hit_regions[0];
  EXPECT_EQ(handle.command, Command::of(CommandKind::LeaveKova));
  // The handle's hit area is 96 wide and centred: (700 - 96) / 2 = 302. It is wider than the drawn
  // bar in both states, so it doesn't change when the bar grows.
  EXPECT_EQ((Rect{handle.x, handle.y, handle.width, handle.height}), (Rect{302, 0, 96, 11}));
  EXPECT_EQ(state.frame_tick, at(0.5));
  EXPECT_EQ(state.canvas.height, 11u);
  EXPECT_EQ(pixel(state, 350, 5), 0x777782u);
  EXPECT_EQ(pixel(state, 373, 5), 0u);  // the idle handle is 41 wide
  EXPECT_EQ(pixel(state, 350, 9), 0u);

  state.hover = Command::of(CommandKind::LeaveKova);
  paint_frame(state, 700, 500, 1, at(1));
  EXPECT_EQ(pixel(state, 350, 5), violet_accent());
  // Both bars are centred on 350. The idle one ends at 370.5, so x = 373 was black; the lit one
  // reaches 380, so x = 375 is now coloured.
  EXPECT_EQ(pixel(state, 375, 5), violet_accent());  // the lit one is 60 wide
}

TEST(Frame, StarLightsOnlyForAnExactBookmarkAddress) {
  struct Case {
    const char* address;
    bool lit;
  };
  // The match is on the exact string: a trailing slash or a different letter case is another
  // address, and an empty address matches no bookmark here.
  const Case cases[] = {
      {"https://news.test/today", true},
      {"https://news.test/today/", false},
      {"https://NEWS.test/today", false},
      {"", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.address);
    AppState state;
    state.bookmarks = {{"News", "https://news.test/today"}};
    state.tabs = {web_tab("News", c.address)};
    paint_frame(state, 3000, 2100, 3, at(1));  // strokes wide enough to show their colour
    // Scale 3 makes 3000 pixels 1000 units wide, which puts the star at 1000 - 256 + 129 = 873.
    const Rect star{1000 - 256 + 129, 50.5f, 28, 28};
    EXPECT_EQ(shows_colour(state, star, violet_accent()), c.lit);
    // Checking the idle colour too shows that the star was drawn at all, so an unlit case can't
    // pass on an empty spot.
    EXPECT_EQ(shows_colour(state, star, 0xc2c2ce), !c.lit);
  }
}

TEST(Frame, AddressBarGlowsWhileItsFieldIsActive) {
  AppState state;
  state.tabs = {web_tab("Page", "https://page.test/")};
  state.field_texts[0] = "https://page.test/";
  paint_frame(state, 900, 600, 1, at(1));
  // Row 47 is the top row of the address bar, where its outline runs. Row 44 is three rows above
  // the bar and keeps the top bar's colour until the glow spreads over it.
  EXPECT_EQ(pixel(state, 300, 47.2f), 0x1c1c1fu);
  EXPECT_EQ(pixel(state, 300, 44), 0x070708u);
  state.focused_field = address_field;
  paint_frame(state, 900, 600, 1, at(1));
  EXPECT_EQ(pixel(state, 300, 47.2f), violet_accent());
  EXPECT_NE(pixel(state, 300, 44), 0x070708u);  // the soft shadow
  // Focus changes only the look: the text slot has the place and size it would have without focus.
  EXPECT_EQ(state.field_slots[0], (Rect{203, 53, 900 - 256 - 82, 23}));
}

TEST(Frame, NoticeSitsAboveWhatIsShownAndExpires) {
  struct Case {
    const char* name;
    bool web, panel;
    float y;
  };
  // Over a page the strip's middle row holds the address field, whose native
  // control would cover the notice: it goes to the tab strip's row instead.
  const Case cases[] = {
      {"over a web page", true, false, 22},
      {"over a panel", false, true, 800 - 25},
      {"over the home page", false, false, 800 - 91},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    AppState state;
    if (c.web) state.tabs = {web_tab("Page", "https://page.test/")};
    if (c.panel) state.panel = Panel{PanelKind::Stopwatch, {}};
    // Posted one second before the paint, well inside the 2.25 s a notice lasts.
    post_notice(state, "Bookmark saved", at(9));
    paint_frame(state, 1170, 800, 1, at(10));
    ASSERT_TRUE(state.notice);
    // The notice box is its text plus 18 units on either side, centred in the window. The style
    // here has to match the one the notice is drawn with, or the measured width and the sample
    // points below would be off.
    const float b = state.canvas.measure_text("Bookmark saved", TextStyle{12, 0xf8f8fb}) + 36;
    const float left = (1170 - b) / 2;
    // Six units in from either end is inside the box but still clear of the text, which starts 18
    // units in.
    EXPECT_EQ(pixel(state, left + 6, c.y), 0x1c1c22u);
    EXPECT_EQ(pixel(state, left + b - 6, c.y), 0x1c1c22u);
    // 16.5 above the centre line falls on the box's top edge, which has its own outline colour.
    EXPECT_EQ(pixel(state, 1170 / 2.0f, c.y - 16.5f), 0x40404bu);
    EXPECT_NE(pixel(state, left - 3, c.y), 0x1c1c22u);
  }
}

TEST(Frame, StaleNoticeIsDroppedWithoutBeingDrawn) {
  for (const bool web : {true, false}) {
    SCOPED_TRACE(web);
    AppState plain;
    AppState noticed;
    for (AppState* state : {&plain, &noticed}) {
      if (web) state->tabs = {web_tab("Page", "https://page.test/")};
    }
    post_notice(noticed, "Could not save your changes.", at(10));
    // The notice is 2.3 s old here, just past its lifetime. Comparing with a state that never had
    // one shows that no trace of it is drawn.
    paint_frame(plain, 900, 600, 1, at(12.3));
    paint_frame(noticed, 900, 600, 1, at(12.3));
    EXPECT_FALSE(noticed.notice);
    EXPECT_EQ(noticed.canvas.pixels, plain.canvas.pixels);
  }
  // Just inside its lifetime it still shows; at exactly 2.25 s it is gone.
  AppState state;
  state.tabs = {web_tab("Page", "https://page.test/")};
  post_notice(state, "Note saved", at(10));
  paint_frame(state, 900, 600, 1, at(12.249));
  EXPECT_TRUE(state.notice);
  paint_frame(state, 900, 600, 1, at(12.25));
  EXPECT_FALSE(state.notice);
}

TEST(Frame, NoticeOfAnIdleKovaTabStillRunsOut) {
  AppState state;
  state.tabs = {web_tab("KOVA", "https://kova.test/")};
  state.kova_mode = true;
  post_notice(state, "Note saved", at(1));
  // The strip has no room for the notice, but painting it must still check its age: at 1 s it is
  // kept, at 2.5 s it is dropped.
  paint_frame(state, 700, 500, 1, at(2));
  EXPECT_TRUE(state.notice);
  paint_frame(state, 700, 500, 1, at(3.5));
  EXPECT_FALSE(state.notice);
}

TEST(Frame, NoticeTextIsShortenedToTheWindow) {
  AppState state;
  state.tabs = {web_tab("Page", "https://page.test/")};
  post_notice(state, std::string(400, 'w'), at(1));
  paint_frame(state, 400, 300, 1, at(1));
  const TextStyle style{12, 0xf8f8fb};
  // Repeats the shortening with the same limit, 400 - 65 = 335, to learn the width the frame
  // should have used.
  const std::string shown = state.canvas.elide_text(std::string(400, 'w'), style, 400 - 65);
  const float b = state.canvas.measure_text(shown, style) + 36;
  EXPECT_LE(b, 400 - 65 + 36);
  // A lower bound as well: the shortened text must be wider than 335 - 36 = 299, so it may not be
  // cut much more than needed.
  EXPECT_GT(b, 400 - 65);
  // Shortened to W - 65, the box leaves at least 14.5 units on either side.
  const float y = 22;  // the tab strip's row, clear of the address field
  EXPECT_NE(pixel(state, 2, y), 0x1c1c22u);
  EXPECT_NE(pixel(state, 397, y), 0x1c1c22u);
  EXPECT_EQ(pixel(state, (400 - b) / 2 + 6, y), 0x1c1c22u);
  EXPECT_EQ(pixel(state, (400 + b) / 2 - 6, y), 0x1c1c22u);
}

TEST(Frame, FocusMarkerSitsUnderTheLastControlCarryingTheCommand) {
  AppState state;
  state.tabs = {web_tab("Page", "https://page.test/")};
  state.field_texts[0] = "";
  // The address bar and its text both carry FocusField(0); the text is last.
  state.keyboard_focus = Command::with_index(CommandKind::FocusField, 0);
  paint_frame(state, 900, 600, 1, at(1));
  // Middle of the text slot: 203 + 562 / 2 = 484. The slot ends at y = 76, so the marker is looked
  // for at 75.5, and 12 units to the left is already beyond the short marker.
  const float text_centre = 203 + (900 - 256 - 82) / 2.0f;
  EXPECT_EQ(pixel(state, text_centre, 75.5f), violet_accent());
  EXPECT_EQ(pixel(state, text_centre - 12, 75.5f), 0x121214u);
  EXPECT_EQ(pixel(state, text_centre, 80.5f), 0x121214u);  // not under the bar itself

  state.keyboard_focus = Command::of(CommandKind::NewTab);
  paint_frame(state, 900, 600, 1, at(1));
  // The button spans x 203.5 to 233.5 and y 6 to 37, so its marker is centred at 218.5 just above
  // its lower edge.
  EXPECT_EQ(pixel(state, 55 + 148 + 0.5f + 15, 36.5f), violet_accent());

  // Selecting a tab scrolled out of the strip lights nothing and marks nothing.
  state.tabs = web_tabs(10);
  state.active_tab = 9;
  // Clears the focus first, so the reference frame has no marker of its own.
  state.keyboard_focus = Command{};
  paint_frame(state, 900, 600, 1, at(1));
  const std::vector<std::uint32_t> none = state.canvas.pixels;
  state.keyboard_focus = Command::with_index(CommandKind::SelectTab, 0);
  paint_frame(state, 900, 600, 1, at(1));
  EXPECT_EQ(state.canvas.pixels, none);
}

TEST(Frame, HomeTabAndPanelFramesCarryTheirContent) {
  AppState state;
  // A default AppState already has a tab in the strip and shows the home page with its search
  // field.
  paint_frame(state, 1170, 800, 1, at(1));
  EXPECT_FALSE(regions_of(state, CommandKind::SelectTab).empty());
  EXPECT_TRUE(state.field_slots[home_search_field]);

  state.panel = Panel{PanelKind::QuickSwitch, {}};
  paint_frame(state, 1170, 800, 1, at(2));
  // The panel is centred across the window, (1170 - 490) / 2 = 340, and between the strip and the
  // window's bottom edge, 93 + (800 - 93 - 486) / 2 = 203.5.
  EXPECT_EQ(state.panel_rect, (Rect{340, 203.5f, 490, 486}));
  EXPECT_TRUE(state.field_slots[panel_field]);
  // The same state was painted before with this slot set. The slot must be emptied once the panel
  // covers the home page, or the field would seem to be still on screen.
  EXPECT_FALSE(state.field_slots[home_search_field]);
  EXPECT_TRUE(region_of(state, Command::of(CommandKind::ClosePanel)));
  EXPECT_EQ(state.frame_tick, at(2));
}

// Windows far below the usual minimum, and every panel, still paint without
// touching memory outside the canvas.
TEST(Frame, OddSizesPaintEverySurface) {
  struct Size {
    std::uint32_t width, height;
    float scale;
  };
  // In layout units these are tiny: 2000x100 at scale 4 is 500x25, shorter than the strip, and
  // 300x120 at 2.5 is 120x48.
  const Size sizes[] = {{1, 1, 1}, {90, 40, 1}, {300, 120, 2.5f}, {2000, 100, 4}};
  AppState state;  // one canvas for every frame: building its fonts is the slow part
  for (const Size size : sizes) {
    // Values below panel_kind_count choose a panel, which relies on PanelKind counting up from
    // zero without gaps. The next value is a web page and the last one the home tab.
    for (std::size_t surface = 0; surface < panel_kind_count + 2; ++surface) {
      SCOPED_TRACE(testing::Message()
                   << size.width << "x" << size.height << " surface " << surface);
      // The state is shared between rounds, so the panel, tabs, active tab and notice are set
      // afresh each time; a panel left over from the last round would hide the web page and home
      // cases.
      state.panel.reset();
      state.tabs = web_tabs(3);
      state.tabs.push_back(TabInfo{});
      state.active_tab = 3;
      if (surface == panel_kind_count) state.active_tab = 0;  // a web page
      if (surface < panel_kind_count) state.panel = Panel{static_cast<PanelKind>(surface), {}};
      // Half a second old at the paint below, so the notice is still alive in each round and has
      // to cope with the tiny widths too.
      post_notice(state, "Bookmark saved", at(1));
      state.keyboard_focus = Command::of(CommandKind::NewTab);
      paint_frame(state, size.width, size.height, size.scale, at(1.5));
      EXPECT_EQ(state.canvas.pixels.size(), std::size_t{state.canvas.width} * state.canvas.height);
    }
  }
}

}  // namespace
}  // namespace lumarind
