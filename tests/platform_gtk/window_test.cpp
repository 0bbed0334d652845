// The desktop backend with a real window; skipped where no display is reachable.
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <atomic>
#include <optional>
#include <string>
#include <vector>

#include "platform/gtk/gtk_platform.h"
#include "support/temp_folder.h"

namespace lumarind::gtk {
namespace {

// Control, Shift and Alt as the keyboard reports them.
struct Modifiers {
  bool ctrl;
  bool shift;
  bool alt;
  bool operator==(const Modifiers&) const = default;
};

Modifiers modifiers_of(const Keyboard& keyboard) {
  return {keyboard.is_down(Key::Control), keyboard.is_down(Key::Shift),
          keyboard.is_down(Key::Menu)};
}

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
  std::vector<std::int32_t> wheel;
  std::vector<std::pair<std::int32_t, std::int32_t>> presses;
  std::vector<std::optional<std::string>> handed_over;
  FrameHit hit = FrameHit::Client;
  // When set, the modifiers it reports while each key is handled.
  const Keyboard* keyboard = nullptr;
  std::vector<Modifiers> modifiers;

  void on_message(std::uint32_t, std::uintptr_t) override {}
  bool on_key_down(std::optional<std::size_t> field, Key key, bool alt) override {
    keys.push_back({field, key, alt});
    if (keyboard != nullptr) modifiers.push_back(modifiers_of(*keyboard));
    return std::find(consume.begin(), consume.end(), key) != consume.end();
  }
  void on_pointer_move(std::int32_t, std::int32_t) override {}
  void on_button_down(MouseButton, std::int32_t x, std::int32_t y) override {
    presses.emplace_back(x, y);
  }
  void on_button_up(MouseButton, std::int32_t, std::int32_t) override {}
  void on_wheel(std::int32_t, std::int32_t, std::int32_t delta) override { wheel.push_back(delta); }
  void on_pointer_left() override {}
  void on_capture_lost() override {}
  std::vector<bool> size_changes;  // minimized or not
  void on_size_changed(bool minimized) override { size_changes.push_back(minimized); }
  FrameView frame{};  // what painting gives
  int paints = 0;
  FrameView on_paint() override {
    ++paints;
    return frame;
  }
  FrameHit on_frame_hit_test(std::int32_t, std::int32_t) override { return hit; }
  PixelSize on_min_track_size() override { return {620, 465}; }
  CursorShape on_cursor() override { return CursorShape::Arrow; }
  bool on_app_command(AppCommand command) override {
    app_commands.push_back(command);
    return true;
  }
  void on_field_changed(std::size_t field) override { changes.push_back(field); }
  void on_field_lost_focus(std::size_t) override {}
  int dpi_changes = 0;
  void on_dpi_changed() override { ++dpi_changes; }
  void on_close_requested() override {}
  void on_handed_over(std::optional<std::string> argument) override {
    handed_over.push_back(std::move(argument));
  }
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

GdkDevice* pointer_of(GtkWidget* widget) {
  return gdk_seat_get_pointer(gdk_display_get_default_seat(gtk_widget_get_display(widget)));
}

// A scroll over the window's point (x, y), in GTK's units.
void scroll(GtkWidget* toplevel, GdkScrollDirection direction, double delta_y, double x, double y) {
  GdkEvent* event = gdk_event_new(GDK_SCROLL);
  GdkWindow* window = gtk_widget_get_window(toplevel);
  gint origin_x = 0;
  gint origin_y = 0;
  gdk_window_get_origin(window, &origin_x, &origin_y);
  event->scroll.window = GDK_WINDOW(g_object_ref(window));
  event->scroll.send_event = TRUE;
  event->scroll.direction = direction;
  event->scroll.delta_y = delta_y;
  event->scroll.x = x;
  event->scroll.y = y;
  event->scroll.x_root = origin_x + x;
  event->scroll.y_root = origin_y + y;
  gdk_event_set_device(event, pointer_of(toplevel));
  gtk_main_do_event(event);
  gdk_event_free(event);
}

// The child window the chrome is drawn in: the window's only child at (x, y).
GdkWindow* chrome_window(GtkWidget* toplevel, int x, int y) {
  GdkWindow* window = gtk_widget_get_window(toplevel);
  for (GList* child = gdk_window_peek_children(window); child != nullptr; child = child->next) {
    auto* w = GDK_WINDOW(child->data);
    gint cx = 0;
    gint cy = 0;
    gdk_window_get_position(w, &cx, &cy);
    if (gdk_window_is_visible(w) && x >= cx && y >= cy && x < cx + gdk_window_get_width(w) &&
        y < cy + gdk_window_get_height(w)) {
      return w;
    }
  }
  return window;
}

void press_button(GtkWidget* toplevel, double x, double y) {
  GdkWindow* window = chrome_window(toplevel, static_cast<int>(x), static_cast<int>(y));
  for (GdkEventType type : {GDK_BUTTON_PRESS, GDK_BUTTON_RELEASE}) {
    GdkEvent* event = gdk_event_new(type);
    event->button.window = GDK_WINDOW(g_object_ref(window));
    event->button.send_event = TRUE;
    event->button.button = 1;
    event->button.x = x;
    event->button.y = y;
    gdk_event_set_device(event, pointer_of(toplevel));
    gtk_main_do_event(event);
    gdk_event_free(event);
  }
}

// Every process that opens a window here does so in a D-Bus session of its
// own, started before the toolkit looks for one: what the toolkit finds on the
// bus (the accessibility bus its bridge asks the session bus for, above all)
// is then the same on every machine, whatever session the machine runs. The
// bus offers the services the system's data folders name, as a desktop
// session's bus does. False when no bus could be started.
bool use_a_private_session_bus() {
  static const bool started = [] {
    gchar* daemon = g_find_program_in_path("dbus-daemon");
    if (daemon == nullptr) return false;
    g_free(daemon);
    // Kept for the process's life; the daemon is stopped with the process.
    GTestDBus* bus = g_test_dbus_new(G_TEST_DBUS_NONE);
    for (const gchar* const* data = g_get_system_data_dirs(); *data != nullptr; ++data) {
      gchar* services = g_build_filename(*data, "dbus-1", "services", nullptr);
      if (g_file_test(services, G_FILE_TEST_IS_DIR)) g_test_dbus_add_service_dir(bus, services);
      g_free(services);
    }
    // Starting the bus unsets DISPLAY, which keeps the D-Bus library from
    // starting a bus through X11; the windows still need it.
    const gchar* display = g_getenv("DISPLAY");
    const std::string kept = display != nullptr ? display : "";
    g_test_dbus_up(bus);
    if (display != nullptr) g_setenv("DISPLAY", kept.c_str(), TRUE);
    return g_test_dbus_get_bus_address(bus) != nullptr;
  }();
  return started;
}

// The backend opened on a display, in a session bus of the process's own.
Opened open_on_a_private_bus(Resources resources = {}) {
  if (!use_a_private_session_bus()) return Opened{nullptr, "no D-Bus session bus could be started"};
  return open_platform(std::move(resources), std::nullopt);
}

class DesktopWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    opened_ = open_on_a_private_bus();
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

// A shortcut that moves the focus may leave its modifier's release to another
// window; the modifiers are still read as the keyboard has them.
TEST_F(DesktopWindowTest, ModifiersAreTheKeyboardsEvenWhenAReleaseIsMissed) {
  const Keyboard& keyboard = opened_.platform->keyboard();
  events_.keyboard = &keyboard;
  window_->take_focus();
  // Presses only: no release ever reaches the window.
  press(toplevel_, GDK_KEY_Alt_L);
  press(toplevel_, GDK_KEY_p, GDK_MOD1_MASK);
  press(toplevel_, GDK_KEY_F5);
  press(toplevel_, GDK_KEY_Control_L);
  press(toplevel_, GDK_KEY_l, GDK_CONTROL_MASK);
  press(toplevel_, GDK_KEY_r);
  press(toplevel_, GDK_KEY_Shift_L);
  press(toplevel_, GDK_KEY_t, GDK_SHIFT_MASK);
  press(toplevel_, GDK_KEY_t);
  EXPECT_EQ(events_.modifiers, (std::vector<Modifiers>{{false, false, true},
                                                       {false, false, true},
                                                       {false, false, false},
                                                       {true, false, false},
                                                       {true, false, false},
                                                       {false, false, false},
                                                       {false, true, false},
                                                       {false, true, false},
                                                       {false, false, false}}));
  // Between key events the display's own state holds, and no key is down on it.
  EXPECT_EQ(modifiers_of(keyboard), (Modifiers{false, false, false}));
  EXPECT_FALSE(keyboard.is_down(letter_key('T')));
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

TEST_F(DesktopWindowTest, WheelInWindowsUnitsOnlyOverTheClientArea) {
  scroll(toplevel_, GDK_SCROLL_UP, 0, 100, 200);
  scroll(toplevel_, GDK_SCROLL_DOWN, 0, 100, 200);
  scroll(toplevel_, GDK_SCROLL_SMOOTH, 0.5, 100, 200);  // half a notch towards the user
  EXPECT_EQ(events_.wheel, (std::vector<std::int32_t>{120, -120}));
  scroll(toplevel_, GDK_SCROLL_SMOOTH, 0.5, 100, 200);
  EXPECT_EQ(events_.wheel, (std::vector<std::int32_t>{120, -120, -120}));
  events_.hit = FrameHit::Caption;
  scroll(toplevel_, GDK_SCROLL_UP, 0, 100, 10);
  EXPECT_EQ(events_.wheel.size(), 3u);
}

TEST_F(DesktopWindowTest, PressesOnTheCaptionOrABorderAreNotTheClientsToSee) {
  press_button(toplevel_, 100, 200);
  EXPECT_EQ(events_.presses, (std::vector<std::pair<std::int32_t, std::int32_t>>{{100, 200}}));
  for (FrameHit hit : {FrameHit::Caption, FrameHit::Left, FrameHit::BottomRight}) {
    events_.hit = hit;
    press_button(toplevel_, 3, 3);
  }
  EXPECT_EQ(events_.presses.size(), 1u);
}

// Sends the window a change of its state as the window manager reports it.
void set_window_state(GtkWidget* toplevel, GdkWindowState state) {
  GdkEvent* event = gdk_event_new(GDK_WINDOW_STATE);
  GdkWindow* window = gtk_widget_get_window(toplevel);
  event->window_state.window = GDK_WINDOW(g_object_ref(window));
  event->window_state.send_event = TRUE;
  event->window_state.changed_mask =
      static_cast<GdkWindowState>(GDK_WINDOW_STATE_MAXIMIZED | GDK_WINDOW_STATE_ICONIFIED);
  event->window_state.new_window_state = state;
  gtk_main_do_event(event);
  gdk_event_free(event);
}

// As Windows sends WM_SIZE for them: maximizing and restoring are size
// changes whether or not the size changes (the resize border comes and goes
// with them); minimizing is one, a change of nothing is none.
TEST_F(DesktopWindowTest, MaximizingAndRestoringAreSizeChanges) {
  events_.size_changes.clear();
  set_window_state(toplevel_, GDK_WINDOW_STATE_MAXIMIZED);
  EXPECT_TRUE(window_->is_maximized());
  set_window_state(toplevel_, GDK_WINDOW_STATE_MAXIMIZED);
  set_window_state(toplevel_, GdkWindowState(0));
  EXPECT_FALSE(window_->is_maximized());
  set_window_state(toplevel_, GDK_WINDOW_STATE_ICONIFIED);
  EXPECT_TRUE(window_->is_minimized());
  set_window_state(toplevel_, GdkWindowState(0));
  EXPECT_EQ(events_.size_changes, (std::vector<bool>{false, false, true, false}));
}

// The desktop's font DPI is part of the scale: a change of it is a DPI
// change, the frame is drawn again at once, and the window keeps its size in
// layout units, as Windows suggests for WM_DPICHANGED.
TEST_F(DesktopWindowTest, AFontDpiChangeIsADpiChangeThatKeepsTheLayoutSize) {
  GtkSettings* settings = gtk_settings_get_default();
  gint saved = 0;
  g_object_get(settings, "gtk-xft-dpi", &saved, nullptr);
  const std::vector<std::uint32_t> pixels(800 * 600, 0x203040u);
  events_.frame = {pixels.data(), 800, 600};
  const auto settle = [&](PixelSize size) {
    for (int i = 0; i < 2000 && !(window_->client_size() == size); ++i) {
      g_main_context_iteration(nullptr, FALSE);
      g_usleep(1000);
    }
    for (int i = 0; i < 50; ++i) g_main_context_iteration(nullptr, FALSE);
  };
  settle({800, 600});
  ASSERT_EQ(window_->client_size(), (PixelSize{800, 600}));
  const int paints = events_.paints;
  g_object_set(settings, "gtk-xft-dpi", 144 * 1024, nullptr);
  EXPECT_FLOAT_EQ(window_->scale(), 1.5f);
  EXPECT_EQ(events_.dpi_changes, 1);
  settle({1200, 900});
  EXPECT_EQ(window_->client_size(), (PixelSize{1200, 900}));
  EXPECT_GT(events_.paints, paints);
  g_object_set(settings, "gtk-xft-dpi", 96 * 1024, nullptr);
  EXPECT_FLOAT_EQ(window_->scale(), 1.0f);
  EXPECT_EQ(events_.dpi_changes, 2);
  settle({800, 600});
  EXPECT_EQ(window_->client_size(), (PixelSize{800, 600}));
  g_object_set(settings, "gtk-xft-dpi", saved, nullptr);
}

// The VPN settings are the desktop's network settings, where one is installed:
// GNOME's, KDE's or NetworkManager's own editor, the first found.
TEST_F(DesktopWindowTest, VpnSettingsOpenTheDesktopsNetworkSettings) {
  const std::string saved_path = g_getenv("PATH") != nullptr ? g_getenv("PATH") : "";
  Shell& shell = opened_.platform->shell();
  const struct {
    std::vector<const char*> installed;
    const char* called;  // none: nothing to open
    const char* arguments;
  } cases[] = {
      {{}, nullptr, ""},
      {{"nm-connection-editor"}, "nm-connection-editor", "\n"},
      {{"systemsettings", "nm-connection-editor"}, "systemsettings", "kcm_networkmanagement\n"},
      {{"nm-connection-editor", "gnome-control-center"}, "gnome-control-center", "network\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.called != nullptr ? c.called : "none");
    lumarind::testing::TempFolder bin;
    for (const char* name : c.installed) {
      const auto program = bin.path() / name;
      const auto out = bin.path() / (std::string(name) + ".called");
      lumarind::testing::write_bytes(program,
                                     "#!/bin/sh\necho \"$@\" > '" + out.string() +
                                         ".part' && /bin/mv '" + out.string() + ".part' '" +
                                         out.string() + "'\n");
      std::filesystem::permissions(program, std::filesystem::perms::owner_all);
    }
    g_setenv("PATH", bin.path().c_str(), TRUE);
    const bool opened = shell.open_vpn_settings();
    g_setenv("PATH", saved_path.c_str(), TRUE);
    EXPECT_EQ(opened, c.called != nullptr);
    if (c.called == nullptr) continue;
    const auto out = bin.path() / (std::string(c.called) + ".called");
    for (int i = 0; i < 200 && !std::filesystem::exists(out); ++i) g_usleep(10'000);
    EXPECT_EQ(lumarind::testing::read_bytes(out), c.arguments);
    for (const char* name : c.installed) {
      if (std::string_view(name) != c.called) {
        EXPECT_FALSE(std::filesystem::exists(bin.path() / (std::string(name) + ".called")));
      }
    }
  }
}

// The icon is asked for once the first frame is on the screen, so drawing it
// never holds the window up; a window made again later gets it too.
TEST(DesktopWindowIcon, SetOnceTheFirstFrameIsShownForEachWindow) {
  std::atomic<int> asked = 0;  // drawn on a thread of the backend's
  Resources resources;
  resources.icons = [&asked] {
    ++asked;
    return std::vector<IconImage>{{16, std::vector<std::uint32_t>(16 * 16, 0xFF8040C0u)}};
  };
  Opened opened = open_on_a_private_bus(std::move(resources));
  if (!opened.platform) GTEST_SKIP() << "no display: " << opened.error;
  const std::vector<std::uint32_t> pixels(64 * 48, 0x203040u);
  for (int window_number = 1; window_number <= 2; ++window_number) {
    RecordingEvents events;
    events.frame = {pixels.data(), 64, 48};
    Window* window = opened.platform->create_main_window(events, {640, 480});
    ASSERT_NE(window, nullptr);
    window->show(false);
    EXPECT_EQ(asked, window_number - 1);  // not before a frame is shown
    const auto icon_count = [] {
      GList* icons = gtk_window_get_icon_list(GTK_WINDOW(main_toplevel()));
      const guint count = g_list_length(icons);
      g_list_free(icons);
      return count;
    };
    for (int i = 0; i < 2000 && icon_count() == 0; ++i) {
      g_main_context_iteration(nullptr, FALSE);
      g_usleep(1000);
    }
    EXPECT_EQ(asked, window_number);
    EXPECT_EQ(icon_count(), 1u);
    opened.platform->destroy_main_window();
  }
}

// The entries over the window's drawing area, and how many of them are shown.
struct Entries {
  std::size_t made = 0;
  std::size_t shown = 0;
};

Entries entries_of(GtkWidget* toplevel) {
  Entries out;
  GList* children = gtk_container_get_children(GTK_CONTAINER(gtk_bin_get_child(GTK_BIN(toplevel))));
  for (GList* item = children; item != nullptr; item = item->next) {
    if (!GTK_IS_ENTRY(item->data)) continue;
    ++out.made;
    if (gtk_widget_get_visible(GTK_WIDGET(item->data))) ++out.shown;
  }
  g_list_free(children);
  return out;
}

// A field placed before the window's first frame is made once that frame is
// on the screen, so the frame never waits for GTK's first entry; a field that
// is filled or focused is made at once, and a hidden one stays unmade.
TEST(DesktopWindowFields, PlacedBeforeTheFirstFrameTheyAppearOnceItIsShown) {
  Opened opened = open_on_a_private_bus();
  if (!opened.platform) GTEST_SKIP() << "no display: " << opened.error;
  const std::vector<std::uint32_t> pixels(64 * 48, 0x203040u);
  RecordingEvents events;
  events.frame = {pixels.data(), 64, 48};
  Window* window = opened.platform->create_main_window(events, {640, 480});
  ASSERT_NE(window, nullptr);
  GtkWidget* toplevel = main_toplevel();
  ASSERT_NE(toplevel, nullptr);
  TextFields& fields = opened.platform->text_fields();
  fields.place(0, {10, 10, 300, 24});
  fields.place(1, {10, 40, 300, 24});
  fields.hide(1);
  fields.set_text(2, "");  // nothing to make: a new field is empty
  EXPECT_EQ(events.changes, std::vector<std::size_t>{2});
  EXPECT_EQ(entries_of(toplevel).made, 0u);
  fields.set_text(3, "typed");
  EXPECT_EQ(entries_of(toplevel).made, 1u);
  EXPECT_EQ(fields.text(3), "typed");

  window->show(false);
  for (int i = 0; i < 2000 && entries_of(toplevel).made < 2; ++i) {
    g_main_context_iteration(nullptr, FALSE);
    g_usleep(1000);
  }
  const Entries after = entries_of(toplevel);
  EXPECT_EQ(after.made, 2u);   // fields 0 and 3
  EXPECT_EQ(after.shown, 1u);  // field 0; field 3 was never placed
  EXPECT_EQ(fields.text(0), "");
  fields.place(2, {10, 70, 300, 24});  // after the first frame: at once
  EXPECT_EQ(entries_of(toplevel).shown, 2u);
  opened.platform->destroy_main_window();
}

// The web engine is a module found from the program's own folder; this test
// program has none beside it, so the view is refused with the reason, which
// the browser shows the user.
TEST_F(DesktopWindowTest, AWebViewWithoutItsEngineModuleIsRefusedWithTheReason) {
  lumarind::testing::TempFolder profile;
  WebViewOptions options;
  options.user_data_folder = profile.path();
  options.bounds = {0, 40, 400, 300};
  const WebViewCreation made = opened_.platform->web_views().create(options, {});
  EXPECT_EQ(made.web_view, nullptr);
  EXPECT_NE(made.error.find("the web engine lumarind-webkit.so is not installed"),
            std::string::npos)
      << made.error;
}

}  // namespace
}  // namespace lumarind::gtk
