// A browser on the headless platform without the core: the window host paints
// and tracks the fields, and MSG_WEBVIEW_CHANGED is answered with sync_tabs as
// the main loop does. Queued commands are collected, never dispatched.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "config/build_settings.h"
#include "host/host.h"
#include "input/input.h"
#include "platform/headless/headless.h"
#include "web/web.h"

namespace lumarind::testing_web {

// Stands in for the main loop's event handler. The three pointers are borrowed from the fixture
// and start null, since callbacks can arrive while the window or browser does not exist yet;
// handlers that use them check for null first.
class TestEvents final : public Events {
 public:
  Browser* browser = nullptr;
  Window* window = nullptr;
  Platform* platform = nullptr;
  std::vector<Command> queued;

  void on_message(std::uint32_t message, std::uintptr_t) override {
    // SetUp sets browser only after make_browser has returned, so an earlier change message is
    // dropped; SetUp then calls sync_tabs itself to catch up.
    if (message == MSG_WEBVIEW_CHANGED && browser != nullptr) sync_tabs(*browser);
    if (message == MSG_COMMANDS_QUEUED) {
      // Takes one command for each message, in queue order, and keeps it so that a test can look
      // at it without its effects running.
      if (std::optional<Command> command = command_queue().pop()) queued.push_back(*command);
    }
  }
  bool on_key_down(std::optional<std::size_t>, Key, bool) override { return false; }
  void on_pointer_move(std::int32_t, std::int32_t) override {}
  void on_button_down(MouseButton, std::int32_t, std::int32_t) override {}
  void on_button_up(MouseButton, std::int32_t, std::int32_t) override {}
  void on_wheel(std::int32_t, std::int32_t, std::int32_t) override {}
  void on_pointer_left() override {}
  void on_capture_lost() override {}
  void on_size_changed(bool) override {}
  FrameView on_paint() override {
    if (window == nullptr) return {};
    // Only window is checked: SetUp sets platform before it creates the window, so a window
    // implies a platform.
    return paint_window(*window, platform->clock());
  }
  FrameHit on_frame_hit_test(std::int32_t, std::int32_t) override { return FrameHit::Client; }
  PixelSize on_min_track_size() override { return {620, 465}; }
  CursorShape on_cursor() override { return CursorShape::Arrow; }
  bool on_app_command(AppCommand) override { return false; }
  void on_field_changed(std::size_t field) override {
    if (window != nullptr) handle_field_changed(*window, platform->text_fields(), field);
  }
  void on_field_lost_focus(std::size_t field) override {
    if (window != nullptr) handle_field_lost_focus(*window, field);
  }
  void on_dpi_changed() override {}
  void on_close_requested() override {}
  void on_handed_over(std::optional<std::string>) override {}
};

inline const std::string kova_base{config::kova_base};
inline const std::string kova_sports{config::kova_sports};
inline const std::string party_base{config::party_base};
inline std::string on_kova(std::string_view path) {
  return "https://" + std::string(config::kova_host) + std::string(path);
}
inline std::string on_party(std::string_view path) {
  return "https://" + std::string(config::party_host) + std::string(path);
}
// Both rooms have a query of exactly 40 lower-case hex digits, which open_address takes for an
// invitation; the same length in capitals is not one.
inline const std::string room_a = on_party("/?" + std::string(40, 'a'));
inline const std::string room_b = on_party("/?0123456789abcdef0123456789abcdef01234567");

class WebFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    // The command queue and the app state are global and outlive a test, so leftovers of the
    // previous one are cleared before anything new can post to them.
    while (command_queue().pop()) {
    }
    with_app_state([](AppState& state) { state = AppState{}; });
    events.platform = &platform;
    window = create_main_window(platform, events);
    ASSERT_NE(window, nullptr);
    events.window = window;
    window->show(false);
    browser = std::make_unique<Browser>(make_browser("/profile", platform, *window));
    events.browser = browser.get();
    sync_tabs(*browser);
    platform.pump();
  }

  void TearDown() override {
    // The event pointers are cleared before the objects they point to go away, so an event raised
    // during destruction finds null. The browser, which owns the web views, goes before the
    // window.
    events.browser = nullptr;
    browser.reset();
    events.window = nullptr;
    platform.destroy_main_window();
  }

  // Lets the pages run their navigations and report back.
  void settle() {
    // A pump can cause further messages, so it repeats until one returns zero. The limit of eight
    // rounds keeps a test from hanging if messages go on causing new ones.
    for (int i = 0; i < 8 && platform.pump() > 0; ++i) {
    }
  }

  HeadlessWebView* view_of(std::size_t tab) {
    // An index past the end throws from at(), while a home tab without a web view gives null. The
    // cast holds because the browser is made with the headless platform.
    return static_cast<HeadlessWebView*>(browser->tab_list.at(tab).web_view.get());
  }

  std::vector<TabInfo> mirrored_tabs() {
    return with_app_state([](AppState& state) { return state.tabs; });
  }
  std::optional<std::string> notice() {
    // The return type is spelled out because the two return statements have different types, which
    // a lambda cannot deduce.
    return with_app_state([](AppState& state) -> std::optional<std::string> {
      if (!state.notice) return std::nullopt;
      return state.notice->text;
    });
  }
  bool kova_mode() {
    return with_app_state([](AppState& state) { return state.kova_mode; });
  }
  void open_panel(PanelKind kind) {
    // Writes only the app state; a test must call layout_web_views afterwards for the web views to
    // follow.
    with_app_state([kind](AppState& state) { state.panel = Panel{kind, {}}; });
  }
  std::vector<std::uint64_t> tab_ids() const {
    std::vector<std::uint64_t> ids;
    for (const Tab& tab : browser->tab_list) ids.push_back(tab.id);
    return ids;
  }

  HeadlessPlatform platform;
  TestEvents events;
  Window* window = nullptr;
  std::unique_ptr<Browser> browser;
};

}  // namespace lumarind::testing_web
