// The main window and its message loop: the queue, the timers on the manual
// clock, painting, the window's size and state.
#include <algorithm>

#include "platform/headless/state.h"

namespace lumarind {

namespace {

// Work that keeps posting more work would otherwise never let pump() return. What exceeds the
// limit stays queued for the next call.
constexpr std::size_t max_items_per_pump = 200'000;
// Bounds a paint handler that invalidates the window each time it runs. Past the limit the window
// stays invalid and the next pump goes on from there.
constexpr std::size_t max_paints_per_pump = 64;
// As USER_TIMER_MINIMUM: shorter intervals are raised to this.
constexpr Duration min_timer_interval = std::chrono::milliseconds(10);

// Keeps no state of its own: everything is read from and written to the shared Impl, which must
// outlive this object. The user_* functions below change the same fields.
class HeadlessWindowImpl final : public Window {
 public:
  explicit HeadlessWindowImpl(HeadlessPlatform::Impl& p) : p_(p) {}

  PixelSize client_size() const override { return p_.client(); }
  float scale() const override { return p_.scale; }
  bool is_minimized() const override { return p_.minimized; }
  bool is_maximized() const override { return p_.maximized; }
  bool is_foreground() const override { return p_.foreground && p_.alive_window(); }

  // A parked window is shown and painted, but takes neither the foreground nor the focus. The flag
  // is kept because user_restore() reads it again.
  void show(bool parked) override {
    if (!p_.alive_window()) return;
    p_.shown = true;
    p_.parked = parked;
    p_.invalid = true;
    if (!parked) {
      p_.foreground = true;
      p_.set_focus(FocusHolder::MainWindow, 0, nullptr);
    }
  }
  void minimize() override { p_.owner.user_minimize(); }
  void toggle_maximize() override { p_.owner.user_toggle_maximize(); }
  // Counts the request and passes it on. The window itself stays until destroy_main_window() is
  // called.
  void request_close() override {
    if (!p_.alive_window()) return;
    ++p_.close_requests;
    p_.events->on_close_requested();
  }
  void quit() override { p_.quit = true; }

  void invalidate() override {
    if (p_.alive_window()) p_.invalid = true;
  }
  void paint_now() override {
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
    // Cleared before the event goes out, so a handler that calls release_pointer() again returns
    // at once instead of recursing.
    p_.captured = false;
    // ReleaseCapture sends WM_CAPTURECHANGED.
    if (p_.alive_window()) p_.events->on_capture_lost();
  }
  bool has_capture() const override { return p_.captured; }
  void track_pointer_leave() override {
    if (!p_.alive_window()) return;
    p_.tracking_leave = true;
    if (!p_.pointer) {
      // The pointer is not over the window: the leave comes at once.
      p_.post_task([&p = p_] { p.leave_client(); });
    }
  }
  void set_cursor(CursorShape shape) override { p_.cursor = shape; }

  void post(std::uint32_t message, std::uintptr_t wparam) override {
    // The empty third member marks the item as a message; deliver() tells tasks and messages apart
    // by it.
    if (p_.alive_window()) p_.queue.push_back({message, wparam, {}});
  }
  void start_timer(std::uint32_t id, Duration interval) override {
    if (!p_.alive_window()) return;
    interval = std::max(interval, min_timer_interval);
    // Starting an id that already runs replaces its interval and due time. With the clock at 100
    // ms, asking for 3 ms stores an interval of 10 ms, due at 110 ms.
    p_.timers[id] = {interval, p_.now + interval};
  }
  void stop_timer(std::uint32_t id) override { p_.timers.erase(id); }

  void show_error(std::string_view text, std::string_view caption) override {
    p_.message_boxes.push_back({std::string(text), std::string(caption)});
  }
  void present() override {
    if (!p_.alive_window()) return;
    ++p_.presented;
    if (p_.minimized) p_.owner.user_restore();
    // Set again after the restore, because user_restore() leaves a parked window in the background
    // and without focus.
    p_.foreground = true;
    p_.set_focus(FocusHolder::MainWindow, 0, nullptr);
    p_.invalid = true;
  }

 private:
  HeadlessPlatform::Impl& p_;
};

}  // namespace

std::unique_ptr<Window> make_window_service(HeadlessPlatform::Impl& p) {
  return std::make_unique<HeadlessWindowImpl>(p);
}

void HeadlessPlatform::Impl::paint() {
  if (!alive_window()) return;
  // Cleared before the handler runs, so an invalidate() made while painting survives and leads to
  // another paint.
  invalid = false;
  const FrameView view = events->on_paint();
  ++paints;
  frame_size = {view.width, view.height};
  if (view.pixels != nullptr && view.width > 0 && view.height > 0) {
    // Rows are read as tightly packed, width times height pixels: a 3 by 2 view copies 6. The copy
    // keeps the frame readable after the handler's buffer changes.
    frame.assign(view.pixels, view.pixels + std::size_t{view.width} * view.height);
  } else {
    frame.clear();
    frame_size = {};
  }
}

// Tasks run even when there is no window, while messages are dropped then. A message is recorded
// before its handler runs, so those delivered by a nested pump are listed after it.
void HeadlessPlatform::Impl::deliver(Item& item) {
  if (item.task) {
    item.task();
    return;
  }
  if (!alive_window()) return;
  delivered.emplace_back(item.message, item.wparam);
  events->on_message(item.message, item.wparam);
}

// Empties the queue first and paints only when nothing is waiting, so several invalidations in a
// row cost one paint. The result counts queue items, not paints.
std::size_t HeadlessPlatform::Impl::pump() {
  std::size_t count = 0;
  std::size_t painted = 0;
  ++pump_depth;
  while (count < max_items_per_pump) {
    if (!queue.empty()) {
      // Taken off the queue before delivery, since the handler may post, pump again or destroy the
      // window, each of which changes the queue.
      Item item = std::move(queue.front());
      queue.pop_front();
      deliver(item);
      ++count;
      continue;
    }
    if (invalid && shown && !minimized && alive_window() && painted < max_paints_per_pump) {
      paint();
      ++painted;
      continue;
    }
    break;
  }
  --pump_depth;
  return count;
}

void HeadlessPlatform::Impl::post_task(std::function<void()> task) {
  queue.push_back(Item{0, 0, std::move(task)});
}

void HeadlessPlatform::run() {
  Impl& p = *impl_;
  for (;;) {
    p.pump();
    // Looked at only after a pump, so items queued behind the one that quit are still delivered. A
    // quit also wins over the idle handler, which keeps the loop going by returning true.
    if (p.quit) {
      p.quit = false;  // WM_QUIT is consumed by the loop it ends
      return;
    }
    if (!p.idle_handler || !p.idle_handler()) return;
  }
}

void HeadlessPlatform::destroy_main_window() {
  Impl& p = *impl_;
  if (!p.window_created || p.window_destroyed) return;
  p.set_focus(FocusHolder::Nothing, 0, nullptr);
  p.window_destroyed = true;
  p.shown = false;
  p.foreground = false;
  p.captured = false;
  p.tracking_leave = false;
  p.timers.clear();
  p.invalid = false;
  // Only messages go with the window. Tasks keep their order and still run at the next pump.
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

// Steps the clock from one due time to the next and pumps after each, so handlers see the time
// their timer was due. With a 10 ms timer started at 0, advance(25 ms) fires at 10 and 20, leaves
// it due at 30 and ends at 25.
void HeadlessPlatform::advance(Duration duration) {
  Impl& p = *impl_;
  if (duration < Duration::zero()) duration = Duration::zero();
  const Instant target = p.now + duration;
  for (;;) {
    const Impl::Timer* next = nullptr;
    std::uint32_t next_id = 0;
    for (auto& [id, timer] : p.timers) {
      if (timer.due <= target && (next == nullptr || timer.due < next->due)) {
        next = &timer;
        next_id = id;
      }
    }
    if (next == nullptr) break;
    p.now = std::max(p.now, next->due);
    // Must come before the pump: a handler may stop this timer, and indexing the map afterwards
    // would create it anew. Counting from the due time, not the target, keeps the rhythm even.
    p.timers[next_id].due += next->interval;
    // The window procedure turns WM_TIMER into MSG_TIMER with the timer id.
    if (p.alive_window()) p.queue.push_back({MSG_TIMER, next_id, {}});
    p.pump();
  }
  p.now = target;
  p.pump();
}

Instant HeadlessPlatform::now() const { return impl_->now; }
// Stays true from quit() until run() consumes it; pump() alone does not reset it.
bool HeadlessPlatform::quit_requested() const { return impl_->quit; }
const std::vector<std::pair<std::uint32_t, std::uintptr_t>>& HeadlessPlatform::delivered() const {
  return impl_->delivered;
}
std::size_t HeadlessPlatform::queued() const { return impl_->queue.size(); }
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
  // While maximized the earlier size is kept, so leaving that state returns to it.
  if (!p.maximized) p.restore_size = size;
  // WM_DPICHANGED moves the window to its new rectangle (WM_SIZE) first.
  if (size_changed && !p.minimized) p.events->on_size_changed(false);
  // Checked again because the size handler may have destroyed the window.
  if (scale_changed && p.alive_window()) p.events->on_dpi_changed();
}

void HeadlessPlatform::user_resize(PixelSize size) {
  Impl& p = *impl_;
  if (!p.alive_window()) return;
  const PixelSize min = p.events->on_min_track_size();
  // Each side is raised on its own: 200 by 900 with a minimum of 320 by 240 becomes 320 by 900.
  // set_client() called directly applies no minimum.
  set_client({std::max(size.width, min.width), std::max(size.height, min.height)}, p.scale);
}

void HeadlessPlatform::user_minimize() {
  Impl& p = *impl_;
  if (!p.alive_window() || p.minimized) return;
  p.minimized = true;
  p.foreground = false;
  // An iconic window is inactive: whatever held the focus loses it.
  p.set_focus(FocusHolder::Nothing, 0, nullptr);
  if (p.alive_window()) p.events->on_size_changed(true);
}

void HeadlessPlatform::user_restore() {
  Impl& p = *impl_;
  if (!p.alive_window()) return;
  // Minimized is undone first and maximized is left alone, so a window that was both needs a
  // second call to return to its normal size.
  if (p.minimized) {
    p.minimized = false;
    p.foreground = !p.parked;
    p.invalid = true;
    if (!p.parked) p.set_focus(FocusHolder::MainWindow, 0, nullptr);
    if (p.alive_window()) p.events->on_size_changed(false);
    return;
  }
  if (p.maximized) user_toggle_maximize();
}

void HeadlessPlatform::user_toggle_maximize() {
  Impl& p = *impl_;
  if (!p.alive_window()) return;
  if (p.minimized) {
    user_restore();
    return;
  }
  if (p.maximized) {
    p.maximized = false;
    p.size = p.restore_size;
  } else {
    // An 800 by 600 window on a 1920 by 1080 screen saves 800 by 600 here, takes the screen's
    // size, and gets the saved one back at the next toggle.
    p.restore_size = p.size;
    p.maximized = true;
    p.size = p.config.screen_size;
  }
  p.events->on_size_changed(false);
}

void HeadlessPlatform::set_foreground(bool foreground) {
  Impl& p = *impl_;
  // A missing or minimized window cannot come to the foreground. The focus is not moved here.
  p.foreground = foreground && p.alive_window() && !p.minimized;
}

bool HeadlessPlatform::is_invalid() const { return impl_->invalid; }
std::size_t HeadlessPlatform::paint_count() const { return impl_->paints; }
const std::vector<std::uint32_t>& HeadlessPlatform::last_frame() const { return impl_->frame; }
PixelSize HeadlessPlatform::last_frame_size() const { return impl_->frame_size; }
// Skips the checks pump() makes, so a hidden, minimized or still valid window is painted too.
void HeadlessPlatform::force_paint() { impl_->paint(); }
CursorShape HeadlessPlatform::cursor() const { return impl_->cursor; }
bool HeadlessPlatform::pointer_captured() const { return impl_->captured; }
const std::vector<MessageBoxRecord>& HeadlessPlatform::message_boxes() const {
  return impl_->message_boxes;
}
std::size_t HeadlessPlatform::close_requests() const { return impl_->close_requests; }
std::size_t HeadlessPlatform::presented() const { return impl_->presented; }

}  // namespace lumarind
