/*
 * Pins down the conversions between GDK's input and text conventions and the Windows-style ones
 * the browser works with: keys, wheel notches, window scale, file patterns, line breaks and UTF-16
 * lengths. The functions take plain values, so no display or window is needed. Most tests walk a
 * table of inputs and answers. WheelAccumulator alone carries state between calls, so the order of
 * the calls in its tests is part of what they check.
 */
#include "platform/gtk/translate.h"

#include <gdk/gdk.h>
#include <gdk/gdkkeysyms.h>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace lumarind::gtk {
namespace {

// Both cases of a letter and both keypad and plain variants land on one key. F24 is 0x87 because
// F1 is 0x70 and the function keys run on from there: 0x70 + 23.
TEST(KeyFromKeyval, MapsKeySymbolsOntoVirtualKeys) {
  const struct {
    std::uint32_t keyval;
    Key key;
  } cases[] = {
      {GDK_KEY_a, letter_key('A')},
      {GDK_KEY_T, letter_key('T')},  // Caps Lock or Shift give the capital
      {GDK_KEY_z, letter_key('Z')},
      {GDK_KEY_0, digit_key(0)},
      {GDK_KEY_9, digit_key(9)},
      {GDK_KEY_F1, Key::F1},
      {GDK_KEY_F5, Key::F5},
      {GDK_KEY_F24, static_cast<Key>(0x87)},
      {GDK_KEY_ISO_Left_Tab, Key::Tab},  // Shift+Tab
      {GDK_KEY_KP_Enter, Key::Return},
      {GDK_KEY_KP_Left, Key::Left},
      {GDK_KEY_Alt_L, Key::Menu},
      {GDK_KEY_Control_R, Key::Control},
      {GDK_KEY_comma, Key::OemComma},
      {GDK_KEY_Back, Key::BrowserBack},
      {GDK_KEY_Forward, Key::BrowserForward},
      {GDK_KEY_Refresh, Key::BrowserRefresh},
      {GDK_KEY_HomePage, Key::BrowserHome},
      {GDK_KEY_exclam, Key::None},  // a shifted symbol: its key is read without Shift
      {GDK_KEY_Cyrillic_ie, Key::None},
      {GDK_KEY_VoidSymbol, Key::None},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(key_from_keyval(c.keyval), c.key) << std::hex << c.keyval;
  }
}

TEST(KeyIsDown, ModifiersFollowTheMaskAndThePressedKeyCounts) {
  constexpr std::uint32_t none = 0;
  constexpr std::uint32_t ctrl = GDK_CONTROL_MASK;
  constexpr std::uint32_t alt = GDK_MOD1_MASK;
  // Both bits are set at once, so Shift has to be picked out of a mask that also holds Caps Lock.
  constexpr std::uint32_t shift_lock = GDK_SHIFT_MASK | GDK_LOCK_MASK;
  const struct {
    Key key;
    std::uint32_t mask;
    Key pressed;
    bool down;
  } cases[] = {
      {Key::Control, ctrl, Key::None, true},
      {Key::Control, alt, Key::None, false},
      {Key::Menu, alt, Key::None, true},
      {Key::Menu, GDK_MOD5_MASK, Key::None, false},  // AltGr's level shift is no Alt
      {Key::Shift, shift_lock, Key::None, true},
      {Key::Shift, GDK_LOCK_MASK, Key::None, false},  // Caps Lock alone
      // The mask of a press is the state before it: the modifier's own press counts.
      {Key::Control, none, Key::Control, true},
      {Key::Menu, none, Key::Menu, true},
      {Key::Control, none, Key::Menu, false},
      // A letter typed after a modifier went up: the modifier is up.
      {Key::Control, none, letter_key('R'), false},
      {Key::Menu, ctrl, digit_key(1), false},
      // Other keys have no state but their own press.
      {letter_key('R'), ctrl, letter_key('R'), true},
      {letter_key('R'), ctrl, letter_key('T'), false},
      {letter_key('R'), ctrl, Key::None, false},
      {Key::None, ctrl, Key::None, false},
  };
  for (const auto& c : cases) {
    // The keys are cast because a scoped enum has no stream output of its own.
    EXPECT_EQ(key_is_down(c.key, c.mask, c.pressed), c.down)
        << static_cast<int>(c.key) << " mask " << c.mask << " pressed "
        << static_cast<int>(c.pressed);
  }
}

// F5 and the plain Home key stay ordinary keys, though Refresh and BrowserHome sound alike; only
// the dedicated browser keys become commands.
TEST(AppCommandOf, OnlyTheBrowserKeys) {
  EXPECT_EQ(app_command_of(Key::BrowserBack), AppCommand::Back);
  EXPECT_EQ(app_command_of(Key::BrowserForward), AppCommand::Forward);
  EXPECT_EQ(app_command_of(Key::BrowserRefresh), AppCommand::Refresh);
  EXPECT_EQ(app_command_of(Key::BrowserHome), AppCommand::Home);
  EXPECT_EQ(app_command_of(Key::F5), std::nullopt);
  EXPECT_EQ(app_command_of(Key::Home), std::nullopt);
}

// Four quarters add up to exactly 1.0, one notch, sent as -120. Then -2.5 gives two notches of 120
// and keeps -0.5, which the last -0.5 completes.
TEST(WheelAccumulator, SmoothDeltasMakeWholeNotches) {
  WheelAccumulator wheel;
  // Towards the user is a positive GDK delta and a negative Windows one.
  EXPECT_TRUE(wheel.add_smooth(0.25).empty());
  EXPECT_TRUE(wheel.add_smooth(0.25).empty());
  EXPECT_TRUE(wheel.add_smooth(0.25).empty());
  EXPECT_EQ(wheel.add_smooth(0.25), (std::vector<std::int32_t>{-120}));
  EXPECT_EQ(wheel.add_smooth(-2.5), (std::vector<std::int32_t>{120, 120}));
  // The half notch left over counts towards the next.
  EXPECT_EQ(wheel.add_smooth(-0.5), (std::vector<std::int32_t>{120}));
}

// Each remainder is chosen to show if it survives. Had -0.9 been kept, 0.5 twice would reach only
// 0.1 and send nothing; had 0.9 outlived the reset, 0.2 would make 1.1 and send a notch.
TEST(WheelAccumulator, ATurnBackOrAStopDropsTheRemainder) {
  WheelAccumulator wheel;
  EXPECT_TRUE(wheel.add_smooth(-0.9).empty());
  EXPECT_TRUE(wheel.add_smooth(0.5).empty());
  EXPECT_EQ(wheel.add_smooth(0.5), (std::vector<std::int32_t>{-120}));
  EXPECT_TRUE(wheel.add_smooth(0.9).empty());
  wheel.reset();
  EXPECT_TRUE(wheel.add_smooth(0.2).empty());
  EXPECT_EQ(wheel.add_step(true), 120);
  EXPECT_EQ(wheel.add_step(false), -120);
  // The step dropped the 0.2 above.
  EXPECT_TRUE(wheel.add_smooth(0.9).empty());
}

// A NaN added to the running sum would spoil all later sums, and 1e12 notches would flood the
// window with messages, so one call gives at most 64.
TEST(WheelAccumulator, NonsenseDeltasSendBoundedMessages) {
  WheelAccumulator wheel;
  EXPECT_TRUE(wheel.add_smooth(std::numeric_limits<double>::quiet_NaN()).empty());
  EXPECT_TRUE(wheel.add_smooth(std::numeric_limits<double>::infinity()).empty());
  EXPECT_LE(wheel.add_smooth(1e12).size(), 64u);
  EXPECT_TRUE(wheel.add_smooth(0.5).empty());  // nothing of the runaway is kept
}

// The scale is factor × dpi_1024 / 1024 / 96, held between 1 and 4. So 2 × 120 / 96 is 2.5, and 3
// × 192 / 96 = 6 becomes 4. A DPI of 0 or -1 counts as 96.
TEST(WindowScale, FactorTimesFontDpiClamped) {
  const struct {
    int factor;
    int dpi_1024;
    float scale;
  } cases[] = {
      {1, 96 * 1024, 1.0f},  {1, 144 * 1024, 1.5f}, {1, 120 * 1024, 1.25f}, {2, 96 * 1024, 2.0f},
      {2, 120 * 1024, 2.5f}, {1, 0, 1.0f},          {1, -1, 1.0f},          {0, 96 * 1024, 1.0f},
      {1, 48 * 1024, 1.0f},  {3, 192 * 1024, 4.0f},
  };
  for (const auto& c : cases) {
    EXPECT_FLOAT_EQ(window_scale(c.factor, c.dpi_1024), c.scale) << c.factor << ' ' << c.dpi_1024;
  }
}

TEST(CaseInsensitivePattern, EveryLetterEitherCase) {
  EXPECT_EQ(case_insensitive_pattern("*.mp3"), "*.[mM][pP]3");
  EXPECT_EQ(case_insensitive_pattern("*.HTM"), "*.[hH][tT][mM]");
  EXPECT_EQ(case_insensitive_pattern("*"), "*");
}

// A "\r\n" pair must be taken as one break before a lone "\r" is, or "a\r\nb" would gain an empty
// line.
TEST(LineBreaks, EditControlCrLfAndBack) {
  EXPECT_EQ(to_crlf("a\nb\n"), "a\r\nb\r\n");
  EXPECT_EQ(to_lf("a\r\nb\rc\n"), "a\nb\nc\n");
  EXPECT_EQ(to_lf(to_crlf("x\n\ny")), "x\n\ny");
}

TEST(Utf16Units, CountsAsEditControlsDo) {
  EXPECT_EQ(utf16_units("", false), 0u);
  EXPECT_EQ(utf16_units("a\xC3\xA9", false), 2u);         // a, e-acute
  EXPECT_EQ(utf16_units("\xF0\x9F\x98\x80", false), 2u);  // one emoji, a surrogate pair
  EXPECT_EQ(utf16_units("a\nb", false), 3u);
  EXPECT_EQ(utf16_units("a\nb", true), 4u);  // the break is "\r\n"
}

TEST(CharIndexAtUnits, NeverSplitsACharacter) {
  // The literal is split because "b" is a hex digit and would be read as part of the \x80 escape.
  const std::string text =
      "a\xF0\x9F\x98\x80"
      "b";  // a, emoji, b
  EXPECT_EQ(char_index_at_units(text, 0, false), 0u);
  EXPECT_EQ(char_index_at_units(text, 1, false), 1u);
  EXPECT_EQ(char_index_at_units(text, 2, false), 1u);  // inside the pair
  EXPECT_EQ(char_index_at_units(text, 3, false), 2u);
  EXPECT_EQ(char_index_at_units(text, 4, false), 3u);
  EXPECT_EQ(char_index_at_units(text, 99, false), 3u);
  EXPECT_EQ(char_index_at_units("a\nb", 3, true), 2u);  // after "a\r\n"
}

// The room is given in UTF-16 units but the answer is in bytes: four units hold "ab" and the
// emoji, which is 2 + 4 = 6 bytes. In the last case "a" leaves one unit, too little for "\r\n".
TEST(FittingPrefix, KeepsWhatFitsInTheRoomLeft) {
  const std::string text =
      "ab\xF0\x9F\x98\x80"
      "c";
  EXPECT_EQ(fitting_prefix(text, 99, false), text.size());
  EXPECT_EQ(fitting_prefix(text, 2, false), 2u);
  EXPECT_EQ(fitting_prefix(text, 3, false), 2u);  // half an emoji does not fit
  EXPECT_EQ(fitting_prefix(text, 4, false), 6u);
  EXPECT_EQ(fitting_prefix(text, 0, false), 0u);
  EXPECT_EQ(fitting_prefix("a\nb", 2, true), 1u);
}

}  // namespace
}  // namespace lumarind::gtk
