/*
 * Tests the command queue and the text fields that lie over the painted window, using fakes for
 * both window and fields. Queueing stores a command and posts a message to have it picked up. A
 * field becomes active in steps: painting records its box in AppState, activation places the field
 * there and focuses it, and later edits and focus losses come back through handlers that update
 * the state or post a message. Each field test starts from a fresh AppState, since that state is
 * shared.
 */
#include "input/input.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "support/fakes.h"

namespace lumarind {
namespace {

TEST(CommandQueue, FirstInFirstOut) {
  CommandQueue queue;
  queue.push(Command::of(CommandKind::NewTab));
  queue.push(Command::with_index(CommandKind::SelectTab, 0));
  EXPECT_EQ(queue.pop(), Command::of(CommandKind::NewTab));
  EXPECT_EQ(queue.pop(), Command::with_index(CommandKind::SelectTab, 0));
  EXPECT_FALSE(queue.pop().has_value());
}

TEST(CommandQueue, QueuingPostsOneMessagePerCommand) {
  // This queue is shared, and leftovers would spoil the size check below.
  while (command_queue().pop()) {
  }
  FakeWindow window;
  queue_command(window, Command::of(CommandKind::NewTab));
  queue_command(window, Command::of(CommandKind::Reload));
  EXPECT_EQ(command_queue().size(), 2u);
  // One message for each command, even though neither has been taken out yet.
  EXPECT_EQ(window.posted, (std::vector<std::pair<std::uint32_t, std::uintptr_t>>{
                               {MSG_COMMANDS_QUEUED, 0}, {MSG_COMMANDS_QUEUED, 0}}));
  EXPECT_EQ(command_queue().pop(), Command::of(CommandKind::NewTab));
  EXPECT_EQ(command_queue().pop(), Command::of(CommandKind::Reload));
}

const Command tab0 = Command::with_index(CommandKind::SelectTab, 0);
const Command tab1 = Command::with_index(CommandKind::SelectTab, 1);

class FieldsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    with_app_state([](AppState& state) { state = AppState{}; });
  }
  static void set_state(const std::function<void(AppState&)>& change) {
    with_app_state([&](AppState& state) { change(state); });
  }
};

// Fields 0 to 3 keep a height of their own and are centred in the slot, while field 4 fills it.
// For field 2 at 1.5 the slot's centre is 15 + 15 = 30, and 30 - 13.5 = 16.5 rounds to 17. Widths,
// and field 4's height, never fall below 1 pixel, so even an empty slot gives a usable rectangle;
// a slot of no height gives a negative top.
TEST_F(FieldsTest, FieldPlacement) {
  struct Case {
    std::size_t field;
    Rect slot;
    float scale;
    PixelRect expected;
  };
  const Case cases[] = {
      {0, {100, 50, 400, 30}, 2, {200, 114, 800, 33}},  // centred: 100 + 30 - 16.5
      {1, {10, 10, 300, 40}, 1, {10, 21, 300, 19}},
      {2, {10.25f, 10, 300, 20}, 1.5f, {15, 17, 450, 27}},
      {4, {0, 0, 200, 100.7f}, 1.5f, {0, 0, 300, 151}},
      {3, {0, 0, 0.5f, 0}, 1, {0, -9, 1, 18}},
      {4, {0, 0, 0, 0}, 1, {0, 0, 1, 1}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(field_rect(c.field, c.slot, c.scale), c.expected) << c.field;
  }
}

TEST_F(FieldsTest, FieldFonts) {
  FakeWindow window;
  FakeFields fields;
  window.window_scale = 2.0f;
  update_field_fonts(window, fields);
  // 13 and 15 units at scale 2. Calling again after a scale change works from the units, not from
  // the last pixel size.
  EXPECT_EQ(fields.font_px[0], 26);
  EXPECT_EQ(fields.font_px[1], 30);
  window.window_scale = 1.25f;
  update_field_fonts(window, fields);
  EXPECT_EQ(fields.font_px[0], 16);  // 16.25
  EXPECT_EQ(fields.font_px[2], 18);  // 17.5 rounds away from zero
}

TEST_F(FieldsTest, ActivateWithAndWithoutASlot) {
  FakeWindow window;
  FakeFields fields;
  // The painter records the address bar's box but never the home search box.
  window.on_paint_now = [] {
    set_state([](AppState& state) {
      // Clears the boxes of the last paint, so a field that is no longer painted doesn't keep an
      // old one.
      state.field_slots = {};
      state.field_slots[address_field] = Rect{100, 50, 400, 30};
    });
  };
  set_state([](AppState& state) {
    state.field_texts[address_field] = "h\xC3\xA9llo\xF0\x9F\x98\x80";  // 7 UTF-16 units
    state.keyboard_focus = tab1;
  });

  activate_field(window, fields, address_field, false);
  EXPECT_EQ(fields.focused, address_field);
  EXPECT_EQ(fields.placed[address_field], (PixelRect{100, 57, 400, 17}));
  // With false the caret goes to the end. The position counts UTF-16 units, 7, and not the 10
  // bytes of the UTF-8 text; the empty second value stands for the end of the text.
  EXPECT_EQ(fields.selection, std::make_pair(std::size_t{7}, std::optional<std::size_t>{}));
  EXPECT_EQ(with_app_state([](AppState& s) { return s.focused_field; }), address_field);
  EXPECT_TRUE(with_app_state([](AppState& s) { return s.keyboard_focus.is_none(); }));

  activate_field(window, fields, address_field, true);
  // With true the selection runs from 0 to the end, so typing replaces everything.
  EXPECT_EQ(fields.selection, std::make_pair(std::size_t{0}, std::optional<std::size_t>{}));

  // Activating an unpainted field drops the active one and leaves none.
  activate_field(window, fields, home_search_field, true);
  EXPECT_FALSE(fields.placed[address_field].has_value());
  EXPECT_FALSE(fields.placed[home_search_field].has_value());
  EXPECT_EQ(fields.focused, std::nullopt);
  // The state and the real focus have to agree; a field still recorded here would count as active
  // while hidden.
  EXPECT_EQ(with_app_state([](AppState& s) { return s.focused_field; }), std::nullopt);
  EXPECT_TRUE(window.focused);  // the keyboard went back to the window
}

TEST_F(FieldsTest, DeactivatedFieldPostsNoBlur) {
  FakeWindow window;
  FakeFields fields;
  window.on_paint_now = [] {
    set_state([](AppState& state) { state.field_slots[scratchpad_field] = Rect{0, 0, 10, 10}; });
  };
  activate_field(window, fields, scratchpad_field, false);
  // Only the field recorded as focused may report a blur; a late event from another one is
  // dropped.
  handle_field_lost_focus(window, address_field);  // not the active one
  EXPECT_TRUE(window.posted.empty());
  handle_field_lost_focus(window, scratchpad_field);
  ASSERT_EQ(window.posted.size(), 1u);
  EXPECT_EQ(window.posted[0], (std::pair<std::uint32_t, std::uintptr_t>{MSG_FIELD_BLUR, 24}));
  // Deactivation clears the record first, so the focus loss that follows from hiding the field
  // isn't taken for the user leaving it.
  deactivate_field(window, fields);
  handle_field_lost_focus(window, scratchpad_field);
  EXPECT_EQ(window.posted.size(), 1u);
}

TEST_F(FieldsTest, TextAndChanges) {
  FakeWindow window;
  FakeFields fields;
  // Writes to the field and to the state together, so painting and reading see the same text.
  set_field_text(fields, panel_field, "abc");
  EXPECT_EQ(fields.texts[panel_field], "abc");
  EXPECT_EQ(with_app_state([](AppState& s) { return s.field_texts[panel_field]; }), "abc");

  set_state([](AppState& state) {
    state.list_page = 3;
    state.keyboard_focus = tab0;
  });
  // 0xFF can't occur in UTF-8, and it reaches the state as U+FFFD, the three bytes EF BF BD.
  fields.texts[address_field] = "bad \xFF byte";
  handle_field_changed(window, fields, address_field);
  EXPECT_EQ(with_app_state([](AppState& s) { return s.field_texts[address_field]; }),
            "bad \xEF\xBF\xBD byte");
  // An edit in the address bar leaves the list on its page, while one in the panel's field goes
  // back to page 0, as the old page may not exist for the new text.
  EXPECT_EQ(with_app_state([](AppState& s) { return s.list_page; }), 3u);
  fields.texts[panel_field] = "query";
  handle_field_changed(window, fields, panel_field);
  EXPECT_EQ(with_app_state([](AppState& s) { return s.list_page; }), 0u);
  EXPECT_TRUE(with_app_state([](AppState& s) { return s.keyboard_focus.is_none(); }));
  // One repaint for each of the two edits.
  EXPECT_EQ(window.invalidations, 2);
}

TEST_F(FieldsTest, ReadingStopsAt32768Units) {
  FakeFields fields;
  // Longer than the limit, so the reading is cut and the last 7232 letters are left out.
  fields.texts[scratchpad_field] = std::string(40000, 'a');
  EXPECT_EQ(read_field_text(fields, scratchpad_field).size(), 32768u);
  // A character outside the BMP whose second half does not fit reads as U+FFFD.
  fields.texts[scratchpad_field] = std::string(32767, 'a') + "\xF0\x9F\x98\x80";
  // The letters and the first half of the pair fill all 32768 units. The half left alone becomes
  // three bytes, so the result is 32770 bytes long: the limit counts units, not bytes.
  EXPECT_EQ(read_field_text(fields, scratchpad_field), std::string(32767, 'a') + "\xEF\xBF\xBD");
}

}  // namespace
}  // namespace lumarind
