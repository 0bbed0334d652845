/*
 * Checks the tool text helpers by value and the panel bodies by painting them into an in-memory
 * canvas. A Scene owns the state, canvas and clock; a test sets the state it needs, calls paint
 * with one body function, then reads back the hit regions, field slots and pixels left in that
 * state. Labels and texts are verified by painting the expected control or text on a second, clean
 * canvas and comparing an area of the two. Expected positions are worked out from the rectangle
 * content_for returns, so the layout constants are repeated here and must change together with the
 * bodies.
 */
#include "ui/bodies.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <numbers>
#include <optional>
#include <string>
#include <vector>

#include "config/build_settings.h"
#include "dialog/controls.h"
#include "ui/theme.h"
#include "ui/tool_text.h"

namespace lumarind {
namespace {

using namespace std::chrono_literals;

// A fixed instant keeps results independent of the real clock, and lies far enough from the
// clock's zero for tests to step back from it, as in t0 - 5s.
const Instant t0 = Instant{} + 1000s;

// ---------------------------------------------------------------- text helpers

TEST(ToolText, MusicTimes) {
  struct Case {
    std::uint32_t ms;
    std::string text;
  };
  // Seconds are cut, not rounded, and minutes run on without hours. The largest value,
  // 4,294,967,295 ms, is 4,294,967 whole seconds, or 71,582 minutes and 47 seconds.
  const Case cases[] = {
      {0, "0:00"},          {999, "0:00"},
      {61'500, "1:01"},     {185'000, "3:05"},
      {3'600'000, "60:00"}, {std::numeric_limits<std::uint32_t>::max(), "71582:47"},
  };
  for (const auto& c : cases) EXPECT_EQ(music_time_text(c.ms), c.text) << c.ms;
}

TEST(ToolText, MusicProgressIsAClampedShare) {
  // 61,500 / 185,000 is 0.3324, which is within the tolerance of one third.
  EXPECT_NEAR(music_progress(61'500, 185'000), 1.0 / 3, 0.001);
  // With no track the length is zero, and the share must be 0 instead of the result of 0 / 0.
  EXPECT_EQ(music_progress(0, 0), 0.0f);
  EXPECT_EQ(music_progress(0, 185'000), 0.0f);
  // A position past the end must not give more than 1, or the bar would be filled beyond its
  // width.
  EXPECT_EQ(music_progress(190'000, 185'000), 1.0f);
}

TEST(ToolText, StopwatchText) {
  struct Case {
    std::uint64_t ms;
    std::string text;
  };
  // The last pair is hundredths, cut from the milliseconds: 61,234 ms is 1 min, 1 s and 234 / 10 =
  // 23. Minutes have at least two digits and grow to three or four.
  const Case cases[] = {
      {0, "00:00:00"},          {61'234, "01:01:23"},    {59'999, "00:59:99"},
      {6'000'000, "100:00:00"}, {5'999'999, "99:59:99"}, {60'000'000, "1000:00:00"},
  };
  for (const auto& c : cases) EXPECT_EQ(stopwatch_text(c.ms), c.text) << c.ms;
}

TEST(ToolText, StopwatchTotalAddsTheCurrentRun) {
  // Stopped: only the earlier runs.
  EXPECT_EQ(stopwatch_ms(61'234ms, std::nullopt, t0), 61'234u);
  // Running: 1.5 s earlier plus 2.25 s now.
  EXPECT_EQ(stopwatch_ms(1500ms, t0, t0 + 2250ms), 3750u);
  // The millisecond cut is taken on the total, not on each part.
  EXPECT_EQ(stopwatch_ms(600us, t0, t0 + 600us), 1u);
  // A reading before the start adds nothing rather than wrapping.
  EXPECT_EQ(stopwatch_ms(1s, t0, t0 - 5s), 1000u);
  // A negative total gives 0, because converting it to the unsigned result would wrap to a huge
  // reading.
  EXPECT_EQ(stopwatch_ms(-5s, std::nullopt, t0), 0u);
}

TEST(ToolText, OrbitSecondsLeft) {
  struct Case {
    Duration elapsed;
    std::uint32_t left;
  };
  // Seconds left are rounded up: after 3.2 s there remain 11.8, shown as 12, and after 1 ns still
  // 15. So 0 appears only once the full 15 s are over. A reading before the start is held at 15.
  const Case cases[] = {
      {0s, 15}, {1ns, 15},     {1s, 14},   {3200ms, 12}, {14'999ms, 1},
      {15s, 0}, {15'400ms, 0}, {3600s, 0}, {-2s, 15},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(orbit_seconds_left(t0, t0 + c.elapsed), c.left) << c.elapsed.count();
  }
  // With no game running the full time is reported, which is what the idle status line shows.
  EXPECT_EQ(orbit_seconds_left(std::nullopt, t0), 15u);
}

TEST(ToolText, OrbitStatusLine) {
  // Three different numbers, so that arguments taken in the wrong order would change the text.
  EXPECT_EQ(orbit_status_text(3, 12, 10), "3 hits    \u00b7    12 s    \u00b7    Best 10");
}

TEST(ToolText, OrbPositionsRepeatEveryGame) {
  // The position depends on the hit count alone, so the same count leads to the same spot in each
  // game.
  const OrbSpot first = orbit_orb_fraction(0);
  const OrbSpot second = orbit_orb_fraction(1);
  EXPECT_NEAR(first.x, 0.09, 0.005);
  EXPECT_NEAR(first.y, 0.69, 0.005);
  EXPECT_NEAR(second.x, 0.03, 0.005);
  EXPECT_NEAR(second.y, 0.85, 0.005);
  // Inside the field less its margin, for any hit count.
  for (const std::uint32_t hits : {0u, 1u, 7u, 1000u, std::numeric_limits<std::uint32_t>::max()}) {
    // A margin of 24 on each side of the field leaves x from 124 to 100 + 442 - 24 = 518, and y
    // from 224 to 200 + 213 - 24 = 389.
    const OrbSpot c = orbit_orb_centre({100, 200, 442, 213}, hits);
    EXPECT_GE(c.x, 124);
    EXPECT_LE(c.x, 518);
    EXPECT_GE(c.y, 224);
    EXPECT_LE(c.y, 389);
  }
  // The centre is the fraction scaled over the field less both margins: 442 - 48 = 394 across and
  // 213 - 48 = 165 down.
  const OrbSpot c = orbit_orb_centre({100, 200, 442, 213}, 0);
  EXPECT_DOUBLE_EQ(c.x, 124 + 394 * first.x);
  EXPECT_DOUBLE_EQ(c.y, 224 + 165 * first.y);
}

// ---------------------------------------------------------------- bodies

// The content rectangle the panel frame gives a card of `card_height` in a
// window of W x H.
PanelContent content_for(float card_height, float W, float H) {
  // The card is at most 490 wide and keeps 16 free on each side of a narrower window.
  const float w = std::min(490.0f, W - 32);
  // A card too tall for the window is cut so that, centred below the top 93, it keeps 10 above and
  // below. At H = 465 it is 352 high, from y 103 to 455.
  const float h = std::min(card_height, H - 113);
  const float x = (W - w) / 2;
  const float y = 93 + (H - 93 - h) / 2;
  // Fields are left, top, width, bottom edge and card height. A 447 card in a 1170 x 800 window
  // sits at (340, 223) and gives {364, 292, 442, 670, 447}. The fourth value is a y coordinate,
  // not a height, which is why tests subtract from it to place bottom buttons.
  return {x + 24, y + 69, w - 48, y + h, h};
}

// A state with a canvas of W x H at scale 1 and the Violet theme.
struct Scene {
  AppState state;
  float width, height;
  // Handed to the body as the current time; tests of running games and timers move it before they
  // call paint.
  Instant now = t0;

  Scene(float W, float H, std::optional<Panel> panel = std::nullopt) : width(W), height(H) {
    state.panel = panel;
    // Scale 1 makes layout units equal to pixels, which the pixel helpers below rely on.
    state.canvas.resize(static_cast<std::uint32_t>(W), static_cast<std::uint32_t>(H), 1.0f);
  }

  void paint(void (*body)(Paint&, const PanelContent&), const PanelContent& content) {
    // Regions and slots are reset so that they describe this one body. The pixels are not cleared
    // here, so tests make a new Scene for each case they paint.
    state.hit_regions.clear();
    state.field_slots = {};
    // Accent and hue come from the stored preference, so a test must choose the theme before it
    // calls paint.
    const Theme theme = theme_from_index(state.preferences.theme);
    Paint p{state, state.canvas, now, 0, width, height, accent(theme), theme_hue(theme)};
    body(p, content);
  }

  std::vector<HitRegion> regions(const Command& command) const {
    std::vector<HitRegion> found;
    // Returns copies of all matches in the order they were recorded. Commands compare with their
    // payload, so SetTheme with index 2 does not match SetTheme with index 3.
    for (const auto& r : state.hit_regions) {
      if (r.command == command) found.push_back(r);
    }
    return found;
  }

  Colour pixel(float x, float y) const {
    // Rows are stored one after another. Fractions are cut, so y = 431.5 reads row 431; the point
    // must lie on the canvas, as nothing checks it.
    return state.canvas
        .pixels[static_cast<std::size_t>(y) * state.canvas.width + static_cast<std::size_t>(x)];
  }
};

void expect_region(const Scene& scene, const Command& command, Rect rect) {
  const auto found = scene.regions(command);
  // Requires exactly one match, which also catches a region recorded twice. A failure here returns
  // from this helper only, before found[0] is read; the calling test goes on.
  ASSERT_EQ(found.size(), 1u) << describe(command);
  EXPECT_FLOAT_EQ(found[0].x, rect.x) << describe(command);
  EXPECT_FLOAT_EQ(found[0].y, rect.y) << describe(command);
  EXPECT_FLOAT_EQ(found[0].width, rect.w) << describe(command);
  EXPECT_FLOAT_EQ(found[0].height, rect.h) << describe(command);
}

// `draw` painted alone on a clean canvas of the scene's size and theme.
std::unique_ptr<Scene> drawn_alone(const Scene& scene, const std::function<void(Paint&)>& draw) {
  // The same size as the scene gives both canvases the same row length, which same_area needs.
  auto alone = std::make_unique<Scene>(scene.width, scene.height);
  const Theme theme = theme_from_index(scene.state.preferences.theme);
  // The scene's own time and theme are used, but hit regions that `draw` records go to the
  // throwaway state and leave the scene under test as it was.
  Paint p{alone->state, alone->state.canvas, scene.now,     0,
          scene.width,  scene.height,        accent(theme), theme_hue(theme)};
  draw(p);
  return alone;
}

// Whether the two scenes hold the same pixels in columns [x0, x1) of rows [y0, y1).
bool same_area(const Scene& a, const Scene& b, float x0, float x1, float y0, float y1) {
  // One row length serves both canvases, so the scenes must be equally wide. Bounds are cut to
  // whole pixels and must lie on the canvas; an empty range counts as equal.
  const auto w = a.state.canvas.width;
  for (auto y = static_cast<std::size_t>(y0); y < static_cast<std::size_t>(y1); ++y) {
    for (auto x = static_cast<std::size_t>(x0); x < static_cast<std::size_t>(x1); ++x) {
      if (a.state.canvas.pixels[y * w + x] != b.state.canvas.pixels[y * w + x]) return false;
    }
  }
  return true;
}

// Whether the middle band of a control (clear of its rounded ends) looks as
// the control drawn alone with `draw` would: how label texts are checked.
bool looks_like(const Scene& scene, Rect rect, const std::function<void(Paint&)>& draw) {
  const auto alone = drawn_alone(scene, draw);
  // Leaves out 22 columns at each end and takes the 12 rows around the middle. For a 111-wide
  // button that is 67 columns. A control 44 wide or less leaves no columns and would match
  // anything, so small ones need another check.
  return same_area(scene, *alone, rect.x + 22, rect.x + rect.w - 22, rect.y + rect.h / 2 - 6,
                   rect.y + rect.h / 2 + 6);
}

// Whether all of `rect` holds exactly what `draw` paints on a clean canvas:
// how texts drawn straight onto the card are checked.
bool same_pixels(const Scene& scene, Rect rect, const std::function<void(Paint&)>& draw) {
  // Nothing is trimmed here, so the background counts too: anything else the body paints inside
  // `rect` makes the check fail.
  const auto alone = drawn_alone(scene, draw);
  return same_area(scene, *alone, rect.x, rect.x + rect.w, rect.y, rect.y + rect.h);
}

// Whether `text` is drawn at (x, y) in `style`, checked over the band
// (x, y - 10, width, 20).
bool shows_text(const Scene& scene, std::string_view text, float x, float y, float width,
                const TextStyle& style) {
  // The y passed to draw_text is the middle of the band, hence 10 rows on either side. Text
  // reaching past `width` is compared only up to there.
  return same_pixels(scene, {x, y - 10, width, 20},
                     [&](Paint& p) { p.canvas.draw_text(text, x, y, style); });
}

bool shows_button(const Scene& scene, Rect rect, const Command& command, std::string_view label,
                  bool primary) {
  // Label and primary look both shape the expected picture, so a wrong one of either shows up.
  // Where the button is clickable is left to expect_region.
  return looks_like(scene, rect, [&](Paint& p) { text_button(p, rect, command, label, primary); });
}

Command open(PanelKind kind) {
  return Command::with_panel(CommandKind::OpenPanel, Panel{kind, std::nullopt});
}

TEST(Appearance, SwatchesFollowTheCardHeight) {
  struct Case {
    float H;
    float sh;
  };
  // 497 gives a 384 card (below 385), 498 a 385 card.
  for (const Case c : {Case{800, 78}, Case{498, 78}, Case{497, 60}, Case{465, 60}}) {
    SCOPED_TRACE(c.H);
    Scene scene(1170, c.H);
    // The same wanted height of 447 is passed each time; the window height alone cuts the card, to
    // 385 at 498 and to 384 at 497.
    const PanelContent content = content_for(447, 1170, c.H);
    scene.paint(paint_appearance_body, content);
    // Five swatches with four gaps of 5 between them: (442 - 20) / 5 = 84.4.
    const float sw = (content.cw - 20) / 5;
    EXPECT_FLOAT_EQ(sw, 84.4f);
    for (std::size_t i = 0; i < 5; ++i) {
      expect_region(scene, Command::with_index(CommandKind::SetTheme, i),
                    {content.cx + static_cast<float>(i) * (sw + 5), content.cy, sw, c.sh});
    }
    const float y0 = content.cy + c.sh + 10;
    // Rows share what is left under the swatches, up to 53 each. At H = 800 that is (670 - 380 -
    // 14) / 5 = 55.2, so 53; at 497, with the lower swatches, (487 - 242 - 14) / 5 = 46.2.
    const float rh = std::min(53.0f, (content.yb - y0 - 14) / 5);
    const Command rows[] = {
        Command::of(CommandKind::ToggleMotion),    Command::of(CommandKind::ImportBookmarks),
        Command::of(CommandKind::OpenVpnSettings), open(PanelKind::KeyboardShortcuts),
        open(PanelKind::ShortcutEditor),
    };
    // `rh` is the distance from row to row; 6 of it stays free as the gap, so the clickable height
    // is rh - 6.
    for (std::size_t i = 0; i < 5; ++i) {
      expect_region(scene, rows[i],
                    {content.cx, y0 + static_cast<float>(i) * rh, content.cw, rh - 6});
    }
    // The last row ends inside the card.
    EXPECT_LE(y0 + 5 * rh - 6, content.yb);
  }
}

TEST(Appearance, SelectedSwatchLookWinsOverHover) {
  struct Case {
    std::uint32_t theme;
    std::uint64_t hovered;
    std::uint64_t probe;
    Colour fill;
  };
  const Colour violet_selected = 0x252230, rose_selected = 0x2e2227, hover = 0x202026;
  // Theme in use, swatch hovered, swatch whose pixel is read, and the colour expected there.
  const Case cases[] = {
      {0, 0, 0, violet_selected},  // selected and hovered
      {0, 2, 2, hover},            // hovered only
      {0, 2, 3, 0x000000},         // neither: nothing behind the ball
      {4, 4, 4, rose_selected},    // the fill follows the current theme
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.probe);
    Scene scene(1170, 800);
    scene.state.preferences.theme = c.theme;
    scene.state.hover = Command::with_index(CommandKind::SetTheme, c.hovered);
    const PanelContent content = content_for(447, 1170, 800);
    // Only the body is painted, without the panel's frame, so a swatch with no fill shows the
    // black of the clean canvas.
    scene.paint(paint_appearance_body, content);
    const auto r = scene.regions(Command::with_index(CommandKind::SetTheme, c.probe));
    ASSERT_EQ(r.size(), 1u);
    // Left of the ball's glow, above the name.
    EXPECT_EQ(scene.pixel(r[0].x + 5, r[0].y + 30), c.fill);
  }
}

TEST(Appearance, MotionHintReadsTheStoredPreference) {
  const PanelContent content = content_for(447, 1170, 800);
  // Under the 78-high swatches and a gap of 10 comes the first row: 53 less the gap of 6 makes 47.
  const Rect row{content.cx, content.cy + 78 + 10, content.cw, 47};
  auto motion_row = [&](std::string_view hint) {
    // `hint` is captured by value because it is a parameter of the outer lambda and would be gone
    // when the returned one runs.
    return [&, hint](Paint& p) {
      list_row(p, row, Command::of(CommandKind::Inert), "slider", "Animated background", hint);
    };
  };
  struct Case {
    bool preference, system;
    std::string_view hint;
  };
  // The middle case tells the two sources apart: the preference is on while the system stops
  // motion, and the hint must still read On.
  for (const Case c :
       {Case{true, true, "On"}, Case{true, false, "On"}, Case{false, false, "Off"}}) {
    Scene scene(1170, 800);
    scene.state.preferences.motion = c.preference;
    scene.state.motion_enabled = c.preference && c.system;
    scene.paint(paint_appearance_body, content);
    EXPECT_TRUE(looks_like(scene, row, motion_row(c.hint))) << c.hint;
    // The opposite hint must not match, which proves that the compared band really covers the
    // hint.
    EXPECT_FALSE(looks_like(scene, row, motion_row(c.hint == "On" ? "Off" : "On"))) << c.hint;
  }
}

TEST(Tools, RowsShareTheCardHeight) {
  struct Case {
    PanelContent content;
    float rh;
  };
  // Five rows share the height less 15, up to 53 each: (623 - 339 - 15) / 5 = 53.8 in the tall
  // window and 53.6 in the low one. The hand-made third rectangle is small enough to go below the
  // limit.
  const Case cases[] = {
      {content_for(353, 1170, 800), 53},
      {content_for(353, 1170, 465), 53},
      {{10, 20, 300, 220, 269}, 37},  // (220 - 20 - 15) / 5
  };
  const Command rows[] = {
      Command::of(CommandKind::OpenKovaSports),
      open(PanelKind::Scratchpad),
      open(PanelKind::Stopwatch),
      open(PanelKind::KeyboardShortcuts),
      open(PanelKind::QuickSwitch),
  };
  for (const auto& c : cases) {
    Scene scene(1170, 800);
    scene.paint(paint_tools_body, c.content);
    // The exact count rules out extra regions that the checks by command would miss.
    ASSERT_EQ(scene.state.hit_regions.size(), 5u);
    for (std::size_t i = 0; i < 5; ++i) {
      expect_region(
          scene, rows[i],
          {c.content.cx, c.content.cy + static_cast<float>(i) * c.rh, c.content.cw, c.rh - 7});
    }
  }
}

TEST(Launchers, RowsShowTheirIconLabelAndHint) {
  struct Row {
    std::string_view icon, label;
    std::optional<std::string_view> hint;
  };
  struct Case {
    void (*body)(Paint&, const PanelContent&);
    PanelContent content;
    // First row's top, distance between row tops, and the part of that distance left free under a
    // row.
    float top, pitch, gap;
    std::vector<Row> rows;
  };
  const PanelContent appearance = content_for(447, 1170, 800);
  const PanelContent tools = content_for(353, 1170, 800);
  const float y0 = appearance.cy + 78 + 10;
  const Case cases[] = {
      {paint_appearance_body,
       appearance,
       y0,
       std::min(53.0f, (appearance.yb - y0 - 14) / 5),
       6,
       {{"slider", "Animated background", "On"},
        {"book", "Import bookmarks", "HTML"},
        {"world", config::for_windows ? "Windows VPN settings" : "VPN settings", "Open"},
        {"grid", "Keyboard shortcuts", std::nullopt},
        {"plus", "Add shortcut", std::nullopt}}},
      {paint_tools_body,
       tools,
       tools.cy,
       std::min(53.0f, (tools.yb - tools.cy - 15) / 5),
       7,
       {{"calendar", "KOVA Sports", "Alt + G"},
        {"note", "Scratchpad", std::nullopt},
        {"clock", "Stopwatch", std::nullopt},
        {"grid", "Keyboard shortcuts", std::nullopt},
        {"search", "Quick switch", "Ctrl + K"}}},
  };
  for (const auto& c : cases) {
    Scene scene(1170, 800);
    // The first row's expected hint is On, so the preference is set here instead of relying on its
    // default.
    scene.state.preferences.motion = true;
    scene.paint(c.body, c.content);
    for (std::size_t i = 0; i < c.rows.size(); ++i) {
      const Row& row = c.rows[i];
      const Rect rect{c.content.cx, c.top + static_cast<float>(i) * c.pitch, c.content.cw,
                      c.pitch - c.gap};
      // Inert replaces the real command since only pixels are compared; the commands themselves
      // are checked in the tests above.
      EXPECT_TRUE(looks_like(scene, rect, [&](Paint& p) {
        list_row(p, rect, Command::of(CommandKind::Inert), row.icon, row.label, row.hint);
      })) << row.label;
    }
  }
}

TEST(ShortcutEditor, FieldsAndButtonsForAddingAndEditing) {
  const PanelContent c = content_for(253, 1170, 800);
  const Command save = Command::of(CommandKind::SaveShortcut);
  const Command remove = Command::of(CommandKind::RemoveShortcut);
  // An empty index means a new shortcut is being added; 2 means that the shortcut at that index is
  // being edited.
  for (const std::optional<std::size_t> editing :
       {std::optional<std::size_t>{}, std::optional<std::size_t>{2}}) {
    SCOPED_TRACE(editing.has_value());
    Scene scene(1170, 800, Panel{PanelKind::ShortcutEditor, editing});
    scene.paint(paint_shortcut_editor_body, c);
    // The slot is where the text field goes inside its drawn box: 14 in from the sides and 11 from
    // the top, and 11 + 22 + 11 makes the box height of 44.
    EXPECT_EQ(scene.state.field_slots[2], (Rect{c.cx + 14, c.cy + 11, c.cw - 28, 22}));
    EXPECT_EQ(scene.state.field_slots[3], (Rect{c.cx + 14, c.cy + 66, c.cw - 28, 22}));
    // Slot 4 belongs to the scratchpad's note, so this panel must leave it empty.
    EXPECT_FALSE(scene.state.field_slots[4]);
    ASSERT_FALSE(scene.regions(Command::with_index(CommandKind::FocusField, 2)).empty());
    // Only the first region's top is compared; the check allows more than one region with this
    // command.
    EXPECT_EQ(scene.regions(Command::with_index(CommandKind::FocusField, 2))[0].y, c.cy);
    ASSERT_FALSE(scene.regions(Command::with_index(CommandKind::FocusField, 3)).empty());
    EXPECT_EQ(scene.regions(Command::with_index(CommandKind::FocusField, 3))[0].y, c.cy + 55);
    if (editing) {
      // Halves of 217 in a width of 442 leave a gap of 8 between Remove and Save.
      const float half = c.cw / 2 - 4;
      expect_region(scene, remove, {c.cx, c.yb - 65, half, 41});
      expect_region(scene, save, {c.cx + c.cw - half, c.yb - 65, half, 41});
      EXPECT_TRUE(shows_button(scene, {c.cx, c.yb - 65, half, 41}, remove, "Remove", false));
      EXPECT_TRUE(
          shows_button(scene, {c.cx + c.cw - half, c.yb - 65, half, 41}, save, "Save", true));
    } else {
      // A shortcut not yet saved cannot be removed, so Save takes the whole width.
      EXPECT_TRUE(scene.regions(remove).empty());
      expect_region(scene, save, {c.cx, c.yb - 65, c.cw, 41});
      EXPECT_TRUE(shows_button(scene, {c.cx, c.yb - 65, c.cw, 41}, save, "Save", true));
    }
  }
}

TEST(ShortcutEditor, EmptyAddressShowsTheExampleAddress) {
  const PanelContent c = content_for(253, 1170, 800);
  Scene scene(1170, 800, Panel{PanelKind::ShortcutEditor, std::nullopt});
  scene.paint(paint_shortcut_editor_body, c);
  // The second box, 55 below the first. Its address is left empty, so the box must show the
  // placeholder text.
  const Rect box{c.cx, c.cy + 55, c.cw, 44};
  EXPECT_TRUE(looks_like(scene, box, [&](Paint& p) {
    text_box(p, box, shortcut_address_field, config::example_address);
  }));
  EXPECT_TRUE(config::example_address.starts_with("https://"));
}

TEST(Music, WithoutATrackOnlyTheChooser) {
  const PanelContent c = content_for(267, 1170, 800);
  Scene scene(1170, 800);
  scene.paint(paint_music_body, c);
  // A single region means that neither seeking nor playing can be clicked before a track is
  // loaded.
  ASSERT_EQ(scene.state.hit_regions.size(), 1u);
  expect_region(scene, Command::of(CommandKind::ChooseTrack), {c.cx, c.yb - 64, 111, 40});
  EXPECT_TRUE(shows_button(scene, {c.cx, c.yb - 64, 111, 40}, Command::of(CommandKind::ChooseTrack),
                           "Choose file", false));
  // The bar is empty all the way from its left end.
  EXPECT_EQ(scene.pixel(c.cx + 4, c.cy + 49.5f), 0x303039u);
}

TEST(Music, LoadedTrackShowsProgressAndTransport) {
  const PanelContent c = content_for(267, 1170, 800);
  for (const bool playing : {false, true}) {
    Scene scene(1170, 800);
    scene.state.track_name = "song.mp3";
    scene.state.track_length_ms = 185'000;
    scene.state.track_position_ms = 61'500;
    scene.state.playing = playing;
    scene.paint(paint_music_body, c);
    const float y = c.yb - 64;
    expect_region(scene, Command::of(CommandKind::ChooseTrack), {c.cx, y, 111, 40});
    // The row holds 111 for the chooser, a gap of 9, two 68-wide seek buttons with gaps of 8, and
    // the play button from 272 to the right edge, 170 wide.
    expect_region(scene, Command::with_delta(CommandKind::SeekTrack, -10), {c.cx + 120, y, 68, 40});
    expect_region(scene, Command::with_delta(CommandKind::SeekTrack, 10), {c.cx + 196, y, 68, 40});
    const Rect play{c.cx + 272, y, c.cw - 272, 40};
    expect_region(scene, Command::of(CommandKind::PlayPause), play);
    EXPECT_TRUE(shows_button(scene, play, Command::of(CommandKind::PlayPause),
                             playing ? "Pause" : "Play", true));
    // Rejecting the other label shows that the two differ inside the compared band.
    EXPECT_FALSE(shows_button(scene, play, Command::of(CommandKind::PlayPause),
                              playing ? "Play" : "Pause", true));
    // One third filled: accent before cw / 3, the track colour after it.
    const Colour violet = 0xb599fa;
    // The fill is 442 x 0.3324 = 146.9 wide. The probes lie at 143.3 and 151.3, about 4 to either
    // side of its end, clear of the blended edge.
    EXPECT_EQ(scene.pixel(c.cx + c.cw / 3 - 4, c.cy + 49.5f), violet);
    EXPECT_EQ(scene.pixel(c.cx + c.cw / 3 + 4, c.cy + 49.5f), 0x303039u);
  }
}

TEST(Music, TitleTimesAndFileHintFollowTheTrack) {
  const PanelContent c = content_for(267, 1170, 800);
  const TextStyle title_style{15, 0xf8f8fb, 0, 0, FontFace::Bold};
  const TextStyle muted{12, 0xaaaab8};
  // Eighty wide letters overflow the 392 available, which forces the title to be cut.
  const std::string long_name(80, 'w');
  struct Case {
    std::string name;
    std::uint32_t length, position;
    std::string title, position_text, length_text;
  };
  // An empty expected title marks the case whose title is computed with elide_text. 3,659,999 ms
  // reads 60:59, as the last 999 ms are cut.
  const Case cases[] = {
      {"", 0, 0, "Choose a local audio file", "0:00", "0:00"},
      {"Harbour lights.mp3", 185'000, 61'500, "Harbour lights.mp3", "1:01", "3:05"},
      {"loop.wav", 3'659'999, 3'600'000, "loop.wav", "60:00", "60:59"},
      {long_name + ".mp3", 1000, 0, "", "0:00", "0:01"},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name);
    Scene scene(1170, 800);
    scene.state.track_name = k.name;
    scene.state.track_length_ms = k.length;
    scene.state.track_position_ms = k.position;
    scene.paint(paint_music_body, c);
    // A title too wide for its space is cut to the width less the icon's room.
    const std::string title =
        k.title.empty() ? scene.state.canvas.elide_text(k.name, title_style, c.cw - 50) : k.title;
    // An empty title would equal a blank band, and the comparison below would then prove nothing.
    EXPECT_NE(title, "");
    EXPECT_TRUE(shows_text(scene, title, c.cx + 32, c.cy + 10, c.cw - 50, title_style));
    EXPECT_TRUE(shows_text(scene, k.position_text, c.cx, c.cy + 70, 60, muted));
    // The length starts a fixed 36 left of the right edge, not aligned by its own width, so longer
    // times still begin there.
    EXPECT_TRUE(shows_text(scene, k.length_text, c.cx + c.cw - 36, c.cy + 70, 36, muted));
    // The hint must appear when the length is 0 and be absent otherwise, so both directions are
    // checked in one line.
    EXPECT_EQ(shows_text(scene, "MP3 or WAV", c.cx + 126, c.yb - 44, 100, muted), k.length == 0);
  }
}

TEST(Music, SeekBackLabelUsesTheMinusSign) {
  const PanelContent c = content_for(267, 1170, 800);
  Scene scene(1170, 800);
  // A length above zero is enough to bring up the seek buttons; the track needs no name.
  scene.state.track_length_ms = 1000;
  scene.paint(paint_music_body, c);
  // The 68-wide button's middle band is narrower than the check's margins, so
  // compare the whole button on a clean canvas.
  const Rect back{c.cx + 120, c.yb - 64, 68, 40};
  auto drawn_as = [&](std::string_view label) {
    Scene alone(1170, 800);
    // The default Violet accent and its hue are written out, because this canvas is made without
    // drawn_alone.
    Paint p{alone.state, alone.state.canvas, t0, 0, 1170, 800, 0xb599fa, 257};
    text_button(p, back, Command::of(CommandKind::Inert), label, false);
    // Covers the whole button with its corners, which works as nothing else is painted in this
    // rectangle.
    for (auto y = static_cast<std::size_t>(back.y); y < static_cast<std::size_t>(back.y + back.h);
         ++y) {
      for (auto x = static_cast<std::size_t>(back.x); x < static_cast<std::size_t>(back.x + back.w);
           ++x) {
        if (alone.state.canvas.pixels[y * 1170 + x] != scene.state.canvas.pixels[y * 1170 + x]) {
          return false;
        }
      }
    }
    return true;
  };
  EXPECT_TRUE(drawn_as("\u221210 s"));
  // A plain hyphen must look different, or the check above could not tell the two signs apart.
  EXPECT_FALSE(drawn_as("-10 s"));
}

TEST(Orbit, IdleShowsPlayCentredInTheField) {
  const PanelContent c = content_for(366, 1170, 800);
  // The field starts 60 below the content top and ends 24 above the card's bottom: 366 - 69 - 84 =
  // 213 high.
  const float fh = c.yb - c.cy - 84;
  // Half the button's size is taken from the field's centre: 585 - 67 = 518 and 499 - 21 = 478.
  const Rect button{c.cx + c.cw / 2 - 67, c.cy + 60 + fh / 2 - 21, 134, 42};
  // Hits without a running game mean that one has ended, which turns the label into Play again.
  for (const std::uint32_t hits : {0u, 5u}) {
    Scene scene(1170, 800);
    scene.state.orbit_hits = hits;
    scene.paint(paint_orbit_body, c);
    expect_region(scene, Command::of(CommandKind::StartOrbit), button);
    EXPECT_TRUE(scene.regions(Command::of(CommandKind::OrbitHit)).empty());
    EXPECT_TRUE(shows_button(scene, button, Command::of(CommandKind::StartOrbit),
                             hits == 0 ? "Play" : "Play again", true));
  }
}

TEST(Orbit, RunningGameShowsTheOrbWhereTheHitCountPutsIt) {
  const PanelContent c = content_for(366, 1170, 800);
  const float fh = c.yb - c.cy - 84;
  EXPECT_FLOAT_EQ(fh, 213);
  struct Case {
    std::uint32_t hits;
    double fx, fy;
  };
  for (const Case k : {Case{0, 0.09, 0.69}, Case{1, 0.03, 0.85}}) {
    Scene scene(1170, 800);
    scene.state.orbit_started = t0;
    scene.state.orbit_hits = k.hits;
    scene.now = t0 + 3200ms;
    scene.paint(paint_orbit_body, c);
    EXPECT_TRUE(scene.regions(Command::of(CommandKind::StartOrbit)).empty());
    const auto hit = scene.regions(Command::of(CommandKind::OrbitHit));
    ASSERT_EQ(hit.size(), 1u);
    EXPECT_FLOAT_EQ(hit[0].width, 34);
    EXPECT_FLOAT_EQ(hit[0].height, 34);
    // The region is a 34 x 34 square around the orb, so 17 from its corner is the centre.
    const double x = hit[0].x + 17, y = hit[0].y + 17;
    // Undoes the placing to get the fraction back: the margin of 24 is taken off, and vertically
    // also the 60 above the field, hence 84.
    EXPECT_NEAR((x - (c.cx + 24)) / (c.cw - 48), k.fx, 0.005);
    EXPECT_NEAR((y - (c.cy + 84)) / (fh - 48), k.fy, 0.005);
    EXPECT_EQ(scene.pixel(static_cast<float>(x), static_cast<float>(y)), 0xb599fau);
  }
}

TEST(Orbit, StatusLineCountsDownFromTheGameStart) {
  const PanelContent c = content_for(366, 1170, 800);
  struct Case {
    std::optional<Duration> elapsed;  // none: no game runs
    std::uint32_t hits, best;
    std::string status;
  };
  const Case cases[] = {
      {std::nullopt, 0, 0, "0 hits    \u00b7    15 s    \u00b7    Best 0"},
      {std::nullopt, 7, 10, "7 hits    \u00b7    15 s    \u00b7    Best 10"},
      {0ms, 0, 10, "0 hits    \u00b7    15 s    \u00b7    Best 10"},
      {3200ms, 3, 10, "3 hits    \u00b7    12 s    \u00b7    Best 10"},
      // Hit counts that put the orb low in the field: near the top its glow
      // reaches the status line.
      {15'400ms, 5, 10, "5 hits    \u00b7    0 s    \u00b7    Best 10"},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.status);
    Scene scene(1170, 800);
    // Without an elapsed time orbit_started stays empty, so hits of an ended game are shown beside
    // the full 15 s.
    if (k.elapsed) {
      scene.state.orbit_started = t0;
      scene.now = t0 + *k.elapsed;
    }
    scene.state.orbit_hits = k.hits;
    scene.state.preferences.orbit = k.best;
    scene.paint(paint_orbit_body, c);
    // This line is painted above the field and must look the same whether or not a game runs.
    EXPECT_TRUE(shows_text(scene, "Catch the glowing orb as many times as you can.", c.cx, c.cy + 6,
                           c.cw, {13, 0xaaaab8}));
    EXPECT_TRUE(
        shows_text(scene, k.status, c.cx, c.cy + 38, c.cw, {14, 0xf8f8fb, 0, 0, FontFace::Bold}));
  }
}

TEST(Orbit, OrbPulsesOnlyWithMotion) {
  const PanelContent c = content_for(366, 1170, 800);
  // At pi/10 s the pulse is at its widest, radius 17.
  const auto widest =
      std::chrono::duration_cast<Duration>(std::chrono::duration<double>(std::numbers::pi / 10));
  for (const bool motion : {true, false}) {
    Scene scene(1170, 800);
    // The effective motion flag is set here, not the stored preference, since the pulse has to
    // follow the former.
    scene.state.motion_enabled = motion;
    scene.state.orbit_started = t0;
    scene.now = t0 + widest;
    scene.paint(paint_orbit_body, c);
    const auto hit = scene.regions(Command::of(CommandKind::OrbitHit));
    ASSERT_EQ(hit.size(), 1u);
    // The same offset serves both cases, so the clickable square must not shrink when the pulse is
    // off.
    const float x = hit[0].x + 17, y = hit[0].y + 17;
    // A pixel whose centre lies 16.5 from the orb's: inside only while pulsing.
    const Colour p = scene.pixel(x + 16, y);
    EXPECT_EQ(p == 0xb599fau, motion);
  }
}

TEST(Scratchpad, BoxNoteAndSave) {
  const PanelContent c = content_for(344, 1170, 800);
  Scene scene(1170, 800);
  scene.paint(paint_scratchpad_body, c);
  // 344 - 69 - 80 = 195 high; the box ends 16 above the Save button, whose top is 64 above the
  // card's bottom.
  const float h = c.yb - c.cy - 80;
  ASSERT_FALSE(scene.regions(Command::with_index(CommandKind::FocusField, 4)).empty());
  const HitRegion box = scene.regions(Command::with_index(CommandKind::FocusField, 4))[0];
  EXPECT_EQ((Rect{box.x, box.y, box.width, box.height}), (Rect{c.cx, c.cy, c.cw, h}));
  // Inset by 13 on all four sides, so width and height both lose 26.
  EXPECT_EQ(scene.state.field_slots[4], (Rect{c.cx + 13, c.cy + 13, c.cw - 26, h - 26}));
  const Rect save{c.cx + c.cw - 98, c.yb - 64, 98, 40};
  expect_region(scene, Command::of(CommandKind::SaveNote), save);
  EXPECT_TRUE(shows_button(scene, save, Command::of(CommandKind::SaveNote), "Save", true));
  // The band stops at cw - 110, which is 12 short of the Save button, so the button's pixels stay
  // out of the comparison.
  EXPECT_TRUE(
      shows_text(scene, "Saved on this device", c.cx, c.yb - 44, c.cw - 110, {12, 0xaaaab8}));
}

TEST(Stopwatch, ButtonsFollowTheRunningState) {
  const PanelContent c = content_for(239, 1170, 800);
  // Halves of 216 leave 10 between the two buttons: 364 to 580 and 590 to 806.
  const float half = c.cw / 2 - 5;
  const Rect toggle{c.cx, c.yb - 66, half, 41};
  const Rect reset{c.cx + c.cw / 2 + 5, c.yb - 66, half, 41};
  for (const bool running : {false, true}) {
    Scene scene(1170, 800);
    scene.state.stopwatch_elapsed = 61'234ms;
    // Scene paints at t0, so a start one second earlier adds exactly 1 s to the earlier runs.
    if (running) scene.state.stopwatch_started = t0 - 1s;
    scene.paint(paint_stopwatch_body, c);
    expect_region(scene, Command::of(CommandKind::ToggleStopwatch), toggle);
    expect_region(scene, Command::of(CommandKind::ResetStopwatch), reset);
    EXPECT_TRUE(shows_button(scene, toggle, Command::of(CommandKind::ToggleStopwatch),
                             running ? "Pause" : "Start", true));
    EXPECT_TRUE(
        shows_button(scene, reset, Command::of(CommandKind::ResetStopwatch), "Reset", false));
    // The reading includes the current run: 61.234 s earlier plus 1 s now.
    const std::string reading = running ? "01:02:23" : "01:01:23";
    // The rectangle is 60 high from cy + 7, which puts its middle at cy + 37, the y the reading is
    // centred on. The 12 compared rows therefore cut through the digits.
    EXPECT_TRUE(looks_like(scene, {c.cx, c.cy + 7, c.cw, 60}, [&](Paint& p) {
      p.canvas.draw_text_centered(reading, c.cx + c.cw / 2, c.cy + 37, {54, 0xf8f8fb, -2.8f});
    })) << reading;
  }
}

}  // namespace
}  // namespace lumarind
