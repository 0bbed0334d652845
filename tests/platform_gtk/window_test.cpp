// The desktop backend with a real window; skipped where no display is reachable.
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <optional>
#include <string>
#include <vector>

#include "platform/gtk/gtk_platform.h"
#include "support/temp_folder.h"

namespace lumarind::gtk {
namespace {

struct KeyDown {
  std::optional<std::size_t> field;
  Key key;
  bool alt;
  bool operator==(const KeyDown&) const = default;
};

// Records what the backend reports; consumes the keys it is told to.
class RecordingEvents final : public Events {
 public:
  std::vector<KeyDown> keys;
  std::vector<Key> consume;
  std::vector<std::size_t> changes;
  std::vector<AppCommand> app_commands;

  void on_message(std::uint32_t, std::uintptr_t) override {}
  bool on_key_down(std::optional<std::size_t> field, Key key, bool alt) override {
    keys.push_back({field, key, alt});
    return std::find(consume.begin(), consume.end(), key) != consume.end();
  }
  void on_pointer_move(std::int32_t, std::int32_t) override {}
  void on_button_down(MouseButton, std::int32_t, std::int32_t) override {}
  void on_button_up(MouseButton, std::int32_t, std::int32_t) override {}
  void on_wheel(std::int32_t, std::int32_t, std::int32_t) override {}
  void on_pointer_left() override {}
  void on_capture_lost() override {}
  void on_size_changed(bool) override {}
  FrameView on_paint() override { return {}; }
  FrameHit on_frame_hit_test(std::int32_t, std::int32_t) override { return FrameHit::Client; }
  PixelSize on_min_track_size() override { return {620, 465}; }
  CursorShape on_cursor() override { return CursorShape::Arrow; }
  bool on_app_command(AppCommand command) override {
    app_commands.push_back(command);
    return true;
  }
  void on_field_changed(std::size_t field) override { changes.push_back(field); }
  void on_field_lost_focus(std::size_t) override {}
  void on_dpi_changed() override {}
  void on_close_requested() override {}
};

GtkWidget* main_toplevel() {
  GList* list = gtk_window_list_toplevels();
  GtkWidget* found = nullptr;
  for (GList* item = list; item != nullptr; item = item->next) {
    if (g_strcmp0(gtk_window_get_title(GTK_WINDOW(item->data)), "Lumarind Browser") == 0) {
      found = GTK_WIDGET(item->data);
    }
  }
  g_list_free(list);
  return found;
}

// Sends a key press to the window as the display server would.
void press(GtkWidget* toplevel, guint keyval, GdkModifierType state = GdkModifierType(0)) {
  GdkEvent* event = gdk_event_new(GDK_KEY_PRESS);
  GdkWindow* window = gtk_widget_get_window(toplevel);
  event->key.window = GDK_WINDOW(g_object_ref(window));
  event->key.send_event = TRUE;
  event->key.time = GDK_CURRENT_TIME;
  event->key.keyval = keyval;
  event->key.state = state;
  GdkKeymapKey* keys = nullptr;
  gint n = 0;
  GdkKeymap* keymap = gdk_keymap_get_for_display(gdk_window_get_display(window));
  if (gdk_keymap_get_entries_for_keyval(keymap, keyval, &keys, &n) && n > 0) {
    event->key.hardware_keycode = static_cast<guint16>(keys[0].keycode);
    event->key.group = static_cast<guint8>(keys[0].group);
  }
  g_free(keys);
  gdk_event_set_device(
      event, gdk_seat_get_keyboard(gdk_display_get_default_seat(gdk_window_get_display(window))));
  gtk_main_do_event(event);
  gdk_event_free(event);
}

class DesktopWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    opened_ = open_platform({}, std::nullopt);
    if (!opened_.platform) GTEST_SKIP() << "no display: " << opened_.error;
    window_ = opened_.platform->create_main_window(events_, {800, 600});
    ASSERT_NE(window_, nullptr);
    toplevel_ = main_toplevel();
    ASSERT_NE(toplevel_, nullptr);
    window_->show(false);
    for (int i = 0; i < 200 && !gtk_widget_get_mapped(toplevel_); ++i) {
      g_main_context_iteration(nullptr, TRUE);
    }
    ASSERT_TRUE(gtk_widget_get_mapped(toplevel_));
  }
  void TearDown() override {
    if (opened_.platform) opened_.platform->destroy_main_window();
  }
  TextFields& fields() { return opened_.platform->text_fields(); }

  Opened opened_;
  RecordingEvents events_;
  Window* window_ = nullptr;
  GtkWidget* toplevel_ = nullptr;
};

TEST_F(DesktopWindowTest, KeysReachTheBrowserBeforeTheField) {
  fields().place(0, {10, 10, 300, 24});
  fields().focus(0);
  ASSERT_TRUE(fields().has_focus(0));
  press(toplevel_, GDK_KEY_a);
  press(toplevel_, GDK_KEY_B, GDK_SHIFT_MASK);
  events_.consume = {letter_key('C')};
  press(toplevel_, GDK_KEY_c);
  EXPECT_EQ(events_.keys, (std::vector<KeyDown>{{0, letter_key('A'), false},
                                                {0, letter_key('B'), false},
                                                {0, letter_key('C'), false}}));
  // What the browser consumed never reached the field.
  EXPECT_EQ(fields().text(0), "aB");
}

TEST_F(DesktopWindowTest, KeysOfTheWindowItselfAndTheBrowserKeys) {
  window_->take_focus();
  press(toplevel_, GDK_KEY_t, GDK_CONTROL_MASK);
  press(toplevel_, GDK_KEY_Left, GDK_MOD1_MASK);
  press(toplevel_, GDK_KEY_Left, static_cast<GdkModifierType>(GDK_MOD1_MASK | GDK_CONTROL_MASK));
  press(toplevel_, GDK_KEY_Back);
  EXPECT_EQ(events_.keys,
            (std::vector<KeyDown>{{std::nullopt, letter_key('T'), false},
                                  {std::nullopt, Key::Left, true},
                                  {std::nullopt, Key::Left, false},  // no Alt flag with Ctrl
                                  {std::nullopt, Key::BrowserBack, false}}));
  EXPECT_EQ(events_.app_commands, (std::vector<AppCommand>{AppCommand::Back}));
}

TEST_F(DesktopWindowTest, SetTextReportsOneChangeAndKeepsTheLimit) {
  fields().set_text(1, "hello");
  EXPECT_EQ(events_.changes, (std::vector<std::size_t>{1}));
  EXPECT_EQ(fields().text(1), "hello");

  // 8,192 UTF-16 units: an emoji that would straddle the limit is left out.
  const std::string emoji = "\xF0\x9F\x98\x80";
  fields().set_text(0, std::string(8191, 'x') + emoji + "y");
  EXPECT_EQ(fields().text(0), std::string(8191, 'x'));
  fields().set_text(0, std::string(10000, 'z'));
  EXPECT_EQ(fields().text(0).size(), 8192u);
}

TEST_F(DesktopWindowTest, TheScratchpadSpeaksInCrLfLines) {
  fields().set_text(4, "one\r\ntwo\nthree");
  EXPECT_EQ(fields().text(4), "one\r\ntwo\r\nthree");
  fields().set_text(4, "");
  EXPECT_EQ(fields().text(4), "");
  // Invalid UTF-8 arrives as U+FFFD.
  fields().set_text(2,
                    "a\xFF"
                    "b");
  EXPECT_EQ(fields().text(2),
            "a\xEF\xBF\xBD"
            "b");
}

// The VPN settings are the desktop's network settings, where one is installed.
TEST_F(DesktopWindowTest, VpnSettingsOpenTheDesktopsNetworkSettings) {
  lumarind::testing::TempFolder bin;
  const std::string saved_path = g_getenv("PATH") != nullptr ? g_getenv("PATH") : "";
  g_setenv("PATH", bin.path().c_str(), TRUE);
  Shell& shell = opened_.platform->shell();
  EXPECT_FALSE(shell.open("ms-settings:network-vpn"));  // none installed

  const auto program = bin.path() / "gnome-control-center";
  const auto out = bin.path() / "called";
  lumarind::testing::write_bytes(program, "#!/bin/sh\necho \"$@\" > '" + out.string() + "'\n");
  std::filesystem::permissions(program, std::filesystem::perms::owner_all);
  EXPECT_FALSE(shell.open("ms-settings:display"));  // only the VPN target is known
  EXPECT_TRUE(shell.open("ms-settings:network-vpn"));
  g_setenv("PATH", saved_path.c_str(), TRUE);
  for (int i = 0; i < 200 && !std::filesystem::exists(out); ++i) g_usleep(10'000);
  EXPECT_EQ(lumarind::testing::read_bytes(out), "network\n");
}

}  // namespace
}  // namespace lumarind::gtk
