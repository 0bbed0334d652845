// The window, the loop and the small services of the desktop backend.
#include <fontconfig/fontconfig.h>
#include <glib-unix.h>
#include <pango/pangofc-fontmap.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdlib>
#include <ctime>

#include "platform/gtk/internal.h"
#include "platform/gtk/player.h"
#include "platform/gtk/x11.h"

// LeakSanitizer's list of what is not ours to free. fontconfig's font list
// and WebKit's and JavaScriptCore's caches live until the process ends and
// are dropped unreachable at exit, as is what the accessibility bridge (ATK's
// bridge, libatspi and libdbus below it) read once from the session bus while
// it looked for the accessibility bus; nothing these libraries allocate is ever
// handed to us to own, so no leak of ours can hide behind their names. Shared
// libraries' own constructors (_dl_init, GLib's) run before any code of ours.
// GLib, GObject, GTK and GStreamer are not listed: objects we create are
// allocated inside them, and a leak of one of those must still show.
#if defined(__SANITIZE_ADDRESS__)
#define LUMARIND_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define LUMARIND_ASAN 1
#endif
#endif
#ifdef LUMARIND_ASAN
// GLib, GTK and GStreamer are built without frame pointers: the fast unwinder
// stops inside them, so a leak allocated there would name neither its caller
// in our code nor, for GLib's own constructor, _dl_init. Full stacks cost
// start-up time in sanitizer builds only.
// The sanitizer runtime's record of the dynamic TLS of modules loaded at run
// time (the web engine's, WebKit's) goes wrong on this C library: the leak
// check at exit reads a block that is not there and crashes, so a browser
// that had shown a page ended with status 1. The record is not kept; the
// libraries whose threads use such TLS are WebKit's, listed below anyway.
extern "C" const char* __asan_default_options() {
  return "fast_unwind_on_malloc=0:intercept_tls_get_addr=0";
}

extern "C" const char* __lsan_default_suppressions() {
  return "leak:libatk-bridge-2.0.so\n"
         "leak:libatspi.so\n"
         "leak:libdbus-1.so\n"
         "leak:libfontconfig.so\n"
         "leak:libwebkit2gtk-4.1.so\n"
         "leak:libjavascriptcoregtk-4.1.so\n"
         "leak:_dl_init\n";
}
#endif

namespace lumarind::gtk {

namespace {

constexpr const char* window_title = "Lumarind Browser";

// The network settings of the desktops that have one, first found wins.
constexpr const char* const network_settings[][3] = {
    {"gnome-control-center", "network", nullptr},
    {"systemsettings", "kcm_networkmanagement", nullptr},
    {"nm-connection-editor", nullptr, nullptr},
};
// Reorders each 0xAARRGGBB word into the bytes R, G, B, A that GdkPixbuf expects: 0x80FF4000
// becomes FF 40 00 80. Returns null for an empty icon or one whose word count is not size squared.
// The caller owns the reference returned.
GdkPixbuf* pixbuf_of(const IconImage& icon) {
  const std::size_t n = icon.size;
  if (n == 0 || icon.argb.size() != n * n) return nullptr;
  GdkPixbuf* pixbuf =
      gdk_pixbuf_new(GDK_COLORSPACE_RGB, TRUE, 8, static_cast<int>(n), static_cast<int>(n));
  if (pixbuf == nullptr) return nullptr;
  guchar* rows = gdk_pixbuf_get_pixels(pixbuf);
  // A pixbuf's rows may be longer than their pixels, so each row's start is computed from the row
  // stride, not from the width.
  const std::size_t stride = static_cast<std::size_t>(gdk_pixbuf_get_rowstride(pixbuf));
  for (std::size_t y = 0; y < n; ++y) {
    guchar* out = rows + y * stride;
    for (std::size_t x = 0; x < n; ++x) {
      const std::uint32_t p = icon.argb[y * n + x];
      out[x * 4 + 0] = static_cast<guchar>(p >> 16);
      out[x * 4 + 1] = static_cast<guchar>(p >> 8);
      out[x * 4 + 2] = static_cast<guchar>(p);
      out[x * 4 + 3] = static_cast<guchar>(p >> 24);
    }
  }
  return pixbuf;
}

// A font file in memory becomes a file of this process only (a memfd), which
// fontconfig and FreeType read by its /proc path; it goes with the process.
bool register_font(std::span<const unsigned char> bytes) {
  const int fd = memfd_create("lumarind-font", MFD_CLOEXEC);
  if (fd < 0) return false;
  std::size_t written = 0;
  while (written < bytes.size()) {
    // A write may take fewer bytes than asked, so the loop goes on from `written` until the whole
    // font is in the file. A call interrupted by a signal is simply repeated.
    const ssize_t n = ::write(fd, bytes.data() + written, bytes.size() - written);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      ::close(fd);
      return false;
    }
    written += static_cast<std::size_t>(n);
  }
  // The path names the descriptor, not a file on disk, so it works only as long as the descriptor
  // is open. That is why success leaves it open and both failure paths close it.
  const std::string path = "/proc/self/fd/" + std::to_string(fd);
  if (!FcConfigAppFontAddFile(FcConfigGetCurrent(),
                              reinterpret_cast<const FcChar8*>(path.c_str()))) {
    ::close(fd);
    return false;
  }
  return true;  // the descriptor stays open for the life of the process
}

// Maps a frame hit to the edge GTK resizes from. The default stands for the bottom-right corner;
// on_button_press handles the caption and the client area before it calls this.
GdkWindowEdge edge_of(FrameHit hit) {
  switch (hit) {
    case FrameHit::Left:
      return GDK_WINDOW_EDGE_WEST;
    case FrameHit::Right:
      return GDK_WINDOW_EDGE_EAST;
    case FrameHit::Top:
      return GDK_WINDOW_EDGE_NORTH;
    case FrameHit::Bottom:
      return GDK_WINDOW_EDGE_SOUTH;
    case FrameHit::TopLeft:
      return GDK_WINDOW_EDGE_NORTH_WEST;
    case FrameHit::TopRight:
      return GDK_WINDOW_EDGE_NORTH_EAST;
    case FrameHit::BottomLeft:
      return GDK_WINDOW_EDGE_SOUTH_WEST;
    default:
      return GDK_WINDOW_EDGE_SOUTH_EAST;
  }
}

// Opposite edges and opposite corners share one two-headed cursor. The caption and the client area
// get the plain arrow.
const char* cursor_name_of(FrameHit hit) {
  switch (hit) {
    case FrameHit::Left:
    case FrameHit::Right:
      return "ew-resize";
    case FrameHit::Top:
    case FrameHit::Bottom:
      return "ns-resize";
    case FrameHit::TopLeft:
    case FrameHit::BottomRight:
      return "nwse-resize";
    case FrameHit::TopRight:
    case FrameHit::BottomLeft:
      return "nesw-resize";
    default:
      return "default";
  }
}

const char* cursor_name_of(CursorShape shape) {
  switch (shape) {
    case CursorShape::IBeam:
      return "text";
    case CursorShape::Hand:
      return "pointer";
    case CursorShape::Arrow:
      break;
  }
  return "default";
}

// GDK numbers the buttons 1 left, 2 middle, 3 right. Other numbers give no value and the handlers
// ignore them, except 8 and 9, which on_button_press takes first as back and forward.
std::optional<MouseButton> button_of(guint button) {
  switch (button) {
    case 1:
      return MouseButton::Left;
    case 2:
      return MouseButton::Middle;
    case 3:
      return MouseButton::Right;
    default:
      return std::nullopt;
  }
}

// A display may name no primary monitor, as is usual on Wayland; the first monitor then stands in.
// Null means there is no display or no monitor, and the callers supply their own defaults.
GdkMonitor* primary_monitor() {
  GdkDisplay* display = gdk_display_get_default();
  if (display == nullptr) return nullptr;
  GdkMonitor* monitor = gdk_display_get_primary_monitor(display);
  if (monitor == nullptr && gdk_display_get_n_monitors(display) > 0) {
    monitor = gdk_display_get_monitor(display, 0);
  }
  return monitor;
}

// GTK gives this setting in 1024ths of a dot per inch, so 96 DPI reads 98304. The raw value goes
// to window_scale; it is 0 when there are no settings to ask.
int xft_dpi() {
  gint dpi = 0;
  if (GtkSettings* settings = gtk_settings_get_default()) {
    g_object_get(settings, "gtk-xft-dpi", &dpi, nullptr);
  }
  return dpi;
}

// --- The services that hold no window state ----------------------------------------

class DesktopMedia final : public Media {
 public:
  std::optional<std::string> command(std::string_view text) override {
    return interpreter_.command(text);
  }

 private:
  // Declared before `interpreter_`, which is constructed with it. Members are built in order of
  // declaration and destroyed in reverse.
  PlaybinPlayer player_;
  mci::Interpreter interpreter_{player_};
};

class DesktopShell final : public Shell {
 public:
  bool open_vpn_settings() override {
    for (const auto& command : network_settings) {
      gchar* program = g_find_program_in_path(command[0]);
      if (program == nullptr) continue;
      gchar* argv[] = {program, const_cast<gchar*>(command[1]), nullptr};
      const gboolean started = g_spawn_async(nullptr, argv, nullptr, G_SPAWN_DEFAULT, nullptr,
                                             nullptr, nullptr, nullptr);
      g_free(program);
      if (started) return true;
    }
    return false;
  }
};

class DesktopClock final : public Clock {
 public:
  // Uses the monotonic clock, so differences between two instants are not disturbed when the
  // system's time of day is changed.
  Instant now() const override {
    return Instant(std::chrono::microseconds(g_get_monotonic_time()));
  }
  LocalTime local_time() const override {
    const std::time_t now = std::time(nullptr);
    std::tm parts{};
    localtime_r(&now, &parts);
    // The C library counts years from 1900 and months from 0, so 124 and 0 become 2024 and 1. The
    // weekday is passed on unchanged, with 0 for Sunday.
    return {parts.tm_year + 1900, parts.tm_mon + 1, parts.tm_mday, parts.tm_wday,
            parts.tm_hour,        parts.tm_min,     parts.tm_sec};
  }
};

class DesktopSystem final : public System {
 public:
  explicit DesktopSystem(std::optional<std::string> first) : first_(std::move(first)) {}
  // The name is copied into a string because getenv needs a terminated one and a string_view need
  // not be. An unset variable gives no value, while one set to nothing gives an empty string.
  std::optional<std::string> environment(std::string_view name) const override {
    const char* value = std::getenv(std::string(name).c_str());
    if (value == nullptr) return std::nullopt;
    return std::string(value);
  }
  std::filesystem::path temporary_folder() const override { return g_get_tmp_dir(); }
  std::uint32_t process_id() const override { return static_cast<std::uint32_t>(getpid()); }
  bool client_area_animations() const override {
    // Animations count as on unless the desktop's settings say otherwise, so the missing-settings
    // case also returns true.
    gboolean on = TRUE;
    if (GtkSettings* settings = gtk_settings_get_default()) {
      g_object_get(settings, "gtk-enable-animations", &on, nullptr);
    }
    return on != FALSE;
  }
  PixelSize screen_size() const override {
    GdkMonitor* monitor = primary_monitor();
    if (monitor == nullptr) return {};
    GdkRectangle area{};
    gdk_monitor_get_geometry(monitor, &area);
    // GDK reports the monitor in logical pixels, and the seam wants device pixels: 1920 x 1080 at
    // factor 2 is returned as 3840 x 2160.
    const int f = std::max(gdk_monitor_get_scale_factor(monitor), 1);
    return {static_cast<std::uint32_t>(std::max(area.width * f, 0)),
            static_cast<std::uint32_t>(std::max(area.height * f, 0))};
  }
  // Computed from the monitor, so it can be asked before a window exists. An open window's own
  // scale is kept by update_scale, from the window's factor and the same font DPI.
  float system_scale() const override {
    GdkMonitor* monitor = primary_monitor();
    return window_scale(monitor != nullptr ? gdk_monitor_get_scale_factor(monitor) : 1, xft_dpi());
  }
  std::optional<std::string> first_argument() const override { return first_; }

 private:
  std::optional<std::string> first_;
};

}  // namespace

// --- The window state and the loop -------------------------------------------------------

class DesktopWindow;

struct Desktop::Impl {
  explicit Impl(Desktop& d, std::optional<std::string> first)
      : desktop(d), system(std::move(first)) {}

  Desktop& desktop;
  GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
  // Remembers a quit requested before the loop runs; `run` checks it and returns at once, since
  // quitting a loop that has not started has no lasting effect.
  bool quit = false;
  std::deque<std::pair<std::uint32_t, std::uintptr_t>> queue;
  // The id of the source that empties `queue`, or 0 when none is scheduled. `post` relies on this
  // to keep at most one such source.
  guint idle = 0;
  // Maps the browser's timer ids to the GLib source ids needed to remove them.
  std::map<std::uint32_t, guint> timers;
  guint leave_idle = 0;
  // What waits for the window's first frame to be on the screen: the fields
  // placed before it, then the icon, drawn by `icon_job` and set by `icon_poll`.
  bool frame_shown = false;
  guint fields_idle = 0;
  std::future<std::vector<IconImage>> icon_job;
  guint icon_poll = 0;
  // Kept by id because GtkSettings outlives the window: these handlers would otherwise still be
  // called after the window is gone.
  std::vector<gulong> settings_handlers;
  std::vector<guint> signal_sources;

  // The pointer, as Win32 tracks it for the main window's client area.
  bool captured = false;
  // Armed by track_pointer_leave and cleared by the next leave report, so each request gives at
  // most one on_pointer_left.
  bool tracking_leave = false;
  bool pointer_inside = false;
  WheelAccumulator wheel;
  // A press on the caption becomes a move once the pointer travels.
  struct PendingMove {
    // Where the button went down, in root coordinates, so that the travelled distance is measured
    // independently of the window's position.
    double x_root, y_root;
    guint32 time;
  };
  std::optional<PendingMove> pending_move;

  bool minimized = false;
  bool maximized = false;
  float scale = 1.0f;
  int last_factor = 1;
  // The drawing area's size in device pixels. It is kept up to date while minimized, although
  // client_size then reports an empty size.
  PixelSize last_size{};

  // True when the browser's content has changed since the last on_paint. Either paint_now or
  // on_draw clears it, whichever comes first, so one change is painted once.
  bool invalid = true;
  // The result of the last on_paint, drawn again whenever GTK exposes the area without a change in
  // content.
  FrameView frame{};
  // Cursors already created, by name. They are kept across windows and released in Desktop's
  // destructor.
  std::map<std::string, GdkCursor*> cursors;
  std::string current_cursor;

  std::unique_ptr<DesktopWindow> window;
  // How to end each modal dialog running now, the innermost last: a request
  // to close the browser ends them first, as their own close buttons would.
  std::vector<std::function<void()>> modal_ends;
  void end_modals() {
    for (auto end = modal_ends.rbegin(); end != modal_ends.rend(); ++end) (*end)();
  }
  // The activation handed over with the latest later start, for present().
  std::string activation;
  DesktopMedia media;
  DesktopShell shell;
  DesktopClock clock;
  DesktopSystem system;
  std::unique_ptr<FilePicker> file_picker;
  std::unique_ptr<Keyboard> keyboard;

  // --- The loop ---
  void post(std::uint32_t message, std::uintptr_t wparam);
  static gboolean deliver(gpointer data);
  static gboolean timer_fired(gpointer data);
  static gboolean make_fields(gpointer data);
  static gboolean set_icon_when_drawn(gpointer data);

  // --- Pointer ---
  std::pair<std::int32_t, std::int32_t> to_pixels(double x, double y) const {
    // Rounds down, not towards zero. At factor 2, 10.6 becomes 21 and -0.3 becomes -1; truncation
    // would make the latter 0 and count a pointer just outside the window as inside.
    const int f = desktop.factor();
    return {static_cast<std::int32_t>(std::floor(x * f)),
            static_cast<std::int32_t>(std::floor(y * f))};
  }
  // The right and bottom limits are exclusive: at a width of 800, x = 799 is inside and x = 800 is
  // not.
  bool inside_client(std::int32_t x, std::int32_t y) const {
    return x >= 0 && y >= 0 && x < static_cast<std::int32_t>(last_size.width) &&
           y < static_cast<std::int32_t>(last_size.height);
  }
  void set_cursor_name(const char* name);
  void leave_client() {
    if (tracking_leave && desktop.alive()) {
      // Cleared before the event goes out, so a handler that asks for tracking again is not undone
      // on return.
      tracking_leave = false;
      desktop.events().on_pointer_left();
    }
  }
  // Shared by a release from the browser and a grab broken by the system. The flag is cleared
  // before the report, so a call made from within the handler finds nothing left to release.
  void lose_capture() {
    if (!captured) return;
    captured = false;
    if (desktop.alive()) desktop.events().on_capture_lost();
  }

  PixelSize client_size() const;
  void update_scale(bool report);
  void apply_min_size();

  // --- Signal handlers ---
  static gboolean on_draw(GtkWidget*, cairo_t* cr, gpointer data);
  static void on_size_allocate(GtkWidget*, GdkRectangle*, gpointer data);
  static gboolean on_button_press(GtkWidget*, GdkEventButton* e, gpointer data);
  static gboolean on_button_release(GtkWidget*, GdkEventButton* e, gpointer data);
  static gboolean on_motion(GtkWidget*, GdkEventMotion* e, gpointer data);
  static gboolean on_enter(GtkWidget*, GdkEventCrossing* e, gpointer data);
  static gboolean on_leave(GtkWidget*, GdkEventCrossing* e, gpointer data);
  static gboolean on_grab_broken(GtkWidget*, GdkEvent*, gpointer data);
  static gboolean on_scroll(GtkWidget*, GdkEventScroll* e, gpointer data);
  static gboolean on_key_press(GtkWidget*, GdkEventKey* e, gpointer data);
  static gboolean on_delete(GtkWidget*, GdkEvent*, gpointer data);
  static gboolean on_terminate(gpointer data);
  static gboolean on_window_state(GtkWidget*, GdkEventWindowState* e, gpointer data);
  static void on_scale_notify(GObject*, GParamSpec*, gpointer data);
  static void on_set_focus(GtkWindow*, GtkWidget* widget, gpointer data);
  static gboolean on_child_position(GtkOverlay*, GtkWidget* child, GdkRectangle* rect,
                                    gpointer data);
  GtkWidget* last_focus = nullptr;
};

namespace {

// A key as the seam names it: the key's symbol without Shift. Where that
// symbol has no name, another symbol of the same physical key does, as
// Windows gives every key of the number row and the letter block its virtual
// key whatever the layout: the shifted digit of a French layout's number row,
// the Latin letter of a Cyrillic or Greek layout's other group.
Key key_of(const GdkEventKey* e) {
  GdkKeymap* keymap = gdk_keymap_get_for_display(gdk_window_get_display(e->window));
  guint keyval = 0;
  // Shift and Caps Lock are removed from the state, while modifiers that select another symbol
  // level stay. Shift+1 on a US layout is thus looked up as 1, not as an exclamation mark.
  const auto state = static_cast<GdkModifierType>(e->state & ~(GDK_SHIFT_MASK | GDK_LOCK_MASK));
  if (gdk_keymap_translate_keyboard_state(keymap, e->hardware_keycode, state, e->group, &keyval,
                                          nullptr, nullptr, nullptr)) {
    if (const Key key = key_from_keyval(keyval); key != Key::None) return key;
  }
  // Second choice: the symbol the event itself carries, with Shift applied.
  if (const Key key = key_from_keyval(e->keyval); key != Key::None) return key;
  GdkKeymapKey* keys = nullptr;
  guint* keyvals = nullptr;
  gint count = 0;
  Key key = Key::None;
  if (gdk_keymap_get_entries_for_keycode(keymap, e->hardware_keycode, &keys, &keyvals, &count)) {
    // Level 0 of each group first, then the shifted levels.
    for (int level = 0; key == Key::None && level < 2; ++level) {
      for (gint i = 0; key == Key::None && i < count; ++i) {
        // Last choice: any symbol on the same physical key. Both loops stop at the first one that
        // has a name in the seam, so an unshifted symbol of any group wins over a shifted one.
        if (keys[i].level == level) key = key_from_keyval(keyvals[i]);
      }
    }
    g_free(keys);
    g_free(keyvals);
  }
  return key;
}

// During a key press the answers come from that event's state and key, not from the keyboard's
// current state, so a handler sees the modifiers as they were when the key went down.
class DesktopKeyboard final : public Keyboard {
 public:
  explicit DesktopKeyboard(Desktop& d) : d_(d) {}
  bool is_down(Key key) const override {
    return key_is_down(key, d_.modifier_state(), d_.pressed_key());
  }

 private:
  Desktop& d_;
};

class DesktopFilePicker final : public FilePicker {
 public:
  explicit DesktopFilePicker(Desktop& d) : d_(d) {}
  std::optional<std::filesystem::path> choose_file(
      const std::vector<FileFilter>& filters) override {
    GtkFileChooserNative* chooser =
        gtk_file_chooser_native_new("Open", d_.alive() ? d_.gtk_window() : nullptr,
                                    GTK_FILE_CHOOSER_ACTION_OPEN, nullptr, nullptr);
    gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(chooser), TRUE);
    gtk_file_chooser_set_local_only(GTK_FILE_CHOOSER(chooser), TRUE);
    for (const FileFilter& filter : filters) {
      GtkFileFilter* f = gtk_file_filter_new();
      gtk_file_filter_set_name(f, filter.description.c_str());
      for (const std::string& pattern : filter.patterns) {
        gtk_file_filter_add_pattern(f, case_insensitive_pattern(pattern).c_str());
      }
      gtk_file_chooser_add_filter(GTK_FILE_CHOOSER(chooser), f);
    }
    std::optional<std::filesystem::path> chosen;
    gint response = GTK_RESPONSE_NONE;
    d_.run_modal([&] { response = gtk_native_dialog_run(GTK_NATIVE_DIALOG(chooser)); },
                 [chooser] { gtk_native_dialog_hide(GTK_NATIVE_DIALOG(chooser)); });
    if (response == GTK_RESPONSE_ACCEPT) {
      if (gchar* name = gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(chooser))) {
        chosen = std::filesystem::path(name);
        g_free(name);
      }
    }
    g_object_unref(chooser);
    return chosen;
  }

 private:
  Desktop& d_;
};

}  // namespace

namespace {

// A modal error box over the main window, when there is one.
void run_error_box(Desktop& desktop, std::string_view text, std::string_view caption) {
  GtkWidget* dialog = gtk_message_dialog_new(
      desktop.alive() ? desktop.gtk_window() : nullptr,
      static_cast<GtkDialogFlags>(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT),
      GTK_MESSAGE_ERROR, GTK_BUTTONS_OK, "%s", std::string(text).c_str());
  gtk_window_set_title(GTK_WINDOW(dialog), std::string(caption).c_str());
  desktop.run_modal([dialog] { gtk_dialog_run(GTK_DIALOG(dialog)); },
                    [dialog] { gtk_dialog_response(GTK_DIALOG(dialog), GTK_RESPONSE_DELETE_EVENT); });
  gtk_widget_destroy(dialog);
}

// The time of a request to come forward that arrived from another process.
guint32 user_time(GtkWindow* window) {
  return time_of_request(gtk_widget_get_window(GTK_WIDGET(window)));
}

}  // namespace

class DesktopWindow final : public Window {
 public:
  explicit DesktopWindow(Desktop& d, Desktop::Impl& p) : d_(d), p_(p) {}

  PixelSize client_size() const override { return p_.client_size(); }
  float scale() const override { return p_.scale; }
  bool is_minimized() const override { return p_.minimized; }
  bool is_maximized() const override { return p_.maximized; }
  bool is_foreground() const override {
    return d_.alive() && gtk_window_is_active(d_.gtk_window()) != FALSE;
  }

  void show(bool parked) override {
    if (!d_.alive()) return;
    // Set before the window is mapped, so that it does not appear below its minimum size first.
    p_.apply_min_size();
    GtkWindow* window = d_.gtk_window();
    if (parked) {
      // Behind every other window with only its top-left pixel on the
      // screen, never taking the focus.
      const PixelSize screen = p_.system.screen_size();
      // The screen size is in device pixels and window positions are logical. A 3840 pixel wide
      // screen at factor 2 gives 3840 / 2 - 1 = 1919, the last logical column.
      const int f = d_.factor();
      gtk_window_set_focus_on_map(window, FALSE);
      gtk_window_set_keep_below(window, TRUE);
      gtk_window_move(window, std::max(static_cast<int>(screen.width) / f - 1, 0),
                      std::max(static_cast<int>(screen.height) / f - 1, 0));
      gtk_widget_show(GTK_WIDGET(window));
    } else {
      gtk_window_present(window);
    }
    invalidate();
  }
  void minimize() override {
    if (d_.alive()) gtk_window_iconify(d_.gtk_window());
  }
  void toggle_maximize() override {
    if (!d_.alive()) return;
    if (p_.maximized) {
      gtk_window_unmaximize(d_.gtk_window());
    } else {
      gtk_window_maximize(d_.gtk_window());
    }
  }
  void request_close() override {
    if (d_.alive()) d_.events().on_close_requested();
  }
  // Ends the running loop and also sets the flag, which covers a quit that arrives before `run`.
  void quit() override {
    p_.quit = true;
    g_main_loop_quit(p_.loop);
  }

  // Only marks the content as stale and asks for a redraw. The browser paints later, in on_draw,
  // or earlier if paint_now is called, so several calls in a row cost one painting.
  void invalidate() override {
    if (!d_.alive()) return;
    p_.invalid = true;
    gtk_widget_queue_draw(area());
  }
  void paint_now() override {
    // As UpdateWindow: the frame is rendered now, so what painting records
    // (the field slots) is current when this returns; GTK shows it next.
    if (!d_.alive() || !p_.invalid || p_.minimized) return;
    // Cleared before on_paint, so an invalidate made during painting survives and leads to another
    // frame.
    p_.invalid = false;
    p_.frame = d_.events().on_paint();
    gtk_widget_queue_draw(area());
  }

  // The drawing area stands for the window itself as a focus target. If a field had the focus,
  // on_set_focus then reports its loss.
  void take_focus() override {
    if (d_.alive()) gtk_widget_grab_focus(area());
  }
  bool has_focus() const override {
    if (!d_.alive()) return false;
    GtkWidget* focus = gtk_window_get_focus(d_.gtk_window());
    // No focus widget at all also counts as the window having it, since then neither a field nor a
    // web view receives the keys.
    return focus == nullptr || focus == area();
  }
  void capture_pointer() override {
    // Capture is a flag of this program, not a grab requested from GTK. While it is set, the
    // pointer handlers skip hit tests and forward positions outside the client area too.
    if (d_.alive()) p_.captured = true;
  }
  void release_pointer() override { p_.lose_capture(); }
  bool has_capture() const override { return p_.captured; }
  void track_pointer_leave() override {
    if (!d_.alive()) return;
    p_.tracking_leave = true;
    if (!p_.pointer_inside && p_.leave_idle == 0) {
      // The pointer is not over the window: the leave comes at once.
      p_.leave_idle = g_idle_add(
          [](gpointer data) -> gboolean {
            auto* p = static_cast<Desktop::Impl*>(data);
            // The source ends with this call, so its id is forgotten first; destroy_main_window
            // would otherwise try to remove a source that no longer exists.
            p->leave_idle = 0;
            // Checked again because the pointer may have entered between the request and this turn
            // of the loop.
            if (!p->pointer_inside) p->leave_client();
            return G_SOURCE_REMOVE;
          },
          &p_);
    }
  }
  void set_cursor(CursorShape shape) override { p_.set_cursor_name(cursor_name_of(shape)); }

  void post(std::uint32_t message, std::uintptr_t wparam) override {
    if (d_.alive()) p_.post(message, wparam);
  }
  void start_timer(std::uint32_t id, Duration interval) override {
    if (!d_.alive()) return;
    // Starting an id that is already running replaces its timer, so one id has one source.
    stop_timer(id);
    // Intervals are raised to at least 10 ms: a request for 3 ms, zero or a negative time runs
    // every 10 ms.
    const auto ms = std::max<std::int64_t>(
        std::chrono::duration_cast<std::chrono::milliseconds>(interval).count(), 10);
    // The heap-allocated pair tells timer_fired which window state and id it serves. GLib calls
    // the deleter when the source is removed, so stop_timer and destroy_main_window free it
    // without touching it.
    p_.timers[id] = g_timeout_add_full(
        G_PRIORITY_DEFAULT, static_cast<guint>(ms), &Desktop::Impl::timer_fired,
        new std::pair<Desktop::Impl*, std::uint32_t>(&p_, id),
        [](gpointer data) { delete static_cast<std::pair<Desktop::Impl*, std::uint32_t>*>(data); });
  }
  // Removes the source but leaves the queue alone: a tick already posted is still delivered. An
  // unknown id is ignored, which lets start_timer call this unconditionally.
  void stop_timer(std::uint32_t id) override {
    const auto it = p_.timers.find(id);
    if (it == p_.timers.end()) return;
    g_source_remove(it->second);
    p_.timers.erase(it);
  }

  void show_error(std::string_view text, std::string_view caption) override {
    run_error_box(d_, text, caption);
  }

  void present() override {
    if (!d_.alive()) return;
    GtkWindow* window = d_.gtk_window();
    const std::string activation = std::exchange(p_.activation, {});
    // The launcher's id ends its startup notification and, on Wayland, is
    // the activation token that lets the window take the focus.
    if (!activation.empty()) gtk_window_set_startup_id(window, activation.c_str());
    gtk_window_deiconify(window);
    gtk_window_present_with_time(window, user_time(window));
    invalidate();
  }

 private:
  GtkWidget* area() const { return d_.area_widget(); }
  Desktop& d_;
  Desktop::Impl& p_;
};

// --- Desktop::Impl ------------------------------------------------------------------------

void Desktop::Impl::post(std::uint32_t message, std::uintptr_t wparam) {
  queue.emplace_back(message, wparam);
  // One source serves the whole queue. While `idle` is set, a new message is just appended, also
  // when it is posted from inside a message handler.
  if (idle == 0) idle = g_idle_add_full(G_PRIORITY_DEFAULT, &Impl::deliver, this, nullptr);
}

// One posted message per turn of the loop, so input and painting interleave
// with a long queue as they do with Win32's.
gboolean Desktop::Impl::deliver(gpointer data) {
  auto* p = static_cast<Impl*>(data);
  // Messages left over for a window that is gone are dropped, not kept for the next one.
  if (p->queue.empty() || !p->desktop.alive()) {
    p->queue.clear();
    p->idle = 0;
    return G_SOURCE_REMOVE;
  }
  const auto [message, wparam] = p->queue.front();
  // Taken off the queue before it is handled, because the handler may post more messages or
  // destroy the window, which clears the queue.
  p->queue.pop_front();
  p->desktop.events().on_message(message, wparam);
  // Looks at the queue again after the handler. If the handler destroyed the window, the queue is
  // empty and the source ends here.
  if (p->queue.empty()) {
    p->idle = 0;
    return G_SOURCE_REMOVE;
  }
  return G_SOURCE_CONTINUE;
}

// As WM_TIMER, which the queue never holds twice: a timer that comes due
// while its last tick still waits adds nothing.
gboolean Desktop::Impl::timer_fired(gpointer data) {
  const auto& [p, id] = *static_cast<std::pair<Impl*, std::uint32_t>*>(data);
  // The id is part of the comparison, so a waiting tick of timer 1 does not hold back timer 2. The
  // timer itself keeps running either way.
  const std::pair<std::uint32_t, std::uintptr_t> tick{MSG_TIMER, id};
  if (std::find(p->queue.begin(), p->queue.end(), tick) == p->queue.end()) p->post(MSG_TIMER, id);
  return G_SOURCE_CONTINUE;
}

void Desktop::Impl::set_cursor_name(const char* name) {
  // Called on every pointer move, so an unchanged cursor returns at once.
  if (!desktop.alive() || current_cursor == name) return;
  GdkWindow* gdk_window = gtk_widget_get_window(desktop.area_widget());
  // Returns without recording the name: a cursor asked for before the area has its window is not
  // taken as set, and the next request tries again.
  if (gdk_window == nullptr) return;
  GdkCursor*& cursor = cursors[name];
  if (cursor == nullptr)
    cursor = gdk_cursor_new_from_name(gdk_window_get_display(gdk_window), name);
  gdk_window_set_cursor(gdk_window, cursor);
  current_cursor = name;
}

// A minimized window has an empty client area, as has one that is gone; `last_size` keeps the real
// size for when it is restored.
PixelSize Desktop::Impl::client_size() const {
  if (!desktop.alive() || minimized) return {};
  return last_size;
}

void Desktop::Impl::apply_min_size() {
  if (!desktop.alive()) return;
  const PixelSize min = desktop.events().on_min_track_size();
  const int f = desktop.factor();
  GdkGeometry hints{};
  // Rounds up, so the logical minimum never covers fewer device pixels than asked: 801 pixels at
  // factor 2 give (801 + 1) / 2 = 401.
  hints.min_width = static_cast<int>((min.width + f - 1) / f);
  hints.min_height = static_cast<int>((min.height + f - 1) / f);
  gtk_window_set_geometry_hints(desktop.gtk_window(), nullptr, &hints, GDK_HINT_MIN_SIZE);
}

// The scale comes from the monitor's factor and the desktop's font DPI; a
// change of either is a DPI change. As Windows suggests a rectangle that keeps
// the window's size in layout units, a change of the font DPI alone (which
// GTK does not apply to windows) resizes the window by the same ratio.
void Desktop::Impl::update_scale(bool report) {
  if (!desktop.alive()) return;
  const int f = desktop.factor();
  const float next = window_scale(f, xft_dpi());
  const float before = scale;
  const int factor_before = last_factor;
  scale = next;
  last_factor = f;
  if (!report || (next == before && f == factor_before)) return;
  if (f == factor_before && before > 0) {
    gint w = 0;
    gint h = 0;
    gtk_window_get_size(desktop.gtk_window(), &w, &h);
    const float ratio = next / before;
    gtk_window_resize(desktop.gtk_window(),
                      std::max(1, static_cast<int>(std::lround(static_cast<float>(w) * ratio))),
                      std::max(1, static_cast<int>(std::lround(static_cast<float>(h) * ratio))));
  }
  // A new factor keeps the window's size in GTK's units, so its size in pixels
  // changes without a new allocation to say so; the frame is drawn anew at
  // once, before the browser lays out the rest.
  if (f != factor_before) {
    GtkWidget* area = desktop.area_widget();
    last_size = {
        static_cast<std::uint32_t>(std::max(gtk_widget_get_allocated_width(area), 0) * f),
        static_cast<std::uint32_t>(std::max(gtk_widget_get_allocated_height(area), 0) * f)};
  }
  invalid = true;
  gtk_widget_queue_draw(desktop.area_widget());
  desktop.fields_.rescale();
  apply_min_size();
  desktop.relayout();
  desktop.events().on_dpi_changed();
}

gboolean Desktop::Impl::on_draw(GtkWidget*, cairo_t* cr, gpointer data) {
  auto* p = static_cast<Impl*>(data);
  if (!p->desktop.alive() || p->minimized) return TRUE;
  if (p->invalid) {
    // Cleared before painting for the same reason as in paint_now. If paint_now has already
    // rendered this content, the stored frame is used and on_paint is not called again.
    p->invalid = false;
    p->frame = p->desktop.events().on_paint();
  }
  const FrameView frame = p->frame;
  // An empty frame draws nothing and does not count as the first frame, so the work below waits
  // for real pixels.
  if (frame.pixels == nullptr || frame.width == 0 || frame.height == 0) return TRUE;
  if (!p->frame_shown) {
    p->frame_shown = true;
    // Runs at idle priority, after the drawing under way, so making the first entry does not delay
    // the frame.
    p->fields_idle = g_idle_add_full(G_PRIORITY_DEFAULT_IDLE, &Impl::make_fields, p, nullptr);
    if (p->desktop.resources_.icons) {
      // The drawing runs on its own thread, but GTK may be called only from this one. The result
      // is therefore fetched by a low-priority poll every 16 ms instead of being set by the
      // worker.
      p->icon_job = std::async(std::launch::async, p->desktop.resources_.icons);
      p->icon_poll =
          g_timeout_add_full(G_PRIORITY_LOW, 16, &Impl::set_icon_when_drawn, p, nullptr);
    }
  }
  // 0x00RRGGBB words are cairo's RGB24 on a little-endian machine: the
  // frame is shown as it is, one device pixel per pixel.
  cairo_surface_t* surface = cairo_image_surface_create_for_data(
      reinterpret_cast<unsigned char*>(const_cast<std::uint32_t*>(frame.pixels)),
      CAIRO_FORMAT_RGB24, static_cast<int>(frame.width), static_cast<int>(frame.height),
      static_cast<int>(frame.width * 4));
  // The device scale maps the frame's pixels one to one to the screen: a frame 1600 pixels wide at
  // factor 2 fills 800 logical units. Without it cairo would draw the frame twice as large.
  const double f = p->desktop.factor();
  cairo_surface_set_device_scale(surface, f, f);
  // Replaces what is there instead of blending with it; the frame is opaque and covers its whole
  // rectangle.
  cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
  cairo_set_source_surface(cr, surface, 0, 0);
  cairo_rectangle(cr, 0, 0, frame.width / f, frame.height / f);
  cairo_fill(cr);
  cairo_surface_destroy(surface);
  return TRUE;
}

gboolean Desktop::Impl::make_fields(gpointer data) {
  auto* p = static_cast<Impl*>(data);
  // Forgotten before the fields are made, because the source ends with this call and must not be
  // removed a second time.
  p->fields_idle = 0;
  if (p->desktop.alive()) p->desktop.fields_.first_frame_shown();
  return G_SOURCE_REMOVE;
}

gboolean Desktop::Impl::set_icon_when_drawn(gpointer data) {
  auto* p = static_cast<Impl*>(data);
  // A wait of zero only asks whether the drawing is finished, so the loop is never held up here.
  if (p->icon_job.wait_for(std::chrono::seconds(0)) != std::future_status::ready) {
    return G_SOURCE_CONTINUE;
  }
  p->icon_poll = 0;
  // Fetching the result also empties the future, which is why this is done once, right before the
  // poll ends.
  const std::vector<IconImage> images = p->icon_job.get();
  if (!p->desktop.alive()) return G_SOURCE_REMOVE;
  GList* icons = nullptr;
  for (const IconImage& icon : images) {
    if (GdkPixbuf* pixbuf = pixbuf_of(icon)) icons = g_list_append(icons, pixbuf);
  }
  if (icons != nullptr) {
    // The window keeps its own references to the images, so the list and the references made here
    // are released right after.
    gtk_window_set_icon_list(p->desktop.gtk_window(), icons);
    g_list_free_full(icons, g_object_unref);
  }
  return G_SOURCE_REMOVE;
}

void Desktop::Impl::on_size_allocate(GtkWidget*, GdkRectangle* rect, gpointer data) {
  auto* p = static_cast<Impl*>(data);
  const int f = p->desktop.factor();
  const PixelSize size{static_cast<std::uint32_t>(std::max(rect->width, 0) * f),
                       static_cast<std::uint32_t>(std::max(rect->height, 0) * f)};
  // GTK may allocate the same size repeatedly; only a real change goes on to the browser.
  if (size == p->last_size) return;
  // Stored even when the report below is held back, so the size is right once a minimized window
  // is restored.
  p->last_size = size;
  if (!p->desktop.alive() || p->minimized) return;
  // As WM_SIZE: the core invalidates and posts MSG_RESIZED.
  p->desktop.events().on_size_changed(false);
}

// Sorts a press by where it falls: the caption starts a pending move or opens the window menu, a
// border starts a resize, and the rest goes to the browser. With the pointer captured, the press
// goes straight to the browser.
gboolean Desktop::Impl::on_button_press(GtkWidget* widget, GdkEventButton* e, gpointer data) {
  auto* p = static_cast<Impl*>(data);
  if (!p->desktop.alive()) return TRUE;
  Events& events = p->desktop.events();
  // The back and forward buttons of a mouse are application commands.
  if (e->type == GDK_BUTTON_PRESS && (e->button == 8 || e->button == 9)) {
    events.on_app_command(e->button == 8 ? AppCommand::Back : AppCommand::Forward);
    return TRUE;
  }
  const auto [x, y] = p->to_pixels(e->x, e->y);
  if (e->type == GDK_2BUTTON_PRESS) {
    // The class has no double clicks: the second press came as a press
    // already; on the caption a double click toggles maximize.
    if (e->button == 1 && !p->captured && events.on_frame_hit_test(x, y) == FrameHit::Caption) {
      // The second press of the double click has just set a pending move. Left in place, it would
      // drag the window at the next motion after the toggle.
      p->pending_move.reset();
      p->window->toggle_maximize();
    }
    return TRUE;
  }
  // Triple clicks arrive as an event of their own after the ordinary press and are ignored.
  if (e->type != GDK_BUTTON_PRESS) return TRUE;
  const auto button = button_of(e->button);
  if (!button) return TRUE;
  if (!p->captured) {
    const FrameHit hit = events.on_frame_hit_test(x, y);
    if (hit == FrameHit::Caption) {
      if (*button == MouseButton::Left) {
        // The move is not started yet, since the press may turn out to be half of a double click.
        // on_motion starts it, and on_button_release gives it up.
        p->pending_move = PendingMove{e->x_root, e->y_root, e->time};
      } else if (*button == MouseButton::Right) {
        gdk_window_show_window_menu(gtk_widget_get_window(widget), reinterpret_cast<GdkEvent*>(e));
      }
      return TRUE;
    }
    if (hit != FrameHit::Client) {
      if (*button == MouseButton::Left) {
        // The window manager takes over from here and needs the button, root position and time of
        // this press to carry on the drag.
        gtk_window_begin_resize_drag(p->desktop.gtk_window(), edge_of(hit),
                                     static_cast<gint>(e->button), static_cast<gint>(e->x_root),
                                     static_cast<gint>(e->y_root), e->time);
      }
      return TRUE;
    }
    p->window->set_cursor(events.on_cursor());
  }
  events.on_button_down(*button, x, y);
  return TRUE;
}

gboolean Desktop::Impl::on_button_release(GtkWidget*, GdkEventButton* e, gpointer data) {
  auto* p = static_cast<Impl*>(data);
  // Done before every other check, so a caption press cannot become a move after the button is up.
  p->pending_move.reset();
  if (!p->desktop.alive()) return TRUE;
  const auto button = button_of(e->button);
  if (!button) return TRUE;
  const auto [x, y] = p->to_pixels(e->x, e->y);
  Events& events = p->desktop.events();
  if (!p->captured) {
    // Without capture, a release outside the client area is dropped. With capture it is reported
    // wherever it happens, so a drag begun inside still gets its end.
    if (!p->inside_client(x, y) || events.on_frame_hit_test(x, y) != FrameHit::Client) {
      return TRUE;
    }
    p->window->set_cursor(events.on_cursor());
  }
  events.on_button_up(*button, x, y);
  return TRUE;
}

gboolean Desktop::Impl::on_motion(GtkWidget* widget, GdkEventMotion* e, gpointer data) {
  auto* p = static_cast<Impl*>(data);
  if (!p->desktop.alive()) return TRUE;
  if (p->pending_move) {
    // Used only if the setting cannot be read. With 8, a press at 100 does not start a move at 108
    // but does at 109, as the distance has to exceed the threshold.
    gint threshold = 8;
    g_object_get(gtk_widget_get_settings(widget), "gtk-dnd-drag-threshold", &threshold, nullptr);
    if (std::abs(e->x_root - p->pending_move->x_root) > threshold ||
        std::abs(e->y_root - p->pending_move->y_root) > threshold) {
      const PendingMove move = *p->pending_move;
      p->pending_move.reset();
      // Uses the place and time of the original press, not of this motion, so the window stays
      // under the point where it was taken hold of.
      gtk_window_begin_move_drag(p->desktop.gtk_window(), 1, static_cast<gint>(move.x_root),
                                 static_cast<gint>(move.y_root), move.time);
    }
    return TRUE;
  }
  const auto [x, y] = p->to_pixels(e->x, e->y);
  Events& events = p->desktop.events();
  if (!p->captured) {
    if (!p->inside_client(x, y)) {
      // Outside the client area the browser gets a leave in place of a move. It is sent once,
      // since leave_client clears the request.
      p->leave_client();
      return TRUE;
    }
    const FrameHit hit = events.on_frame_hit_test(x, y);
    if (hit != FrameHit::Client) {
      // The caption and the borders are not the client area.
      p->set_cursor_name(cursor_name_of(hit));
      p->leave_client();
      return TRUE;
    }
    p->window->set_cursor(events.on_cursor());
  }
  events.on_pointer_move(x, y);
  gdk_event_request_motions(e);
  return TRUE;
}

gboolean Desktop::Impl::on_enter(GtkWidget*, GdkEventCrossing*, gpointer data) {
  static_cast<Impl*>(data)->pointer_inside = true;
  return FALSE;
}

gboolean Desktop::Impl::on_leave(GtkWidget*, GdkEventCrossing* e, gpointer data) {
  auto* p = static_cast<Impl*>(data);
  // The pointer went to a child of this GDK window and is still within its area, so nothing has
  // been left.
  if (e->detail == GDK_NOTIFY_INFERIOR) return FALSE;
  p->pointer_inside = false;
  // During a capture the pointer may travel outside without a leave; moves go on being reported
  // instead.
  if (!p->captured) p->leave_client();
  return FALSE;
}

// The system took the pointer away, for example for another window's grab. The browser is told, so
// that it can end a drag whose release will not arrive.
gboolean Desktop::Impl::on_grab_broken(GtkWidget*, GdkEvent*, gpointer data) {
  static_cast<Impl*>(data)->lose_capture();
  return FALSE;
}

gboolean Desktop::Impl::on_scroll(GtkWidget*, GdkEventScroll* e, gpointer data) {
  auto* p = static_cast<Impl*>(data);
  if (!p->desktop.alive()) return FALSE;
  gint origin_x = 0;
  gint origin_y = 0;
  gdk_window_get_origin(gtk_widget_get_window(GTK_WIDGET(p->desktop.gtk_window())), &origin_x,
                        &origin_y);
  // The event may come from a child widget, whose own x and y have another origin. Subtracting the
  // window's origin from the root position gives one common base: root 530, origin 500 and factor
  // 2 make pixel 60.
  const auto [x, y] = p->to_pixels(e->x_root - origin_x, e->y_root - origin_y);
  Events& events = p->desktop.events();
  if (!p->captured &&
      (!p->inside_client(x, y) || events.on_frame_hit_test(x, y) != FrameHit::Client)) {
    return TRUE;
  }
  // One event may yield no notch, one or several, because smooth scrolling comes in fractions that
  // the accumulator gathers.
  std::vector<std::int32_t> notches;
  switch (e->direction) {
    case GDK_SCROLL_UP:
      notches.push_back(p->wheel.add_step(true));
      break;
    case GDK_SCROLL_DOWN:
      notches.push_back(p->wheel.add_step(false));
      break;
    case GDK_SCROLL_SMOOTH:
      if (gdk_event_is_scroll_stop_event(reinterpret_cast<GdkEvent*>(e))) {
        // The fingers have left the touchpad, so the fraction gathered so far is discarded and
        // does not count towards the next scroll.
        p->wheel.reset();
        break;
      }
      notches = p->wheel.add_smooth(e->delta_y);
      break;
    default:
      break;
  }
  for (std::int32_t delta : notches) {
    // Checked before each notch, because handling the previous one may have closed the window.
    if (!p->desktop.alive()) break;
    events.on_wheel(x, y, delta);
  }
  return TRUE;
}

// Runs before the focus widget sees the key, as the Win32 loop reads key
// messages before it dispatches them.
gboolean Desktop::Impl::on_key_press(GtkWidget*, GdkEventKey* e, gpointer data) {
  auto* p = static_cast<Impl*>(data);
  Desktop& d = p->desktop;
  if (!d.alive()) return FALSE;
  const Key key = key_of(e);
  // An unnamed key is left to GTK, which hands it to the focus widget as ordinary typing.
  if (key == Key::None) return FALSE;
  // GDK's state is the one before this press; a press handled inside another
  // (a nested loop) hands the outer one back its own.
  struct Restore {
    // Holds the enclosing press, if there is one, and puts it back on every way out of the
    // function, the early returns included.
    Desktop& d;
    std::optional<KeyEvent> outer;
    ~Restore() { d.key_event_ = outer; }
  } restore{d, d.key_event_};
  d.key_event_ = KeyEvent{static_cast<GdkModifierType>(e->state), key};

  const bool ctrl = (e->state & GDK_CONTROL_MASK) != 0;
  const bool alt_down = key_is_down(Key::Menu, e->state, key);
  // Read before any handler runs, so the key is judged by the widget that had the focus when it
  // was pressed.
  GtkWidget* focus = gtk_window_get_focus(d.gtk_window());
  Events& events = d.events();
  const auto app_command = [&] {
    // Called after the other handlers have declined the key. It asks again whether the window is
    // alive, since one of them may have closed it.
    const auto command = app_command_of(key);
    return command && d.alive() && events.on_app_command(*command);
  };

  // Inside a page the key goes to the web view's accelerator handlers.
  if (const auto taken = WebViews::offer_key(focus, key, alt_down)) {
    // A page's key does not reach on_key_down. If the accelerator handlers leave it, it may still
    // be a command such as back; otherwise false lets the page have it.
    return *taken || app_command();
  }
  // WM_SYSKEYDOWN carries its Alt flag only for Alt without Ctrl.
  if (events.on_key_down(d.fields_.field_of(focus), key, alt_down && !ctrl)) return TRUE;
  return app_command();
}

gboolean Desktop::Impl::on_delete(GtkWidget*, GdkEvent*, gpointer data) {
  auto* p = static_cast<Impl*>(data);
  // As WM_CLOSE: the browser decides; the window is not destroyed here. A
  // message box or a file chooser still open is closed first.
  p->end_modals();
  if (p->desktop.alive()) p->desktop.events().on_close_requested();
  return TRUE;
}

// A request to end the program from outside (a session ending, a script's
// kill) closes the window as its close button does, so the browser ends its
// own way and with status 0.
gboolean Desktop::Impl::on_terminate(gpointer data) {
  auto* p = static_cast<Impl*>(data);
  p->end_modals();
  if (p->desktop.alive()) p->desktop.events().on_close_requested();
  return G_SOURCE_CONTINUE;
}

gboolean Desktop::Impl::on_window_state(GtkWidget*, GdkEventWindowState* e, gpointer data) {
  auto* p = static_cast<Impl*>(data);
  const bool maximized = (e->new_window_state & GDK_WINDOW_STATE_MAXIMIZED) != 0;
  const bool minimized = (e->new_window_state & GDK_WINDOW_STATE_ICONIFIED) != 0;
  // As WM_SIZE, which also comes for maximizing and restoring: the resize
  // border comes and goes with them, whether or not the size changes.
  const bool changed = minimized != p->minimized || (!minimized && maximized != p->maximized);
  p->maximized = maximized;
  p->minimized = minimized;
  if (changed && p->desktop.alive()) p->desktop.events().on_size_changed(minimized);
  return FALSE;
}

void Desktop::Impl::on_scale_notify(GObject*, GParamSpec*, gpointer data) {
  // Serves both notifications, the window's scale factor and the settings' font DPI; update_scale
  // works out which of them changed.
  static_cast<Impl*>(data)->update_scale(true);
}

// A field that stops being the window's focus widget has lost the focus
// (EN_KILLFOCUS), whether or not the window itself is active.
void Desktop::Impl::on_set_focus(GtkWindow*, GtkWidget* widget, gpointer data) {
  auto* p = static_cast<Impl*>(data);
  GtkWidget* before = p->last_focus;
  p->last_focus = widget;
  // `before` is compared and looked up by address only, never dereferenced, so it does not matter
  // if that widget has gone in the meantime.
  if (before == widget || !p->desktop.alive()) return;
  if (const auto field = p->desktop.fields_.field_of(before)) {
    p->desktop.events().on_field_lost_focus(*field);
  }
}

gboolean Desktop::Impl::on_child_position(GtkOverlay*, GtkWidget* child, GdkRectangle* rect,
                                          gpointer data) {
  auto* p = static_cast<Impl*>(data);
  // Fields are asked first, then web views. False leaves the child to the overlay's default
  // placement by alignment.
  return p->desktop.fields_.placement(child, *rect) || WebViews::placement(child, *rect);
}

// --- Desktop ------------------------------------------------------------------------------

Desktop::Desktop(Resources resources, std::optional<std::string> first_argument,
                 std::string activation)
    : resources_(std::move(resources)),
      first_argument_(std::move(first_argument)),
      activation_(std::move(activation)),
      impl_(std::make_unique<Impl>(*this, first_argument_)) {

  impl_->file_picker = std::make_unique<DesktopFilePicker>(*this);
  impl_->keyboard = std::make_unique<DesktopKeyboard>(*this);
  // fontconfig reads its configuration while GTK loads its theme; the first
  // field waits for it (see `fonts_ready`).
  fonts_ = std::async(std::launch::async, [fonts = resources_.fonts] {
    bool registered = false;
    for (const auto font : fonts) registered = register_font(font) || registered;
    return registered;
  });
}

void Desktop::fonts_ready() {
  // Getting the result empties the future, so the first call waits and later ones return here.
  if (!fonts_.valid()) return;
  if (fonts_.get()) {
    // Pango may have read the font list already.
    if (PangoFontMap* map = pango_cairo_font_map_get_default(); PANGO_IS_FC_FONT_MAP(map)) {
      pango_fc_font_map_config_changed(PANGO_FC_FONT_MAP(map));
    }
  }
}

Desktop::~Desktop() {
  // The thread is waited for before anything is taken down, if no field has done so already.
  if (fonts_.valid()) fonts_.wait();
  // Does nothing harmful when the window was destroyed earlier: the sources are gone by then and
  // it returns at the null window.
  destroy_main_window();
  for (auto& [name, cursor] : impl_->cursors) {
    if (cursor != nullptr) g_object_unref(cursor);
  }
  g_main_loop_unref(impl_->loop);
}

Media& Desktop::media() { return impl_->media; }
FilePicker& Desktop::file_picker() { return *impl_->file_picker; }
Shell& Desktop::shell() { return impl_->shell; }
Keyboard& Desktop::keyboard() { return *impl_->keyboard; }
Clock& Desktop::clock() { return impl_->clock; }
System& Desktop::system() { return impl_->system; }

// At least 1, also without a window, so callers can divide by it without a check.
int Desktop::factor() const {
  if (window_ == nullptr) return 1;
  return std::max(gtk_widget_get_scale_factor(window_), 1);
}

GdkRectangle Desktop::to_logical(PixelRect rect) const {
  const int f = factor();
  const auto down = [f](std::int32_t v) { return static_cast<int>(std::floor(double(v) / f)); };
  const auto up = [f](std::int32_t v) { return static_cast<int>(std::ceil(double(v) / f)); };
  // Rounds the near edges down and the far edges up, so the logical rectangle covers every device
  // pixel asked for. At factor 2, x = 3 and width 4 give x = 1 and width 4 - 1 = 3, which spans
  // pixels 2 to 8. The size is at least 1.
  const int x = down(rect.x);
  const int y = down(rect.y);
  return {x, y, std::max(up(rect.x + rect.width) - x, 1),
          std::max(up(rect.y + rect.height) - y, 1)};
}

void Desktop::relayout() {
  // A queued resize makes the overlay ask on_child_position for each child again, which is how
  // changed rectangles take effect.
  if (overlay_ != nullptr) gtk_widget_queue_resize(overlay_);
}

GdkModifierType Desktop::modifier_state() const {
  // The press being handled takes precedence, so code that asks late, even in a nested loop, gets
  // the state that belongs to its key.
  if (key_event_) return key_event_->state;
  GdkDisplay* display = gdk_display_get_default();
  if (display == nullptr) return static_cast<GdkModifierType>(0);
  return static_cast<GdkModifierType>(
      gdk_keymap_get_modifier_state(gdk_keymap_get_for_display(display)));
}

Window* Desktop::create_main_window(Events& events, PixelSize size) {
  if (window_ != nullptr) return nullptr;
  Impl& p = *impl_;
  window_ = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  if (window_ == nullptr) return nullptr;
  g_object_ref_sink(window_);
  GtkWindow* window = GTK_WINDOW(window_);
  gtk_window_set_title(window, window_title);
  gtk_window_set_decorated(window, FALSE);

  GdkMonitor* monitor = primary_monitor();
  const int f = std::max(monitor != nullptr ? gdk_monitor_get_scale_factor(monitor) : 1, 1);
  gtk_window_set_default_size(window, std::max(static_cast<int>(size.width) / f, 1),
                              std::max(static_cast<int>(size.height) / f, 1));

  overlay_ = gtk_overlay_new();
  area_ = gtk_drawing_area_new();
  gtk_widget_set_can_focus(area_, TRUE);
  gtk_widget_add_events(area_, GDK_POINTER_MOTION_MASK | GDK_BUTTON_PRESS_MASK |
                                   GDK_BUTTON_RELEASE_MASK | GDK_ENTER_NOTIFY_MASK |
                                   GDK_LEAVE_NOTIFY_MASK);
  gtk_widget_add_events(window_, GDK_SCROLL_MASK | GDK_SMOOTH_SCROLL_MASK);
  gtk_container_add(GTK_CONTAINER(overlay_), area_);
  gtk_container_add(GTK_CONTAINER(window_), overlay_);

  g_signal_connect(area_, "draw", G_CALLBACK(&Impl::on_draw), &p);
  g_signal_connect(area_, "size-allocate", G_CALLBACK(&Impl::on_size_allocate), &p);
  g_signal_connect(area_, "button-press-event", G_CALLBACK(&Impl::on_button_press), &p);
  g_signal_connect(area_, "button-release-event", G_CALLBACK(&Impl::on_button_release), &p);
  g_signal_connect(area_, "motion-notify-event", G_CALLBACK(&Impl::on_motion), &p);
  g_signal_connect(area_, "enter-notify-event", G_CALLBACK(&Impl::on_enter), &p);
  g_signal_connect(area_, "leave-notify-event", G_CALLBACK(&Impl::on_leave), &p);
  g_signal_connect(area_, "grab-broken-event", G_CALLBACK(&Impl::on_grab_broken), &p);
  g_signal_connect(window_, "scroll-event", G_CALLBACK(&Impl::on_scroll), &p);
  g_signal_connect(window_, "key-press-event", G_CALLBACK(&Impl::on_key_press), &p);
  g_signal_connect(window_, "delete-event", G_CALLBACK(&Impl::on_delete), &p);
  g_signal_connect(window_, "window-state-event", G_CALLBACK(&Impl::on_window_state), &p);
  g_signal_connect(window_, "notify::scale-factor", G_CALLBACK(&Impl::on_scale_notify), &p);
  g_signal_connect_after(window_, "set-focus", G_CALLBACK(&Impl::on_set_focus), &p);
  g_signal_connect(overlay_, "get-child-position", G_CALLBACK(&Impl::on_child_position), &p);
  if (GtkSettings* settings = gtk_settings_get_default()) {
    p.settings_handlers.push_back(
        g_signal_connect(settings, "notify::gtk-xft-dpi", G_CALLBACK(&Impl::on_scale_notify), &p));
  }

  for (const int signal : {SIGTERM, SIGINT, SIGHUP}) {
    p.signal_sources.push_back(g_unix_signal_add(signal, &Impl::on_terminate, &p));
  }
  fields_.create(GTK_OVERLAY(overlay_));
  gtk_widget_show(area_);
  gtk_widget_show(overlay_);
  gtk_widget_realize(window_);
  if (!resources_.application_id.empty()) {
    set_application_id(gtk_widget_get_window(window_), resources_.application_id.c_str());
  }
  gtk_widget_grab_focus(area_);

  events_ = &events;
  p.window = std::make_unique<DesktopWindow>(*this, p);
  // Later starts on this profile reach the window from now on.
  instance_.serve([this](HandOver hand_over) {
    if (!alive()) return;
    impl_->activation = std::move(hand_over.activation);
    this->events().on_handed_over(std::move(hand_over.argument));
  });
  p.last_factor = factor();
  p.update_scale(false);
  // The client size is known before the window is shown, as on Windows.
  p.last_size = {static_cast<std::uint32_t>(std::max(static_cast<int>(size.width) / f, 1) * f),
                 static_cast<std::uint32_t>(std::max(static_cast<int>(size.height) / f, 1) * f)};
  return p.window.get();
}

ProfileClaim Desktop::claim_profile(const std::filesystem::path& folder,
                                    const std::optional<std::string>& argument) {
  return instance_.claim(folder, argument, activation_);
}

void Desktop::show_error(std::string_view text, std::string_view caption) {
  run_error_box(*this, text, caption);
}

void Desktop::run_modal(const std::function<void()>& run, std::function<void()> end) {
  impl_->modal_ends.push_back(std::move(end));
  run();
  impl_->modal_ends.pop_back();
}

void Desktop::run() {
  // Returns without entering the loop when a quit came first or there is no window, as nothing
  // would then end the loop.
  if (impl_->quit || !alive()) return;
  g_main_loop_run(impl_->loop);
}

// Takes everything down in the reverse sense of creation: first the loop sources that point at
// Impl, then the event sink, the field handlers and the signal connections, and the widgets last.
// It can be called again without effect, which the destructor relies on.
void Desktop::destroy_main_window() {
  Impl& p = *impl_;
  for (auto& [id, source] : p.timers) g_source_remove(source);
  p.timers.clear();
  if (p.idle != 0) g_source_remove(p.idle);
  p.idle = 0;
  if (p.leave_idle != 0) g_source_remove(p.leave_idle);
  p.leave_idle = 0;
  for (guint* source : {&p.fields_idle, &p.icon_poll}) {
    if (*source != 0) g_source_remove(*source);
    *source = 0;
  }
  p.icon_job = {};  // waits for a drawing still under way
  p.frame_shown = false;  // a window made later waits for its own first frame
  for (guint source : p.signal_sources) g_source_remove(source);
  p.signal_sources.clear();
  p.queue.clear();
  if (GtkSettings* settings = gtk_settings_get_default()) {
    // The settings object is shared and lives on, so its handlers are removed one by one by id.
    for (gulong handler : p.settings_handlers) g_signal_handler_disconnect(settings, handler);
  }
  p.settings_handlers.clear();
  if (window_ == nullptr) return;
  // alive() turns false before the widgets are touched, so signals raised by their destruction
  // reach no browser code.
  events_ = nullptr;
  // Has to come before gtk_widget_destroy, because it disconnects handlers from the fields'
  // widgets and buffers.
  fields_.destroy();
  // Removes every handler connected with this Impl as its data, so destroying the widgets cannot
  // call back into it.
  g_signal_handlers_disconnect_by_data(window_, &p);
  g_signal_handlers_disconnect_by_data(area_, &p);
  g_signal_handlers_disconnect_by_data(overlay_, &p);
  // Destroys the children along with the window. The reference taken at creation is dropped next,
  // and then the three pointers are cleared together.
  gtk_widget_destroy(window_);
  g_object_unref(window_);
  window_ = overlay_ = area_ = nullptr;
  // The frame's pixels belong to the browser, so the pointer to them is not kept beyond the
  // window.
  p.frame = {};
}

Opened open_platform(Resources resources, std::optional<std::string> first_argument) {
  // The launcher's activation, which GTK takes out of the environment as it
  // opens the display: handed to the browser already running on the
  // profile, when there is one, it is that window's to use.
  std::string activation;
  for (const char* name : {"XDG_ACTIVATION_TOKEN", "DESKTOP_STARTUP_ID"}) {
    if (const char* value = g_getenv(name); value != nullptr && *value != '\0') {
      activation = value;
      break;
    }
  }
  // The window's application id on Wayland and its class on X11 come from
  // the program's name (the class's second part from the program class, which
  // GTK makes from the name as it starts).
  if (!resources.application_id.empty()) g_set_prgname(resources.application_id.c_str());
  // The command line is the browser's own: GTK's options are not read from it.
  if (!gtk_init_check(nullptr, nullptr)) {
    return {nullptr, "no display to open a window on (neither X11 nor Wayland is reachable)"};
  }
  if (!resources.application_id.empty()) gdk_set_program_class(resources.application_id.c_str());
  return {std::make_unique<Desktop>(std::move(resources), std::move(first_argument),
                                    std::move(activation)),
          {}};
}

}  // namespace lumarind::gtk
