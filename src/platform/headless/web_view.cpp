// The scripted web views: their history and navigations, run through the
// browser's handlers when the queue is pumped, and what pages do.
#include "platform/headless/web_view.h"

#include <algorithm>
#include <cctype>

#include "platform/headless/state.h"

namespace lumarind {

namespace {

// Simulates browser web views in memory, keeping a history of entries per view and reporting what
// happens through the handlers the browser supplied. A navigation is queued as a task on the
// platform's message queue, so nothing loads and no event fires until the queue is pumped. When
// the task runs it asks permission, follows scripted redirects, looks up scripted failures,
// updates the history and then reports load state and title. The scripted redirects, failures and
// focus live in the platform's shared state. A handler may destroy the view, so the navigation
// code rechecks a shared alive flag after calling out.
constexpr std::size_t max_redirect_hops = 20;

// What the view makes of an address it is asked to load, as a browser engine
// does: leading and trailing spaces dropped and spaces after the host encoded
// as %20. None for what is no address at all: no scheme, a control
// character, or a space before the path.
std::optional<std::string> loadable_uri(std::string_view uri) {
  while (!uri.empty() && uri.front() == ' ') uri.remove_prefix(1);
  while (!uri.empty() && uri.back() == ' ') uri.remove_suffix(1);
  if (uri.empty() || !std::isalpha(static_cast<unsigned char>(uri[0]))) return std::nullopt;
  const std::size_t colon = uri.find(':');
  if (colon == std::string_view::npos) return std::nullopt;
  for (std::size_t i = 1; i < colon; ++i) {
    const unsigned char c = static_cast<unsigned char>(uri[i]);
    if (!std::isalnum(c) && c != '+' && c != '-' && c != '.') return std::nullopt;
  }
  std::size_t host_end = colon + 1;
  if (uri.substr(host_end, 2) == "//") {
    host_end = std::min(uri.find_first_of("/?#", host_end + 2), uri.size());
  }
  std::string out;
  out.reserve(uri.size());
  for (std::size_t i = 0; i < uri.size(); ++i) {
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

class HeadlessShellOfViews final : public WebViewShell {
 public:
  HeadlessShellOfViews(HeadlessPlatform& owner, HeadlessPlatform::Impl& p) : owner_(owner), p_(p) {}
  WebViewCreation create(const WebViewOptions& options, WebViewEvents events) override {
    // Attempts count failures too, while created below counts only views really made.
    ++p_.attempts;
    if (p_.fail_create) {
      WebViewCreation failed{nullptr, std::move(*p_.fail_create)};
      // Moving the description out leaves the optional engaged, so without this reset the next
      // creation would fail as well.
      p_.fail_create.reset();
      return failed;
    }
    if (!p_.alive_window()) return {nullptr, "There is no window to host the web view."};
    auto view =
        std::make_unique<HeadlessWebView>(owner_, options, std::move(events), p_.fail_isolation);
    // The view has taken its own copy of the failing step by now; clearing it here limits the
    // failure to this one view. A creation that returned earlier leaves the step armed for the
    // next.
    p_.fail_isolation.reset();
    ++p_.created;
    return {std::move(view), {}};
  }

 private:
  HeadlessPlatform& owner_;
  HeadlessPlatform::Impl& p_;
};

}  // namespace

std::unique_ptr<WebViewShell> make_web_view_service(HeadlessPlatform& owner,
                                                    HeadlessPlatform::Impl& p) {
  return std::make_unique<HeadlessShellOfViews>(owner, p);
}

// --- Web views ---

void HeadlessPlatform::fail_next_web_view_creation(std::string description) {
  impl_->fail_create = std::move(description);
}
void HeadlessPlatform::fail_next_isolation(IsolationStep step) { impl_->fail_isolation = step; }
void HeadlessPlatform::fail_next_load() { impl_->fail_load = true; }
// Matching is by exact text against the address being loaded. Addresses given to navigate() have
// already had their spaces encoded, so `from` must be written with %20 to match them.
void HeadlessPlatform::add_redirect(std::string from, std::string to) {
  impl_->redirects[std::move(from)] = std::move(to);
}
void HeadlessPlatform::fail_loads_of(std::string uri, PageFailureKind kind) {
  impl_->load_failures[std::move(uri)] = kind;
}
void HeadlessPlatform::serve_loads_of(std::string_view uri) {
  if (const auto it = impl_->load_failures.find(uri); it != impl_->load_failures.end()) {
    impl_->load_failures.erase(it);
  }
}
std::vector<HeadlessWebView*> HeadlessPlatform::live_web_views() const { return impl_->live; }
HeadlessWebView* HeadlessPlatform::visible_web_view() const {
  HeadlessWebView* found = nullptr;
  for (HeadlessWebView* v : impl_->live) {
    if (!v->visible()) continue;
    // A second visible view makes the answer ambiguous, so the result is null just as when none is
    // visible.
    if (found != nullptr) return nullptr;
    found = v;
  }
  return found;
}
std::size_t HeadlessPlatform::web_views_created() const { return impl_->created; }
std::size_t HeadlessPlatform::web_view_creation_attempts() const { return impl_->attempts; }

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
  // The platform keeps a raw pointer, which the destructor must take out again. Appending keeps
  // the list oldest first.
  platform.impl_->live.push_back(this);
}

HeadlessWebView::~HeadlessWebView() {
  *alive_ = false;
  if (platform_ == nullptr) return;
  auto& p = *platform_->impl_;
  p.live.erase(std::remove(p.live.begin(), p.live.end(), this), p.live.end());
  if (p.holder == FocusHolder::WebView && p.focus_view == this) {
    p.set_focus(FocusHolder::Nothing, 0, nullptr);
  }
}

template <class Fn>
void HeadlessWebView::later(Fn fn) {
  // Queues work on this view for the next pump. The task captures a raw `this` inside fn, so it
  // runs only if the alive flag still holds; a view destroyed while its events wait simply drops
  // them.
  if (platform_ == nullptr) return;
  std::weak_ptr<bool> alive = alive_;
  platform_->impl_->post_task([alive, fn = std::move(fn)]() mutable {
    // This strong reference lives until fn returns, so a weak lock taken further in still succeeds
    // after the view is destroyed. That is why the checks must read the flag's value and not just
    // test the lock.
    const auto flag = alive.lock();
    if (flag && *flag) fn();
  });
}

bool HeadlessWebView::navigate(std::string_view address) {
  // Recorded before any check, so refused requests appear too. A true result means only that the
  // navigation was queued; the browser can still cancel it when the queue is pumped.
  requested_.emplace_back(address);
  if (platform_ == nullptr) return false;
  auto& p = *platform_->impl_;
  if (p.fail_load) {
    p.fail_load = false;
    return false;
  }
  std::optional<std::string> uri = loadable_uri(address);
  if (!uri) return false;
  start_navigation(std::move(*uri), Move::Push);
  return true;
}

std::optional<std::string> HeadlessWebView::source() const {
  // A web view that has shown nothing yet reports the blank page.
  if (history_.empty()) return std::string("about:blank");
  return history_[index_].uri;
}

bool HeadlessWebView::can_go_back() const { return !history_.empty() && index_ > 0; }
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
  // The failing step stays set for the life of the view, so repeating the call fails again. The
  // setters below also refuse until the settings have been opened, and a refused setter leaves its
  // old value in place.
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
  // Moves made by the page skip loadable_uri and the record of requested addresses, but still go
  // through the browser's navigation_starting handler.
  start_navigation(std::string(uri), Move::Push);
}
void HeadlessWebView::page_redirect(std::string_view uri) {
  start_navigation(std::string(uri), Move::Replace);
}
void HeadlessWebView::page_title(std::string_view title) {
  later([this, t = std::string(title)] {
    // The entry is looked up when the task runs, not when the title was given. A navigation queued
    // just before has therefore finished, and the title lands on the new page.
    if (!history_.empty()) history_[index_].title = t;
    commit_title(t);
  });
}
void HeadlessWebView::page_new_window(std::string_view uri) {
  later([this, u = std::string(uri)] {
    // With no handler installed, or one that returns false, the window counts as opened by the
    // view itself. Downloads below follow the same pattern.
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

void HeadlessWebView::end_process() {
  later([this] {
    show_failure({PageFailureKind::ProcessEnded,
                  history_.empty() ? std::string("about:blank") : history_[index_].uri});
  });
}

std::string HeadlessWebView::title() const { return shown_title_; }

bool HeadlessWebView::offer_key(Key key, bool key_down, std::optional<bool> menu_key_down) {
  // The flag is shared because a handler may keep the event after this call returns; only marks
  // made before then affect the result. Marking the key handled does not stop the later handlers
  // from seeing it.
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
    const auto flag = alive.lock();
    if (!flag || !*flag) break;
  }
  return *handled;
}

void HeadlessWebView::start_navigation(std::string uri, Move move) {
  // The target of a Back or Forward is fixed at the time of the request. Two go_back() calls from
  // entry 2 before a pump both aim at entry 1. The callers check that the neighbour exists, which
  // keeps index_ - 1 from wrapping.
  const std::size_t target = move == Move::Back      ? index_ - 1
                             : move == Move::Forward ? index_ + 1
                                                     : index_;
  later([this, uri = std::move(uri), move, target] { run_navigation(uri, move, target); });
}

void HeadlessWebView::run_navigation(const std::string& uri, Move move, std::size_t target) {
  const std::weak_ptr<bool> alive = alive_;
  const auto gone = [&] {
    const auto flag = alive.lock();
    return !flag || !*flag;
  };
  const auto allowed = [&](const std::string& u) {
    return !events_.navigation_starting || events_.navigation_starting(u);
  };
  const auto completed = [&] {
    if (events_.load_state_changed) events_.load_state_changed();
  };

  std::string final_uri = uri;
  bool ok = allowed(final_uri);
  if (gone()) return;
  // Each redirect target needs the browser's permission like the first address. The cap ends
  // loops: with a to b and b to a, twenty hops are followed, navigation_starting is asked 21
  // times, and the load goes on with a.
  for (std::size_t hops = 0; ok && hops < max_redirect_hops; ++hops) {
    const auto it = platform_ == nullptr ? decltype(platform_->impl_->redirects)::const_iterator{}
                                         : platform_->impl_->redirects.find(final_uri);
    if (platform_ == nullptr || it == platform_->impl_->redirects.end()) break;
    final_uri = it->second;
    ok = allowed(final_uri);
    if (gone()) return;
  }
  if (!ok) {
    // The address recorded is the one refused, which may be a redirect target and not the address
    // first asked for. The history and the shown title stay as they were.
    cancelled_.push_back(final_uri);
    completed();  // NavigationCompleted, unsuccessful
    return;
  }

  // A load that fails stands at its address in the history, as the page it
  // would have been, with whatever the browser shows in its place.
  std::optional<PageFailureKind> failure;
  if (platform_ != nullptr) {
    const auto& failures = platform_->impl_->load_failures;
    if (const auto it = failures.find(final_uri); it != failures.end()) failure = it->second;
  }

  switch (move) {
    case Move::Push:
      // A new page discards the entries ahead of the current one: with A, B, C and index 0,
      // loading D leaves A, D and index 1.
      if (!history_.empty()) history_.resize(index_ + 1);
      history_.push_back({final_uri, {}});
      index_ = history_.size() - 1;
      break;
    case Move::Replace:
      if (history_.empty()) {
        history_.push_back({final_uri, {}});
        index_ = 0;
      } else {
        history_[index_] = {final_uri, {}};
      }
      break;
    case Move::Back:
    case Move::Forward:
      if (target >= history_.size()) return;  // the history changed meanwhile
      index_ = target;
      history_[index_].uri = final_uri;
      break;
    case Move::Reload:
      if (history_.empty()) return;
      history_[index_].uri = final_uri;
      break;
  }
  if (failure) {
    // A title remembered from an earlier successful visit would otherwise come back with this
    // entry.
    history_[index_].title.clear();
    show_failure({*failure, final_uri});
    return;
  }
  failure_page_.reset();
  completed();  // ContentLoading
  if (gone()) return;
  // A pushed or replaced entry starts with an empty title, which clears the previous page's; Back,
  // Forward and Reload bring back the one stored with the entry.
  commit_title(history_[index_].title);
  if (gone()) return;
  completed();  // NavigationCompleted
}

void HeadlessWebView::show_failure(PageFailure failure) {
  const std::weak_ptr<bool> alive = alive_;
  const auto gone = [&] {
    const auto flag = alive.lock();
    return !flag || !*flag;
  };
  // Serves both failed loads and an ended process. The browser supplies the page to show, or an
  // empty one is used when it has no handler. Load state is reported once here, against twice for
  // a successful load.
  std::string page = events_.page_failed ? events_.page_failed(failure) : std::string();
  if (gone()) return;
  failure_page_ = std::move(page);
  if (events_.load_state_changed) events_.load_state_changed();
  if (gone()) return;
  commit_title({});  // the page has no title of its own
}

void HeadlessWebView::commit_title(std::string title) {
  // An unchanged title raises no event, so moving between two untitled pages is silent.
  if (title == shown_title_) return;
  shown_title_ = std::move(title);
  if (events_.title_changed) events_.title_changed(shown_title_);
}

}  // namespace lumarind
