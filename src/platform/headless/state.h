// The headless platform's shared state: the record behind HeadlessPlatform
// that every part of the backend (window and loop, input, fields, web views,
// media) reads and changes. Internal to the backend.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "platform/headless/headless.h"
#include "platform/headless/media.h"

namespace lumarind {

struct HeadlessPlatform::Impl {
  struct Services;  // every service handed out, made with the Impl
  struct Item {
    std::uint32_t message = 0;
    std::uintptr_t wparam = 0;
    std::function<void()> task;  // set for web-view events and deferred notifications
  };
  struct Timer {
    Duration interval;
    Instant due;
  };

  HeadlessPlatform& owner;
  HeadlessConfig config;
  Events* events = nullptr;
  std::unique_ptr<Services> services;

  // The window.
  bool window_created = false;
  bool window_destroyed = false;
  bool shown = false;
  bool parked = false;
  bool minimized = false;
  bool maximized = false;
  bool foreground = false;
  PixelSize size;
  PixelSize restore_size;
  float scale = 1.0f;
  bool invalid = false;
  std::size_t paints = 0;
  std::vector<std::uint32_t> frame;
  PixelSize frame_size;
  CursorShape cursor = CursorShape::Arrow;
  bool captured = false;
  bool tracking_leave = false;
  std::optional<std::pair<std::int32_t, std::int32_t>> pointer;
  std::optional<FrameHit> last_nc_hit;
  std::vector<MessageBoxRecord> message_boxes;
  std::size_t close_requests = 0;
  std::size_t presented = 0;
  std::vector<std::pair<std::filesystem::path, std::optional<std::string>>> claims;
  bool quit = false;

  // The loop.
  std::deque<Item> queue;
  std::vector<std::pair<std::uint32_t, std::uintptr_t>> delivered;
  std::map<std::uint32_t, Timer> timers;
  Instant now = Instant{} + std::chrono::seconds(1000);
  Instant start = now;
  std::function<bool()> idle_handler;
  int pump_depth = 0;

  // Focus and keys.
  FocusHolder holder = FocusHolder::Nothing;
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
  std::map<std::string, PageFailureKind, std::less<>> load_failures;
  std::vector<HeadlessWebView*> live;
  std::size_t created = 0;
  std::size_t attempts = 0;

  // Media.
  HeadlessMedia media{now};

  // File picker and shell.
  std::deque<std::optional<std::filesystem::path>> dialog_answers;
  std::vector<DialogRecord> dialog_records;
  bool shell_ok = true;
  std::size_t vpn_settings_opened = 0;

  Impl(HeadlessPlatform& o, HeadlessConfig c);
  ~Impl();
  Impl(const Impl&) = delete;
  Impl& operator=(const Impl&) = delete;

  bool alive_window() const { return window_created && !window_destroyed && events != nullptr; }

  PixelSize client() const { return minimized ? PixelSize{} : size; }

  enum class Target { Nowhere, Main, NonClient, FieldChild, WebChild };
  struct Routed {
    Target target = Target::Nowhere;
    std::size_t field = 0;
    HeadlessWebView* view = nullptr;
  };

  // Focus (input.cpp).
  void set_focus(FocusHolder next, std::size_t field, HeadlessWebView* view);

  // The loop (window.cpp).
  void paint();
  void deliver(Item& item);
  std::size_t pump();
  void post_task(std::function<void()> task);

  // Pointer routing (input.cpp).
  void leave_client();
  Routed route(std::int32_t x, std::int32_t y);
  // WM_SETCURSOR for the client area, before each mouse message.
  void update_cursor();

  // The fields (text_fields.cpp).
  void report_change(std::size_t i);
  // Replaces the selection with `text`, within the field's limit; false
  // when nothing changed.
  bool insert(std::size_t i, std::u32string text);
  // What an EDIT control does with a key-down nobody took.
  void edit_key(std::size_t i, Key key, KeyModifiers mods);
};

// The services made in the files of their concern.
std::unique_ptr<Window> make_window_service(HeadlessPlatform::Impl& p);
std::unique_ptr<TextFields> make_text_fields_service(HeadlessPlatform::Impl& p);
std::unique_ptr<WebViewShell> make_web_view_service(HeadlessPlatform& owner,
                                                    HeadlessPlatform::Impl& p);

}  // namespace lumarind
