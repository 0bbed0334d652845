/*
 * Draws buttons, list rows, text boxes and the scratchpad into an off-screen canvas and checks the
 * resulting pixels. A test builds a Scene, sets hover, press, focus or field texts in its state,
 * then calls the control with a Paint made over that state. Besides the colours, the tests check
 * what a control leaves behind in the state: hit regions with their commands, and the slot that
 * records where a field's text goes. Tables of cases get a new Scene per row, so no ink or region
 * carries over from one case to the next.
 */
#include "dialog/controls.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

namespace lumarind {
namespace {

constexpr Colour accent = 0x8a6cf0;

// The canvas has scale 1, so layout units equal device pixels and a control's rectangle can be
// compared with pixel positions directly. Untouched pixels are 0, which the tests read as nothing
// drawn.
struct Scene {
  AppState state;
  Instant now{};

  Scene(std::uint32_t w = 400, std::uint32_t h = 300) { state.canvas.resize(w, h, 1.0f); }
  Paint paint() {
    return Paint{state,
                 state.canvas,
                 now,
                 0.0f,
                 static_cast<float>(state.canvas.width),
                 static_cast<float>(state.canvas.height),
                 accent,
                 257.0f};
  }
  // Pixels lie row by row: at width 400, (3, 2) is element 803. There is no range check, so
  // callers must stay inside the canvas.
  Colour at(int x, int y) const {
    return state.canvas
        .pixels[static_cast<std::size_t>(y) * state.canvas.width + static_cast<std::size_t>(x)];
  }
  // Whether any pixel in the box (device pixels, end exclusive) differs from `colour`.
  bool has_other_than(Colour colour, int x0, int y0, int x1, int y1) const {
    for (int y = y0; y < y1; ++y) {
      for (int x = x0; x < x1; ++x) {
        if (at(x, y) != colour) return true;
      }
    }
    return false;
  }
  // The largest red, green or blue value in the box, end exclusive: 0x8a6cf0 alone would give
  // 0xf0. It tells light ink from dim ink without depending on the exact shape of a glyph.
  int max_channel(int x0, int y0, int x1, int y1) const {
    int best = 0;
    for (int y = y0; y < y1; ++y) {
      for (int x = x0; x < x1; ++x) {
        const Colour c = at(x, y);
        best = std::max({best, static_cast<int>(c >> 16 & 0xff), static_cast<int>(c >> 8 & 0xff),
                         static_cast<int>(c & 0xff)});
      }
    }
    return best;
  }
};

Command focus_field(std::size_t i) { return Command::with_index(CommandKind::FocusField, i); }

void expect_region(const HitRegion& region, Rect rect, const Command& command) {
  EXPECT_FLOAT_EQ(region.x, rect.x);
  EXPECT_FLOAT_EQ(region.y, rect.y);
  EXPECT_FLOAT_EQ(region.width, rect.w);
  EXPECT_FLOAT_EQ(region.height, rect.h);
  EXPECT_EQ(region.command, command) << describe(region.command);
}

TEST(IconButton, BackgroundFollowsHoverPressAndCloseWindow) {
  const Command close_tab = Command::with_index(CommandKind::CloseTab, 2);
  const Command close_window = Command::of(CommandKind::CloseWindow);
  struct Case {
    const char* name;
    Command command;
    Command hover, focus, pressed;
    Colour background;  // 0: nothing drawn behind the icon
  };
  // Commands match with their payload, so hovering CloseTab 3 does not light CloseTab 2. In the
  // disabled case the hover equals the button's own empty command, and that must not light it
  // either.
  const Case cases[] = {
      {"idle", close_tab, {}, {}, {}, 0},
      {"hovered", close_tab, close_tab, {}, {}, 0x202025},
      {"keyboard selected", close_tab, {}, close_tab, {}, 0x202025},
      {"hovered and pressed", close_tab, close_tab, {}, close_tab, 0x33333b},
      {"pressed without hover", close_tab, {}, {}, close_tab, 0},
      {"other payload hovered",
       close_tab,
       Command::with_index(CommandKind::CloseTab, 3),
       {},
       {},
       0},
      {"close window", close_window, close_window, {}, close_window, 0xac2e43},
      {"disabled", Command{}, Command{}, Command{}, Command{}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Scene scene;
    scene.state.hover = c.hover;
    scene.state.keyboard_focus = c.focus;
    scene.state.pressed = c.pressed;
    Paint paint = scene.paint();
    // The dim icon colour peaks at 0x61 and the close window background at 0xac. Both stay under
    // the 0xb0 threshold used below, so a background alone cannot pass for a white icon.
    icon_button(paint, Rect{20, 30, 34, 34}, c.command, "plus", 18, 0x585861);
    EXPECT_EQ(scene.at(23, 47), c.background);
    EXPECT_EQ(scene.at(51, 47), c.background);
    EXPECT_EQ(scene.at(19, 47), 0u);  // nothing outside the rectangle
    // A lit icon turns white; otherwise it keeps its dim colour.
    EXPECT_EQ(scene.max_channel(20, 30, 54, 64) > 0xb0, c.background != 0);
    if (c.command.is_none()) {
      EXPECT_TRUE(scene.state.hit_regions.empty());
    } else {
      ASSERT_EQ(scene.state.hit_regions.size(), 1u);
      expect_region(scene.state.hit_regions[0], Rect{20, 30, 34, 34}, c.command);
    }
  }
}

TEST(TextButton, FillAndLabelColours) {
  const Command save = Command::of(CommandKind::SaveShortcut);
  const Command remove = Command::of(CommandKind::RemoveShortcut);
  struct Case {
    const char* name;
    Command command;
    bool primary;
    bool lit;
    Colour fill;
    bool reddish_label;
  };
  const Case cases[] = {
      {"primary", save, true, false, 0xfafafa, false},
      {"primary lit", save, true, true, 0xe7e7ef, false},
      {"secondary", save, false, false, 0x232329, false},
      {"secondary lit", save, false, true, 0x303039, false},
      {"remove", remove, false, false, 0x232329, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Scene scene;
    if (c.lit) scene.state.hover = c.command;
    Paint paint = scene.paint();
    const Rect rect{40, 100, 146, 36};
    // The label is the same in each case, so a reddish one must come from the RemoveShortcut
    // command and not from the text.
    text_button(paint, rect, c.command, "Remove", c.primary);
    EXPECT_EQ(scene.at(46, 118), c.fill);
    EXPECT_EQ(scene.at(180, 118), c.fill);
    bool reddish = false;
    for (int y = 100; y < 136; ++y) {
      for (int x = 40; x < 186; ++x) {
        const Colour p = scene.at(x, y);
        // Red has to lead green by more than 0x30. The fills have equal red and green, so they
        // never count.
        if (static_cast<int>(p >> 16 & 0xff) - static_cast<int>(p >> 8 & 0xff) > 0x30)
          reddish = true;
      }
    }
    EXPECT_EQ(reddish, c.reddish_label);
    ASSERT_EQ(scene.state.hit_regions.size(), 1u);
    expect_region(scene.state.hit_regions[0], rect, c.command);
  }
}

TEST(TextButton, LabelIsCentred) {
  Scene scene;
  Paint paint = scene.paint();
  text_button(paint, Rect{0, 0, 200, 40}, Command{}, "Import bookmarks", false);
  EXPECT_TRUE(scene.state.hit_regions.empty());
  // The start values are reversed so that the first ink pixel sets both. With no ink at all the
  // centre would come out as 100.5 and pass; the width check is what fails then.
  int left = 200, right = 0;
  for (int y = 5; y < 35; ++y) {
    for (int x = 25; x < 175; ++x) {
      if (scene.at(x, y) != 0x232329) {
        left = std::min(left, x);
        right = std::max(right, x);
      }
    }
  }
  const float width = scene.state.canvas.measure_text("Import bookmarks", TextStyle{13, 0});
  EXPECT_NEAR((left + right + 1) / 2.0, 100.0, 2.0);
  EXPECT_NEAR(right + 1 - left, width, 3.0);
}

TEST(ListRow, ColoursCapAndLabelLimit) {
  const Command open = Command::with_index(CommandKind::OpenBookmark, 4);
  const std::string long_label(200, 'W');
  struct Case {
    const char* name;
    Command command;
    bool hovered;
    bool icon;
    bool hint;
    Colour fill;
  };
  const Case cases[] = {
      {"plain", open, false, false, false, 0x1b1b1f},
      {"lit with icon and hint", open, true, true, true, 0x24242b},
      {"inert row never lights", Command{}, true, false, true, 0x1b1b1f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Scene scene;
    if (c.hovered) scene.state.hover = c.command;
    Paint paint = scene.paint();
    const Rect rect{10, 50, 300, 40};  // cy = 70
    std::optional<std::string_view> icon;
    std::optional<std::string_view> hint;
    if (c.icon) icon = "bookmark";
    if (c.hint) hint = "Tab";
    list_row(paint, rect, c.command, icon, long_label, hint);
    EXPECT_EQ(scene.at(12, 70), c.fill);  // left of the icon and label
    const float tw = scene.state.canvas.measure_text("Tab", TextStyle{11, 0});
    const float kw = std::max(28.0f, tw + 14.0f);
    // The row ends at 310. A hint cap of width kw ends 10 before that, and the label stops another
    // 10 before the cap: at the minimum width of 28 the cap covers 272 to 300 and the label limit
    // is 262. Without a hint the limit is 298.
    const float right_limit = c.hint ? 310 - kw - 20 : 310 - 12;
    // The elided label stays left of its limit.
    EXPECT_FALSE(scene.has_other_than(c.fill, static_cast<int>(right_limit) + 1, 60,
                                      c.hint ? static_cast<int>(310 - kw - 10) : 307, 80));
    if (c.hint) {
      // Rounded up because the measured text can put the cap's edge between two pixels; the probe
      // then lies fully inside.
      const int cap_left = static_cast<int>(std::ceil(310 - kw - 10));
      EXPECT_EQ(scene.at(cap_left + 2, 70), 0x151518u);
      EXPECT_TRUE(scene.has_other_than(0x151518, cap_left + 6, 62, static_cast<int>(300 - 6), 78));
    }
    // Icon in accent: some pixel leans blue-violet like the accent.
    bool accent_ink = false;
    for (int y = 60; y < 80; ++y) {
      for (int x = 25; x < 43; ++x) {
        const Colour p = scene.at(x, y);
        // The accent has blue 0xf0 against green 0x6c, a lead of 0x84. The row fills lead by at
        // most 7, and greyish label ink does not count either.
        if ((p & 0xff) > 0x80 && (p & 0xff) > (p >> 8 & 0xff) + 0x30) accent_ink = true;
      }
    }
    EXPECT_EQ(accent_ink, c.icon);
    if (c.command.is_none()) {
      EXPECT_TRUE(scene.state.hit_regions.empty());
    } else {
      ASSERT_EQ(scene.state.hit_regions.size(), 1u);
      expect_region(scene.state.hit_regions[0], rect, c.command);
    }
  }
}

TEST(TextBox, SlotRegionsAndFocus) {
  struct Case {
    const char* name;
    std::size_t field;
    std::string text;
    std::optional<std::size_t> focused;
    bool ink;  // text or placeholder drawn in the chrome
  };
  // In the ill-formed text, 0xff cannot start a sequence, 0xc3 is followed by a plain bracket, and
  // the last two bytes begin a sequence of three. Drawing must still get through and leave ink.
  const Case cases[] = {
      {"placeholder", 2, "", std::nullopt, true},
      {"text", 1, "example", std::nullopt, true},
      {"another field focused", 2, "example", 1, true},
      {"focused draws nothing", 2, "example", 2, false},
      {"ill-formed UTF-8", 3, "a\xff\xc3(b\xe2\x82", std::nullopt, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Scene scene;
    scene.state.field_texts[c.field] = c.text;
    scene.state.focused_field = c.focused;
    Paint paint = scene.paint();
    const Rect box{30, 40, 300, 42};
    text_box(paint, box, c.field, "Search bookmarks");
    // Inset by 14 at the sides, 30 + 14 = 44 and 300 - 28 = 272, with a height of 22 centred in
    // the 42 of the box: 40 + 10 = 50.
    const Rect text{44, 50, 272, 22};
    for (std::size_t i = 0; i < field_count; ++i) {
      if (i == c.field) {
        ASSERT_TRUE(scene.state.field_slots[i].has_value());
        EXPECT_EQ(*scene.state.field_slots[i], text);
      } else {
        EXPECT_FALSE(scene.state.field_slots[i].has_value());
      }
    }
    ASSERT_EQ(scene.state.hit_regions.size(), 2u);
    expect_region(scene.state.hit_regions[0], box, focus_field(c.field));
    expect_region(scene.state.hit_regions[1], text, focus_field(c.field));
    // An empty optional never equals an index, so the unfocused cases give false here.
    const bool focused = c.focused == c.field;
    // Border: accent while focused.
    EXPECT_EQ(scene.at(180, 40), focused ? accent : 0x27272bu);
    EXPECT_EQ(scene.has_other_than(0x1b1b1f, 44, 50, 316, 72), c.ink);
  }
}

TEST(FieldText, ElidesAndUsesPlaceholderColour) {
  Scene scene;
  Paint paint = scene.paint();
  field_text(paint, 0, Rect{20, 20, 100, 24}, TextStyle{12.7f, 0xf0f0f4}, "Search");
  // Placeholder colour: the brightest ink is the grey of placeholders.
  EXPECT_LE(scene.max_channel(20, 20, 120, 44), 0xa3);
  // The lower bound proves that the placeholder was drawn, since a blank canvas has a maximum of
  // 0.
  EXPECT_GE(scene.max_channel(20, 20, 120, 44), 0x90);
  // Resizing wipes the placeholder ink. The size is unchanged, so the Paint made earlier still
  // fits.
  scene.state.canvas.resize(400, 300, 1.0f);
  scene.state.field_texts[0] = std::string(300, 'm');
  field_text(paint, 0, Rect{20, 20, 100, 24}, TextStyle{12.7f, 0xf0f0f4}, "Search");
  EXPECT_FALSE(scene.has_other_than(0, 119, 20, 200, 44));  // cut at width - 2
  EXPECT_TRUE(scene.has_other_than(0, 20, 20, 118, 44));
  EXPECT_GE(scene.max_channel(20, 20, 120, 44), 0xe0);
}

TEST(FieldText, UnknownFieldIsIgnored) {
  Scene scene;
  Paint paint = scene.paint();
  // field_count is the first index past the end. Neither call may write a slot.
  field_text(paint, field_count, Rect{0, 0, 10, 10}, TextStyle{}, "x");
  text_box(paint, Rect{0, 0, 10, 10}, 99, "x");
  for (const auto& slot : scene.state.field_slots) EXPECT_FALSE(slot.has_value());
}

// Rows with ink inside the scratchpad's text rectangle.
bool line_ink(const Scene& scene, float centre) {
  // Line centres are 19 apart, so a band of 5 rows either way cannot pick up ink from the line
  // above or below.
  const int y = static_cast<int>(centre);
  return scene.has_other_than(0x1b1b1f, 43, y - 5, 340, y + 5);
}

// The text splits into four lines: \r\n counts as one break, and the empty second line still takes
// up its height, which puts "third" at 91. Text drawn this way registers the whole box as the
// single hit region.
TEST(Scratchpad, InactiveTextIsDrawnAsLines) {
  Scene scene;
  // Box (30, 30, 320, 100): text rectangle (43, 43, 294, 74); line centres at
  // 53, 72, 91; the next (110) lies below 43 + 74 - 9 = 108.
  scene.state.field_texts[scratchpad_field] = "first\r\n\nthird\nfourth";
  Paint paint = scene.paint();
  text_box(paint, Rect{30, 30, 320, 100}, scratchpad_field, "Notes");
  ASSERT_TRUE(scene.state.field_slots[scratchpad_field].has_value());
  EXPECT_EQ(*scene.state.field_slots[scratchpad_field], (Rect{43, 43, 294, 74}));
  ASSERT_EQ(scene.state.hit_regions.size(), 1u);
  expect_region(scene.state.hit_regions[0], Rect{30, 30, 320, 100}, focus_field(scratchpad_field));
  EXPECT_TRUE(line_ink(scene, 53));
  EXPECT_FALSE(line_ink(scene, 72));  // the empty second line
  EXPECT_TRUE(line_ink(scene, 91));
  EXPECT_FALSE(line_ink(scene, 110));
}

TEST(Scratchpad, LastLineMayTouchTheLimit) {
  // Text rectangle height 57: centres 10, 29, 48 and the limit at 57 - 9 = 48.
  Scene scene;
  scene.state.field_texts[scratchpad_field] = "a\nb\nc\nd";
  Paint paint = scene.paint();
  // The inset is 13 on each side, so a box height of 83 leaves 83 - 26 = 57. The third centre, 48,
  // equals the limit and is still drawn; the fourth would be at 67, and the band checked last
  // covers its upper part.
  text_box(paint, Rect{30, 30, 320, 83}, scratchpad_field, "Notes");
  EXPECT_TRUE(line_ink(scene, 43 + 48));
  EXPECT_FALSE(scene.has_other_than(0x1b1b1f, 43, 43 + 58, 300, 43 + 68));
}

TEST(Scratchpad, FocusedOrEmptyUsesFieldText) {
  for (bool focused : {true, false}) {
    SCOPED_TRACE(focused ? "focused" : "empty");
    Scene scene;
    if (focused) {
      scene.state.focused_field = scratchpad_field;
      scene.state.field_texts[scratchpad_field] = "notes";
    }
    Paint paint = scene.paint();
    // Both cases take the path of an ordinary field: a second hit region for the text rectangle,
    // and a placeholder centred at 43 + 37 = 80 instead of on the first line at 53.
    text_box(paint, Rect{30, 30, 320, 100}, scratchpad_field, "Notes");
    ASSERT_EQ(scene.state.hit_regions.size(), 2u);
    expect_region(scene.state.hit_regions[1], Rect{43, 43, 294, 74}, focus_field(scratchpad_field));
    // The placeholder sits on the rectangle's middle line; focused, nothing shows.
    EXPECT_EQ(scene.has_other_than(0x1b1b1f, 43, 72, 340, 88), !focused);
  }
}

}  // namespace
}  // namespace lumarind
