/*
 * Drives the headless platform the way a browser and its user would, and compares the reported
 * events and resulting state exactly. A Fixture pairs a RecordingEvents with a HeadlessPlatform:
 * calls on the platform, its window or its fields come back as callbacks, which append lines to a
 * log that a test drains with take(). Posted messages, loop painting and web view events wait for
 * pump(), run() or advance(), while key, click and focus calls report directly, so where a test
 * pumps and drains is part of what it checks. ViewFixture adds one web view whose handlers record
 * into the fixture.
 */
#include "platform/headless/headless.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

namespace lumarind {
namespace {

using namespace std::chrono_literals;

// Records what the platform reports, as one line per call.
class RecordingEvents final : public Events {
 public:
  // Compared whole, so an unexpected extra callback fails a test as surely as a lacking one. The
  // hit test, the minimum track size and the cursor query write nothing here; they only answer.
  std::vector<std::string> log;
  // Returning false lets the key go on to the focused field; returning true stops it there.
  std::function<bool(std::optional<std::size_t>, Key, bool)> consume_key = [](auto, Key, bool) {
    return false;
  };
  // By default each point counts as client area, so a test about borders or the caption has to
  // replace this.
  std::function<FrameHit(std::int32_t, std::int32_t)> hit = [](std::int32_t, std::int32_t) {
    return FrameHit::Client;
  };
  // Empty unless a test sets it, hence the check before the call. It runs after the message is
  // logged, so whatever it causes comes later in the log.
  std::function<void(std::uint32_t, std::uintptr_t)> message_hook;
  // Four pixels, to match the 2 by 2 view that on_paint returns. Shrinking this vector without
  // changing that size would make the view reach past its end.
  std::vector<std::uint32_t> pixels = std::vector<std::uint32_t>(4, 0x112233);
  CursorShape cursor = CursorShape::Hand;

  void on_message(std::uint32_t message, std::uintptr_t wparam) override {
    log.push_back("message " + std::to_string(message) + " " + std::to_string(wparam));
    if (message_hook) message_hook(message, wparam);
  }
  bool on_key_down(std::optional<std::size_t> field, Key key, bool alt) override {
    // An empty field means the main window itself. The key is written as its number, so Alt
    // pressed in the main window gives "key main 18 alt".
    log.push_back("key " + (field ? std::to_string(*field) : std::string("main")) + " " +
                  std::to_string(static_cast<int>(key)) + (alt ? " alt" : ""));
    return consume_key(field, key, alt);
  }
  void on_pointer_move(std::int32_t x, std::int32_t y) override { xy("move", x, y); }
  void on_button_down(MouseButton b, std::int32_t x, std::int32_t y) override {
    xy("down" + button(b), x, y);
  }
  void on_button_up(MouseButton b, std::int32_t x, std::int32_t y) override {
    xy("up" + button(b), x, y);
  }
  void on_wheel(std::int32_t x, std::int32_t y, std::int32_t delta) override {
    xy("wheel " + std::to_string(delta), x, y);
  }
  void on_pointer_left() override { log.push_back("left"); }
  void on_capture_lost() override { log.push_back("capture lost"); }
  void on_size_changed(bool minimized) override {
    log.push_back(minimized ? "size minimized" : "size");
  }
  FrameView on_paint() override {
    log.push_back("paint");
    // The view only points into pixels, so the vector has to stay alive and unresized while the
    // platform reads the frame.
    return {pixels.data(), 2, 2};
  }
  FrameHit on_frame_hit_test(std::int32_t x, std::int32_t y) override { return hit(x, y); }
  // The lower bound for a user's resize: dragging to 300 by 900 ends at 620 by 900.
  PixelSize on_min_track_size() override { return {620, 465}; }
  CursorShape on_cursor() override { return cursor; }
  bool on_app_command(AppCommand) override {
    log.push_back("appcommand");
    return true;
  }
  void on_field_changed(std::size_t field) override {
    log.push_back("changed " + std::to_string(field));
  }
  void on_field_lost_focus(std::size_t field) override {
    log.push_back("lost " + std::to_string(field));
  }
  void on_dpi_changed() override { log.push_back("dpi"); }
  void on_close_requested() override { log.push_back("close"); }
  void on_handed_over(std::optional<std::string> argument) override {
    log.push_back("handed over " + argument.value_or("(none)"));
  }

  // Hands over the log and leaves an empty one, so the next expectation covers only what happens
  // after this call.
  std::vector<std::string> take() { return std::exchange(log, {}); }

 private:
  static std::string button(MouseButton b) {
    // The leading space is part of the result, because callers append it straight to "down" or
    // "up". A button that is neither left nor right is written as middle.
    return b == MouseButton::Left ? " left" : b == MouseButton::Right ? " right" : " middle";
  }
  void xy(const std::string& what, std::int32_t x, std::int32_t y) {
    log.push_back(what + " " + std::to_string(x) + "," + std::to_string(y));
  }
};

using Log = std::vector<std::string>;

// The recorder is declared before the platform, so it is built first and destroyed last. The
// platform is given a reference to it and must not outlast it; swapping the two members would
// break that.
struct Fixture {
  RecordingEvents events;
  HeadlessPlatform platform;
  Window* window = nullptr;

  // Shows the window and pumps once so that the first paint is over, then drops what was logged. A
  // test therefore starts with an empty log and nothing left to paint.
  explicit Fixture(HeadlessConfig config = {}) : platform(std::move(config)) {
    window = platform.create_main_window(events, {800, 600});
    window->show(false);
    platform.pump();
    events.take();
  }
  TextFields& fields() { return platform.text_fields(); }
};

// Builds the same text as on_message does; the two formats have to change together.
std::string message(std::uint32_t m, std::uintptr_t w) {
  return "message " + std::to_string(m) + " " + std::to_string(w);
}
// The counterpart of on_key_down's format. The target is "main" or a field's index as text.
std::string key_line(const char* target, Key key, bool alt = false) {
  return std::string("key ") + target + " " + std::to_string(static_cast<int>(key)) +
         (alt ? " alt" : "");
}

// --- The loop ------------------------------------------------------------------------

TEST(HeadlessLoop, DeliversPostedMessagesInOrderThenPaintsOnce) {
  Fixture f;
  f.events.message_hook = [&](std::uint32_t m, std::uintptr_t) {
    // Posted while handling: still delivered in this pump, after the others.
    if (m == MSG_COMMANDS_QUEUED) f.window->post(MSG_WEBVIEW_CHANGED, 0);
    // Runs for each of the three messages, yet the log ends in one paint: repeated invalidation
    // does not add up, and the loop paints only after the queue is empty.
    f.window->invalidate();
  };
  f.window->post(MSG_COMMANDS_QUEUED, 0);
  f.window->post(MSG_FIELD_BLUR, 22);
  EXPECT_EQ(f.events.log, Log{});  // nothing before the pump
  // The result counts delivered messages, not the paint: two posted beforehand and one posted by
  // the hook.
  EXPECT_EQ(f.platform.pump(), 3u);
  EXPECT_EQ(f.events.take(), (Log{message(MSG_COMMANDS_QUEUED, 0), message(MSG_FIELD_BLUR, 22),
                                  message(MSG_WEBVIEW_CHANGED, 0), "paint"}));
  EXPECT_EQ(f.platform.pump(), 0u);
  EXPECT_EQ(f.events.take(), Log{});
  EXPECT_EQ(f.platform.last_frame(), f.events.pixels);
  EXPECT_EQ(f.platform.last_frame_size(), (PixelSize{2, 2}));
}

TEST(HeadlessLoop, PaintNowPaintsOnlyWhatIsInvalid) {
  Fixture f;
  // The fixture has already painted the first frame, so there is nothing invalid and the call does
  // nothing.
  f.window->paint_now();
  EXPECT_EQ(f.events.take(), Log{});
  f.window->invalidate();
  // Paints within the call itself; no pump is needed, and the window is valid again afterwards.
  f.window->paint_now();
  EXPECT_EQ(f.events.take(), Log{"paint"});
  EXPECT_FALSE(f.platform.is_invalid());
}

TEST(HeadlessLoop, AHiddenOrMinimizedWindowIsNotPaintedByTheLoop) {
  // Built by hand because Fixture shows the window and discards the first paint, which is just
  // what is checked here.
  RecordingEvents events;
  HeadlessPlatform platform;
  Window* window = platform.create_main_window(events, {800, 600});
  window->invalidate();
  platform.pump();
  EXPECT_EQ(events.take(), Log{});  // never shown
  window->show(false);
  platform.pump();
  EXPECT_EQ(events.take(), Log{"paint"});
  window->minimize();
  // Invalidated while minimized: the following pump logs no paint for it, and one comes only after
  // the restore.
  window->invalidate();
  platform.pump();
  EXPECT_EQ(events.take(), Log{"size minimized"});
  // A minimized window has an empty client area. Restoring brings the old size back, so code that
  // divides by the size has to allow for zero.
  EXPECT_EQ(window->client_size(), (PixelSize{0, 0}));
  platform.user_restore();
  platform.pump();
  EXPECT_EQ(events.take(), (Log{"size", "paint"}));
  EXPECT_EQ(window->client_size(), (PixelSize{800, 600}));
}

TEST(HeadlessLoop, TimersTickAtTheirOwnInstantsAsTheClockAdvances) {
  Fixture f;
  std::vector<std::pair<std::uintptr_t, Duration>> ticks;
  const Instant start = f.platform.clock().now();
  f.events.message_hook = [&](std::uint32_t m, std::uintptr_t w) {
    // The time is read inside the callback, which shows that the clock stands at the timer's due
    // instant during delivery and not already at the end of the advance.
    if (m == MSG_TIMER) ticks.emplace_back(w, f.platform.clock().now() - start);
  };
  f.window->start_timer(animation_timer, 35ms);
  f.window->start_timer(clock_timer, 100ms);
  // In 210 ms the 35 ms timer is due six times and the 100 ms timer twice. The tick at exactly 210
  // ms is included, so the end of the span counts.
  f.platform.advance(210ms);
  using T = std::pair<std::uintptr_t, Duration>;
  // In time order, each at its own instant.
  const std::vector<T> expected = {{1, 35ms},  {1, 70ms},  {2, 100ms}, {1, 105ms},
                                   {1, 140ms}, {1, 175ms}, {2, 200ms}, {1, 210ms}};
  EXPECT_EQ(ticks, expected);
  EXPECT_EQ(f.platform.clock().now() - start, 210ms);
  ticks.clear();
  f.window->stop_timer(animation_timer);
  f.platform.advance(100ms);
  // The clock goes from 210 to 310 ms. The stopped timer stays silent, and the other keeps its
  // original rhythm, ticking at 300 ms and not 100 ms after this advance began.
  EXPECT_EQ(ticks, (std::vector<T>{{2, 300ms}}));
}

TEST(HeadlessLoop, LocalTimeFollowsTheManualClock) {
  // The fourth number of a LocalTime is the weekday, which has to move with the date and wrap from
  // 6 to 0: Saturday 28 February 2026 is 6, and a day later Sunday 1 March is 0. The other rows
  // cross a minute, a year and a leap day.
  const struct {
    LocalTime start;
    Duration after;
    LocalTime expected;
  } cases[] = {
      {{2026, 3, 14, 6, 9, 30, 0}, 10s, {2026, 3, 14, 6, 9, 30, 10}},
      {{2026, 12, 31, 4, 23, 59, 50}, 15s, {2027, 1, 1, 5, 0, 0, 5}},
      {{2028, 2, 28, 1, 12, 0, 0}, 24h, {2028, 2, 29, 2, 12, 0, 0}},  // leap day
      {{2026, 2, 28, 6, 12, 0, 0}, 24h, {2026, 3, 1, 0, 12, 0, 0}},
  };
  for (const auto& c : cases) {
    HeadlessConfig config;
    config.start_local_time = c.start;
    HeadlessPlatform platform(config);
    platform.advance(c.after);
    EXPECT_EQ(platform.clock().local_time(), c.expected);
  }
}

TEST(HeadlessLoop, RunEndsOnQuitOrWhenTheIdleHandlerStops) {
  Fixture f;
  int idle_calls = 0;
  // Called each time the loop has run out of work. The first call posts a message, so the loop
  // goes round again; the second one quits, and no third call follows even though it returns true.
  f.platform.set_idle_handler([&] {
    ++idle_calls;
    if (idle_calls == 1) f.window->post(MSG_COMMANDS_QUEUED, 0);
    if (idle_calls == 2) {
      f.window->request_close();
      f.window->quit();                        // as the browser answers a close request
      f.window->post(MSG_WEBVIEW_CHANGED, 0);  // still delivered before the loop ends
    }
    // The limit only matters if quit() fails to end the loop: the test then stops with a wrong
    // count instead of running forever.
    return idle_calls < 10;
  });
  f.platform.run();
  EXPECT_EQ(idle_calls, 2);
  EXPECT_EQ(f.events.take(),
            (Log{message(MSG_COMMANDS_QUEUED, 0), "close", message(MSG_WEBVIEW_CHANGED, 0)}));
  EXPECT_EQ(f.platform.close_requests(), 1u);

  f.platform.set_idle_handler([] { return false; });
  f.platform.run();  // nothing to do and the handler stops
  f.platform.set_idle_handler({});
  f.platform.run();  // no handler: returns once idle
  EXPECT_EQ(f.events.take(), Log{});
}

// --- Keys -------------------------------------------------------------------------------

TEST(HeadlessKeys, ParsesCombos) {
  // The modifiers are listed as ctrl, shift, alt. The last part of a combo is the key and the
  // parts before it must be modifiers, so "ctrl+alt" is the Alt key with ctrl held, while "a+b" is
  // refused because a is no modifier.
  const struct {
    const char* text;
    std::optional<Key> key;
    KeyModifiers mods;
  } cases[] = {
      {"ctrl+shift+t", letter_key('T'), {true, true, false}},
      {"alt+left", Key::Left, {false, false, true}},
      {"Ctrl+9", digit_key(9), {true, false, false}},
      {"f5", Key::F5, {}},
      {"ctrl+comma", Key::OemComma, {true, false, false}},
      {"enter", Key::Return, {}},
      {"escape", Key::Escape, {}},
      {"space", Key::Space, {}},
      {"ctrl+alt+t", letter_key('T'), {true, false, true}},
      {"ctrl+", std::nullopt, {}},
      {"shift", Key::Shift, {}},  // a modifier alone is the key itself
      {"ctrl+alt", Key::Menu, {true, false, false}},
      {"alt+ctrl", Key::Control, {false, false, true}},
      {"a+b", std::nullopt, {}},
      {"f25", std::nullopt, {}},
      {"hyper+x", std::nullopt, {}},
      {"", std::nullopt, {}},
  };
  for (const auto& c : cases) {
    const auto parsed = parse_key_combo(c.text);
    // Has to end the test on a mismatch: past this line, a parsed combo implies that the row has a
    // key to dereference.
    ASSERT_EQ(parsed.has_value(), c.key.has_value()) << c.text;
    if (!parsed) continue;
    EXPECT_EQ(parsed->key, *c.key) << c.text;
    EXPECT_EQ(parsed->modifiers.ctrl, c.mods.ctrl) << c.text;
    EXPECT_EQ(parsed->modifiers.shift, c.mods.shift) << c.text;
    EXPECT_EQ(parsed->modifiers.alt, c.mods.alt) << c.text;
  }
}

TEST(HeadlessKeys, TheMainWindowGetsModifiersFirstAndTheMessagesAltFlag) {
  Fixture f;
  std::vector<bool> menu_down_seen;
  f.events.consume_key = [&](auto, Key key, bool) {
    // Samples the keyboard while T is being handled, since by the time press_combo returns the
    // keys are up again.
    if (key == letter_key('T')) menu_down_seen.push_back(f.platform.keyboard().is_down(Key::Menu));
    return false;
  };
  // With Alt alone, both the Alt key and the letter carry the flag, and Alt arrives first because
  // modifiers go down before the key.
  ASSERT_TRUE(f.platform.press_combo("alt+s"));
  EXPECT_EQ(f.events.take(),
            (Log{key_line("main", Key::Menu, true), key_line("main", letter_key('S'), true)}));
  // With Ctrl held the key comes as WM_KEYDOWN without the Alt flag; the
  // keyboard still reports Alt down.
  ASSERT_TRUE(f.platform.press_combo("ctrl+alt+t"));
  EXPECT_EQ(f.events.take(), (Log{key_line("main", Key::Control), key_line("main", Key::Menu),
                                  key_line("main", letter_key('T'))}));
  // One entry only: the earlier S press does not match the letter that is sampled.
  EXPECT_EQ(menu_down_seen, std::vector<bool>{true});
  EXPECT_FALSE(f.platform.keyboard().is_down(Key::Menu));
  EXPECT_FALSE(f.platform.keyboard().is_down(Key::Control));
  // A combo that does not parse is refused with false.
  EXPECT_FALSE(f.platform.press_combo("ctrl+nothing"));
}

TEST(HeadlessKeys, AnUnconsumedKeyEditsTheFocusedFieldLikeAnEditControl) {
  // The last column tells whether a change is reported. It must stay false where the text is left
  // as it was, as with backspace in an empty field or a letter pressed with ctrl or alt.
  const struct {
    std::size_t field;
    const char* before;
    const char* combo;
    const char* after;
    bool reported;
  } cases[] = {
      {4, "note", "enter", "note\r\n", true},  // multi-line: a line break
      {0, "addr", "enter", "addr", false},     // single-line: nothing
      {1, "ab", "c", "abc", true},
      {1, "ab", "shift+c", "abC", true},
      {1, "ab", "space", "ab ", true},
      {1, "ab", "shift+1", "ab!", true},
      {1, "ab", "ctrl+c", "ab", false},
      {1, "ab", "alt+c", "ab", false},
      {1, "ab", "backspace", "a", true},
      {1, "", "backspace", "", false},
  };
  for (const auto& c : cases) {
    // A fresh fixture for each row, so no text, focus or held key carries over from the one
    // before.
    Fixture f;
    f.fields().set_text(c.field, c.before);
    f.fields().focus(c.field);
    // Without an end the selection runs to the end of the text. A start of 100 lies past these
    // short texts and is pulled back, which leaves an empty selection there.
    f.fields().select(c.field, 100, std::nullopt);  // caret at the end
    // set_text reports a change of its own, which would otherwise be taken for the key's.
    f.events.take();
    ASSERT_TRUE(f.platform.press_combo(c.combo));
    EXPECT_EQ(f.fields().text(c.field), c.after) << c.combo;
    const Log log = f.events.take();
    // Searches instead of comparing the whole log, because the key lines differ from row to row
    // and are not the point here.
    const bool reported =
        std::find(log.begin(), log.end(), "changed " + std::to_string(c.field)) != log.end();
    EXPECT_EQ(reported, c.reported) << c.combo;
  }
}

TEST(HeadlessKeys, AConsumedKeyNeverReachesTheField) {
  Fixture f;
  f.fields().focus(0);
  f.events.consume_key = [](std::optional<std::size_t> field, Key key, bool) {
    // An empty optional never equals 0, so a key meant for the main window would not be consumed.
    return field == 0u && key == letter_key('X');
  };
  f.events.take();
  f.platform.press_combo("x");
  // The key was offered on behalf of field 0, and no "changed 0" follows, so being consumed stops
  // the edit as well as the report.
  EXPECT_EQ(f.events.take(), Log{key_line("0", letter_key('X'))});
  EXPECT_EQ(f.fields().text(0), "");
}

TEST(HeadlessKeys, AFocusedWebViewOffersKeysToItsHandlerBeforeThePage) {
  Fixture f;
  auto created = f.platform.web_views().create({}, {});
  ASSERT_TRUE(created.web_view);
  // The platform creates HeadlessWebView objects behind the WebView interface; the cast gives
  // access to the page side, such as page_keys().
  auto* view = static_cast<HeadlessWebView*>(created.web_view.get());
  std::vector<std::string> seen;
  view->add_accelerator_handler([&](const AcceleratorKey& k) {
    seen.push_back(std::to_string(static_cast<int>(k.key)) + (k.key_down ? " down" : " up") +
                   (k.menu_key_down.value_or(false) ? " menu" : ""));
    // Marks only the key-down of Left as handled. Its key-up is still offered to the handler
    // afterwards.
    if (k.key_down && k.key == Key::Left) {
      EXPECT_TRUE(k.mark_handled());
    }
  });
  view->move_focus();
  ASSERT_TRUE(view->has_focus());
  f.platform.press_combo("alt+left");
  f.platform.press_combo("q");
  // The modifier goes down first and comes up last. The final "18 up" has no menu mark, because
  // Alt no longer counts as down when its own release is offered.
  EXPECT_EQ(seen, (std::vector<std::string>{"18 down menu", "37 down menu", "37 up menu", "18 up",
                                            "81 down", "81 up"}));
  // Left is absent because the handler took it. Each remaining key appears once, so the page's
  // list does not include key-ups.
  EXPECT_EQ(view->page_keys(), (std::vector<Key>{Key::Menu, letter_key('Q')}));
  EXPECT_EQ(f.events.take(), Log{});  // the main window saw none of it

  // A held key repeats its key-down before the one key-up.
  seen.clear();
  // The count repeats only the key itself: Ctrl goes down once before the three Tab key-downs and
  // comes up once after the single Tab key-up.
  f.platform.press_key(Key::Tab, {.ctrl = true}, 3);
  EXPECT_EQ(seen,
            (std::vector<std::string>{"17 down", "9 down", "9 down", "9 down", "9 up", "17 up"}));
}

// --- Fields ------------------------------------------------------------------------------

TEST(HeadlessFields, SetTextReportsAChangeAndReadsBackCleanUtf8) {
  // An invalid byte comes back as U+FFFD, the three bytes EF BF BD. The row with a NUL gives its
  // length, 8, since building the string from the literal alone would already stop at the NUL and
  // the case would test nothing.
  const struct {
    std::string in;
    std::string out;
  } cases[] = {
      {"plain", "plain"},
      {"caf\xC3\xA9", "caf\xC3\xA9"},
      {"bad \xFF byte", "bad \xEF\xBF\xBD byte"},
      {std::string("cut\0here", 8), "cut"},  // window texts end at NUL
  };
  for (const auto& c : cases) {
    Fixture f;
    f.fields().set_text(2, c.in);
    EXPECT_EQ(f.fields().text(2), c.out);
    // One report per call, although the field does not have the focus.
    EXPECT_EQ(f.events.take(), Log{"changed 2"});
  }
}

TEST(HeadlessFields, TypingReplacesTheSelectionWithinTheLimit) {
  Fixture f;
  // No field has the focus yet, so there is nowhere for the text to go and the call says so.
  EXPECT_FALSE(f.platform.type_text("nobody listens"));
  f.fields().set_text(0, "hello world");
  f.fields().focus(0);
  // Selects from position 6 to the end, which is "world". Typing replaces that part and keeps
  // "hello ".
  f.fields().select(0, 6, std::nullopt);
  f.events.take();
  ASSERT_TRUE(f.platform.type_text("there\nsecond line"));
  EXPECT_EQ(f.fields().text(0), "hello there");  // a single-line field keeps the first line
  EXPECT_EQ(f.events.take(), Log{"changed 0"});

  f.fields().set_text(0, "");
  // Field 0 still has the focus. Text beyond its limit of 8,192 is cut off; the rest is kept and
  // not refused as a whole.
  f.platform.type_text(std::string(10000, 'a'));
  EXPECT_EQ(f.fields().text(0).size(), 8192u);
  f.fields().focus(4);
  // 31,999 letters leave room for one more character, so the first accented letter fits and the
  // second is dropped. Counted in bytes, the result would be 32,001.
  f.platform.type_text(std::string(31999, 'b') + "\xC3\xA9\xC3\xA9");
  EXPECT_EQ(f.platform.field(4).text.size(), 32000u);  // characters, not bytes
  f.platform.type_text("more");
  EXPECT_EQ(f.platform.field(4).text.size(), 32000u);
}

TEST(HeadlessFields, LimitsAndSelectionsCountUtf16Units) {
  const std::string clef = "\xF0\x9D\x84\x9E";  // U+1D11E, two UTF-16 units
  Fixture f;
  f.fields().focus(2);
  std::string many;
  for (int i = 0; i < 1500; ++i) many += clef;
  // 1,500 clefs are 3,000 units, but the field holds 2,048, so 1,024 whole clefs go in. It is then
  // full to the last unit, and the single x below finds no room.
  f.platform.type_text(many);
  EXPECT_EQ(f.platform.field(2).text.size(), 1024u);  // 2,048 units
  f.platform.type_text("x");
  EXPECT_EQ(f.platform.field(2).text.size(), 1024u);

  // In units the text is the clef at 0 and 1, "ab" at 2 and 3, the second clef at 4 and 5, and "c"
  // at 6. The range from 2 to 6 therefore covers "ab" and the second clef.
  f.fields().set_text(0, clef + "ab" + clef + "c");
  f.fields().focus(0);
  f.fields().select(0, 2, 6);  // after the first clef, up to after the second
  f.platform.type_text("-");
  EXPECT_EQ(f.fields().text(0), clef + "-c");
  // Position 1 falls between the halves of the pair and moves back to 0, so the selection covers
  // the whole text and only "=" remains. Splitting the pair would leave half a character behind.
  f.fields().select(0, 1, std::nullopt);  // inside the pair: before it
  f.platform.type_text("=");
  EXPECT_EQ(f.fields().text(0), "=");
}

TEST(HeadlessFields, FocusMovesReportTheLossOfTheFieldThatHadIt) {
  Fixture f;
  f.fields().place(0, {10, 10, 100, 20});
  f.fields().focus(0);
  EXPECT_TRUE(f.fields().has_focus(0));
  EXPECT_FALSE(f.window->has_focus());
  // Only the loss is reported; gaining the focus adds no line, neither here nor for field 0 above.
  f.fields().focus(1);
  EXPECT_EQ(f.events.take(), Log{"lost 0"});
  // Hiding the focused field hands the focus to the main window.
  f.fields().hide(1);
  EXPECT_EQ(f.events.take(), Log{"lost 1"});
  EXPECT_TRUE(f.window->has_focus());
  f.fields().focus(3);
  f.platform.user_minimize();  // an iconic window holds no focus
  // The field loses the focus before the new size is reported, so a handler of the loss runs
  // first.
  EXPECT_EQ(f.events.take(), (Log{"lost 3", "size minimized"}));
  EXPECT_EQ(f.platform.focus_holder(), FocusHolder::Nothing);
}

TEST(HeadlessFields, OutOfRangeIndexesAreIgnored) {
  Fixture f;
  // Valid indexes run from 0 to 4, so 5 is the first one outside. Reads give empty text or false,
  // and writes report no change.
  f.fields().set_text(5, "x");
  f.fields().focus(9);
  f.fields().select(7, 0, 1);
  f.fields().place(5, {});
  EXPECT_EQ(f.fields().text(5), "");
  EXPECT_FALSE(f.fields().has_focus(9));
  EXPECT_EQ(f.events.take(), Log{});
}

// --- Pointer ------------------------------------------------------------------------------

TEST(HeadlessPointer, ClientClicksReachTheWindowWithTheCursorAsked) {
  Fixture f;
  f.window->track_pointer_leave();
  f.platform.pump();
  f.events.take();  // the pointer was outside: a leave at once
  // Moves the pointer to the point first, then presses and releases there. The move is reported
  // only if the pointer was elsewhere, as the second click shows.
  f.platform.click(MouseButton::Left, 50, 60);
  EXPECT_EQ(f.events.take(), (Log{"move 50,60", "down left 50,60", "up left 50,60"}));
  EXPECT_EQ(f.platform.cursor(), CursorShape::Hand);
  f.platform.click(MouseButton::Left, 50, 60);  // already there: no move
  EXPECT_EQ(f.events.take(), (Log{"down left 50,60", "up left 50,60"}));
  // One request gives one leave: the second move outside adds nothing, and the window has to ask
  // again to hear of another. Moves outside the client area are not reported as moves either.
  f.window->track_pointer_leave();
  f.platform.pointer_move(900, 60);  // outside the client area
  f.platform.pointer_move(901, 60);
  EXPECT_EQ(f.events.take(), Log{"left"});
}

TEST(HeadlessPointer, TheFrameAndChildWindowsTakeTheirShare) {
  Fixture f;
  // Plays a window that draws its own frame: a 5 pixel resize border on the left and a 40 pixel
  // caption on top. The left edge is tested first, so it wins in the corner.
  f.events.hit = [](std::int32_t x, std::int32_t y) {
    return x < 5 ? FrameHit::Left : y < 40 ? FrameHit::Caption : FrameHit::Client;
  };
  // The page fills the window from row 93 down, since 93 and 507 make 600.
  auto created = f.platform.web_views().create({{}, {}, {0, 93, 800, 507}, true}, {});
  auto* view = static_cast<HeadlessWebView*>(created.web_view.get());
  f.fields().place(0, {100, 50, 200, 20});
  f.window->track_pointer_leave();
  f.platform.pointer_move(300, 20);
  // Gets the pending leave and the move over with, so that the checks below see only what their
  // own clicks cause.
  f.platform.pump();
  f.events.take();

  f.platform.click(MouseButton::Left, 2, 70);    // a resize border
  f.platform.click(MouseButton::Left, 300, 20);  // the caption
  // Clicks on the frame belong to the window system. They send the browser no client events and
  // leave only the last hit behind.
  EXPECT_EQ(f.events.take(), Log{});
  EXPECT_EQ(f.platform.last_non_client_hit(), FrameHit::Caption);

  f.platform.click(MouseButton::Left, 150, 55);  // the visible field
  EXPECT_EQ(f.events.take(), Log{});
  EXPECT_TRUE(f.fields().has_focus(0));

  f.platform.click(MouseButton::Left, 400, 300);  // the page
  // The click goes to the page, so the main window hears of it only through the field losing its
  // focus.
  EXPECT_EQ(f.events.take(), Log{"lost 0"});
  EXPECT_TRUE(view->has_focus());
  f.platform.wheel(400, 300, -120);  // the page scrolls itself
  f.platform.wheel(150, 55, -120);   // a single-line field passes it on
  // This point is on none of the children: row 70 is above the page's top at 93, and column 400 is
  // right of the field's edge at 300.
  f.platform.wheel(400, 70, 120);
  EXPECT_EQ(f.events.take(), (Log{"wheel -120 150,55", "wheel 120 400,70"}));

  view->set_visible(false);
  // Hiding the focused view gives the focus to the main window, as hiding a focused field does.
  // The same spot then belongs to the main window, so the next click arrives there.
  EXPECT_TRUE(f.window->has_focus());
  // The pointer has not moved: the click comes without a move.
  f.platform.click(MouseButton::Right, 400, 300);
  EXPECT_EQ(f.events.take(), (Log{"down right 400,300", "up right 400,300"}));
}

TEST(HeadlessPointer, ACapturedPointerReportsEverywhereUntilReleased) {
  Fixture f;
  f.fields().place(0, {100, 50, 200, 20});
  f.window->capture_pointer();
  // The point lies inside field 0, which would take the click without the capture. With it, the
  // main window gets the button and even coordinates outside the client area, negative ones
  // included.
  f.platform.button_down(MouseButton::Left, 150, 55);
  f.platform.pointer_move(-30, 900);
  f.platform.button_up(MouseButton::Left, -30, 900);
  f.window->release_pointer();
  EXPECT_FALSE(f.window->has_capture());
  // The last line comes from release_pointer() itself, so an orderly release is reported as a lost
  // capture too.
  EXPECT_EQ(f.events.take(),
            (Log{"down left 150,55", "move -30,900", "up left -30,900", "capture lost"}));
  f.window->release_pointer();  // nothing to lose twice
  EXPECT_EQ(f.events.take(), Log{});
}

// --- Window ---------------------------------------------------------------------------------

TEST(HeadlessWindow, SizeScaleAndMaximizeAreReportedAsWin32Would) {
  HeadlessConfig config;
  config.screen_size = {1600, 900};
  Fixture f(config);
  // Size and scale are reported separately, and only if they changed: the next call repeats the
  // size and yields just "dpi".
  f.platform.set_client({1000, 700}, 2.0f);
  EXPECT_EQ(f.events.take(), (Log{"size", "dpi"}));
  EXPECT_EQ(f.window->scale(), 2.0f);
  f.platform.set_client({1000, 700}, 9.0f);  // clamped to 4
  EXPECT_EQ(f.events.take(), Log{"dpi"});
  EXPECT_EQ(f.window->scale(), 4.0f);
  f.window->toggle_maximize();
  EXPECT_TRUE(f.window->is_maximized());
  // A maximized window takes the whole configured screen, and toggling again restores the size it
  // had before.
  EXPECT_EQ(f.window->client_size(), (PixelSize{1600, 900}));
  f.window->toggle_maximize();
  EXPECT_EQ(f.window->client_size(), (PixelSize{1000, 700}));
  EXPECT_EQ(f.events.take(), (Log{"size", "size"}));
  // Dragging the border stops at the browser's minimum size.
  f.platform.user_resize({300, 900});
  EXPECT_EQ(f.window->client_size(), (PixelSize{620, 900}));
}

TEST(HeadlessWindow, StartupSettingsAndParkedShow) {
  HeadlessConfig config;
  config.environment["LOCALAPPDATA"] = "/data";
  // Overrides the size the browser asks for: the window below is created with 300 by 200 and still
  // comes out as 1170 by 800.
  config.client_size = PixelSize{1170, 800};
  config.window_scale = 1.5f;
  config.first_argument = "https://example.com/";
  config.client_area_animations = false;
  RecordingEvents events;
  HeadlessPlatform platform(config);
  Window* window = platform.create_main_window(events, {300, 200});
  EXPECT_EQ(window->client_size(), (PixelSize{1170, 800}));
  EXPECT_EQ(window->scale(), 1.5f);
  EXPECT_EQ(platform.system().environment("LOCALAPPDATA"), "/data");
  // A variable that the configuration does not set reads as absent, not as an empty string.
  EXPECT_EQ(platform.system().environment("XDG_DATA_HOME"), std::nullopt);
  EXPECT_EQ(platform.system().first_argument(), "https://example.com/");
  EXPECT_FALSE(platform.system().client_area_animations());
  // The fallback folder is this process's own.
  EXPECT_EQ(platform.system().temporary_folder().filename(),
            "lumarind-headless-" + std::to_string(::getpid()));
  EXPECT_EQ(platform.create_main_window(events, {1, 1}), nullptr);  // one window only
  // Shown with true, the window takes neither the foreground nor the focus.
  window->show(true);
  EXPECT_FALSE(window->is_foreground());
  EXPECT_FALSE(window->has_focus());
  platform.destroy_main_window();
  EXPECT_TRUE(platform.window_closed());
  // The window pointer still accepts a post after the destruction, but the message is dropped and
  // no callback runs.
  window->post(MSG_TIMER, 1);
  platform.pump();
  EXPECT_EQ(events.take(), Log{});

  HeadlessConfig refused;
  refused.fail_window_creation = true;
  HeadlessPlatform none(refused);
  // Refusal is reported as a null pointer, the same answer as for a second window, so callers need
  // one check for both.
  EXPECT_EQ(none.create_main_window(events, {800, 600}), nullptr);
}

// --- Web views ------------------------------------------------------------------------------

struct ViewFixture : Fixture {
  // Holds each address offered to the policy, whether it was let through or not.
  std::vector<std::string> starts;
  std::vector<std::string> titles;
  int load_changes = 0;
  std::function<bool(std::string_view)> policy = [](std::string_view u) {
    return u.substr(0, 8) == "https://";
  };
  // Both flags start out refusing. The handlers read them when called, so a test can change the
  // answer after the view exists.
  bool refuse_windows = true;
  bool cancel_downloads = true;
  std::vector<std::pair<PageFailureKind, std::string>> failures;
  // Destroyed before the platform, since a derived struct's members go before its base. The view
  // pointer below borrows from this one and dangles once it is reset.
  std::unique_ptr<WebView> owned;
  HeadlessWebView* view = nullptr;

  ViewFixture() {
    WebViewEvents handlers;
    // The handlers capture this and look up policy and the flags through it, so the fixture must
    // stay at its address while the view lives.
    handlers.navigation_starting = [this](std::string_view u) {
      starts.emplace_back(u);
      return policy(u);
    };
    handlers.load_state_changed = [this] { ++load_changes; };
    handlers.title_changed = [this](std::string_view t) { titles.emplace_back(t); };
    handlers.new_window_requested = [this](std::string_view) { return refuse_windows; };
    handlers.download_starting = [this](std::string_view) { return cancel_downloads; };
    handlers.page_failed = [this](const PageFailure& failure) {
      // The kind and address are copied for the test, and the returned markup is what the view
      // then shows as its failure page.
      failures.emplace_back(failure.kind, failure.uri);
      return std::string("<p>failed</p>");
    };
    auto created = platform.web_views().create({"/profile", "--args", {0, 93, 800, 507}}, handlers);
    owned = std::move(created.web_view);
    view = static_cast<HeadlessWebView*>(owned.get());
  }
};

TEST(HeadlessWebViews, NavigationsRunThroughThePolicyWhenPumped) {
  ViewFixture f;
  EXPECT_EQ(f.view->source(), "about:blank");
  ASSERT_TRUE(f.view->navigate("https://a.example/"));
  EXPECT_EQ(f.starts, std::vector<std::string>{});  // not before the loop runs
  f.platform.pump();
  EXPECT_EQ(f.view->source(), "https://a.example/");
  // A single navigation changes the load state twice.
  EXPECT_EQ(f.load_changes, 2);
  f.view->page_navigate("https://b.example/");
  f.view->page_title("B page");
  f.platform.pump();
  EXPECT_TRUE(f.view->can_go_back());
  EXPECT_FALSE(f.view->can_go_forward());
  EXPECT_EQ(f.titles, std::vector<std::string>{"B page"});

  f.view->page_navigate("http://plain.example/");  // cancelled by the policy
  f.platform.pump();
  EXPECT_EQ(f.view->source(), "https://b.example/");
  EXPECT_EQ(f.view->cancelled(), std::vector<std::string>{"http://plain.example/"});

  // Moving through the history is also put to the policy and completes only when pumped.
  f.view->go_back();
  f.platform.pump();
  EXPECT_EQ(f.view->source(), "https://a.example/");
  EXPECT_TRUE(f.view->can_go_forward());
  // The first page never set a title, so returning to it reports an empty one. Going forward
  // brings back the title stored with that entry.
  EXPECT_EQ(f.titles, (std::vector<std::string>{"B page", ""}));
  f.view->go_forward();
  f.platform.pump();
  EXPECT_EQ(f.view->title(), "B page");
  // The cancelled address and both history moves are in the list, so the policy is asked about
  // each of them.
  EXPECT_EQ(f.starts, (std::vector<std::string>{"https://a.example/", "https://b.example/",
                                                "http://plain.example/", "https://a.example/",
                                                "https://b.example/"}));
}

TEST(HeadlessWebViews, RedirectsAreOfferedToThePolicyToo) {
  ViewFixture f;
  f.platform.add_redirect("https://a.example/", "https://a.example/home");
  f.platform.add_redirect("https://down.example/", "http://down.example/");
  f.view->navigate("https://a.example/");
  f.platform.pump();
  EXPECT_EQ(f.view->source(), "https://a.example/home");
  // The address asked for and the one it redirected to share a single history entry, which holds
  // the final address.
  EXPECT_EQ(f.view->history().size(), 1u);

  f.view->navigate("https://down.example/");  // redirects to plain HTTP: stops
  f.platform.pump();
  EXPECT_EQ(f.view->source(), "https://a.example/home");
  // The first address passes the policy and its target does not. The target is what gets listed as
  // cancelled, and the page shown before stays.
  EXPECT_EQ(f.view->cancelled(), std::vector<std::string>{"http://down.example/"});

  f.view->page_redirect("https://a.example/elsewhere");  // replaces the entry
  f.platform.pump();
  EXPECT_EQ(f.view->history().size(), 1u);
  EXPECT_EQ(f.view->source(), "https://a.example/elsewhere");

  f.platform.add_redirect("https://loop.example/1", "https://loop.example/2");
  f.platform.add_redirect("https://loop.example/2", "https://loop.example/1");
  f.view->navigate("https://loop.example/1");
  f.platform.pump();  // ends after a bounded number of hops
  // The count includes the navigations above. Without a bound on hops, the two addresses would
  // redirect to each other forever and the pump would not return.
  EXPECT_LE(f.starts.size(), 30u);
}

TEST(HeadlessWebViews, RefusedWindowsAndDownloadsLeaveNoTrace) {
  ViewFixture f;
  f.view->page_new_window("https://pop.example/");
  f.view->page_download("https://files.example/a.zip");
  f.platform.pump();
  // The refusals come from the fixture's default flags; the same two requests are recorded once
  // the flags are cleared.
  EXPECT_TRUE(f.view->opened_windows().empty());
  EXPECT_TRUE(f.view->downloads().empty());
  f.refuse_windows = false;
  f.cancel_downloads = false;
  f.view->page_new_window("https://pop.example/");
  f.view->page_download("https://files.example/a.zip");
  f.platform.pump();
  EXPECT_EQ(f.view->opened_windows(), std::vector<std::string>{"https://pop.example/"});
  EXPECT_EQ(f.view->downloads(), std::vector<std::string>{"https://files.example/a.zip"});
}

TEST(HeadlessWebViews, LoadsAreRefusedOnCommandOrForMalformedAddresses) {
  ViewFixture f;
  f.platform.fail_next_load();
  EXPECT_FALSE(f.view->navigate("https://a.example/"));
  EXPECT_TRUE(f.view->navigate("https://a.example/"));  // once only
  EXPECT_FALSE(f.view->navigate(""));
  EXPECT_FALSE(f.view->navigate("no scheme"));
  EXPECT_FALSE(f.view->navigate("https://a b/"));
  f.platform.pump();
  // Only the one accepted call reaches the policy, while requested() counts all five, refused ones
  // included.
  EXPECT_EQ(f.starts, std::vector<std::string>{"https://a.example/"});
  EXPECT_EQ(f.view->requested().size(), 5u);
}

TEST(HeadlessWebViews, SpacesAfterTheHostAreEncodedAsABrowserDoes) {
  ViewFixture f;
  // Spaces in the path, query and fragment become %20, and one at the end is dropped. A space in
  // the host is not repaired but refused, as checked after the loop.
  const struct {
    std::string asked;
    std::string loaded;
  } cases[] = {
      {"https://a.example/a b", "https://a.example/a%20b"},
      {"https://a.example/p?q=x y#f g", "https://a.example/p?q=x%20y#f%20g"},
      {"https://a.example/ ", "https://a.example/"},
  };
  for (const auto& c : cases) {
    EXPECT_TRUE(f.view->navigate(c.asked)) << c.asked;
    f.platform.pump();
    EXPECT_EQ(f.view->source(), c.loaded) << c.asked;
    // The policy is shown the encoded address, so it judges what is really loaded and not what was
    // typed.
    EXPECT_EQ(f.starts.back(), c.loaded) << c.asked;
  }
  EXPECT_FALSE(f.view->navigate("https://a b.example/x y"));
}

TEST(HeadlessWebViews, CreationAndIsolationFailOnCommand) {
  Fixture f;
  f.platform.fail_next_web_view_creation("The WebView2 runtime is not installed.");
  auto failed = f.platform.web_views().create({}, {});
  EXPECT_EQ(failed.web_view, nullptr);
  EXPECT_EQ(failed.error, "The WebView2 runtime is not installed.");
  EXPECT_NE(f.platform.web_views().create({}, {}).web_view, nullptr);

  // The results stand in the order in which the steps are called below. Failing to open the
  // settings makes the three later steps fail as well; a failure in one of those leaves the others
  // working.
  const struct {
    IsolationStep step;
    std::array<bool, 4> results;
  } cases[] = {
      {IsolationStep::OpenSettings, {false, false, false, false}},
      {IsolationStep::WebMessages, {true, false, true, true}},
      {IsolationStep::HostObjects, {true, true, false, true}},
      {IsolationStep::DevTools, {true, true, true, false}},
  };
  for (const auto& c : cases) {
    f.platform.fail_next_isolation(c.step);
    auto created = f.platform.web_views().create({}, {});
    WebView& v = *created.web_view;
    // Elements in a braced list are evaluated from left to right, so open_settings() runs before
    // the steps that depend on it.
    const std::array<bool, 4> results = {v.open_settings(), v.set_web_messages_enabled(false),
                                         v.set_host_objects_allowed(false),
                                         v.set_dev_tools_enabled(false)};
    EXPECT_EQ(results, c.results);
  }
  auto clean = f.platform.web_views().create({}, {});
  EXPECT_TRUE(clean.web_view->open_settings());
  EXPECT_TRUE(clean.web_view->set_web_messages_enabled(false));
  auto* headless = static_cast<HeadlessWebView*>(clean.web_view.get());
  EXPECT_FALSE(headless->web_messages_enabled());
  // One failed attempt, one view after it, four from the loop and one at the end make seven
  // attempts, six of them successful.
  EXPECT_EQ(f.platform.web_view_creation_attempts(), 7u);
  EXPECT_EQ(f.platform.web_views_created(), 6u);
}

TEST(HeadlessWebViews, FailedLoadsAndEndedProcessesAskTheBrowserForAPage) {
  ViewFixture f;
  HeadlessWebView* view = f.view;
  view->navigate("https://a.example/");
  view->page_title("A");
  f.platform.pump();
  // A redirect's target is what fails; it takes the place of a new entry.
  f.platform.add_redirect("https://b.example/", "https://down.example/");
  f.platform.fail_loads_of("https://down.example/", PageFailureKind::NoSuchHost);
  view->navigate("https://b.example/");
  f.platform.pump();
  using Failures = std::vector<std::pair<PageFailureKind, std::string>>;
  // The failure names the address that failed after the redirect, not the one that was asked for.
  EXPECT_EQ(f.failures, (Failures{{PageFailureKind::NoSuchHost, "https://down.example/"}}));
  EXPECT_EQ(view->failure_page(), "<p>failed</p>");
  EXPECT_EQ(view->source(), "https://down.example/");
  EXPECT_EQ(view->history().size(), 2u);
  // The failed page has no title, so the old one is cleared instead of staying over a page it does
  // not describe.
  EXPECT_EQ(f.titles, (std::vector<std::string>{"A", ""}));

  view->go_back();  // the page that loaded shows itself again
  f.platform.pump();
  EXPECT_EQ(view->failure_page(), std::nullopt);
  // Lifts the failure for this address. Going forward loads it anew, so the failure page is gone
  // and no second failure is counted.
  f.platform.serve_loads_of("https://down.example/");
  view->go_forward();
  f.platform.pump();
  EXPECT_EQ(view->failure_page(), std::nullopt);
  EXPECT_EQ(f.failures.size(), 1u);

  // The loss of the process is reported only when pumped, and against the page being shown. It
  // adds no history entry, so a reload brings that page back.
  view->end_process();
  f.platform.pump();
  EXPECT_EQ(f.failures.back(),
            std::make_pair(PageFailureKind::ProcessEnded, std::string("https://down.example/")));
  EXPECT_EQ(view->failure_page(), "<p>failed</p>");
  EXPECT_EQ(view->history().size(), 2u);
  view->reload();
  f.platform.pump();
  EXPECT_EQ(view->failure_page(), std::nullopt);
  EXPECT_EQ(view->source(), "https://down.example/");
}

TEST(HeadlessWebViews, EventsOfADroppedViewAreNeverDelivered) {
  ViewFixture f;
  f.view->move_focus();
  f.view->navigate("https://a.example/");
  f.view->page_title("gone");
  // Dropped with a navigation and a title still queued. From here f.view dangles, so the checks
  // ask only the platform and the recorded lists.
  f.owned.reset();
  // Unlike hiding a focused view, destroying it leaves the focus with nothing and does not pass it
  // to the main window.
  EXPECT_EQ(f.platform.focus_holder(), FocusHolder::Nothing);
  EXPECT_TRUE(f.platform.live_web_views().empty());
  f.platform.pump();
  EXPECT_TRUE(f.starts.empty());
  EXPECT_TRUE(f.titles.empty());
}

TEST(HeadlessWebViews, AViewMayOutliveThePlatform) {
  // Declared outside the block so that the platform is destroyed first, with a navigation still
  // queued.
  std::unique_ptr<WebView> survivor;
  {
    Fixture f;
    survivor = f.platform.web_views().create({}, {}).web_view;
    survivor->navigate("https://a.example/");
  }
  // Without its platform the view refuses to load, and its destructor below has to manage without
  // it too.
  EXPECT_FALSE(survivor->navigate("https://b.example/"));
  survivor.reset();
}

// --- Media ------------------------------------------------------------------------------------

TEST(HeadlessMedia, ServesTheMciCommandStrings) {
  Fixture f;
  f.platform.add_media_file("/music/song.MP3", 5000);
  f.platform.add_media_file("/music/tone.wav", 800);
  Media& mci = f.platform.media();
  using R = std::optional<std::string>;
  // Success without an answer is an empty string, while failure is nullopt. Callers have to test
  // for a value, not for an empty text.
  const R ok = std::string();
  // One device carries its state from row to row, so their order matters. Playing for 1,500 ms
  // reaches 1500, the pause holds it there through another second, and 10,000 ms more would pass
  // the end, so the position stops at 5000. The type must suit the file, an alias in use cannot be
  // opened again, and positions past the length are refused.
  const struct {
    Duration wait;
    const char* command;
    R result;
  } steps[] = {
      {0ms, "status lumarindTrack mode", std::nullopt},  // nothing open
      {0ms, "open \"/music/missing.mp3\" type mpegvideo alias lumarindTrack", std::nullopt},
      {0ms, "open \"/music/song.MP3\" type waveaudio alias lumarindTrack", std::nullopt},
      {0ms, "open \"/music/song.MP3\" type mpegvideo alias lumarindTrack", ok},
      {0ms, "open \"/music/tone.wav\" type waveaudio alias lumarindTrack", std::nullopt},
      {0ms, "set lumarindTrack time format milliseconds", ok},
      {0ms, "status lumarindTrack length", "5000"},
      {0ms, "status lumarindTrack mode", "stopped"},
      {0ms, "play lumarindTrack", ok},
      {1500ms, "status lumarindTrack position", "1500"},
      {0ms, "status lumarindTrack mode", "playing"},
      {0ms, "pause lumarindTrack", ok},
      {1000ms, "status lumarindTrack position", "1500"},
      {0ms, "status lumarindTrack mode", "paused"},
      {0ms, "play lumarindTrack", ok},
      {10000ms, "status lumarindTrack position", "5000"},  // ran to its end
      {0ms, "status lumarindTrack mode", "stopped"},
      {0ms, "play lumarindTrack", ok},  // at the end: over at once
      {0ms, "status lumarindTrack mode", "stopped"},
      {0ms, "play lumarindTrack from 0", ok},
      {200ms, "seek lumarindTrack to 4000", ok},
      {0ms, "status lumarindTrack mode", "stopped"},  // seeking stops the device
      {0ms, "status lumarindTrack position", "4000"},
      {0ms, "seek lumarindTrack to 6000", std::nullopt},
      {0ms, "play lumarindTrack from 9000", std::nullopt},
      {0ms, "status otherTrack mode", std::nullopt},
      {0ms, "STATUS LUMARINDTRACK LENGTH", "5000"},
      {0ms, "close lumarindTrack", ok},
      {0ms, "close lumarindTrack", std::nullopt},
      {0ms, "open \"/music/tone.wav\" type waveaudio alias lumarindTrack", ok},
      {0ms, "status lumarindTrack length", "800"},
      {0ms, "open \"unterminated type waveaudio alias x", std::nullopt},
      {0ms, "", std::nullopt},
      {0ms, "close all", ok},
  };
  for (const auto& s : steps) {
    // The wait comes before the command, so each row shows the state after that much time has
    // passed.
    f.platform.advance(s.wait);
    EXPECT_EQ(mci.command(s.command), s.result) << s.command;
  }
  // Failed and empty commands are recorded as well, which is why the count equals the number of
  // rows.
  EXPECT_EQ(f.platform.media_commands().size(), std::size(steps));
  EXPECT_FALSE(f.platform.media_open());
}

TEST(HeadlessMedia, FailuresHappenOnceOnCommand) {
  Fixture f;
  f.platform.add_media_file("/music/song.mp3", 5000);
  Media& mci = f.platform.media();
  const char* open = "open \"/music/song.mp3\" type mpegvideo alias lumarindTrack";
  f.platform.fail_next_media(MediaVerb::Open);
  EXPECT_EQ(mci.command(open), std::nullopt);
  EXPECT_EQ(mci.command(open), "");
  // Failures are armed per verb: the play command uses up its own and leaves the one for pause
  // waiting.
  f.platform.fail_next_media(MediaVerb::Play);
  f.platform.fail_next_media(MediaVerb::Pause);
  EXPECT_EQ(mci.command("play lumarindTrack"), std::nullopt);
  // A failed command leaves the device as it was: stopped after the failed play here, and still
  // playing after the failed pause below.
  EXPECT_EQ(mci.command("status lumarindTrack mode"), "stopped");
  EXPECT_EQ(mci.command("play lumarindTrack"), "");
  EXPECT_EQ(mci.command("pause lumarindTrack"), std::nullopt);
  EXPECT_EQ(mci.command("status lumarindTrack mode"), "playing");
}

// --- File picker, shell, message box ---------------------------------------------------------------

TEST(HeadlessServices, DialogAnswersShellAndMessageBoxesAreScripted) {
  Fixture f;
  const std::vector<FileFilter> filters = {{"Audio (*.mp3;*.wav)", {"*.mp3", "*.wav"}}};
  // Answers are used up in the order they were queued. An empty one stands for a cancelled dialog,
  // which is also the answer once the queue has run out.
  f.platform.queue_dialog_answer("/music/a.mp3");
  f.platform.queue_dialog_answer(std::nullopt);
  EXPECT_EQ(f.platform.file_picker().choose_file(filters), std::filesystem::path("/music/a.mp3"));
  EXPECT_EQ(f.platform.file_picker().choose_file(filters), std::nullopt);
  EXPECT_EQ(f.platform.file_picker().choose_file(filters), std::nullopt);  // none left: cancel
  // Each dialog is recorded with its filters, cancelled ones included.
  ASSERT_EQ(f.platform.dialog_requests().size(), 3u);
  EXPECT_EQ(f.platform.dialog_requests()[0].filters[0].patterns,
            (std::vector<std::string>{"*.mp3", "*.wav"}));

  EXPECT_TRUE(f.platform.shell().open_vpn_settings());
  f.platform.set_shell_succeeds(false);
  EXPECT_FALSE(f.platform.shell().open_vpn_settings());
  // Counts requests and not successes, so the failed one is in it.
  EXPECT_EQ(f.platform.vpn_settings_asked(), 2u);

  // The text and caption are kept in message_boxes() for the test to read.
  f.window->show_error("Lumarind could not load WebView2: gone", "Lumarind Browser");
  ASSERT_EQ(f.platform.message_boxes().size(), 1u);
  EXPECT_EQ(f.platform.message_boxes()[0].caption, "Lumarind Browser");
}

}  // namespace
}  // namespace lumarind
