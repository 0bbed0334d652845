/*
 * Simulates a desktop platform in memory: one window, its text fields, web views, timers, dialogs
 * and clock, driven by calls that play the user. The service classes are thin adapters over one
 * shared Impl, which holds the window state, the focus and a single queue of messages and tasks.
 * Input calls route a key or pointer event straight to the application's Events object, while
 * posted messages, timer ticks and web-view events wait in the queue until pump, run or advance
 * delivers them. Time moves only in advance. A callback may change the focus, destroy the window
 * or drop a web view, so state is updated before many callbacks and checked again after them.
 */
#include "platform/headless/headless.h"

#include <unistd.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <chrono>
#include <set>

#include "platform/headless/media.h"
#include "utf8/utf8.h"

namespace lumarind {

namespace {

// Ends a pump in which handlers keep posting new items; what is left stays queued for the next
// pump.
constexpr std::size_t max_items_per_pump = 200'000;
// Ends a pump in which painting keeps invalidating the window again.
constexpr std::size_t max_paints_per_pump = 64;
// Bounds a redirect chain that loops back on itself.
constexpr std::size_t max_redirect_hops = 20;
// As USER_TIMER_MINIMUM: shorter intervals are raised to this.
constexpr Duration min_timer_interval = std::chrono::milliseconds(10);

// Gives one element per code point, so that carets and selections can be plain indexes into the
// text. encode is the way back.
std::u32string decode(std::string_view text) {
  std::u32string out;
  for (std::size_t pos = 0; pos < text.size();) {
    const utf8::Decoded d = utf8::decode_at(text, pos);
    pos += d.length;
    // Window texts end at the first NUL.
    if (d.code_point == 0) break;
    out.push_back(d.code_point);
  }
  return out;
}

// A character's length in UTF-16 code units, the unit native edit controls count in.
std::size_t utf16_units(char32_t c) { return c > 0xFFFF ? 2 : 1; }

// Text is stored by character but limits and selections from outside are counted in units, so "a"
// plus one emoji has length 3 here and size 2 as a string.
std::size_t utf16_length(std::u32string_view text) {
  std::size_t units = 0;
  for (char32_t c : text) units += utf16_units(c);
  return units;
}

// The character index at a position in UTF-16 units; a position inside a
// surrogate pair falls before the pair, one past the end at the end.
std::size_t index_at_units(std::u32string_view text, std::size_t units) {
  // For "a", an emoji and "b", the units seen after each character are 1, 3 and 4. Position 2
  // stops at index 1, before the emoji, and position 3 gives index 2, after it.
  std::size_t index = 0;
  for (std::size_t seen = 0; index < text.size(); ++index) {
    seen += utf16_units(text[index]);
    if (seen > units) break;
  }
  return index;
}

std::string encode(std::u32string_view text) {
  std::string out;
  for (char32_t c : text) utf8::append(out, c);
  return out;
}

// The cast to unsigned char matters: std::tolower is undefined for negative values other than EOF,
// which a plain char above 0x7F may be.
std::string lower_ascii(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// The right and bottom edges are outside: x = 10 with width 5 covers 10 to 14. Adjoining
// rectangles therefore never both claim a pixel.
bool contains(const PixelRect& r, std::int32_t x, std::int32_t y) {
  return x >= r.x && y >= r.y && x < r.x + r.width && y < r.y + r.height;
}

// What the view makes of an address it is asked to load, as a browser engine
// does: leading and trailing spaces dropped and spaces after the host encoded
// as %20. None for what is no address at all: no scheme, a control
// character, or a space before the path.
std::optional<std::string> loadable_uri(std::string_view uri) {
  while (!uri.empty() && uri.front() == ' ') uri.remove_prefix(1);
  while (!uri.empty() && uri.back() == ' ') uri.remove_suffix(1);
  // A scheme has to begin with a letter, which also turns away relative addresses such as "/page"
  // or "//host".
  if (uri.empty() || !std::isalpha(static_cast<unsigned char>(uri[0]))) return std::nullopt;
  const std::size_t colon = uri.find(':');
  if (colon == std::string_view::npos) return std::nullopt;
  for (std::size_t i = 1; i < colon; ++i) {
    const unsigned char c = static_cast<unsigned char>(uri[i]);
    if (!std::isalnum(c) && c != '+' && c != '-' && c != '.') return std::nullopt;
  }
  // Spaces before this index reject the address and later ones are encoded. It is just past the
  // colon when no "//" follows, so "mailto:a b" becomes "mailto:a%20b".
  std::size_t host_end = colon + 1;
  if (uri.substr(host_end, 2) == "//") {
    host_end = std::min(uri.find_first_of("/?#", host_end + 2), uri.size());
  }
  std::string out;
  out.reserve(uri.size());
  for (std::size_t i = 0; i < uri.size(); ++i) {
    // Unsigned, so bytes of 0x80 and above are not mistaken for control characters; they are
    // copied unchanged.
    const unsigned char c = static_cast<unsigned char>(uri[i]);
    if (c < 0x20 || c == 0x7F || (c == ' ' && i < host_end)) return std::nullopt;
    if (c == ' ') {
      out += "%20";
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

// Days since 1970-01-01 of a civil date (proleptic Gregorian).
std::int64_t days_from_civil(std::int64_t y, unsigned m, unsigned d) {
  // Years run from March here, which puts the leap day last. 1970-01-01 becomes month 10 of 1969:
  // era 4, year 369 of the era, day 306 of the year, day 135080 of the era. 4 * 146097 + 135080 -
  // 719468 is then 0.
  y -= m <= 2 ? 1 : 0;
  // Rounds down for negative years too: -1 gives (-1 - 399) / 400 = -1, which keeps the year of
  // the era within 0 to 399.
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const auto yoe = static_cast<unsigned>(y - era * 400);
  // For months after February the -3 wraps in unsigned arithmetic and the sum wraps back, so March
  // is 0. The fraction 153 / 5 reproduces the month lengths from March on: April starts at day 31
  // and May at day 61.
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

LocalTime civil_from_seconds(std::int64_t total) {
  std::int64_t days = total / 86400;
  std::int64_t rest = total % 86400;
  // Remainders take the sign of the dividend, so a time before 1970 is moved into the day before:
  // -1 becomes day -1 with 86399 seconds, 23:59:59.
  if (rest < 0) {
    rest += 86400;
    --days;
  }
  LocalTime t;
  t.hour = static_cast<int>(rest / 3600);
  t.minute = static_cast<int>(rest / 60 % 60);
  t.second = static_cast<int>(rest % 60);
  // Sunday is 0. Day 0 gives 11 % 7 = 4; adding 11 instead of 4 keeps the left side positive when
  // days % 7 is as low as -6.
  t.weekday = static_cast<int>(((days % 7) + 11) % 7);  // 1970-01-01 was a Thursday
  const std::int64_t z = days + 719468;
  const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const auto doe = static_cast<unsigned>(z - era * 146097);
  // The terms take out the leap days before dividing by 365. The last one matters on the final day
  // of an era: 146096 - 100 + 4 - 1 = 145999 gives year 399, where 146000 would give 400.
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  const unsigned d = doy - (153 * mp + 2) / 5 + 1;
  const unsigned m = mp < 10 ? mp + 3 : mp - 9;
  // January and February belong to the next calendar year, which undoes the shift made in
  // days_from_civil.
  t.year = static_cast<int>(static_cast<std::int64_t>(yoe) + era * 400 + (m <= 2 ? 1 : 0));
  t.month = static_cast<int>(m);
  t.day = static_cast<int>(d);
  return t;
}

// The character an unmodified or shifted key types on a US layout.
std::optional<char32_t> typed_character(Key key, bool shift) {
  // Letter and digit keys have the same values as their uppercase ASCII characters, so the ranges
  // can be compared directly.
  const auto code = static_cast<std::uint16_t>(key);
  if (code >= 'A' && code <= 'Z') {
    return static_cast<char32_t>(shift ? code : code - 'A' + 'a');
  }
  if (code >= '0' && code <= '9') {
    // Indexed by digit: 0 gives ")" and 1 gives "!".
    static constexpr char32_t shifted[] = U")!@#$%^&*(";
    return shift ? shifted[code - '0'] : static_cast<char32_t>(code);
  }
  if (key == Key::Space) return U' ';
  if (key == Key::OemComma) return shift ? U'<' : U',';
  // Other keys type nothing, so edit_key leaves the text alone for them.
  return std::nullopt;
}

// Declared ahead so Impl can own the services by pointer; the services are defined further down
// because their bodies need the complete Impl.
struct HeadlessServices;

}  // namespace

// Names a folder for this process but does not create it. The process id keeps processes that run
// at the same time apart.
std::filesystem::path headless_temporary_folder() {
  std::error_code error;
  // The overload with an error code does not throw, so a failed lookup can fall back to a fixed
  // folder.
  std::filesystem::path base = std::filesystem::temp_directory_path(error);
  if (error) base = "/tmp";
  return base / ("lumarind-headless-" + std::to_string(::getpid()));
}

// --- Key combinations -----------------------------------------------------------

std::optional<KeyCombo> parse_key_combo(std::string_view text) {
  // Parts are taken from left to right in any order, ignoring case: "ctrl+shift+f5" gives key F5
  // with two modifiers. At most one part may be something other than a modifier, so "a+b" has no
  // result, and neither has an empty text.
  KeyCombo combo;
  bool have_key = false;
  Key last_modifier = Key::None;
  while (!text.empty()) {
    const std::size_t plus = text.find('+');
    const std::string part = lower_ascii(text.substr(0, plus));
    text = plus == std::string_view::npos ? std::string_view{} : text.substr(plus + 1);
    if (plus != std::string_view::npos && text.empty()) return std::nullopt;  // "ctrl+"
    if (part == "ctrl" || part == "control") {
      combo.modifiers.ctrl = true;
      last_modifier = Key::Control;
      continue;
    }
    if (part == "shift") {
      combo.modifiers.shift = true;
      last_modifier = Key::Shift;
      continue;
    }
    if (part == "alt") {
      combo.modifiers.alt = true;
      last_modifier = Key::Menu;
      continue;
    }
    // A second ordinary key makes the combination ambiguous.
    if (have_key) return std::nullopt;
    static const std::map<std::string, Key, std::less<>> named = {
        {"tab", Key::Tab},        {"enter", Key::Return},   {"return", Key::Return},
        {"escape", Key::Escape},  {"esc", Key::Escape},     {"space", Key::Space},
        {"up", Key::Up},          {"down", Key::Down},      {"left", Key::Left},
        {"right", Key::Right},    {"home", Key::Home},      {"end", Key::End},
        {"comma", Key::OemComma}, {"backspace", Key::Back}, {"delete", Key::Delete},
        {"pageup", Key::Prior},   {"pagedown", Key::Next},
    };
    if (const auto it = named.find(part); it != named.end()) {
      combo.key = it->second;
    } else if (part.size() == 1 && part[0] >= 'a' && part[0] <= 'z') {
      // Key codes use the uppercase letter, while the part was lowered above.
      combo.key = letter_key(static_cast<char>(part[0] - 'a' + 'A'));
    } else if (part.size() == 1 && part[0] >= '0' && part[0] <= '9') {
      combo.key = digit_key(part[0] - '0');
    } else if (part.size() >= 2 && part[0] == 'f' &&
               std::all_of(part.begin() + 1, part.end(),
                           [](char c) { return c >= '0' && c <= '9'; }) &&
               part.size() <= 3) {
      // The part has one or two digits by now, so stoi can neither throw nor overflow. "f0" and
      // "f25" fail the range test below; a lone "f" was taken as a letter earlier.
      const int n = std::stoi(part.substr(1));
      if (n < 1 || n > 24) return std::nullopt;
      combo.key = static_cast<Key>(static_cast<int>(Key::F1) + n - 1);
    } else {
      return std::nullopt;
    }
    have_key = true;
  }
  if (!have_key) {
    // Modifiers alone: the last one named is the key pressed.
    if (last_modifier == Key::None) return std::nullopt;
    combo.key = last_modifier;
    // The key pressed must not also be in the modifiers, or press_key would send it down twice.
    // "ctrl+shift" becomes key Shift with only ctrl set, and "alt" becomes key Menu with no
    // modifier.
    KeyModifiers& m = combo.modifiers;
    (last_modifier == Key::Menu ? m.alt : last_modifier == Key::Shift ? m.shift : m.ctrl) = false;
  }
  return combo;
}

// --- The shared state ------------------------------------------------------------

struct HeadlessPlatform::Impl {
  // One queue entry. With a task it runs the task and the two numbers are ignored; without one it
  // is a window message.
  struct Item {
    std::uint32_t message = 0;
    std::uintptr_t wparam = 0;
    std::function<void()> task;  // set for web-view events and deferred notifications
  };
  struct Timer {
    Duration interval;
    // The absolute time of the next tick. It moves on by one interval per tick, so ticks do not
    // drift.
    Instant due;
  };

  HeadlessPlatform& owner;
  HeadlessConfig config;
  // Not owned. Null until create_main_window, so calls through it are made behind an alive_window
  // check.
  Events* events = nullptr;
  std::unique_ptr<HeadlessServices> services;

  // The window.
  bool window_created = false;
  // Never reset, and neither is window_created: a platform has one window in its lifetime.
  bool window_destroyed = false;
  bool shown = false;
  // Shown without taking the foreground or the focus; user_restore respects it too.
  bool parked = false;
  bool minimized = false;
  bool maximized = false;
  bool foreground = false;
  PixelSize size;
  // The size to return to when the window leaves the maximized state.
  PixelSize restore_size;
  float scale = 1.0f;
  bool invalid = false;
  std::size_t paints = 0;
  // A copy of the pixels of the last paint, empty if that paint produced none.
  std::vector<std::uint32_t> frame;
  PixelSize frame_size;
  CursorShape cursor = CursorShape::Arrow;
  bool captured = false;
  // Armed for a single report: leave_client clears it, and the application has to ask again for
  // the next one.
  bool tracking_leave = false;
  // The last pointer position over the window; none once the pointer has left.
  std::optional<std::pair<std::int32_t, std::int32_t>> pointer;
  std::optional<FrameHit> last_nc_hit;
  std::vector<MessageBoxRecord> message_boxes;
  std::size_t close_requests = 0;
  bool quit = false;

  // The loop.
  std::deque<Item> queue;
  std::vector<std::pair<std::uint32_t, std::uintptr_t>> delivered;
  // Keyed by timer id, so starting an id that already runs replaces that timer.
  std::map<std::uint32_t, Timer> timers;
  Instant now = Instant{} + std::chrono::seconds(1000);
  // Declared after now because it is initialized from it. It stays fixed, and local_time measures
  // the elapsed time from here.
  Instant start = now;
  std::function<bool()> idle_handler;
  int pump_depth = 0;

  // Focus and keys.
  FocusHolder holder = FocusHolder::Nothing;
  // Has a meaning only while holder is Field, and is 0 otherwise. In the same way focus_view is
  // null unless holder is WebView; set_focus keeps the three in step.
  std::size_t focus_field = 0;
  HeadlessWebView* focus_view = nullptr;
  std::set<Key> held;

  // The fields.
  std::array<FieldState, text_field_count> fields{};
  std::array<std::size_t, text_field_count> change_reports{};

  // Web views.
  std::optional<std::string> fail_create;
  std::optional<IsolationStep> fail_isolation;
  bool fail_load = false;
  std::map<std::string, std::string, std::less<>> redirects;
  // Not owned. Each view adds itself in its constructor and removes itself in its destructor, so
  // the order is that of creation.
  std::vector<HeadlessWebView*> live;
  std::size_t created = 0;
  std::size_t attempts = 0;

  // Media.
  HeadlessMedia media{now};

  // Dialogs and shell.
  std::deque<std::optional<std::filesystem::path>> dialog_answers;
  std::vector<DialogRecord> dialog_records;
  bool shell_ok = true;
  std::vector<std::string> shell_targets;

  explicit Impl(HeadlessPlatform& o, HeadlessConfig c) : owner(o), config(std::move(c)) {
    // A window scale in the configuration wins over the system's. The range is the one set_client
    // applies later.
    scale = std::clamp(config.window_scale.value_or(config.system_scale), 1.0f, 4.0f);
  }

  // The precondition for calling events. It can turn false during any callback that destroys the
  // window, so code that goes on after a callback asks again.
  bool alive_window() const { return window_created && !window_destroyed && events != nullptr; }

  // A minimized window has an empty client area, while size keeps the value to come back to.
  PixelSize client() const { return minimized ? PixelSize{} : size; }

  // --- Focus ---
  void set_focus(FocusHolder next, std::size_t field, HeadlessWebView* view) {
    // Asking for the focus where it already is changes nothing and reports nothing. The field or
    // view is compared only for the kind of holder that uses it.
    if (next == holder && (next != FocusHolder::Field || field == focus_field) &&
        (next != FocusHolder::WebView || view == focus_view)) {
      return;
    }
    const FocusHolder old = holder;
    const std::size_t old_field = focus_field;
    // The new holder is in place before the loss is reported, so the handler sees the final state
    // and may move the focus again.
    holder = next;
    focus_field = next == FocusHolder::Field ? field : 0;
    focus_view = next == FocusHolder::WebView ? view : nullptr;
    // Only fields report a loss; the main window and web views lose the focus silently.
    if (old == FocusHolder::Field && alive_window()) events->on_field_lost_focus(old_field);
  }

  // --- Painting ---
  void paint() {
    if (!alive_window()) return;
    // Cleared before the call, so an invalidation made while painting survives and leads to
    // another paint.
    invalid = false;
    const FrameView view = events->on_paint();
    ++paints;
    frame_size = {view.width, view.height};
    if (view.pixels != nullptr && view.width > 0 && view.height > 0) {
      // Copied, so last_frame does not depend on how long the application keeps its buffer.
      frame.assign(view.pixels, view.pixels + std::size_t{view.width} * view.height);
    } else {
      frame.clear();
      frame_size = {};
    }
  }

  // --- The queue ---
  void deliver(Item& item) {
    // Tasks run even when there is no window any more, since web-view events do not need one.
    // Messages are then dropped and do not appear in delivered.
    if (item.task) {
      item.task();
      return;
    }
    if (!alive_window()) return;
    delivered.emplace_back(item.message, item.wparam);
    events->on_message(item.message, item.wparam);
  }

  std::size_t pump() {
    std::size_t count = 0;
    std::size_t painted = 0;
    ++pump_depth;
    while (count < max_items_per_pump) {
      // The queue goes first and painting waits until it is empty, as WM_PAINT does. Messages
      // posted while painting are therefore handled before the next paint.
      if (!queue.empty()) {
        // Taken out of the queue before it is delivered: the handler may post, pump again or
        // destroy the window, each of which changes the queue.
        Item item = std::move(queue.front());
        queue.pop_front();
        deliver(item);
        ++count;
        continue;
      }
      // A hidden or minimized window stays invalid and is painted once it can be seen.
      if (invalid && shown && !minimized && alive_window() && painted < max_paints_per_pump) {
        paint();
        ++painted;
        continue;
      }
      break;
    }
    --pump_depth;
    // Counts delivered items, not paints.
    return count;
  }

  void post_task(std::function<void()> task) { queue.push_back(Item{0, 0, std::move(task)}); }

  // --- Pointer routing ---
  enum class Target { Nowhere, Main, NonClient, FieldChild, WebChild };
  // The destination of a pointer event. The field index and the view are filled in only for the
  // matching kind of child.
  struct Routed {
    Target target = Target::Nowhere;
    std::size_t field = 0;
    HeadlessWebView* view = nullptr;
  };

  void leave_client() {
    if (tracking_leave && alive_window()) {
      // Disarmed before the call, so a handler that asks for tracking again is not overruled on
      // return.
      tracking_leave = false;
      events->on_pointer_left();
    }
  }

  Routed route(std::int32_t x, std::int32_t y) {
    if (!alive_window() || !shown || minimized) return {};
    // Tested before the bounds: with the pointer captured, the main window also gets positions
    // outside its client area, and no child is considered.
    if (captured) return {Target::Main};
    const PixelSize c = client();
    if (x < 0 || y < 0 || x >= static_cast<std::int32_t>(c.width) ||
        y >= static_cast<std::int32_t>(c.height)) {
      return {};
    }
    // The application decides about its frame first, so a caption or border area wins over a child
    // lying beneath it.
    const FrameHit hit = events->on_frame_hit_test(x, y);
    if (hit != FrameHit::Client) {
      last_nc_hit = hit;
      return {Target::NonClient};
    }
    // Fields are tried before web views, and lower indexes before higher ones, which settles who
    // gets the pointer where they overlap.
    for (std::size_t i = 0; i < text_field_count; ++i) {
      if (fields[i].visible && fields[i].rect && contains(*fields[i].rect, x, y)) {
        return {Target::FieldChild, i};
      }
    }
    for (HeadlessWebView* v : live) {
      if (v->visible() && contains(v->bounds(), x, y)) return {Target::WebChild, 0, v};
    }
    return {Target::Main};
  }

  // WM_SETCURSOR for the client area, before each mouse message.
  void update_cursor() {
    // Skipped during a capture, when Windows sends no WM_SETCURSOR; the shape last set stays.
    if (!captured && alive_window()) cursor = events->on_cursor();
  }

  // --- Fields ---
  void report_change(std::size_t i) {
    // Counted even when no window is left to be told.
    ++change_reports[i];
    if (alive_window()) events->on_field_changed(i);
  }

  // Replaces the selection with `text`, within the field's limit; false
  // when nothing changed.
  bool insert(std::size_t i, std::u32string text) {
    FieldState& f = fields[i];
    if (!text_field_specs[i].multi_line) {
      // A single-line field takes only the first line.
      const std::size_t nl = text.find_first_of(U"\r\n");
      if (nl != std::u32string::npos) text.resize(nl);
    }
    // The stored selection may reach past a text that has become shorter, so both ends are brought
    // into range and into order first.
    const std::size_t first = std::min(f.selection_start, f.text.size());
    const std::size_t last = std::clamp(f.selection_end, first, f.text.size());
    // The limit counts UTF-16 units, as an edit control's does.
    const std::size_t kept = utf16_length(f.text) -
                             utf16_length(std::u32string_view(f.text).substr(first, last - first));
    const std::size_t limit = text_field_specs[i].limit;
    // The selected text gives up its space. With a limit of 5 and "bc" selected in "abcd", 2 units
    // are kept and 3 are free. The test avoids unsigned wrap-around when the text is already at or
    // over the limit.
    const std::size_t room = kept >= limit ? 0 : limit - kept;
    // Cuts between characters: with one unit free, an emoji that needs two is left out altogether.
    text.resize(index_at_units(text, room));
    // An empty text still counts as a change when there is a selection, because it deletes it.
    // Back and Delete rely on this.
    if (text.empty() && first == last) return false;
    f.text.replace(first, last - first, text);
    // The caret ends up behind the inserted text, with nothing selected.
    f.selection_start = f.selection_end = first + text.size();
    return true;
  }

  // What an EDIT control does with a key-down nobody took.
  void edit_key(std::size_t i, Key key, KeyModifiers mods) {
    FieldState& f = fields[i];
    const std::size_t len = f.text.size();
    // The cases below index the text with these values, so they are brought into range before any
    // key is looked at.
    f.selection_start = std::min(f.selection_start, len);
    f.selection_end = std::clamp(f.selection_end, f.selection_start, len);
    const bool has_selection = f.selection_start != f.selection_end;
    // Combinations with Alt do not edit.
    if (mods.alt) return;
    // Ctrl+A selects everything; other Ctrl combinations leave the field as it is, so Ctrl+B does
    // not type a "b".
    if (mods.ctrl) {
      if (key == letter_key('A')) {
        f.selection_start = 0;
        f.selection_end = len;
      }
      return;
    }
    switch (key) {
      case Key::Return:
        // A line break is stored as two characters, and both count toward the limit.
        if (text_field_specs[i].multi_line && insert(i, U"\r\n")) report_change(i);
        return;
      case Key::Back:
        if (has_selection) {
          if (insert(i, U"")) report_change(i);
        } else if (f.selection_start > 0) {
          f.text.erase(f.selection_start - 1, 1);
          f.selection_start = f.selection_end = f.selection_start - 1;
          report_change(i);
        }
        return;
      case Key::Delete:
        if (has_selection) {
          if (insert(i, U"")) report_change(i);
        } else if (f.selection_start < len) {
          f.text.erase(f.selection_start, 1);
          report_change(i);
        }
        return;
      case Key::Left:
        // With a selection, Left collapses it to its start without moving further; Right does the
        // same at the end.
        f.selection_start = f.selection_end =
            has_selection ? f.selection_start : (f.selection_start > 0 ? f.selection_start - 1 : 0);
        return;
      case Key::Right:
        f.selection_start = f.selection_end =
            has_selection ? f.selection_end : std::min(f.selection_end + 1, len);
        return;
      case Key::Home:
        f.selection_start = f.selection_end = 0;
        return;
      case Key::End:
        f.selection_start = f.selection_end = len;
        return;
      default:
        break;
    }
    if (const auto c = typed_character(key, mods.shift)) {
      // The change is reported only if the character fitted, so typing into a full field stays
      // silent.
      if (insert(i, std::u32string(1, *c))) report_change(i);
    }
  }
};

// --- The services ------------------------------------------------------------------

namespace {

class HeadlessWindowImpl final : public Window {
 public:
  explicit HeadlessWindowImpl(HeadlessPlatform::Impl& p) : p_(p) {}

  PixelSize client_size() const override { return p_.client(); }
  float scale() const override { return p_.scale; }
  bool is_minimized() const override { return p_.minimized; }
  bool is_maximized() const override { return p_.maximized; }
  // A destroyed window is not in front, whatever the flag says.
  bool is_foreground() const override { return p_.foreground && p_.alive_window(); }

  void show(bool parked) override {
    if (!p_.alive_window()) return;
    p_.shown = true;
    p_.parked = parked;
    p_.invalid = true;
    // A parked window is visible and gets painted, but the foreground and the focus stay as they
    // were.
    if (!parked) {
      p_.foreground = true;
      p_.set_focus(FocusHolder::MainWindow, 0, nullptr);
    }
  }
  // Takes the same path as the user's action, so the focus loss and the size report happen here
  // too.
  void minimize() override { p_.owner.user_minimize(); }
  void toggle_maximize() override { p_.owner.user_toggle_maximize(); }
  void request_close() override {
    if (!p_.alive_window()) return;
    // Asking to close closes nothing by itself: the application is told, and the window lives
    // until destroy_main_window.
    ++p_.close_requests;
    p_.events->on_close_requested();
  }
  // Leaves a mark that run looks at after a pump, so items already queued are still delivered.
  void quit() override { p_.quit = true; }

  void invalidate() override {
    if (p_.alive_window()) p_.invalid = true;
  }
  void paint_now() override {
    // Paints at once, ahead of whatever is queued. Without an invalidation it does nothing.
    if (p_.invalid && !p_.minimized) p_.paint();
  }

  void take_focus() override {
    if (p_.alive_window()) p_.set_focus(FocusHolder::MainWindow, 0, nullptr);
  }
  bool has_focus() const override { return p_.holder == FocusHolder::MainWindow; }
  void capture_pointer() override {
    if (p_.alive_window()) p_.captured = true;
  }
  void release_pointer() override {
    if (!p_.captured) return;
    // Cleared first, so has_capture is already false inside the handler, and a second release from
    // there ends at the test above.
    p_.captured = false;
    // ReleaseCapture sends WM_CAPTURECHANGED.
    if (p_.alive_window()) p_.events->on_capture_lost();
  }
  bool has_capture() const override { return p_.captured; }
  void track_pointer_leave() override {
    if (!p_.alive_window()) return;
    p_.tracking_leave = true;
    // Sent through the queue and not directly, so the caller finishes before on_pointer_left runs.
    if (!p_.pointer) {
      // The pointer is not over the window: the leave comes at once.
      p_.post_task([&p = p_] { p.leave_client(); });
    }
  }
  void set_cursor(CursorShape shape) override { p_.cursor = shape; }

  void post(std::uint32_t message, std::uintptr_t wparam) override {
    // Messages for a window that is gone are dropped here, before they take up the queue.
    if (p_.alive_window()) p_.queue.push_back({message, wparam, {}});
  }
  void start_timer(std::uint32_t id, Duration interval) override {
    if (!p_.alive_window()) return;
    interval = std::max(interval, min_timer_interval);
    // Counted from the current simulated time, so restarting a running timer postpones its next
    // tick. A request for 1 ms is due 10 ms from now.
    p_.timers[id] = {interval, p_.now + interval};
  }
  void stop_timer(std::uint32_t id) override { p_.timers.erase(id); }

  void show_error(std::string_view text, std::string_view caption) override {
    // Records the text and returns at once; no one has to close the box.
    p_.message_boxes.push_back({std::string(text), std::string(caption)});
  }

 private:
  HeadlessPlatform::Impl& p_;
};

class HeadlessFields final : public TextFields {
 public:
  explicit HeadlessFields(HeadlessPlatform::Impl& p) : p_(p) {}

  void set_text(std::size_t field, std::string_view text) override {
    if (field >= text_field_count || !p_.alive_window()) return;
    auto& f = p_.fields[field];
    // Replaces the whole text without applying the length limit, which insert enforces for typed
    // input.
    f.text = decode(text);
    f.selection_start = f.selection_end = 0;
    // Reported even if the new text equals the old one, so a handler that sets the text again has
    // to guard against recursion.
    p_.report_change(field);
  }
  std::string text(std::size_t field) const override {
    if (field >= text_field_count) return {};
    return encode(p_.fields[field].text);
  }
  void place(std::size_t field, PixelRect rect) override {
    if (field >= text_field_count || !p_.alive_window()) return;
    p_.fields[field].rect = rect;
    p_.fields[field].visible = true;
  }
  void hide(std::size_t field) override {
    if (field >= text_field_count) return;
    p_.fields[field].visible = false;
    // Hiding the focused control hands the focus to its parent.
    if (p_.holder == FocusHolder::Field && p_.focus_field == field) {
      // The field is already marked hidden, so the focus-loss handler sees its new state.
      p_.set_focus(p_.alive_window() ? FocusHolder::MainWindow : FocusHolder::Nothing, 0, nullptr);
    }
  }
  void focus(std::size_t field) override {
    if (field >= text_field_count || !p_.alive_window()) return;
    p_.set_focus(FocusHolder::Field, field, nullptr);
  }
  bool has_focus(std::size_t field) const override {
    return p_.holder == FocusHolder::Field && p_.focus_field == field;
  }
  void select(std::size_t field, std::size_t start, std::optional<std::size_t> end) override {
    if (field >= text_field_count) return;
    auto& f = p_.fields[field];
    // Positions come in UTF-16 units; the text is kept by character.
    const std::size_t len = f.text.size();
    // A position past the end becomes the end, so any pair of numbers gives a valid selection.
    std::size_t a = index_at_units(f.text, start);
    std::size_t b = end ? index_at_units(f.text, *end) : len;
    // edit_key and insert expect the start not to lie behind the end.
    if (a > b) std::swap(a, b);
    f.selection_start = a;
    f.selection_end = b;
  }
  void set_font_pixel_size(std::size_t field, int pixels) override {
    if (field < text_field_count) p_.fields[field].font_pixels = pixels;
  }

 private:
  HeadlessPlatform::Impl& p_;
};

class HeadlessShellOfViews final : public WebViewShell {
 public:
  HeadlessShellOfViews(HeadlessPlatform& owner, HeadlessPlatform::Impl& p) : owner_(owner), p_(p) {}
  WebViewCreation create(const WebViewOptions& options, WebViewEvents events) override {
    // Counted before anything can fail; created counts only the views that came into being.
    ++p_.attempts;
    if (p_.fail_create) {
      // Used once: the failure is cleared, and the next attempt goes through.
      WebViewCreation failed{nullptr, std::move(*p_.fail_create)};
      p_.fail_create.reset();
      return failed;
    }
    if (!p_.alive_window()) return {nullptr, "There is no window to host the web view."};
    // The view enters itself in the live list. Its owner is the caller, and the platform keeps a
    // bare pointer.
    auto view =
        std::make_unique<HeadlessWebView>(owner_, options, std::move(events), p_.fail_isolation);
    // The failing step belongs to this view alone, so later views open normally.
    p_.fail_isolation.reset();
    ++p_.created;
    return {std::move(view), {}};
  }

 private:
  HeadlessPlatform& owner_;
  HeadlessPlatform::Impl& p_;
};

class HeadlessDialogs final : public Dialogs {
 public:
  explicit HeadlessDialogs(HeadlessPlatform::Impl& p) : p_(p) {}
  std::optional<std::filesystem::path> choose_file(
      const std::vector<FileFilter>& filters) override {
    // Stays empty when no answer was queued, which the caller sees as a cancelled dialog.
    std::optional<std::filesystem::path> answer;
    if (!p_.dialog_answers.empty()) {
      answer = std::move(p_.dialog_answers.front());
      p_.dialog_answers.pop_front();
    }
    // Recorded with the answer given, so a request that found no answer waiting can be looked up
    // as well.
    p_.dialog_records.push_back({filters, answer});
    return answer;
  }

 private:
  HeadlessPlatform::Impl& p_;
};

class HeadlessShell final : public Shell {
 public:
  explicit HeadlessShell(HeadlessPlatform::Impl& p) : p_(p) {}
  bool open(std::string_view target) override {
    // Recorded before the result is known, so failed openings are listed too.
    p_.shell_targets.emplace_back(target);
    return p_.shell_ok;
  }

 private:
  HeadlessPlatform::Impl& p_;
};

class HeadlessKeyboard final : public Keyboard {
 public:
  explicit HeadlessKeyboard(HeadlessPlatform::Impl& p) : p_(p) {}
  // Reads the simulated keys held by press_key or hold_key, not the real keyboard.
  bool is_down(Key key) const override { return p_.held.count(key) > 0; }

 private:
  HeadlessPlatform::Impl& p_;
};

class HeadlessClock final : public Clock {
 public:
  explicit HeadlessClock(HeadlessPlatform::Impl& p) : p_(p) {}
  Instant now() const override { return p_.now; }
  LocalTime local_time() const override {
    const LocalTime& s = p_.config.start_local_time;
    const std::int64_t base =
        days_from_civil(s.year, static_cast<unsigned>(s.month), static_cast<unsigned>(s.day)) *
            86400 +
        s.hour * 3600 + s.minute * 60 + s.second;
    // Whole seconds: 1.9 seconds after the start still count as 1.
    const auto elapsed =
        std::chrono::duration_cast<std::chrono::seconds>(p_.now - p_.start).count();
    return civil_from_seconds(base + elapsed);
  }

 private:
  HeadlessPlatform::Impl& p_;
};

class HeadlessSystem final : public System {
 public:
  explicit HeadlessSystem(HeadlessPlatform::Impl& p) : p_(p) {}
  std::optional<std::string> environment(std::string_view name) const override {
    const auto it = p_.config.environment.find(name);
    // A missing variable gives none, which differs from one that is set to an empty text.
    if (it == p_.config.environment.end()) return std::nullopt;
    return it->second;
  }
  std::filesystem::path temporary_folder() const override { return p_.config.temporary_folder; }
  std::uint32_t process_id() const override { return p_.config.process_id; }
  bool client_area_animations() const override { return p_.config.client_area_animations; }
  PixelSize screen_size() const override { return p_.config.screen_size; }
  float system_scale() const override { return p_.config.system_scale; }
  std::optional<std::string> first_argument() const override { return p_.config.first_argument; }

 private:
  HeadlessPlatform::Impl& p_;
};

// Every service the platform hands out, in one record owned by the Impl.
struct HeadlessServices {
  HeadlessWindowImpl window;
  HeadlessFields fields;
  HeadlessShellOfViews views;
  HeadlessDialogs dialogs;
  HeadlessShell shell;
  HeadlessKeyboard keyboard;
  HeadlessClock clock;
  HeadlessSystem system;
  // Each service keeps a reference to the same Impl, so a change made through one is at once
  // visible through the others.
  HeadlessServices(HeadlessPlatform& owner, HeadlessPlatform::Impl& p)
      : window(p),
        fields(p),
        views(owner, p),
        dialogs(p),
        shell(p),
        keyboard(p),
        clock(p),
        system(p) {}
};

HeadlessServices& services(const HeadlessPlatform::Impl& p) { return *p.services; }

}  // namespace

// --- The platform -----------------------------------------------------------------

HeadlessPlatform::HeadlessPlatform(HeadlessConfig config)
    : impl_(std::make_unique<Impl>(*this, std::move(config))) {
  // Set up in a second step because the services need a reference to an Impl that already exists.
  impl_->services = std::make_unique<HeadlessServices>(*this, *impl_);
}

HeadlessPlatform::~HeadlessPlatform() {
  // Views may outlive the platform, as their owner is elsewhere. Without this pointer they stop
  // queueing events and leave the shared state alone; their destructor checks it too.
  for (HeadlessWebView* v : impl_->live) v->platform_ = nullptr;
  impl_->live.clear();
  impl_->queue.clear();
}

Window* HeadlessPlatform::create_main_window(Events& events, PixelSize size) {
  Impl& p = *impl_;
  // A second call fails even after the first window was destroyed.
  if (p.config.fail_window_creation || p.window_created) return nullptr;
  p.window_created = true;
  p.events = &events;
  // A size set in the configuration, or by set_client before start-up, wins over the one asked
  // for.
  p.size = p.config.client_size.value_or(size);
  p.restore_size = p.size;
  for (auto& f : p.fields) f = FieldState{};
  return &services(p).window;
}

TextFields& HeadlessPlatform::text_fields() { return services(*impl_).fields; }
WebViewShell& HeadlessPlatform::web_views() { return services(*impl_).views; }
Media& HeadlessPlatform::media() { return impl_->media; }
Dialogs& HeadlessPlatform::dialogs() { return services(*impl_).dialogs; }
Shell& HeadlessPlatform::shell() { return services(*impl_).shell; }
Keyboard& HeadlessPlatform::keyboard() { return services(*impl_).keyboard; }
Clock& HeadlessPlatform::clock() { return services(*impl_).clock; }
System& HeadlessPlatform::system() { return services(*impl_).system; }

void HeadlessPlatform::run() {
  Impl& p = *impl_;
  for (;;) {
    p.pump();
    // Looked at after the pump, so a quit called by a handler takes effect once the queue has been
    // worked through.
    if (p.quit) {
      // unused
      p.quit = false;  // WM_QUIT is consumed by the loop it ends
      return;
    }
    // With nothing left to do, the idle handler may supply new input and return true to go on.
    // Without a handler, or when it returns false, the loop ends instead of waiting forever.
    if (!p.idle_handler || !p.idle_handler()) return;
  }
}

void HeadlessPlatform::destroy_main_window() {
  Impl& p = *impl_;
  if (!p.window_created || p.window_destroyed) return;
  // Done while the window still counts as alive, so a focused field reports its loss. After the
  // next line set_focus would stay silent.
  p.set_focus(FocusHolder::Nothing, 0, nullptr);
  p.window_destroyed = true;
  p.shown = false;
  p.foreground = false;
  p.captured = false;
  p.tracking_leave = false;
  p.timers.clear();
  p.invalid = false;
  // Window messages die with the window, while tasks stay, because web views may still have events
  // to finish.
  p.queue.erase(std::remove_if(p.queue.begin(), p.queue.end(),
                               [](const Impl::Item& item) { return !item.task; }),
                p.queue.end());
  for (auto& f : p.fields) f.visible = false;
}

// --- Loop and clock ---

void HeadlessPlatform::set_idle_handler(std::function<bool()> handler) {
  impl_->idle_handler = std::move(handler);
}
std::size_t HeadlessPlatform::pump() { return impl_->pump(); }

void HeadlessPlatform::advance(Duration duration) {
  Impl& p = *impl_;
  // Time never runs backwards; a negative duration only pumps.
  if (duration < Duration::zero()) duration = Duration::zero();
  const Instant target = p.now + duration;
  for (;;) {
    const Impl::Timer* next = nullptr;
    std::uint32_t next_id = 0;
    // Picks the earliest timer due by the target. The strict comparison and the ordered map let
    // the lower id go first on a tie. The search starts anew after each tick, since handlers may
    // start or stop timers.
    for (auto& [id, timer] : p.timers) {
      if (timer.due <= target && (next == nullptr || timer.due < next->due)) {
        next = &timer;
        next_id = id;
      }
    }
    if (next == nullptr) break;
    // The clock stands at the tick's own time while its handlers run. Advancing 35 ms with a 10 ms
    // timer gives ticks at 10, 20 and 30, and the clock ends at 35.
    p.now = std::max(p.now, next->due);
    // Scheduled again before the message is delivered, so a handler that stops the timer has the
    // last word.
    p.timers[next_id].due += next->interval;
    // The window procedure turns WM_TIMER into MSG_TIMER with the timer id.
    if (p.alive_window()) p.queue.push_back({MSG_TIMER, next_id, {}});
    p.pump();
  }
  p.now = target;
  // Delivers what is queued even if no timer was due, so advancing by zero acts as a pump.
  p.pump();
}

Instant HeadlessPlatform::now() const { return impl_->now; }
bool HeadlessPlatform::quit_requested() const { return impl_->quit; }
const std::vector<std::pair<std::uint32_t, std::uintptr_t>>& HeadlessPlatform::delivered() const {
  return impl_->delivered;
}
std::size_t HeadlessPlatform::queued() const { return impl_->queue.size(); }
// Gives the interval in use, after short ones were raised to the minimum; none for a timer that is
// not running.
std::optional<Duration> HeadlessPlatform::timer_interval(std::uint32_t id) const {
  const auto it = impl_->timers.find(id);
  if (it == impl_->timers.end()) return std::nullopt;
  return it->second.interval;
}

// --- The window ---

bool HeadlessPlatform::has_window() const { return impl_->alive_window(); }
bool HeadlessPlatform::window_closed() const { return impl_->window_destroyed; }
bool HeadlessPlatform::window_shown() const { return impl_->shown; }
bool HeadlessPlatform::window_parked() const { return impl_->parked; }

void HeadlessPlatform::set_client(PixelSize size, float scale) {
  Impl& p = *impl_;
  scale = std::clamp(scale, 1.0f, 4.0f);
  const bool scale_changed = scale != p.scale;
  p.scale = scale;
  if (!p.alive_window()) {
    // Before start-up this only tells the window what size to take.
    p.config.client_size = size;
    p.config.window_scale = scale;
    return;
  }
  const bool size_changed = !(size == p.size);
  p.size = size;
  // While maximized, the size to restore stays what it was before.
  if (!p.maximized) p.restore_size = size;
  // WM_DPICHANGED moves the window to its new rectangle (WM_SIZE) first.
  if (size_changed && !p.minimized) p.events->on_size_changed(false);
  // The size handler may have destroyed the window, so this is asked again. The new scale was
  // stored above and can be read in both handlers.
  if (scale_changed && p.alive_window()) p.events->on_dpi_changed();
}

void HeadlessPlatform::user_resize(PixelSize size) {
  Impl& p = *impl_;
  if (!p.alive_window()) return;
  // The smallest size binds the user's dragging; set_client called directly does not ask for it.
  const PixelSize min = p.events->on_min_track_size();
  set_client({std::max(size.width, min.width), std::max(size.height, min.height)}, p.scale);
}

void HeadlessPlatform::user_minimize() {
  Impl& p = *impl_;
  if (!p.alive_window() || p.minimized) return;
  // Set before the focus moves, so a handler for the lost focus already finds the window
  // minimized.
  p.minimized = true;
  p.foreground = false;
  // An iconic window is inactive: whatever held the focus loses it.
  p.set_focus(FocusHolder::Nothing, 0, nullptr);
  if (p.alive_window()) p.events->on_size_changed(true);
}

void HeadlessPlatform::user_restore() {
  Impl& p = *impl_;
  if (!p.alive_window()) return;
  if (p.minimized) {
    p.minimized = false;
    // A parked window comes back as it was shown, without foreground or focus.
    p.foreground = !p.parked;
    p.invalid = true;
    if (!p.parked) p.set_focus(FocusHolder::MainWindow, 0, nullptr);
    if (p.alive_window()) p.events->on_size_changed(false);
    // Only the minimizing is undone here. A window that was maximized before is maximized again,
    // and a second restore takes it to its normal size.
    return;
  }
  if (p.maximized) user_toggle_maximize();
}

void HeadlessPlatform::user_toggle_maximize() {
  Impl& p = *impl_;
  if (!p.alive_window()) return;
  // From the minimized state the window only comes back, and the maximized flag is left as it was.
  if (p.minimized) {
    user_restore();
    return;
  }
  if (p.maximized) {
    p.maximized = false;
    p.size = p.restore_size;
  } else {
    // Saved before size is overwritten with the screen's.
    p.restore_size = p.size;
    p.maximized = true;
    p.size = p.config.screen_size;
  }
  p.events->on_size_changed(false);
}

void HeadlessPlatform::set_foreground(bool foreground) {
  Impl& p = *impl_;
  // Asking for the foreground has no effect for a missing or minimized window, while giving it up
  // works in any state. The focus is not touched.
  p.foreground = foreground && p.alive_window() && !p.minimized;
}

bool HeadlessPlatform::is_invalid() const { return impl_->invalid; }
std::size_t HeadlessPlatform::paint_count() const { return impl_->paints; }
const std::vector<std::uint32_t>& HeadlessPlatform::last_frame() const { return impl_->frame; }
PixelSize HeadlessPlatform::last_frame_size() const { return impl_->frame_size; }
// Paints whether or not anything was invalidated, as long as there is a window.
void HeadlessPlatform::force_paint() { impl_->paint(); }
CursorShape HeadlessPlatform::cursor() const { return impl_->cursor; }
bool HeadlessPlatform::pointer_captured() const { return impl_->captured; }
const std::vector<MessageBoxRecord>& HeadlessPlatform::message_boxes() const {
  return impl_->message_boxes;
}
std::size_t HeadlessPlatform::close_requests() const { return impl_->close_requests; }

// --- Input ---

void HeadlessPlatform::press_key(Key key, KeyModifiers modifiers, int repeats) {
  Impl& p = *impl_;
  if (!p.alive_window() || key == Key::None) return;
  // Pressed in this order and released in reverse, so Ctrl+Shift+A gives Ctrl, Shift and A down,
  // then A, Shift and Ctrl up.
  std::vector<Key> mods;
  if (modifiers.ctrl) mods.push_back(Key::Control);
  if (modifiers.shift) mods.push_back(Key::Shift);
  if (modifiers.alt) mods.push_back(Key::Menu);

  // One key-down to whatever holds the focus at that moment.
  const auto key_down = [&](Key k) {
    // WM_SYSKEYDOWN with its Alt flag comes only for Alt without Ctrl.
    const bool alt_flag = p.held.count(Key::Menu) > 0 && p.held.count(Key::Control) == 0;
    const KeyModifiers held{p.held.count(Key::Control) > 0, p.held.count(Key::Shift) > 0,
                            p.held.count(Key::Menu) > 0};
    if (!p.alive_window()) return;
    // The holder is read anew for each key-down, because the handler of the previous one may have
    // moved the focus. Repeats can thus end up in different places.
    switch (p.holder) {
      case FocusHolder::Field: {
        const std::size_t i = p.focus_field;
        // The application gets the key first; if it takes it, the field does not edit.
        if (p.events->on_key_down(i, k, alt_flag)) return;
        // The handler may have moved the focus without taking the key, and a field that lost the
        // focus must not be edited.
        if (p.holder == FocusHolder::Field && p.focus_field == i) p.edit_key(i, k, held);
        return;
      }
      case FocusHolder::WebView:
        if (HeadlessWebView* v = p.focus_view) {
          if (!v->offer_key(k, true, held.alt)) v->page_keys_.push_back(k);
        }
        return;
      case FocusHolder::MainWindow:
      case FocusHolder::Nothing:
        // With no child focused, the application gets the key without a field index.
        p.events->on_key_down(std::nullopt, k, alt_flag);
        return;
    }
  };
  const auto key_up = [&](Key k) {
    // Only web views are told of a key going up.
    if (p.holder == FocusHolder::WebView && p.focus_view != nullptr) {
      p.focus_view->offer_key(k, false, p.held.count(Key::Menu) > 0);
    }
  };

  for (Key m : mods) {
    p.held.insert(m);
    key_down(m);
  }
  // Held before the key-down goes out, so Keyboard::is_down is already true for it inside the
  // handler.
  p.held.insert(key);
  // The key goes down several times but up once, as when it is held. A count below 1 still presses
  // it once.
  for (int i = 0; i < std::max(repeats, 1); ++i) key_down(key);
  p.held.erase(key);
  key_up(key);
  for (auto it = mods.rbegin(); it != mods.rend(); ++it) {
    p.held.erase(*it);
    key_up(*it);
  }
}

bool HeadlessPlatform::press_combo(std::string_view combo) {
  const auto parsed = parse_key_combo(combo);
  if (!parsed) return false;
  press_key(parsed->key, parsed->modifiers);
  return true;
}

bool HeadlessPlatform::type_text(std::string_view text) {
  Impl& p = *impl_;
  if (!p.alive_window() || p.holder != FocusHolder::Field) return false;
  const std::size_t i = p.focus_field;
  // The text goes in as a whole, without key-downs, so on_key_down sees none of it. It is reported
  // as one change, and the call succeeds even if nothing fitted.
  if (p.insert(i, decode(text))) p.report_change(i);
  return true;
}

void HeadlessPlatform::pointer_move(std::int32_t x, std::int32_t y) {
  Impl& p = *impl_;
  // Stored before the handlers run, so a track_pointer_leave from one of them finds the pointer
  // over the window and queues no immediate leave.
  p.pointer = std::make_pair(x, y);
  const Impl::Routed r = p.route(x, y);
  switch (r.target) {
    case Impl::Target::Main:
      p.update_cursor();
      p.events->on_pointer_move(x, y);
      return;
    case Impl::Target::Nowhere:
      // Outside the window there is no position to remember. Over the frame or a child the
      // position is kept, though the main client area is left all the same.
      p.pointer.reset();
      [[fallthrough]];
    case Impl::Target::NonClient:
    case Impl::Target::FieldChild:
    case Impl::Target::WebChild:
      // The client area of the main window itself was left.
      p.leave_client();
      return;
  }
}

void HeadlessPlatform::button_down(MouseButton button, std::int32_t x, std::int32_t y) {
  Impl& p = *impl_;
  const Impl::Routed r = p.route(x, y);
  switch (r.target) {
    case Impl::Target::Main:
      p.update_cursor();
      p.events->on_button_down(button, x, y);
      return;
    case Impl::Target::FieldChild:
      // The middle button does not move the focus to a child.
      if (button != MouseButton::Middle) {
        p.set_focus(FocusHolder::Field, r.field, nullptr);
        auto& f = p.fields[r.field];
        // The caret goes to the end wherever in the field the click lands; the focus-loss report
        // of another field has run by then.
        f.selection_start = f.selection_end = f.text.size();
      }
      return;
    case Impl::Target::WebChild:
      if (button != MouseButton::Middle && r.view->visible()) {
        p.set_focus(FocusHolder::WebView, 0, r.view);
      }
      return;
    case Impl::Target::NonClient:  // the system moves or resizes the window
    case Impl::Target::Nowhere:
      return;
  }
}

void HeadlessPlatform::button_up(MouseButton button, std::int32_t x, std::int32_t y) {
  Impl& p = *impl_;
  const Impl::Routed r = p.route(x, y);
  // Children ignore the release. During a capture the main window gets it at any position, so a
  // drag can end outside the window.
  if (r.target == Impl::Target::Main) {
    p.update_cursor();
    p.events->on_button_up(button, x, y);
  }
}

void HeadlessPlatform::click(MouseButton button, std::int32_t x, std::int32_t y) {
  Impl& p = *impl_;
  // A click needs the pointer in place first, as a real one does. If it is there already, no
  // second move is sent.
  if (!p.pointer || p.pointer->first != x || p.pointer->second != y) pointer_move(x, y);
  button_down(button, x, y);
  button_up(button, x, y);
}

void HeadlessPlatform::wheel(std::int32_t x, std::int32_t y, std::int32_t delta) {
  Impl& p = *impl_;
  const Impl::Routed r = p.route(x, y);
  switch (r.target) {
    case Impl::Target::Main:
      p.events->on_wheel(x, y, delta);
      return;
    case Impl::Target::FieldChild:
      // A single-line field does not scroll; the wheel goes on to its parent.
      if (!text_field_specs[r.field].multi_line) p.events->on_wheel(x, y, delta);
      return;
    case Impl::Target::WebChild:  // the page scrolls
    case Impl::Target::NonClient:
    case Impl::Target::Nowhere:
      return;
  }
}

void HeadlessPlatform::pointer_leave() {
  Impl& p = *impl_;
  p.pointer.reset();
  // During a capture the window still follows the pointer, so no leave is reported and the
  // tracking stays armed.
  if (!p.captured) p.leave_client();
}

void HeadlessPlatform::app_command(AppCommand command) {
  Impl& p = *impl_;
  if (p.alive_window()) p.events->on_app_command(command);
}

std::optional<FrameHit> HeadlessPlatform::last_non_client_hit() const { return impl_->last_nc_hit; }

void HeadlessPlatform::hold_key(Key key, bool down) {
  if (down) {
    // Changes only what is_down and the modifier checks see; no key event is sent.
    impl_->held.insert(key);
  } else {
    impl_->held.erase(key);
  }
}

FocusHolder HeadlessPlatform::focus_holder() const { return impl_->holder; }
std::optional<std::size_t> HeadlessPlatform::focused_field() const {
  if (impl_->holder != FocusHolder::Field) return std::nullopt;
  return impl_->focus_field;
}
HeadlessWebView* HeadlessPlatform::focused_web_view() const { return impl_->focus_view; }

// --- Fields ---

const HeadlessPlatform::FieldState& HeadlessPlatform::field(std::size_t index) const {
  // An index beyond the last field gives the last field, so the reference is valid for any
  // argument.
  return impl_->fields.at(std::min(index, text_field_count - 1));
}
std::string HeadlessPlatform::field_text(std::size_t index) const {
  if (index >= text_field_count) return {};
  return encode(impl_->fields[index].text);
}
std::size_t HeadlessPlatform::field_change_reports(std::size_t index) const {
  return index < text_field_count ? impl_->change_reports[index] : 0;
}

// --- Web views ---

void HeadlessPlatform::fail_next_web_view_creation(std::string description) {
  // Replaces a failure that was set earlier and not yet used up.
  impl_->fail_create = std::move(description);
}
void HeadlessPlatform::fail_next_isolation(IsolationStep step) { impl_->fail_isolation = step; }
void HeadlessPlatform::fail_next_load() { impl_->fail_load = true; }
void HeadlessPlatform::add_redirect(std::string from, std::string to) {
  // A second redirect from the same address replaces the first. Chains are followed hop by hop in
  // run_navigation.
  impl_->redirects[std::move(from)] = std::move(to);
}
std::vector<HeadlessWebView*> HeadlessPlatform::live_web_views() const { return impl_->live; }
HeadlessWebView* HeadlessPlatform::visible_web_view() const {
  HeadlessWebView* found = nullptr;
  for (HeadlessWebView* v : impl_->live) {
    if (!v->visible()) continue;
    // More than one visible view gives no answer rather than an arbitrary one.
    if (found != nullptr) return nullptr;
    found = v;
  }
  return found;
}
std::size_t HeadlessPlatform::web_views_created() const { return impl_->created; }
std::size_t HeadlessPlatform::web_view_creation_attempts() const { return impl_->attempts; }

// --- Media ---

void HeadlessPlatform::add_media_file(std::filesystem::path path, std::uint32_t length_ms) {
  impl_->media.player().add_file(std::move(path), length_ms);
}
void HeadlessPlatform::fail_next_media(MediaVerb verb) { impl_->media.player().fail_next(verb); }
const std::vector<std::string>& HeadlessPlatform::media_commands() const {
  return impl_->media.commands();
}
bool HeadlessPlatform::media_open() const { return impl_->media.is_open(); }

// --- Dialogs, shell, system ---

void HeadlessPlatform::queue_dialog_answer(std::optional<std::filesystem::path> answer) {
  impl_->dialog_answers.push_back(std::move(answer));
}
const std::vector<DialogRecord>& HeadlessPlatform::dialog_requests() const {
  return impl_->dialog_records;
}
void HeadlessPlatform::set_shell_succeeds(bool succeeds) { impl_->shell_ok = succeeds; }
const std::vector<std::string>& HeadlessPlatform::shell_targets() const {
  return impl_->shell_targets;
}
void HeadlessPlatform::set_environment(std::string name, std::optional<std::string> value) {
  // No value removes the variable, so environment reports it as missing and not as empty.
  if (value) {
    impl_->config.environment[std::move(name)] = std::move(*value);
  } else {
    impl_->config.environment.erase(name);
  }
}
void HeadlessPlatform::set_client_area_animations(bool on) {
  impl_->config.client_area_animations = on;
}

// --- The web view ------------------------------------------------------------------

HeadlessWebView::HeadlessWebView(HeadlessPlatform& platform, const WebViewOptions& options,
                                 WebViewEvents events, std::optional<IsolationStep> failing_step)
    : platform_(&platform),
      options_(options),
      events_(std::move(events)),
      failing_step_(failing_step),
      alive_(std::make_shared<bool>(true)),
      bounds_(options.bounds),
      visible_(options.visible),
      dev_tools_(options.dev_tools) {
  // From here on the platform can route the pointer to this view; the destructor has to take it
  // out again.
  platform.impl_->live.push_back(this);
}

HeadlessWebView::~HeadlessWebView() {
  *alive_ = false;
  // The platform went first, and its list and focus are gone with it.
  if (platform_ == nullptr) return;
  auto& p = *platform_->impl_;
  p.live.erase(std::remove(p.live.begin(), p.live.end(), this), p.live.end());
  if (p.holder == FocusHolder::WebView && p.focus_view == this) {
    // The focus goes to no one here, whereas hiding a focused view hands it to the main window.
    p.set_focus(FocusHolder::Nothing, 0, nullptr);
  }
}

template <class Fn>
void HeadlessWebView::later(Fn fn) {
  if (platform_ == nullptr) return;
  // The task holds no claim on the view. If the view is destroyed before its turn comes, the lock
  // fails and the task does nothing, so the functions passed in may capture this.
  std::weak_ptr<bool> alive = alive_;
  platform_->impl_->post_task([alive, fn = std::move(fn)]() mutable {
    const auto flag = alive.lock();
    if (flag && *flag) fn();
  });
}

bool HeadlessWebView::navigate(std::string_view address) {
  // Each request is recorded, including those that fail below.
  requested_.emplace_back(address);
  if (platform_ == nullptr) return false;
  auto& p = *platform_->impl_;
  if (p.fail_load) {
    p.fail_load = false;
    return false;
  }
  std::optional<std::string> uri = loadable_uri(address);
  if (!uri) return false;
  // True means that the navigation was queued. Whether it is allowed and where it ends is known
  // only after a pump.
  start_navigation(std::move(*uri), Move::Push);
  return true;
}

std::optional<std::string> HeadlessWebView::source() const {
  // A web view that has shown nothing yet reports the blank page.
  if (history_.empty()) return std::string("about:blank");
  return history_[index_].uri;
}

bool HeadlessWebView::can_go_back() const { return !history_.empty() && index_ > 0; }
// Adding on the left avoids size() - 1, which would wrap for an empty history.
bool HeadlessWebView::can_go_forward() const {
  return !history_.empty() && index_ + 1 < history_.size();
}
void HeadlessWebView::go_back() {
  if (can_go_back()) start_navigation(history_[index_ - 1].uri, Move::Back);
}
void HeadlessWebView::go_forward() {
  if (can_go_forward()) start_navigation(history_[index_ + 1].uri, Move::Forward);
}
void HeadlessWebView::reload() {
  // Counted even when there is no page to load again.
  ++reloads_;
  if (!history_.empty()) start_navigation(history_[index_].uri, Move::Reload);
}

void HeadlessWebView::set_bounds(PixelRect bounds) { bounds_ = bounds; }

void HeadlessWebView::set_visible(bool visible) {
  visible_ = visible;
  if (!visible && platform_ != nullptr) {
    auto& p = *platform_->impl_;
    // Hiding the focused view hands the focus to the main window.
    if (p.holder == FocusHolder::WebView && p.focus_view == this) {
      p.set_focus(p.alive_window() ? FocusHolder::MainWindow : FocusHolder::Nothing, 0, nullptr);
    }
  }
}

void HeadlessWebView::move_focus() {
  if (platform_ == nullptr || !visible_) return;
  auto& p = *platform_->impl_;
  if (p.alive_window()) p.set_focus(FocusHolder::WebView, 0, this);
}

bool HeadlessWebView::has_focus() const {
  return platform_ != nullptr && platform_->impl_->holder == FocusHolder::WebView &&
         platform_->impl_->focus_view == this;
}

bool HeadlessWebView::open_settings() {
  // The steps below fail until this one has succeeded, so the settings have to be opened first. A
  // step chosen to fail does so each time it is tried and leaves its setting unchanged.
  if (failing_step_ == IsolationStep::OpenSettings) return false;
  settings_open_ = true;
  return true;
}
bool HeadlessWebView::set_web_messages_enabled(bool enabled) {
  if (!settings_open_ || failing_step_ == IsolationStep::WebMessages) return false;
  web_messages_ = enabled;
  return true;
}
bool HeadlessWebView::set_host_objects_allowed(bool allowed) {
  if (!settings_open_ || failing_step_ == IsolationStep::HostObjects) return false;
  host_objects_ = allowed;
  return true;
}
bool HeadlessWebView::set_dev_tools_enabled(bool enabled) {
  if (!settings_open_ || failing_step_ == IsolationStep::DevTools) return false;
  dev_tools_ = enabled;
  return true;
}
bool HeadlessWebView::add_accelerator_handler(AcceleratorHandler handler) {
  if (!handler) return false;
  accelerators_.push_back(std::move(handler));
  return true;
}

void HeadlessWebView::page_navigate(std::string_view uri) {
  // Navigation begun by the page skips the checks in navigate: the address is used as it stands
  // and a planned load failure is not used up.
  start_navigation(std::string(uri), Move::Push);
}
void HeadlessWebView::page_redirect(std::string_view uri) {
  start_navigation(std::string(uri), Move::Replace);
}
void HeadlessWebView::page_title(std::string_view title) {
  later([this, t = std::string(title)] {
    // Kept with the history entry current when the task runs, so going back to it can show the
    // title again.
    if (!history_.empty()) history_[index_].title = t;
    commit_title(t);
  });
}
void HeadlessWebView::page_new_window(std::string_view uri) {
  later([this, u = std::string(uri)] {
    // Without a handler, or when it declines, the window counts as opened. Downloads follow the
    // same pattern.
    const bool handled = events_.new_window_requested && events_.new_window_requested(u);
    if (!handled) opened_windows_.push_back(u);
  });
}
void HeadlessWebView::page_download(std::string_view uri) {
  later([this, u = std::string(uri)] {
    const bool cancelled = events_.download_starting && events_.download_starting(u);
    if (!cancelled) downloads_.push_back(u);
  });
}

std::string HeadlessWebView::title() const { return shown_title_; }

bool HeadlessWebView::offer_key(Key key, bool key_down, std::optional<bool> menu_key_down) {
  // Shared with the events handed out, so mark_handled stays valid even if a handler keeps its
  // event after this call or the view is gone.
  auto handled = std::make_shared<bool>(false);
  const std::weak_ptr<bool> alive = alive_;
  // Copies: a handler may drop this view.
  const std::vector<AcceleratorHandler> handlers = accelerators_;
  for (const AcceleratorHandler& handler : handlers) {
    AcceleratorKey event;
    event.key = key;
    event.key_down = key_down;
    event.menu_key_down = menu_key_down;
    event.mark_handled = [handled] {
      *handled = true;
      return true;
    };
    handler(event);
    // The remaining handlers still run after one has marked the key as handled; the loop ends
    // early only when the view itself was destroyed.
    const auto flag = alive.lock();
    if (!flag || !*flag) break;
  }
  return *handled;
}

void HeadlessWebView::start_navigation(std::string uri, Move move) {
  // Fixed when the move is requested, not when it runs. Going back twice before a pump therefore
  // aims at the same entry both times.
  const std::size_t target = move == Move::Back      ? index_ - 1
                             : move == Move::Forward ? index_ + 1
                                                     : index_;
  later([this, uri = std::move(uri), move, target] { run_navigation(uri, move, target); });
}

void HeadlessWebView::run_navigation(const std::string& uri, Move move, std::size_t target) {
  const std::weak_ptr<bool> alive = alive_;
  // A callback may destroy this view. After each one that is followed by more work, this has to be
  // asked before any member is touched.
  const auto gone = [&] {
    const auto flag = alive.lock();
    return !flag || !*flag;
  };
  const auto allowed = [&](const std::string& u) {
    // Without a handler, everything is allowed.
    return !events_.navigation_starting || events_.navigation_starting(u);
  };
  const auto completed = [&] {
    if (events_.load_state_changed) events_.load_state_changed();
  };

  std::string final_uri = uri;
  bool ok = allowed(final_uri);
  if (gone()) return;
  // Each hop is offered to the handler like the first address, so a redirect can be refused
  // halfway. A loop between two addresses ends after 20 hops and goes on with the address reached
  // by then.
  for (std::size_t hops = 0; ok && hops < max_redirect_hops; ++hops) {
    const auto it = platform_ == nullptr ? decltype(platform_->impl_->redirects)::const_iterator{}
                                         : platform_->impl_->redirects.find(final_uri);
    if (platform_ == nullptr || it == platform_->impl_->redirects.end()) break;
    final_uri = it->second;
    ok = allowed(final_uri);
    if (gone()) return;
  }
  if (!ok) {
    // The address refused is recorded, which after a redirect is not the one asked for. The
    // history stays unchanged.
    cancelled_.push_back(final_uri);
    completed();  // NavigationCompleted, unsuccessful
    return;
  }

  switch (move) {
    case Move::Push:
      // A new page drops the entries ahead: in a, b, c with a current, going to d leaves a, d with
      // d current.
      if (!history_.empty()) history_.resize(index_ + 1);
      history_.push_back({final_uri, {}});
      index_ = history_.size() - 1;
      break;
    case Move::Replace:
      if (history_.empty()) {
        history_.push_back({final_uri, {}});
        index_ = 0;
      } else {
        // Takes the place of the current entry, so going back skips the page that redirected. The
        // title starts empty.
        history_[index_] = {final_uri, {}};
      }
      break;
    case Move::Back:
    case Move::Forward:
      if (target >= history_.size()) return;  // the history changed meanwhile
      index_ = target;
      // A redirect may have led elsewhere, so the entry takes the final address. Its title is
      // kept.
      history_[index_].uri = final_uri;
      break;
    case Move::Reload:
      if (history_.empty()) return;
      history_[index_].uri = final_uri;
      break;
  }
  completed();  // ContentLoading
  if (gone()) return;
  // A new entry has no title yet, so this clears the title of the page before; after a back or
  // forward move it brings back the stored one.
  commit_title(history_[index_].title);
  if (gone()) return;
  completed();  // NavigationCompleted
}

void HeadlessWebView::commit_title(std::string title) {
  // Setting the same title again raises no event.
  if (title == shown_title_) return;
  shown_title_ = std::move(title);
  if (events_.title_changed) events_.title_changed(shown_title_);
}

}  // namespace lumarind
