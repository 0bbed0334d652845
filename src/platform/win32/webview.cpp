#include "platform/win32/webview.h"

#include <objbase.h>

#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "platform/win32/com.h"
#include "platform/win32/webview2_abi.h"
#include "platform/win32/webview_objects.h"
#include "platform/win32/wide.h"

namespace lumarind::win32 {

namespace wv = lumarind::webview2;

namespace {

std::string hresult_text(HRESULT result) {
  char buffer[16];
  // Always ten characters and a terminator, well within the buffer: E_FAIL becomes "0x80004005".
  // The cast makes the negative HRESULT print as its unsigned bit pattern.
  std::snprintf(buffer, sizeof buffer, "0x%08lX", static_cast<unsigned long>(result));
  return buffer;
}

// What a failed creation step tells the user.
std::string describe_failure(std::string_view step, HRESULT result) {
  // wait_for returns E_ABORT when the message loop ended before the step did, so this is reported
  // as closing and not as a failure of the step.
  if (result == E_ABORT) return "the program is closing";
  if (result == HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND)) {
    return "the WebView2 runtime is not installed (" + hresult_text(result) + ")";
  }
  return std::string(step) + " failed (" + hresult_text(result) + ")";
}

// Pumps messages until `done` holds. False when the program is quitting: the
// quit message is put back for the main loop.
bool wait_pumping(const bool& done) {
  MSG msg;
  while (!done) {
    // Blocks until a message comes. The completion handler runs while messages are being retrieved
    // or dispatched here, and that is what changes `done`. Other window procedures run too, so the
    // program can be re-entered during the wait.
    const BOOL got = GetMessageW(&msg, nullptr, 0, 0);
    if (got == 0) {
      // GetMessageW has removed WM_QUIT from the queue, so it is posted again with its exit code;
      // otherwise the main loop would never learn that the program should end.
      PostQuitMessage(static_cast<int>(msg.wParam));
      return false;
    }
    // An error from GetMessageW also ends the wait, and wait_for reports it as E_ABORT just like a
    // quit.
    if (got == -1) return false;
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
  return true;
}

// One asynchronous creation step: whether it completed, its result and what
// it made.
template <typename T>
struct Pending {
  bool done = false;
  // E_PENDING is a failure code, so a record whose step has not completed can never be read as a
  // success.
  HRESULT result = E_PENDING;
  ComRef<T> made;
};

template <typename Interface, typename T>
ComRef<Interface> completion(const GUID& iid, std::shared_ptr<Pending<T>> pending) {
  return make_handler<Interface>(iid, [pending](HRESULT result, T* made) {
    pending->result = result;
    if (SUCCEEDED(result) && made != nullptr) {
      made->AddRef();
      pending->made = ComRef<T>(made);
    }
    pending->done = true;
    return S_OK;
  });
}

// Waits for a step; its result, a failure when it made nothing, or E_ABORT
// when the program is quitting meanwhile.
template <typename T>
HRESULT wait_for(const Pending<T>& pending) {
  if (!wait_pumping(pending.done)) return E_ABORT;
  if (FAILED(pending.result)) return pending.result;
  // A success code with no object becomes E_FAIL, so after S_OK callers may use `made` without a
  // null test.
  return pending.made ? S_OK : E_FAIL;
}

// Turns position and size into edges, right and bottom exclusive: x 10, y 20, width 300, height
// 200 gives {10, 20, 310, 220}.
RECT to_rect(PixelRect r) { return RECT{r.x, r.y, r.x + r.width, r.y + r.height}; }

wv::Colour opaque(std::uint32_t c) {
  return wv::Colour{255, static_cast<BYTE>(c >> 16), static_cast<BYTE>(c >> 8),
                    static_cast<BYTE>(c)};
}

// The page NavigateToString shows is announced under one of these.
bool is_string_page(std::string_view address) {
  return address == "about:blank" || address.substr(0, 5) == "data:";
}

}  // namespace

std::optional<PageFailureKind> failure_kind(webview2::WebErrorStatus status) {
  switch (status) {
    case wv::web_error_host_name_not_resolved:
      return PageFailureKind::NoSuchHost;
    case wv::web_error_cannot_connect:
      return PageFailureKind::Refused;
    case wv::web_error_connection_aborted:
    case wv::web_error_connection_reset:
      return PageFailureKind::Reset;
    case wv::web_error_timeout:
      return PageFailureKind::TimedOut;
    case wv::web_error_certificate_common_name_is_incorrect:
    case wv::web_error_certificate_expired:
    case wv::web_error_client_certificate_contains_errors:
    case wv::web_error_certificate_revoked:
    case wv::web_error_certificate_is_invalid:
      return PageFailureKind::Insecure;
    case wv::web_error_server_unreachable:
    case wv::web_error_http_invalid_server_response:
    case wv::web_error_disconnected:
    case wv::web_error_redirect_failed:
    case wv::web_error_unexpected_error:
      return PageFailureKind::Network;
    case wv::web_error_unknown:  // also a server's own error page, which shows
    case wv::web_error_operation_canceled:
      return std::nullopt;
  }
  return std::nullopt;  // statuses of later runtimes (sign-in asked for, ...)
}

// --- The environment options -----------------------------------------------------------

EnvironmentOptions::EnvironmentOptions(std::wstring arguments)
    : ComObject(wv::iid_environment_options),
      arguments_(std::move(arguments)),
      version_(wv::target_browser_version) {}

namespace {

std::optional<std::wstring> put_string(LPCWSTR value) {
  return value != nullptr ? std::optional<std::wstring>(value) : std::nullopt;
}

}  // namespace

HRESULT EnvironmentOptions::get_AdditionalBrowserArguments(LPWSTR* value) {
  return give_string(arguments_, value);
}
HRESULT EnvironmentOptions::put_AdditionalBrowserArguments(LPCWSTR value) {
  arguments_ = put_string(value);
  return S_OK;
}
HRESULT EnvironmentOptions::get_Language(LPWSTR* value) { return give_string(language_, value); }
HRESULT EnvironmentOptions::put_Language(LPCWSTR value) {
  language_ = put_string(value);
  return S_OK;
}
HRESULT EnvironmentOptions::get_TargetCompatibleBrowserVersion(LPWSTR* value) {
  return give_string(version_, value);
}
HRESULT EnvironmentOptions::put_TargetCompatibleBrowserVersion(LPCWSTR value) {
  version_ = put_string(value);
  return S_OK;
}
HRESULT EnvironmentOptions::get_AllowSingleSignOnUsingOSPrimaryAccount(BOOL* allow) {
  if (allow == nullptr) return E_POINTER;
  *allow = single_sign_on_;
  return S_OK;
}
HRESULT EnvironmentOptions::put_AllowSingleSignOnUsingOSPrimaryAccount(BOOL allow) {
  single_sign_on_ = allow;
  return S_OK;
}

// --- The web view ----------------------------------------------------------------------

struct WebViewPage {
  ComRef<wv::ICoreWebView2Controller> controller;
  ComRef<wv::ICoreWebView2> core;
  ComRef<wv::ICoreWebView2Settings> settings;
  WebViewEvents events;
  std::uint32_t canvas = page_canvas;
  bool on_canvas = false;  // the default background is the canvas now
  bool closed = false;
  // The address of the navigation under way, for its completion.
  std::string started;
  // While the browser's page for a failure shows: the address it stands for,
  // which the web view reports as its source and loads again on Reload.
  std::optional<std::string> failed_address;
  // The browser's page was asked for and has not started yet.
  bool own_page_pending = false;
  // The page for an ended renderer shows, and no navigation started since.
  bool process_end_shown = false;

  bool allows_navigation(std::string_view address) const {
    return !closed && (!events.navigation_starting || events.navigation_starting(address));
  }

  // Shows the browser's page for a failure in place of the page; false when
  // the browser gave none or it could not be shown, leaving the engine's own.
  bool show_failure(const PageFailure& failure) {
    if (closed || !events.page_failed) return false;
    const std::string page = events.page_failed(failure);
    if (page.empty() || closed) return false;
    own_page_pending = true;
    if (FAILED(core->NavigateToString(to_wide(page).c_str()))) {
      own_page_pending = false;
      return false;
    }
    failed_address = failure.uri;
    return true;
  }

  // A page without a background of its own shows on the web's canvas once a
  // page has painted; until then the view keeps the chrome's colour.
  void paint_pages_on_canvas() {
    if (on_canvas || closed) return;
    on_canvas = true;
    if (const auto controller2 =
            controller.query<wv::ICoreWebView2Controller2>(wv::iid_controller2)) {
      controller2->put_DefaultBackgroundColor(opaque(canvas));
    }
  }
  bool refuses_new_window(std::string_view address) const {
    return closed || (events.new_window_requested && events.new_window_requested(address));
  }
  bool refuses_download(std::string_view address) const {
    return closed || (events.download_starting && events.download_starting(address));
  }

  // Hides and closes the web view for good and tells the browser, which then
  // finds it without a page. Its objects are kept until the web view is
  // dropped: the call that got here may still be using them.
  void fail_closed() {
    if (closed) return;
    closed = true;
    controller->put_IsVisible(FALSE);
    controller->Close();
    if (events.load_state_changed) events.load_state_changed();
  }
};

namespace {

// Carries out a refusal: when the page would not take it, the web view is
// closed instead, so what was refused never shows.
void refuse(WebViewPage* page, HRESULT result) {
  if (FAILED(result) && page != nullptr) page->fail_closed();
}

// The handlers hold their web view weakly; one that outlives it refuses
// whatever it is asked.
using WeakPage = std::weak_ptr<WebViewPage>;

ComRef<wv::NavigationStartingHandler> navigation_starting_handler(WeakPage weak) {
  return make_handler<wv::NavigationStartingHandler>(
      wv::iid_navigation_starting,
      [weak](wv::ICoreWebView2*, wv::ICoreWebView2NavigationStartingEventArgs* args) {
        if (args == nullptr) return S_OK;
        LPWSTR uri = nullptr;
        const HRESULT result = args->get_Uri(&uri);
        const std::string address = take_string(result, uri).value_or(std::string());
        const std::shared_ptr<WebViewPage> page = weak.lock();
        // The browser's own page for a failure is no navigation of the page's.
        if (page && !page->closed && page->own_page_pending && is_string_page(address)) {
          page->own_page_pending = false;
          return S_OK;
        }
        if (page && page->allows_navigation(address)) {
          page->started = address;
          page->failed_address.reset();
          page->process_end_shown = false;
          return S_OK;
        }
        refuse(page.get(), args->put_Cancel(TRUE));
        return S_OK;
      });
}

void report_load_state(const WebViewPage& page) {
  if (!page.closed && page.events.load_state_changed) page.events.load_state_changed();
}

ComRef<wv::ContentLoadingHandler> content_loading_handler(WeakPage weak) {
  return make_handler<wv::ContentLoadingHandler>(
      wv::iid_content_loading, [weak](wv::ICoreWebView2*, IUnknown*) {
        if (const std::shared_ptr<WebViewPage> page = weak.lock()) report_load_state(*page);
        return S_OK;
      });
}

// A navigation that failed on the network or on its certificate shows the
// browser's page instead of the engine's; any that ended well has painted.
ComRef<wv::NavigationCompletedHandler> navigation_completed_handler(WeakPage weak) {
  return make_handler<wv::NavigationCompletedHandler>(
      wv::iid_navigation_completed,
      [weak](wv::ICoreWebView2*, wv::ICoreWebView2NavigationCompletedEventArgs* args) {
        const std::shared_ptr<WebViewPage> page = weak.lock();
        if (!page || page->closed) return S_OK;
        BOOL success = TRUE;
        if (args != nullptr && SUCCEEDED(args->get_IsSuccess(&success)) && !success) {
          wv::WebErrorStatus status = wv::web_error_unknown;
          if (SUCCEEDED(args->get_WebErrorStatus(&status))) {
            if (const std::optional<PageFailureKind> kind = failure_kind(status)) {
              page->show_failure({*kind, page->started});
            }
          }
        } else if (success) {
          page->paint_pages_on_canvas();
        }
        report_load_state(*page);
        return S_OK;
      });
}

// The main frame's renderer ended: the runtime starts another, and the page
// says so until Reload; when that one ends too before anything else was
// asked for, nothing more is shown. The other kinds are left alone: a
// browser process that ended closes the web view, a hung page may come back,
// and a frame's renderer takes only that frame.
ComRef<wv::ProcessFailedHandler> process_failed_handler(WeakPage weak) {
  return make_handler<wv::ProcessFailedHandler>(
      wv::iid_process_failed,
      [weak](wv::ICoreWebView2* sender, wv::ICoreWebView2ProcessFailedEventArgs* args) {
        const std::shared_ptr<WebViewPage> page = weak.lock();
        if (!page || page->closed || args == nullptr) return S_OK;
        wv::ProcessFailedKind kind = wv::browser_process_exited;
        if (FAILED(args->get_ProcessFailedKind(&kind)) || kind != wv::render_process_exited ||
            page->process_end_shown) {
          return S_OK;
        }
        std::string address = page->failed_address.value_or(std::string());
        if (address.empty() && sender != nullptr) {
          LPWSTR uri = nullptr;
          const HRESULT result = sender->get_Source(&uri);
          address = take_string(result, uri).value_or(page->started);
        }
        page->process_end_shown = page->show_failure({PageFailureKind::ProcessEnded, address});
        report_load_state(*page);
        return S_OK;
      });
}

ComRef<wv::DocumentTitleChangedHandler> title_handler(WeakPage weak) {
  return make_handler<wv::DocumentTitleChangedHandler>(
      wv::iid_document_title_changed, [weak](wv::ICoreWebView2* sender, IUnknown*) {
        const std::shared_ptr<WebViewPage> page = weak.lock();
        if (sender == nullptr || !page || page->closed || !page->events.title_changed) {
          return S_OK;
        }
        // The browser's page has no title: its tab is titled by the address.
        if (page->failed_address) {
          page->events.title_changed("");
          return S_OK;
        }
        LPWSTR text = nullptr;
        const HRESULT result = sender->get_DocumentTitle(&text);
        if (auto title = take_string(result, text)) page->events.title_changed(*title);
        return S_OK;
      });
}

ComRef<wv::NewWindowRequestedHandler> new_window_handler(WeakPage weak) {
  return make_handler<wv::NewWindowRequestedHandler>(
      wv::iid_new_window_requested,
      [weak](wv::ICoreWebView2*, wv::ICoreWebView2NewWindowRequestedEventArgs* args) {
        if (args == nullptr) return S_OK;
        LPWSTR uri = nullptr;
        const HRESULT result = args->get_Uri(&uri);
        const std::string address = take_string(result, uri).value_or(std::string());
        const std::shared_ptr<WebViewPage> page = weak.lock();
        if (page && !page->refuses_new_window(address)) return S_OK;
        refuse(page.get(), args->put_Handled(TRUE));
        return S_OK;
      });
}

ComRef<wv::DownloadStartingHandler> download_handler(WeakPage weak) {
  return make_handler<wv::DownloadStartingHandler>(
      wv::iid_download_starting,
      [weak](wv::ICoreWebView2*, wv::ICoreWebView2DownloadStartingEventArgs* args) {
        if (args == nullptr) return S_OK;
        // The download's address is not read: every download is refused.
        const std::shared_ptr<WebViewPage> page = weak.lock();
        if (page && !page->refuses_download("")) return S_OK;
        refuse(page.get(), args->put_Cancel(TRUE));
        return S_OK;
      });
}

}  // namespace

WebView::WebView(ComRef<wv::ICoreWebView2Controller> controller, ComRef<wv::ICoreWebView2> core,
                 std::uint32_t canvas)
    : page_(std::make_shared<WebViewPage>()) {
  page_->controller = std::move(controller);
  page_->core = std::move(core);
  page_->canvas = canvas;
}

WebView::~WebView() {
  WebViewPage& page = *page_;
  page.settings.reset();
  page.core.reset();
  if (page.controller && !page.closed) page.controller->Close();
  page.controller.reset();
  page.closed = true;
}

bool WebView::closed() const { return page_->closed; }

bool WebView::navigate(std::string_view address) {
  return !closed() && SUCCEEDED(page_->core->Navigate(to_wide(address).c_str()));
}

std::optional<std::string> WebView::source() const {
  if (closed()) return std::nullopt;
  if (page_->failed_address) return page_->failed_address;
  LPWSTR uri = nullptr;
  const HRESULT result = page_->core->get_Source(&uri);
  return take_string(result, uri);
}

bool WebView::can_go_back() const {
  BOOL can = FALSE;
  return !closed() && SUCCEEDED(page_->core->get_CanGoBack(&can)) && can;
}

bool WebView::can_go_forward() const {
  BOOL can = FALSE;
  return !closed() && SUCCEEDED(page_->core->get_CanGoForward(&can)) && can;
}

void WebView::go_back() {
  if (!closed()) page_->core->GoBack();
}

void WebView::go_forward() {
  if (!closed()) page_->core->GoForward();
}

void WebView::reload() {
  if (closed()) return;
  // Reloading the browser's page would show it again: the address it stands
  // for is tried instead.
  if (page_->failed_address) {
    page_->core->Navigate(to_wide(*page_->failed_address).c_str());
    return;
  }
  page_->core->Reload();
}

void WebView::set_bounds(PixelRect bounds) {
  if (!closed()) page_->controller->put_Bounds(to_rect(bounds));
}

void WebView::set_visible(bool visible) {
  if (!closed()) page_->controller->put_IsVisible(visible ? TRUE : FALSE);
}

void WebView::move_focus() {
  if (!closed()) page_->controller->MoveFocus(wv::move_focus_programmatic);
}

bool WebView::has_focus() const {
  if (closed()) return false;
  // The page's windows are descendants of the main window that are neither
  // the main window nor one of its text fields.
  const HWND focus = GetFocus();
  if (focus == nullptr) return false;
  const HWND top = GetAncestor(focus, GA_ROOT);
  if (top == nullptr || top == focus) return false;
  const HWND parent = GetParent(focus);
  return !(parent == top && GetDlgCtrlID(focus) >= static_cast<int>(first_field_control_id) &&
           GetDlgCtrlID(focus) < static_cast<int>(first_field_control_id + text_field_count));
}

bool WebView::open_settings() {
  return !closed() && SUCCEEDED(page_->core->get_Settings(page_->settings.out()));
}

bool WebView::set_web_messages_enabled(bool enabled) {
  return !closed() && page_->settings &&
         SUCCEEDED(page_->settings->put_IsWebMessageEnabled(enabled));
}

bool WebView::set_host_objects_allowed(bool allowed) {
  return !closed() && page_->settings &&
         SUCCEEDED(page_->settings->put_AreHostObjectsAllowed(allowed));
}

bool WebView::set_dev_tools_enabled(bool enabled) {
  return !closed() && page_->settings &&
         SUCCEEDED(page_->settings->put_AreDevToolsEnabled(enabled));
}

bool WebView::add_accelerator_handler(AcceleratorHandler handler) {
  if (closed()) return false;
  auto object = make_handler<wv::AcceleratorKeyPressedHandler>(
      wv::iid_accelerator_key_pressed,
      [handler = std::move(handler)](wv::ICoreWebView2Controller*,
                                     wv::ICoreWebView2AcceleratorKeyPressedEventArgs* args) {
        if (args == nullptr || !handler) return S_OK;
        wv::KeyEventKind kind = wv::key_up;
        UINT key = 0;
        if (FAILED(args->get_KeyEventKind(&kind)) || FAILED(args->get_VirtualKey(&key))) {
          return S_OK;
        }
        AcceleratorKey event;
        event.key = static_cast<Key>(key);
        event.key_down = kind == wv::key_down || kind == wv::system_key_down;
        wv::PhysicalKeyStatus status{};
        if (SUCCEEDED(args->get_PhysicalKeyStatus(&status))) {
          event.menu_key_down = status.is_menu_key_down != FALSE;
        }
        event.mark_handled = [args] { return SUCCEEDED(args->put_Handled(TRUE)); };
        handler(event);
        return S_OK;
      });
  wv::EventToken token{};
  return SUCCEEDED(page_->controller->add_AcceleratorKeyPressed(object.get(), &token));
}

bool WebView::add_events(WebViewEvents events) {
  if (closed()) return false;
  page_->events = std::move(events);
  const WeakPage weak = page_;
  const auto starting = navigation_starting_handler(weak);
  const auto loading = content_loading_handler(weak);
  const auto completed = navigation_completed_handler(weak);
  const auto process_failed = process_failed_handler(weak);
  const auto title = title_handler(weak);
  const auto new_window = new_window_handler(weak);
  const auto download = download_handler(weak);
  const ComRef<wv::ICoreWebView2>& core = page_->core;
  const auto core4 = core.query<wv::ICoreWebView2_4>(wv::iid_core_web_view2_4);
  wv::EventToken token{};
  return SUCCEEDED(core->add_NavigationStarting(starting.get(), &token)) &&
         SUCCEEDED(core->add_ContentLoading(loading.get(), &token)) &&
         SUCCEEDED(core->add_NavigationCompleted(completed.get(), &token)) &&
         SUCCEEDED(core->add_ProcessFailed(process_failed.get(), &token)) &&
         SUCCEEDED(core->add_DocumentTitleChanged(title.get(), &token)) &&
         SUCCEEDED(core->add_NewWindowRequested(new_window.get(), &token)) && core4 &&
         SUCCEEDED(core4->add_DownloadStarting(download.get(), &token));
}

namespace {

std::wstring program_folder() {
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    if (length == 0) return {};
    // A result equal to the buffer size means the path was cut off. With 260 characters of room, a
    // return of 259 is complete, while 260 leads to another try with 520.
    if (length < path.size()) {
      path.resize(length);
      break;
    }
    path.resize(path.size() * 2);
  }
  const std::size_t slash = path.find_last_of(L"\\/");
  // Keeps the trailing separator so a file name can be appended directly: "C:\app\x.exe" gives
  // "C:\app\".
  return slash == std::wstring::npos ? std::wstring() : path.substr(0, slash + 1);
}

}  // namespace

WebViewShell::~WebViewShell() {
  if (loader_ != nullptr) FreeLibrary(loader_);
}

std::string WebViewShell::load_loader() {
  // A loaded library is kept for later calls. After a failure the handle is still null, so the
  // next create tries again.
  if (loader_ != nullptr) return {};
  const std::wstring beside = program_folder() + loader_file_name;
  // The altered search path makes Windows look for the DLL's own dependencies in the DLL's folder
  // first.
  loader_ = LoadLibraryExW(beside.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
  // The system's search without the current folder, so a DLL planted in a
  // folder the user happens to be in is never loaded.
  if (loader_ == nullptr) {
    loader_ = LoadLibraryExW(loader_file_name, nullptr, LOAD_LIBRARY_SEARCH_DEFAULT_DIRS);
  }
  if (loader_ == nullptr) {
    return "WebView2Loader.dll was not found beside the program or in the system folders";
  }
  return {};
}

WebViewCreation WebViewShell::create(const WebViewOptions& options, WebViewEvents events) {
  WebViewCreation out;
  if (std::string missing = load_loader(); !missing.empty()) {
    out.error = std::move(missing);
    return out;
  }
  const auto create_environment = reinterpret_cast<wv::CreateEnvironmentWithOptions>(
      reinterpret_cast<void*>(GetProcAddress(loader_, "CreateCoreWebView2EnvironmentWithOptions")));
  if (create_environment == nullptr) {
    out.error = "WebView2Loader.dll has no CreateCoreWebView2EnvironmentWithOptions";
    return out;
  }

  // The environment, then the controller in the main window. A completion
  // may still arrive after the wait was given up, so what it writes is shared.
  auto environment = std::make_shared<Pending<wv::ICoreWebView2Environment>>();
  ComRef<EnvironmentOptions> environment_options(
      new EnvironmentOptions(to_wide(options.browser_arguments)));
  HRESULT result = create_environment(
      nullptr, options.user_data_folder.wstring().c_str(), environment_options.get(),
      completion<wv::EnvironmentCompletedHandler>(wv::iid_environment_completed, environment)
          .get());
  if (SUCCEEDED(result)) result = wait_for(*environment);
  if (FAILED(result)) {
    out.error = describe_failure("starting the WebView2 runtime", result);
    return out;
  }

  auto made = std::make_shared<Pending<wv::ICoreWebView2Controller>>();
  result = environment->made->CreateCoreWebView2Controller(
      parent_,
      completion<wv::ControllerCompletedHandler>(wv::iid_controller_completed, made).get());
  if (SUCCEEDED(result)) result = wait_for(*made);
  if (FAILED(result)) {
    out.error = describe_failure("creating the web view", result);
    return out;
  }
  ComRef<wv::ICoreWebView2Controller> controller = std::move(made->made);

  ComRef<wv::ICoreWebView2> core;
  if (FAILED(controller->get_CoreWebView2(core.out())) || !core) {
    controller->Close();
    out.error = "the web view has no page";
    return out;
  }
  if (const auto controller2 =
          controller.query<wv::ICoreWebView2Controller2>(wv::iid_controller2)) {
    controller2->put_DefaultBackgroundColor(opaque(options.background));
  }
  controller->put_Bounds(to_rect(options.bounds));
  controller->put_IsVisible(options.visible ? TRUE : FALSE);

  auto web_view = std::make_unique<WebView>(std::move(controller), std::move(core), options.canvas);
  if (!web_view->add_events(std::move(events))) {
    out.error = "the web view's events could not be added";
    return out;
  }
  out.web_view = std::move(web_view);
  return out;
}

}  // namespace lumarind::win32
