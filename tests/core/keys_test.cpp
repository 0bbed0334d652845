/*
 * Checks how keys become commands, at two levels. The tables use the overload that gets the key,
 * the held modifiers and the context as plain values; the last test uses the one that collects
 * them from a keyboard, a message flag and the shared application state. Commands are compared
 * through describe(), so a row such as "SelectTab:4" covers both the kind and its argument.
 * Because the last test writes the shared state, it resets it at both ends.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "core/core.h"

namespace lumarind {
namespace {

constexpr ShortcutModifiers none{};
// The three flags stand for Ctrl, Shift and Alt, in this order.
constexpr ShortcutModifiers ctrl{true, false, false};
constexpr ShortcutModifiers ctrl_shift{true, true, false};
constexpr ShortcutModifiers alt{false, false, true};
constexpr ShortcutModifiers shift{false, true, false};
constexpr ShortcutModifiers ctrl_alt{true, false, true};
constexpr ShortcutModifiers shift_alt{false, true, true};
constexpr ShortcutModifiers all{true, true, true};

// One row of either table. The rows that expect no command hold nullopt in the last field.
struct KeyCase {
  Key key;
  ShortcutModifiers held;
  KeyContext context;
  std::optional<std::string> expected;  // describe() of the command
};

// The values are the number of tabs, whether a panel is open and whether Kova mode is on.
constexpr KeyContext three_tabs{3, false, false};
constexpr KeyContext kova{1, false, true};
constexpr KeyContext kova_with_panel{1, true, true};

TEST(KeyToCommand, FollowsTheShortcutTable) {
  // Digits 1 to 8 select the index one below: Ctrl+5 gives 4. The result is not checked against
  // the tab count, so Ctrl+8 gives 7 even with three tabs. Ctrl+9 means the last tab: index 2 of
  // three tabs, index 0 of one.
  const KeyCase cases[] = {
      {Key::Tab, ctrl, three_tabs, "NextTab"},
      {letter_key('T'), ctrl, three_tabs, "NewTab"},
      {letter_key('W'), ctrl, three_tabs, "CloseActiveTab"},
      {letter_key('R'), ctrl, three_tabs, "Reload"},
      {letter_key('D'), ctrl, three_tabs, "ToggleBookmark"},
      {letter_key('L'), ctrl, three_tabs, "FocusField:0"},
      {letter_key('K'), ctrl, three_tabs, "OpenPanel:QuickSwitch"},
      {Key::OemComma, ctrl, three_tabs, "OpenPanel:Appearance"},
      {digit_key(1), ctrl, three_tabs, "SelectTab:0"},
      {digit_key(5), ctrl, three_tabs, "SelectTab:4"},
      {digit_key(8), ctrl, three_tabs, "SelectTab:7"},
      {digit_key(9), ctrl, three_tabs, "SelectTab:2"},
      {digit_key(9), ctrl, KeyContext{1, false, false}, "SelectTab:0"},
      {letter_key('T'), ctrl_shift, three_tabs, "ReopenClosedTab"},
      {letter_key('O'), ctrl_shift, three_tabs, "OpenPanel:Bookmarks"},
      {Key::Tab, ctrl_shift, three_tabs, "PreviousTab"},
      {Key::Left, alt, three_tabs, "Back"},
      {Key::Right, alt, three_tabs, "Forward"},
      {Key::Home, alt, three_tabs, "GoHome"},
      {letter_key('S'), alt, three_tabs, "OpenKova"},
      {letter_key('G'), alt, three_tabs, "OpenKovaSports"},
      {letter_key('P'), alt, three_tabs, "OpenWatchParty"},
      {Key::F5, none, three_tabs, "Reload"},
      {Key::Escape, none, kova, "LeaveKova"},
  };
  for (const KeyCase& c : cases) {
    const std::optional<Command> command = key_to_command(c.key, c.held, c.context);
    // Has to stop here on failure, because the next line dereferences the command.
    ASSERT_TRUE(command.has_value()) << *c.expected;
    EXPECT_EQ(describe(*command), *c.expected);
  }
}

TEST(KeyToCommand, OtherCombinationsYieldNothing) {
  // The modifiers must match exactly: one extra or missing key turns a shortcut into nothing.
  // Escape also depends on the context and yields nothing outside Kova mode or while a panel is
  // open.
  const KeyCase cases[] = {
      {letter_key('T'), ctrl_alt, three_tabs, std::nullopt},
      {letter_key('T'), all, three_tabs, std::nullopt},
      {letter_key('T'), shift, three_tabs, std::nullopt},
      {letter_key('S'), shift_alt, three_tabs, std::nullopt},
      {letter_key('T'), none, three_tabs, std::nullopt},
      {letter_key('L'), ctrl_shift, three_tabs, std::nullopt},
      {letter_key('K'), alt, three_tabs, std::nullopt},
      {Key::Left, none, three_tabs, std::nullopt},
      {Key::Left, ctrl, three_tabs, std::nullopt},
      {Key::F5, ctrl, three_tabs, std::nullopt},
      {Key::F5, shift, three_tabs, std::nullopt},
      {digit_key(0), ctrl, three_tabs, std::nullopt},
      {digit_key(1), ctrl_shift, three_tabs, std::nullopt},
      {digit_key(1), none, three_tabs, std::nullopt},
      {static_cast<Key>(0x61), ctrl, three_tabs, std::nullopt},  // numeric keypad 1
      {Key::Escape, none, three_tabs, std::nullopt},
      {Key::Escape, none, kova_with_panel, std::nullopt},
      {Key::Escape, shift, kova, std::nullopt},
      {Key::Tab, none, three_tabs, std::nullopt},
      {Key::Return, ctrl, three_tabs, std::nullopt},
  };
  for (const KeyCase& c : cases) {
    const std::optional<Command> command = key_to_command(c.key, c.held, c.context);
    // The streamed text is evaluated just when the check fails, so an empty command is not
    // dereferenced in a passing row.
    EXPECT_FALSE(command.has_value()) << static_cast<int>(c.key) << " gave " << describe(*command);
  }
}

// Reads the modifiers from a keyboard; Alt also from the message.
struct HeldKeys final : Keyboard {
  bool ctrl = false, shift = false, alt = false;
  // Answers for the three modifiers alone; the pressed key itself is passed as an argument.
  bool is_down(Key key) const override {
    return (key == Key::Control && ctrl) || (key == Key::Shift && shift) ||
           (key == Key::Menu && alt);
  }
};

TEST(KeyToCommand, ReadsModifiersFromTheKeyboardAndTheMessage) {
  // Starts from a default state, since the context is read from it and an earlier test may have
  // changed it.
  with_app_state([](AppState& state) { state = AppState{}; });
  HeldKeys keys;
  EXPECT_FALSE(key_to_command(keys, letter_key('S'), false).has_value());
  // The message's own Alt flag counts, so does Alt held on the keyboard.
  EXPECT_EQ(describe(*key_to_command(keys, letter_key('S'), true)), "OpenKova");
  keys.alt = true;
  // Without a flag from the message, the keyboard alone decides about Alt.
  EXPECT_EQ(describe(*key_to_command(keys, letter_key('S'), std::nullopt)), "OpenKova");
  keys.ctrl = true;
  // Ctrl and Alt are now both held, which matches no shortcut. Releasing Alt below makes the same
  // key open a tab.
  EXPECT_FALSE(key_to_command(keys, letter_key('T'), std::nullopt).has_value());
  keys.alt = false;
  EXPECT_EQ(describe(*key_to_command(keys, letter_key('T'), false)), "NewTab");
  keys.shift = true;
  EXPECT_EQ(describe(*key_to_command(keys, letter_key('T'), false)), "ReopenClosedTab");

  // The context comes from the state: the last tab and Kova mode.
  with_app_state([](AppState& state) {
    // With four tabs, Ctrl+9 has to resolve to index 3.
    state.tabs.resize(4);
    state.kova_mode = true;
  });
  // Releases Shift from the steps above, which would otherwise turn Ctrl+9 into another
  // combination.
  keys = HeldKeys{};
  keys.ctrl = true;
  EXPECT_EQ(describe(*key_to_command(keys, digit_key(9), false)), "SelectTab:3");
  keys.ctrl = false;
  EXPECT_EQ(describe(*key_to_command(keys, Key::Escape, false)), "LeaveKova");
  // Kova mode is still on, so the open panel is the sole reason for Escape to yield nothing.
  with_app_state([](AppState& state) { state.panel = Panel{PanelKind::Tools, std::nullopt}; });
  EXPECT_FALSE(key_to_command(keys, Key::Escape, false).has_value());
  // Leaves no tabs, panel or Kova mode behind for the tests that follow.
  with_app_state([](AppState& state) { state = AppState{}; });
}

}  // namespace
}  // namespace lumarind
