// Fakes of the platform's window and text fields that record what the
// browser asks of them.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/platform.h"

namespace lumarind {

// A window that records what it is asked.
struct FakeWindow final : Window {
  // A test writes this directly; client_size reports the new value at its next call, with no
  // message sent about the change.
  PixelSize size{1000, 700};
  float window_scale = 1.0f;
  // No method here changes this, since toggle_maximize has an empty body; a test sets it to make
  // is_maximized answer true.
  bool maximized = false;
  // Set by take_focus and cleared by nothing here, so a test that needs focus lost has to reset
  // it.
  bool focused = false;
  bool captured = false;
  // A count rather than a flag, so repeated requests stay visible; invalidate paints nothing.
  int invalidations = 0;
  int focus_takes = 0;
  int leave_requests = 0;
  // Kept in the order posted and not delivered; a test that wants a message handled must pass it
  // on itself.
  std::vector<std::pair<std::uint32_t, std::uintptr_t>> posted;
  std::function<void()> on_paint_now;

  PixelSize client_size() const override { return size; }
  float scale() const override { return window_scale; }
  bool is_minimized() const override { return false; }
  bool is_maximized() const override { return maximized; }
  bool is_foreground() const override { return true; }
  void show(bool) override {}
  void minimize() override {}
  void toggle_maximize() override {}
  void request_close() override {}
  void quit() override {}
  void invalidate() override { ++invalidations; }
  void paint_now() override {
    // Calling an empty std::function throws std::bad_function_call, so a test may leave the hook
    // unset.
    if (on_paint_now) on_paint_now();
  }
  void take_focus() override {
    focused = true;
    ++focus_takes;
  }
  bool has_focus() const override { return focused; }
  void capture_pointer() override { captured = true; }
  void release_pointer() override { captured = false; }
  bool has_capture() const override { return captured; }
  void track_pointer_leave() override { ++leave_requests; }
  void set_cursor(CursorShape) override {}
  void post(std::uint32_t message, std::uintptr_t wparam) override {
    posted.emplace_back(message, wparam);
  }
  void start_timer(std::uint32_t, Duration) override {}
  void stop_timer(std::uint32_t) override {}
  void show_error(std::string_view, std::string_view) override {}
  void present() override {}
};

struct FakeFields final : TextFields {
  // Field numbers index these arrays unchecked and must be below text_field_count.
  std::string texts[text_field_count];
  std::optional<std::size_t> focused;
  // Empty until the field is placed, and again once it is hidden.
  std::optional<PixelRect> placed[text_field_count];
  // Holds the latest start and end; the field number is dropped.
  std::optional<std::pair<std::size_t, std::optional<std::size_t>>> selection;
  int font_px[text_field_count] = {};
  int changes = 0;

  void set_text(std::size_t field, std::string_view text) override {
    texts[field] = std::string(text);
    // Counts calls, even those that set the same text again.
    ++changes;
  }
  std::string text(std::size_t field) const override { return texts[field]; }
  void place(std::size_t field, PixelRect rect) override { placed[field] = rect; }
  void hide(std::size_t field) override {
    placed[field].reset();
    // With field 2 focused, hiding 3 keeps the focus and hiding 2 clears it.
    if (focused == field) focused.reset();
  }
  void focus(std::size_t field) override { focused = field; }
  bool has_focus(std::size_t field) const override { return focused == field; }
  void select(std::size_t, std::size_t start, std::optional<std::size_t> end) override {
    selection = std::make_pair(start, end);
  }
  void set_font_pixel_size(std::size_t field, int pixels) override { font_px[field] = pixels; }
};

}  // namespace lumarind
