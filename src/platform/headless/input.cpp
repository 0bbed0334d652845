// Input as the system delivers it: keys to whatever holds the focus, the
// pointer to the window, a field or a web view under it.
#include <algorithm>

#include "platform/headless/state.h"

namespace lumarind {

namespace {

// The right and bottom edges are exclusive: x = 10 with width 5 covers 10 to 14, so rectangles
// that touch never share a pixel and an empty one contains nothing.
bool contains(const PixelRect& r, std::int32_t x, std::int32_t y) {
  return x >= r.x && y >= r.y && x < r.x + r.width && y < r.y + r.height;
}

}  // namespace

// Moves the focus and tells a field that lost it. A move from field 0 to field 1 reports 0;
// setting the focus where it already is reports nothing.
void HeadlessPlatform::Impl::set_focus(FocusHolder next, std::size_t field, HeadlessWebView* view) {
  if (next == holder && (next != FocusHolder::Field || field == focus_field) &&
      (next != FocusHolder::WebView || view == focus_view)) {
    return;
  }
  const FocusHolder old = holder;
  const std::size_t old_field = focus_field;
  // The new state is complete before the event goes out, so a handler that asks for the focus, or
  // moves it again, works from the new holder and not the old one.
  holder = next;
  focus_field = next == FocusHolder::Field ? field : 0;
  focus_view = next == FocusHolder::WebView ? view : nullptr;
  if (old == FocusHolder::Field && alive_window()) events->on_field_lost_focus(old_field);
}

void HeadlessPlatform::Impl::leave_client() {
  if (tracking_leave && alive_window()) {
    // Cleared before the event, so one arming gives one report, and a handler that arms tracking
    // again is not undone.
    tracking_leave = false;
    events->on_pointer_left();
  }
}

// Decides who gets a pointer message; the order of the tests is the rule. Capture comes before the
// bounds check, so a drag outside the client area still reaches the main window. Then the frame
// hit test goes before the children, and fields before web views; where children overlap, the
// first in index or list order wins.
HeadlessPlatform::Impl::Routed HeadlessPlatform::Impl::route(std::int32_t x, std::int32_t y) {
  if (!alive_window() || !shown || minimized) return {};
  if (captured) return {Target::Main};
  const PixelSize c = client();
  if (x < 0 || y < 0 || x >= static_cast<std::int32_t>(c.width) ||
      y >= static_cast<std::int32_t>(c.height)) {
    return {};
  }
  const FrameHit hit = events->on_frame_hit_test(x, y);
  if (hit != FrameHit::Client) {
    last_nc_hit = hit;
    return {Target::NonClient};
  }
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
void HeadlessPlatform::Impl::update_cursor() {
  // While the pointer is captured the cursor keeps its last shape.
  if (!captured && alive_window()) cursor = events->on_cursor();
}

// --- Input ---

void HeadlessPlatform::press_key(Key key, KeyModifiers modifiers, int repeats) {
  Impl& p = *impl_;
  if (!p.alive_window() || key == Key::None) return;
  std::vector<Key> mods;
  // Control goes down before Menu, so in ctrl+alt+key the Alt flag is false even for the Menu
  // key-down. With alt+left it is true for both Menu and Left.
  if (modifiers.ctrl) mods.push_back(Key::Control);
  if (modifiers.shift) mods.push_back(Key::Shift);
  if (modifiers.alt) mods.push_back(Key::Menu);

  // One key-down to whatever holds the focus at that moment.
  const auto key_down = [&](Key k) {
    // WM_SYSKEYDOWN with its Alt flag comes only for Alt without Ctrl.
    const bool alt_flag = p.held.count(Key::Menu) > 0 && p.held.count(Key::Control) == 0;
    const KeyModifiers held{p.held.count(Key::Control) > 0, p.held.count(Key::Shift) > 0,
                            p.held.count(Key::Menu) > 0};
    // Checked for each key-down, since the handler of an earlier one may have ended the window.
    if (!p.alive_window()) return;
    switch (p.holder) {
      case FocusHolder::Field: {
        const std::size_t i = p.focus_field;
        if (p.events->on_key_down(i, k, alt_flag)) return;
        // The field edits only if the handler did not take the key and left the focus in this same
        // field; otherwise the key would change a field the user has already left.
        if (p.holder == FocusHolder::Field && p.focus_field == i) p.edit_key(i, k, held);
        return;
      }
      case FocusHolder::WebView:
        if (HeadlessWebView* v = p.focus_view) {
          // The page receives only the keys that the view's offer did not take.
          if (!v->offer_key(k, true, held.alt)) v->page_keys_.push_back(k);
        }
        return;
      case FocusHolder::MainWindow:
      case FocusHolder::Nothing:
        p.events->on_key_down(std::nullopt, k, alt_flag);
        return;
    }
  };
  const auto key_up = [&](Key k) {
    // Key-ups go to web views alone; fields and the main window are sent none.
    if (p.holder == FocusHolder::WebView && p.focus_view != nullptr) {
      p.focus_view->offer_key(k, false, p.held.count(Key::Menu) > 0);
    }
  };

  for (Key m : mods) {
    // Held before its own key-down, so that event already sees the modifier as pressed.
    p.held.insert(m);
    key_down(m);
  }
  p.held.insert(key);
  // Repeats of zero or less still press once; 3 gives three key-downs and a single key-up.
  for (int i = 0; i < std::max(repeats, 1); ++i) key_down(key);
  p.held.erase(key);
  key_up(key);
  // Modifiers are released in reverse order, each leaving the held set before its key-up, so the
  // release of Menu itself is offered without Alt.
  for (auto it = mods.rbegin(); it != mods.rend(); ++it) {
    p.held.erase(*it);
    key_up(*it);
  }
}

// True means that the text parsed, not that anything took the key; on false nothing was pressed.
bool HeadlessPlatform::press_combo(std::string_view combo) {
  const auto parsed = parse_key_combo(combo);
  if (!parsed) return false;
  press_key(parsed->key, parsed->modifiers);
  return true;
}

void HeadlessPlatform::pointer_move(std::int32_t x, std::int32_t y) {
  Impl& p = *impl_;
  p.pointer = std::make_pair(x, y);
  const Impl::Routed r = p.route(x, y);
  switch (r.target) {
    case Impl::Target::Main:
      p.update_cursor();
      p.events->on_pointer_move(x, y);
      return;
    case Impl::Target::Nowhere:
      // Outside the client area no position is kept, so the next click sends a move first.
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
      if (button != MouseButton::Middle) {
        p.set_focus(FocusHolder::Field, r.field, nullptr);
        auto& f = p.fields[r.field];
        // The caret goes to the end of the text wherever in the field the click fell, and any
        // selection is dropped.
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
  if (r.target == Impl::Target::Main) {
    p.update_cursor();
    p.events->on_button_up(button, x, y);
  }
}

// The move is skipped when the pointer is already there. Press and release are routed separately,
// so a capture taken or a layout changed by the press handler decides where the release goes.
void HeadlessPlatform::click(MouseButton button, std::int32_t x, std::int32_t y) {
  Impl& p = *impl_;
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
  // During capture the leave report is held back and its tracking flag stays set.
  if (!p.captured) p.leave_client();
}

void HeadlessPlatform::app_command(AppCommand command) {
  Impl& p = *impl_;
  if (p.alive_window()) p.events->on_app_command(command);
}

std::optional<FrameHit> HeadlessPlatform::last_non_client_hit() const { return impl_->last_nc_hit; }

// Changes only the held set and sends no key event; later key presses derive their modifier flags
// from it.
void HeadlessPlatform::hold_key(Key key, bool down) {
  if (down) {
    impl_->held.insert(key);
  } else {
    impl_->held.erase(key);
  }
}

FocusHolder HeadlessPlatform::focus_holder() const { return impl_->holder; }
std::optional<std::size_t> HeadlessPlatform::focused_field() const {
  // The stored index is 0 when no field has the focus, which is also a real field, so the holder
  // must be asked first.
  if (impl_->holder != FocusHolder::Field) return std::nullopt;
  return impl_->focus_field;
}
HeadlessWebView* HeadlessPlatform::focused_web_view() const { return impl_->focus_view; }
}  // namespace lumarind
