/*
 * Checks how window events turn into commands. The handlers look up the pointer position among the
 * hit regions in AppState, put a command on the shared queue and post a message to the window. The
 * tests call them with a fake window, then drain the queue and look at what the window was asked
 * to do. Queue and AppState are shared by the whole process, so the fixture resets both before
 * each test. Window sizes, the resize border and painting are checked here too.
 */
#include "host/host.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "input/input.h"
#include "ui/frame.h"
#include "support/fakes.h"

namespace lumarind {
namespace {

// Only the screen and the scale vary between the cases. The other answers are fixed, so the real
// machine has no influence on the tests.
struct FakeSystem final : System {
  PixelSize screen;
  float dpi_scale = 1.0f;
  std::optional<std::string> environment(std::string_view) const override { return {}; }
  std::filesystem::path temporary_folder() const override { return "/tmp"; }
  std::uint32_t process_id() const override { return 1; }
  bool client_area_animations() const override { return true; }
  PixelSize screen_size() const override { return screen; }
  float system_scale() const override { return dpi_scale; }
  std::optional<std::string> first_argument() const override { return {}; }
};

HitRegion region(float x, float y, float w, float h, Command command) {
  return {x, y, w, h, command};
}

const Command tab0 = Command::with_index(CommandKind::SelectTab, 0);
const Command tab1 = Command::with_index(CommandKind::SelectTab, 1);
const Command address_box = Command::with_index(CommandKind::FocusField, 0);

class HostTest : public ::testing::Test {
 protected:
  // The queue and the state outlive a test, so commands, overlays or a scale left by the one
  // before would change the results of the next.
  void SetUp() override {
    while (command_queue().pop()) {
    }
    with_app_state([](AppState& state) {
      reset_overlays(state);
      state.focused_field.reset();
      state.kova_mode = false;
      state.scale = 1.0f;
      state.tabs = std::vector<TabInfo>(2);
      state.active_tab = 0;
      state.field_texts = {};
      state.field_slots = {};
      // Four shortcuts at four per row just fit, so the wheel has nothing to scroll until a test
      // adds a fifth.
      state.shortcuts_per_row = 4;
      state.preferences.links.resize(4);
      // The order matters where regions overlap, as the last match is taken. The positions used in
      // the tests below refer to these rectangles.
      state.hit_regions = {
          region(10, 10, 100, 30, tab0),
          region(120, 10, 100, 30, tab1),
          region(300, 50, 300, 30, address_box),
          // Over the first tab's left end: the later region wins.
          region(0, 0, 40, 40, Command::of(CommandKind::LeaveKova)),
          region(500, 300, 80, 80, Command::with_index(CommandKind::OpenShortcut, 3)),
      };
    });
  }

  // Empties the queue and returns the commands in the order they were queued. Tests with several
  // cases call it in each round so that nothing carries over.
  static std::vector<Command> drain() {
    std::vector<Command> out;
    while (auto c = command_queue().pop()) out.push_back(*c);
    return out;
  }
  static void set_state(const std::function<void(AppState&)>& change) {
    with_app_state([&](AppState& state) { change(state); });
  }
};

TEST_F(HostTest, InitialAndMinimumSizes) {
  FakeSystem big;
  big.screen = {3840, 2160};
  big.dpi_scale = 1.5f;
  // At scale 1 this is 1170 x 800, and times 1.5 it gives 1755 x 1200, which the screen has room
  // for.
  EXPECT_EQ(initial_window_size(big), (PixelSize{1755, 1200}));
  FakeSystem small;
  small.screen = {1024, 768};
  // The preferred size does not fit on this screen, so the window is the screen less 40 in width
  // and 80 in height.
  EXPECT_EQ(initial_window_size(small), (PixelSize{984, 688}));
  FakeSystem tiny;
  tiny.screen = {20, 20};
  // Taking 40 and 80 from 20 would go below zero, so the size has to stop at 0 instead of wrapping
  // to a huge unsigned number.
  EXPECT_EQ(initial_window_size(tiny), (PixelSize{0, 0}));

  FakeWindow window;
  window.window_scale = 1.25f;
  // 620 x 465 times 1.25 is 775 x 581.25, and the fraction is dropped.
  EXPECT_EQ(min_track_size(window), (PixelSize{775, 581}));
}

TEST_F(HostTest, FrameHitTest) {
  struct Case {
    const char* name;
    bool maximized;
    bool kova;
    bool panel;
    float scale;
    std::int32_t x, y;
    FrameHit expected;
  };
  // The window is 1000 x 700 at scale 1, with a border of 5. Positions below 5 or above 995 and
  // 695 belong to it, the limits themselves do not. The LeaveKova region wins over the corner, but
  // the border wins over a tab. The caption ends before row 43, in Kova mode before row 11 unless
  // a panel is open. At scale 2 the limits double, so x = 9 is still border and y = 85 still
  // caption.
  const Case cases[] = {
      {"top-left corner over LeaveKova is client", false, false, false, 1, 1, 1, FrameHit::Client},
      {"left edge below LeaveKova", false, false, false, 1, 2, 300, FrameHit::Left},
      {"top edge over a tab", false, false, false, 1, 50, 2, FrameHit::Top},
      {"right top corner", false, false, false, 1, 997, 3, FrameHit::TopRight},
      {"right edge", false, false, false, 1, 997, 300, FrameHit::Right},
      {"bottom right", false, false, false, 1, 997, 697, FrameHit::BottomRight},
      {"bottom left", false, false, false, 1, 2, 697, FrameHit::BottomLeft},
      {"bottom", false, false, false, 1, 500, 696, FrameHit::Bottom},
      {"exactly at b is no border", false, false, false, 1, 500, 5, FrameHit::Caption},
      {"exactly at H - b is no border", false, false, false, 1, 500, 695, FrameHit::Client},
      {"empty caption band", false, false, false, 1, 700, 42, FrameHit::Caption},
      {"below the caption", false, false, false, 1, 700, 43, FrameHit::Client},
      {"a tab in the caption is client", false, false, false, 1, 50, 20, FrameHit::Client},
      {"maximized edge is caption", true, false, false, 1, 999, 0, FrameHit::Caption},
      {"maximized side is client", true, false, false, 1, 0, 300, FrameHit::Client},
      {"kova band", false, true, false, 1, 700, 10, FrameHit::Caption},
      {"below the kova band", false, true, false, 1, 700, 11, FrameHit::Client},
      {"kova band with a panel", false, true, true, 1, 700, 30, FrameHit::Caption},
      {"border at scale 2", false, false, false, 2, 9, 300, FrameHit::Left},
      {"caption at scale 2", false, false, false, 2, 1500, 85, FrameHit::Caption},
  };
  for (const Case& c : cases) {
    FakeWindow window;
    window.maximized = c.maximized;
    window.window_scale = c.scale;
    window.size = {static_cast<std::uint32_t>(1000 * c.scale),
                   static_cast<std::uint32_t>(700 * c.scale)};
    // The state's scale has to match the window's, since the hit test works with regions and
    // chrome laid out at that scale.
    set_state([&](AppState& state) {
      state.kova_mode = c.kova;
      state.scale = c.scale;
      if (c.panel)
        state.panel = Panel{PanelKind::Tools, {}};
      else
        state.panel.reset();
    });
    EXPECT_EQ(frame_hit_test(window, c.x, c.y), c.expected) << c.name;
  }
}

// Over a page, the pixels the web view leaves free are exactly the resize
// border: across the window below the chrome, and down it below the page.
TEST_F(HostTest, TheResizeBorderIsWhatThePageLeavesFree) {
  set_state([](AppState& state) {
    // The regions from SetUp cover the top left corner and would turn part of the border into
    // client area.
    state.hit_regions.clear();
    state.panel.reset();
  });
  // The fractional scales matter most, because there the page and the border are each rounded and
  // could come apart by a pixel.
  for (const float scale : {1.0f, 1.25f, 1.5f, 1.75f, 2.0f, 2.5f, 3.0f}) {
    for (const bool maximized : {false, true}) {
      SCOPED_TRACE(std::to_string(scale) + (maximized ? " maximized" : " restored"));
      FakeWindow window;
      window.window_scale = scale;
      window.maximized = maximized;
      window.size = {static_cast<std::uint32_t>(std::lround(1000 * scale)),
                     static_cast<std::uint32_t>(std::lround(700 * scale))};
      set_state([&](AppState& state) { state.scale = scale; });
      // The expected hits come from the page's rectangle, not from a second border formula, so the
      // two calculations check each other. At scale 1.5 the border is 7.5: pixels 0 to 7 are free
      // on the left, but only the last 7 of 1500 on the right.
      const PixelRect page = content_bounds(window.size, scale, top_chrome_height, maximized);
      const auto w = static_cast<std::int32_t>(window.size.width);
      const auto h = static_cast<std::int32_t>(window.size.height);
      // A row through the middle of the page stays clear of the corners, where other hits are
      // expected.
      const std::int32_t row = page.y + page.height / 2;
      for (std::int32_t x = 0; x < w; ++x) {
        FrameHit expected = FrameHit::Client;
        if (x < page.x) expected = FrameHit::Left;
        if (x >= page.x + page.width) expected = FrameHit::Right;
        ASSERT_EQ(frame_hit_test(window, x, row), expected) << x;
      }
      const std::int32_t column = page.x + page.width / 2;
      // Starts at the top of the page, since the chrome above it gives caption hits.
      for (std::int32_t y = page.y; y < h; ++y) {
        const FrameHit expected = y < page.y + page.height ? FrameHit::Client : FrameHit::Bottom;
        ASSERT_EQ(frame_hit_test(window, column, y), expected) << y;
      }
      // A maximized window has no border and so no corners to grab.
      if (!maximized) {
        EXPECT_EQ(frame_hit_test(window, 0, h - 1), FrameHit::BottomLeft);
        EXPECT_EQ(frame_hit_test(window, w - 1, h - 1), FrameHit::BottomRight);
      }
    }
  }
}

TEST_F(HostTest, PressAndRelease) {
  struct Case {
    const char* name;
    bool panel;
    std::int32_t down_x, down_y, up_x, up_y;
    std::vector<Command> expected;
  };
  // A command needs press and release on the same region. On empty space a click closes an open
  // panel, but only below the chrome: row 93 is its edge and still leaves the panel open, row 400
  // closes it.
  const Case cases[] = {
      {"same tab", false, 60, 20, 100, 25, {tab0}},
      {"press on one tab, release on another", false, 20, 20, 130, 20, {}},
      {"empty space, no panel", false, 700, 400, 700, 400, {}},
      {"empty space below the chrome closes the panel",
       true,
       700,
       400,
       700,
       400,
       {Command::of(CommandKind::ClosePanel)}},
      {"empty space in the chrome leaves the panel", true, 700, 60, 700, 60, {}},
      {"exactly at the chrome's edge", true, 700, 93, 700, 93, {}},
  };
  for (const Case& c : cases) {
    FakeWindow window;
    set_state([&](AppState& state) {
      if (c.panel)
        state.panel = Panel{PanelKind::Tools, {}};
      else
        state.panel.reset();
    });
    handle_button_down(window, MouseButton::Left, c.down_x, c.down_y);
    // The capture makes sure that the release arrives even when the pointer has left the window by
    // then.
    EXPECT_TRUE(window.captured) << c.name;
    handle_button_up(window, MouseButton::Left, c.up_x, c.up_y);
    EXPECT_FALSE(window.captured) << c.name;
    EXPECT_EQ(drain(), c.expected) << c.name;
    // A press left standing would pair up with a later, unrelated release.
    EXPECT_TRUE(with_app_state([](AppState& s) { return s.pressed.is_none(); })) << c.name;
    // One queued command, one posted message.
    EXPECT_EQ(window.posted.size(), c.expected.size()) << c.name;
  }
}

TEST_F(HostTest, PressOnAFieldKeepsItsFocusAndPressClearsKeyboardFocus) {
  FakeWindow window;
  set_state([](AppState& state) { state.keyboard_focus = tab1; });
  handle_button_down(window, MouseButton::Left, 350, 60);
  // The window must not take the focus here, or the field under the pointer would lose the
  // keyboard.
  EXPECT_EQ(window.focus_takes, 0);
  EXPECT_TRUE(window.captured);
  EXPECT_TRUE(with_app_state([](AppState& s) { return s.keyboard_focus.is_none(); }));
  handle_button_down(window, MouseButton::Left, 20, 20);
  EXPECT_EQ(window.focus_takes, 1);
  // When the capture is taken away no release follows, so the press has to be forgotten here.
  handle_capture_lost();
  EXPECT_TRUE(with_app_state([](AppState& s) { return s.pressed.is_none(); }));
}

TEST_F(HostTest, RightAndMiddleClicks) {
  FakeWindow window;
  // These two buttons act on the release alone, so no press comes first. None of the first three
  // clicks has a meaning for its button.
  handle_button_up(window, MouseButton::Right, 20, 20);     // a tab
  handle_button_up(window, MouseButton::Middle, 520, 320);  // a tile
  handle_button_up(window, MouseButton::Middle, 700, 400);  // nothing
  EXPECT_TRUE(drain().empty());
  handle_button_up(window, MouseButton::Right, 520, 320);
  handle_button_up(window, MouseButton::Middle, 130, 20);
  const auto queued = drain();
  ASSERT_EQ(queued.size(), 2u);
  // The index in the region's command, 3, is passed on to the editor, so it opens for the shortcut
  // that was clicked.
  EXPECT_EQ(queued[0], Command::with_panel(CommandKind::OpenPanel,
                                           Panel{PanelKind::ShortcutEditor, std::size_t{3}}));
  EXPECT_EQ(queued[1], Command::with_index(CommandKind::CloseTab, 1));
}

TEST_F(HostTest, Wheel) {
  struct Case {
    const char* name;
    std::optional<PanelKind> panel;
    bool home;
    std::size_t shortcuts;
    std::int32_t delta;
    std::optional<Command> expected;
  };
  // Only the sign of the delta counts: -480 and -120 both move by 1, and 1 moves by -1. Zero
  // counts as forward. An open panel decides before the page below it, so Appearance blocks
  // scrolling even with nine shortcuts. Without a panel the home page scrolls only when there are
  // more than four.
  const Case cases[] = {
      {"list panel, towards the user", PanelKind::Bookmarks, true, 4, -120,
       Command::with_delta(CommandKind::TurnPage, 1)},
      {"list panel, away", PanelKind::QuickSwitch, false, 4, 1,
       Command::with_delta(CommandKind::TurnPage, -1)},
      {"zero delta is forward", PanelKind::KeyboardShortcuts, true, 4, 0,
       Command::with_delta(CommandKind::TurnPage, 1)},
      {"home, more tiles than fit", std::nullopt, true, 5, -480,
       Command::with_delta(CommandKind::ScrollShortcuts, 1)},
      {"home, up", std::nullopt, true, 5, 480,
       Command::with_delta(CommandKind::ScrollShortcuts, -1)},
      {"home, every tile shown", std::nullopt, true, 4, -120, std::nullopt},
      {"other panel", PanelKind::Appearance, true, 9, -120, std::nullopt},
      {"web page", std::nullopt, false, 9, -120, std::nullopt},
  };
  for (const Case& c : cases) {
    FakeWindow window;
    set_state([&](AppState& state) {
      if (c.panel)
        state.panel = Panel{*c.panel, {}};
      else
        state.panel.reset();
      // An empty address makes the active tab the home page.
      state.tabs[0].address = c.home ? "" : "https://example.com/";
      state.preferences.links.resize(c.shortcuts);
    });
    handle_wheel(window, 500, 300, c.delta);
    const auto queued = drain();
    if (c.expected) {
      ASSERT_EQ(queued.size(), 1u) << c.name;
      EXPECT_EQ(queued[0], *c.expected) << c.name;
      // Checked on its own, so the direction is verified whatever the comparison of commands
      // covers.
      EXPECT_EQ(queued[0].delta, c.expected->delta) << c.name;
    } else {
      EXPECT_TRUE(queued.empty()) << c.name;
    }
  }
}

TEST_F(HostTest, HoverCursorAndLeave) {
  FakeWindow window;
  set_state([](AppState& state) { state.keyboard_focus = tab1; });
  handle_pointer_move(window, 20, 20);
  // Entering a region redraws once for the hover and asks the window to report when the pointer
  // leaves.
  EXPECT_EQ(window.invalidations, 1);
  EXPECT_EQ(window.leave_requests, 1);
  EXPECT_EQ(window_cursor(), CursorShape::Hand);
  EXPECT_TRUE(with_app_state([](AppState& s) { return s.keyboard_focus.is_none(); }));
  // Set again to show that a move within the same region leaves the keyboard's choice alone. Only
  // entering another region clears it.
  set_state([](AppState& state) { state.keyboard_focus = tab1; });
  handle_pointer_move(window, 30, 25);  // the same region
  EXPECT_EQ(window.invalidations, 1);
  EXPECT_EQ(with_app_state([](AppState& s) { return s.keyboard_focus; }), tab1);
  handle_pointer_move(window, 350, 60);
  EXPECT_EQ(window_cursor(), CursorShape::IBeam);
  handle_pointer_left(window);
  // Leaving clears the hovered region. Without that the text cursor of the address box would stay.
  EXPECT_EQ(window_cursor(), CursorShape::Arrow);
  EXPECT_EQ(cursor_for(Command::of(CommandKind::Inert)), CursorShape::Arrow);
}

TEST_F(HostTest, SizeAndAppCommands) {
  FakeWindow window;
  // With the flag set, the size change is ignored: no redraw and no message. Without it, both
  // happen once.
  handle_size_changed(window, true);
  EXPECT_EQ(window.invalidations, 0);
  EXPECT_TRUE(window.posted.empty());
  handle_size_changed(window, false);
  EXPECT_EQ(window.invalidations, 1);
  ASSERT_EQ(window.posted.size(), 1u);
  EXPECT_EQ(window.posted[0].first, MSG_RESIZED);

  for (auto [app, kind] : {std::pair{AppCommand::Back, CommandKind::Back},
                           std::pair{AppCommand::Forward, CommandKind::Forward},
                           std::pair{AppCommand::Refresh, CommandKind::Reload},
                           std::pair{AppCommand::Home, CommandKind::GoHome}}) {
    EXPECT_TRUE(handle_app_command(window, app));
    // Draining in each round leaves just the one command for the next comparison.
    EXPECT_EQ(drain(), std::vector<Command>{Command::of(kind)});
    EXPECT_EQ(window.posted.back().first, MSG_COMMANDS_QUEUED);
  }
}

TEST_F(HostTest, PaintRefusesEmptyAndHugeAreas) {
  // A fixed time is enough, as only the size and state of the painted frame are checked.
  struct NoClock final : Clock {
    Instant now() const override { return {}; }
    LocalTime local_time() const override { return {}; }
  } clock;
  FakeWindow window;
  // This is 64,008,000 pixels. It must be refused with a null pixel pointer, as must an area
  // without width.
  window.size = {8001, 8000};
  EXPECT_EQ(paint_window(window, clock).pixels, nullptr);
  window.size = {0, 700};
  EXPECT_EQ(paint_window(window, clock).pixels, nullptr);
  window.size = {640, 480};
  window.maximized = true;
  const FrameView frame = paint_window(window, clock);
  ASSERT_NE(frame.pixels, nullptr);
  EXPECT_EQ(frame.width, 640u);
  EXPECT_EQ(frame.height, 480u);  // the home page covers the whole client area
  // Painting copies the window's maximized state into AppState, where the drawing code can read
  // it.
  EXPECT_TRUE(with_app_state([](AppState& s) { return s.zoomed; }));
}

// The canvas made on its own thread paints what a new one paints, at the scale
// it was made for and at another, and at scale 1 the home page's first frame
// finds every icon mask it needs there.
TEST(FirstFrame, APreparedCanvasPaintsWhatANewOneDoes) {
  // Both canvases get the same fixed instant and local time, so the animation and the clock cannot
  // make them differ.
  const Instant now = Instant{} + std::chrono::seconds(40);
  const LocalTime evening{2026, 12, 6, 0, 19, 18, 30};
  for (const float scale : {1.0f, 1.5f}) {
    SCOPED_TRACE(scale);
    // Two separate states, apart from the one the fixture resets, so neither canvas can pick up
    // anything from the other.
    auto fresh = std::make_unique<AppState>();
    auto prepared = std::make_unique<AppState>();
    // Waits for the prepared canvas and moves it in before the first paint.
    prepared->canvas = prepare_first_frame().get();
    const std::size_t masks = prepared->canvas.icon_masks.size();
    // Makes sure that masks were really prepared. With an empty set, the comparison of the pixels
    // would say nothing about them.
    EXPECT_GT(masks, 10u);
    const auto w = static_cast<std::uint32_t>(1000 * scale);
    const auto h = static_cast<std::uint32_t>(700 * scale);
    paint_frame(*fresh, w, h, scale, now, evening);
    paint_frame(*prepared, w, h, scale, now, evening);
    // Compared inside EXPECT_TRUE, because EXPECT_EQ would try to print both pixel buffers on
    // failure.
    EXPECT_TRUE(fresh->canvas.pixels == prepared->canvas.pixels);
    if (scale == 1.0f) {
      // An unchanged count means that painting added no mask. This holds for scale 1 only, so at
      // 1.5 just the pixels are compared.
      EXPECT_EQ(prepared->canvas.icon_masks.size(), masks);
    }
  }
}

}  // namespace
}  // namespace lumarind
