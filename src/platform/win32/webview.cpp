/*
 * Turns WebView2's asynchronous COM creation into one blocking call and wraps the result as a web
 * view object. create loads the loader DLL, asks it for an environment, then asks the environment
 * for a controller in the main window, pumping messages between the steps so the completions can
 * arrive. Each completion writes into a shared Pending record that the waiting code reads. The
 * finished WebView owns the controller and the page, forwards calls to them, and passes page
 * events to the caller's callbacks through small COM handler objects. The settings setters work
 * only after open_settings has succeeded.
 */
#include "platform/win32/webview.h"

#include <objbase.h>

#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

#include "platform/win32/webview2_abi.h"
#include "platform/win32/wide.h"

namespace lumarind::win32 {

namespace wv = lumarind::webview2;

namespace {

// --- COM plumbing ---------------------------------------------------------------------

// Holds one reference of a COM object.
template <typename T>
class ComRef {
 public:
  ComRef() = default;
  // Takes over a reference the caller already owns, without AddRef. A pointer that is merely lent
  // needs an AddRef first, as completion does; otherwise the destructor would drop somebody else's
  // reference.
  explicit ComRef(T* adopted) : p_(adopted) {}
  ComRef(const ComRef&) = delete;
  ComRef& operator=(const ComRef&) = delete;
  ComRef(ComRef&& other) noexcept : p_(std::exchange(other.p_, nullptr)) {}
  ComRef& operator=(ComRef&& other) noexcept {
    // Moving an object onto itself must do nothing, since reset would release the very reference
    // about to be taken.
    if (this != &other) {
      reset();
      p_ = std::exchange(other.p_, nullptr);
    }
    return *this;
  }
  ~ComRef() { reset(); }

  void reset() {
    // The member is cleared before Release runs, so code reached from that Release finds a null
    // pointer here and cannot release twice.
    if (p_ != nullptr) std::exchange(p_, nullptr)->Release();
  }
  T* get() const { return p_; }
  T* operator->() const { return p_; }
  // For passing to calls that write an interface pointer. The old reference is dropped first, so
  // reusing the same ComRef, as a second open_settings does, leaks nothing.
  T** out() {
    reset();
    return &p_;
  }
  explicit operator bool() const { return p_ != nullptr; }

  template <typename U>
  ComRef<U> query(const GUID& iid) const {
    ComRef<U> other;
    // The result code is not needed: `other` starts null and a failed QueryInterface leaves it
    // null, so callers test the returned reference instead.
    if (p_ != nullptr) p_->QueryInterface(iid, reinterpret_cast<void**>(other.out()));
    return other;
  }

 private:
  T* p_ = nullptr;
};

// IUnknown for an object of ours that offers one interface: counted
// references, deleted with the last. Derived is the final class (CRTP), so no
// destructor slot is added to the interface's table.
template <typename Derived, typename Interface>
class ComObject : public Interface {
 public:
  explicit ComObject(const GUID& iid) : iid_(iid) {}

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
    if (out == nullptr) return E_POINTER;
    // The base is a single interface, so one pointer serves for both ids. Any other id gets null
    // and E_NOINTERFACE.
    if (IsEqualGUID(iid, IID_IUnknown) || IsEqualGUID(iid, iid_)) {
      *out = static_cast<Interface*>(this);
      AddRef();
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  // The count is an ordinary integer, not an atomic one, so references have to be taken and
  // dropped on one thread.
  ULONG STDMETHODCALLTYPE AddRef() override { return ++references_; }
  ULONG STDMETHODCALLTYPE Release() override {
    const ULONG left = --references_;
    // The interface has no virtual destructor, so the cast to Derived is what makes the members of
    // the real class get destroyed. `left` is a local because the object no longer exists when it
    // is returned.
    if (left == 0) delete static_cast<Derived*>(this);
    return left;
  }

 private:
  // Starts at one for the creator. That reference is the one a ComRef adopts straight after `new`.
  ULONG references_ = 1;
  GUID iid_;
};

// A handler object of ours: Invoke forwards to a function.
template <typename Interface, typename First, typename Second>
class Handler final : public ComObject<Handler<Interface, First, Second>, Interface> {
 public:
  using Function = std::function<HRESULT(First, Second)>;
  Handler(const GUID& iid, Function function)
      : ComObject<Handler, Interface>(iid), function_(std::move(function)) {}

  HRESULT STDMETHODCALLTYPE Invoke(First first, Second second) override {
    // An empty function counts as success, so WebView2 sees a handler that did nothing.
    return function_ ? function_(first, second) : S_OK;
  }

 private:
  Function function_;
};

template <typename Interface, typename First, typename Second>
ComRef<Interface> make_handler(const GUID& iid, std::function<HRESULT(First, Second)> function) {
  // The returned reference belongs to the caller. Callers may let it go once the handler has been
  // registered, because the receiver takes its own reference for as long as it needs the object.
  return ComRef<Interface>(new Handler<Interface, First, Second>(iid, std::move(function)));
}

// A string WebView2 handed over, freed with CoTaskMemFree.
std::optional<std::string> take_string(HRESULT result, LPWSTR text) {
  std::optional<std::string> out;
  if (SUCCEEDED(result) && text != nullptr) out = from_wide(text);
  // Freed whatever the result code says, so a string delivered alongside a failure is not leaked.
  // Callers must not touch `text` afterwards.
  if (text != nullptr) CoTaskMemFree(text);
  return out;
}

// A copy for the loader, which frees what it is given with CoTaskMemFree.
HRESULT give_string(const std::wstring& text, LPWSTR* out) {
  if (out == nullptr) return E_POINTER;
  // Room for the terminating zero as well: "en" needs (2 + 1) * 2 = 6 bytes, and an empty string
  // still gets an allocation of 2.
  const std::size_t bytes = (text.size() + 1) * sizeof(wchar_t);
  auto* copy = static_cast<wchar_t*>(CoTaskMemAlloc(bytes));
  if (copy == nullptr) return E_OUTOFMEMORY;
  // Copies size() + 1 characters, which takes the terminating zero along with the text.
  std::copy(text.c_str(), text.c_str() + text.size() + 1, copy);
  *out = copy;
  return S_OK;
}

// The environment options: the browser arguments, everything else default.
class EnvironmentOptions final
    : public ComObject<EnvironmentOptions, wv::ICoreWebView2EnvironmentOptions> {
 public:
  explicit EnvironmentOptions(std::wstring arguments)
      : ComObject(wv::iid_environment_options), arguments_(std::move(arguments)) {}

  HRESULT STDMETHODCALLTYPE get_AdditionalBrowserArguments(LPWSTR* value) override {
    return give_string(arguments_, value);
  }
  HRESULT STDMETHODCALLTYPE put_AdditionalBrowserArguments(LPCWSTR value) override {
    // Null is stored as an empty string, since a std::wstring cannot be assigned from a null
    // pointer. The two setters below do the same.
    arguments_ = value != nullptr ? value : L"";
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_Language(LPWSTR* value) override {
    return give_string(language_, value);
  }
  HRESULT STDMETHODCALLTYPE put_Language(LPCWSTR value) override {
    language_ = value != nullptr ? value : L"";
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_TargetCompatibleBrowserVersion(LPWSTR* value) override {
    return give_string(version_, value);
  }
  HRESULT STDMETHODCALLTYPE put_TargetCompatibleBrowserVersion(LPCWSTR value) override {
    version_ = value != nullptr ? value : L"";
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_AllowSingleSignOnUsingOSPrimaryAccount(BOOL* allow) override {
    // The answer is fixed at FALSE; the matching setter accepts a value and drops it.
    if (allow == nullptr) return E_POINTER;
    *allow = FALSE;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE put_AllowSingleSignOnUsingOSPrimaryAccount(BOOL) override {
    return S_OK;
  }

 private:
  // The one option the program fills in, through the constructor. The other two strings stay empty
  // unless a setter is called.
  std::wstring arguments_;
  std::wstring language_;
  std::wstring version_;
};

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
  // The handler holds a share of the record, so the record lives as long as either the handler or
  // the waiting code does.
  return make_handler<Interface, HRESULT, T*>(iid, [pending](HRESULT result, T* made) {
    pending->result = result;
    if (SUCCEEDED(result) && made != nullptr) {
      // `made` is lent for the duration of the call, while ComRef adopts without counting. This
      // AddRef provides the reference that ComRef will later release.
      made->AddRef();
      pending->made = ComRef<T>(made);
    }
    // Set last, because it is what ends the wait: result and made must be in place by then.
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

// --- The web view ----------------------------------------------------------------------

class WebView final : public lumarind::WebView {
 public:
  // Both references must be non-null, because the methods use them unchecked. create makes sure of
  // that before it constructs the object.
  WebView(ComRef<wv::ICoreWebView2Controller> controller, ComRef<wv::ICoreWebView2> core)
      : controller_(std::move(controller)), core_(std::move(core)) {}
  ~WebView() override {
    settings_.reset();
    core_.reset();
    // Releasing the controller does not by itself shut the browser down; Close does. It comes
    // after the page and settings references are gone, and the controller's own reference goes
    // last, with the member.
    if (controller_) controller_->Close();
  }
  WebView(const WebView&) = delete;
  WebView& operator=(const WebView&) = delete;

  bool navigate(std::string_view address) override {
    // True means the navigation was accepted, not that the page loaded. How it goes on is reported
    // through the callbacks given to add_events.
    return SUCCEEDED(core_->Navigate(to_wide(address).c_str()));
  }
  std::optional<std::string> source() const override {
    LPWSTR uri = nullptr;
    const HRESULT result = core_->get_Source(&uri);
    return take_string(result, uri);
  }
  bool can_go_back() const override {
    BOOL can = FALSE;
    return SUCCEEDED(core_->get_CanGoBack(&can)) && can;
  }
  bool can_go_forward() const override {
    BOOL can = FALSE;
    return SUCCEEDED(core_->get_CanGoForward(&can)) && can;
  }
  void go_back() override { core_->GoBack(); }
  void go_forward() override { core_->GoForward(); }
  void reload() override { core_->Reload(); }
  void set_bounds(PixelRect bounds) override { controller_->put_Bounds(to_rect(bounds)); }
  void set_visible(bool visible) override { controller_->put_IsVisible(visible ? TRUE : FALSE); }
  void move_focus() override { controller_->MoveFocus(wv::move_focus_programmatic); }
  bool has_focus() const override {
    // The page's windows are descendants of the main window that are neither
    // the main window nor one of its text fields.
    const HWND focus = GetFocus();
    if (focus == nullptr) return false;
    const HWND top = GetAncestor(focus, GA_ROOT);
    if (top == nullptr || top == focus) return false;
    const HWND parent = GetParent(focus);
    // A direct child of the main window is a text field when its id lies in a half-open range.
    // With a first id of 100 and 3 fields, 100 to 102 are fields and 103 counts as the page. A
    // deeper descendant counts as the page whatever its id.
    return !(parent == top && GetDlgCtrlID(focus) >= static_cast<int>(first_field_control_id) &&
             GetDlgCtrlID(focus) < static_cast<int>(first_field_control_id + text_field_count));
  }

  // Must succeed before the three setters below can do anything; until then settings_ is null and
  // they return false.
  bool open_settings() override { return SUCCEEDED(core_->get_Settings(settings_.out())); }
  bool set_web_messages_enabled(bool enabled) override {
    return settings_ && SUCCEEDED(settings_->put_IsWebMessageEnabled(enabled));
  }
  bool set_host_objects_allowed(bool allowed) override {
    return settings_ && SUCCEEDED(settings_->put_AreHostObjectsAllowed(allowed));
  }
  bool set_dev_tools_enabled(bool enabled) override {
    return settings_ && SUCCEEDED(settings_->put_AreDevToolsEnabled(enabled));
  }

  bool add_accelerator_handler(AcceleratorHandler handler) override {
    auto object = make_handler<wv::AcceleratorKeyPressedHandler, wv::ICoreWebView2Controller*,
                               wv::ICoreWebView2AcceleratorKeyPressedEventArgs*>(
        wv::iid_accelerator_key_pressed,
        [handler = std::move(handler)](wv::ICoreWebView2Controller*,
                                       wv::ICoreWebView2AcceleratorKeyPressedEventArgs* args) {
          // Each early return leaves the key unhandled, so WebView2 carries on with its own
          // treatment of it.
          if (args == nullptr || !handler) return S_OK;
          wv::KeyEventKind kind = wv::key_up;
          UINT key = 0;
          if (FAILED(args->get_KeyEventKind(&kind)) || FAILED(args->get_VirtualKey(&key))) {
            return S_OK;
          }
          AcceleratorKey event;
          event.key = static_cast<Key>(key);
          // Keys pressed with Alt arrive as the system kind, so both kinds of press count. Alt+D
          // comes in as system_key_down and gives key_down true; its release gives false.
          event.key_down = kind == wv::key_down || kind == wv::system_key_down;
          wv::PhysicalKeyStatus status{};
          // The key state is optional: when it cannot be read, the event is still delivered and
          // menu_key_down keeps its default.
          if (SUCCEEDED(args->get_PhysicalKeyStatus(&status))) {
            event.menu_key_down = status.is_menu_key_down != FALSE;
          }
          // Captures the borrowed args pointer without a reference, so mark_handled may be called
          // only while the handler is running. A handler must not store the event for later.
          event.mark_handled = [args] { return SUCCEEDED(args->put_Handled(TRUE)); };
          handler(event);
          return S_OK;
        });
    wv::EventToken token{};
    return SUCCEEDED(controller_->add_AcceleratorKeyPressed(object.get(), &token));
  }

  // The five page events; false when one could not be added.
  bool add_events(WebViewEvents events) {
    // The handlers below share this one copy of the callbacks, which lives until the last handler
    // is released.
    auto shared = std::make_shared<WebViewEvents>(std::move(events));
    // One token is overwritten by each registration, since the handlers are never removed
    // individually.
    wv::EventToken token{};
    auto starting = make_handler<wv::NavigationStartingHandler, wv::ICoreWebView2*,
                                 wv::ICoreWebView2NavigationStartingEventArgs*>(
        wv::iid_navigation_starting,
        [shared](wv::ICoreWebView2*, wv::ICoreWebView2NavigationStartingEventArgs* args) {
          if (args == nullptr) return S_OK;
          LPWSTR uri = nullptr;
          const HRESULT result = args->get_Uri(&uri);
          const std::string address = take_string(result, uri).value_or(std::string());
          // An address that could not be read is passed on as an empty string, so the callback
          // still decides. Returning false cancels; with no callback the navigation goes ahead.
          if (shared->navigation_starting && !shared->navigation_starting(address)) {
            args->put_Cancel(TRUE);
          }
          return S_OK;
        });
    // Serves two events, content loading and navigation completed. The callback gets no details
    // and has to query the view for its current state.
    const auto load_state = [shared](wv::ICoreWebView2*, IUnknown*) {
      if (shared->load_state_changed) shared->load_state_changed();
      return S_OK;
    };
    auto loading = make_handler<wv::ContentLoadingHandler, wv::ICoreWebView2*, IUnknown*>(
        wv::iid_content_loading, load_state);
    auto completed = make_handler<wv::NavigationCompletedHandler, wv::ICoreWebView2*, IUnknown*>(
        wv::iid_navigation_completed, load_state);
    auto title = make_handler<wv::DocumentTitleChangedHandler, wv::ICoreWebView2*, IUnknown*>(
        wv::iid_document_title_changed, [shared](wv::ICoreWebView2* sender, IUnknown*) {
          if (sender == nullptr || !shared->title_changed) return S_OK;
          LPWSTR text = nullptr;
          const HRESULT result = sender->get_DocumentTitle(&text);
          // A title that could not be read is skipped, whereas one that is empty but readable is
          // still reported.
          if (auto title_text = take_string(result, text)) shared->title_changed(*title_text);
          return S_OK;
        });
    auto new_window = make_handler<wv::NewWindowRequestedHandler, wv::ICoreWebView2*,
                                   wv::ICoreWebView2NewWindowRequestedEventArgs*>(
        wv::iid_new_window_requested,
        [shared](wv::ICoreWebView2*, wv::ICoreWebView2NewWindowRequestedEventArgs* args) {
          if (args == nullptr) return S_OK;
          LPWSTR uri = nullptr;
          const HRESULT result = args->get_Uri(&uri);
          const std::string address = take_string(result, uri).value_or(std::string());
          // The sense is opposite to navigation_starting: true means the program has dealt with
          // the request, and WebView2 then opens no window of its own.
          if (shared->new_window_requested && shared->new_window_requested(address)) {
            args->put_Handled(TRUE);
          }
          return S_OK;
        });
    auto download = make_handler<wv::DownloadStartingHandler, wv::ICoreWebView2*,
                                 wv::ICoreWebView2DownloadStartingEventArgs*>(
        wv::iid_download_starting,
        [shared](wv::ICoreWebView2*, wv::ICoreWebView2DownloadStartingEventArgs* args) {
          // The download's address is not read: every download is refused.
          if (args != nullptr && shared->download_starting && shared->download_starting("")) {
            args->put_Cancel(TRUE);
          }
          return S_OK;
        });
    // Null when the runtime does not offer this interface. The chain below then yields false and
    // create gives up on the whole view.
    const auto core4 = core_.query<wv::ICoreWebView2_4>(wv::iid_core_web_view2_4);
    // Stops at the first registration that fails. Handlers added before that stay registered until
    // the view is destroyed, which create does straight away.
    return SUCCEEDED(core_->add_NavigationStarting(starting.get(), &token)) &&
           SUCCEEDED(core_->add_ContentLoading(loading.get(), &token)) &&
           SUCCEEDED(core_->add_NavigationCompleted(completed.get(), &token)) &&
           SUCCEEDED(core_->add_DocumentTitleChanged(title.get(), &token)) &&
           SUCCEEDED(core_->add_NewWindowRequested(new_window.get(), &token)) && core4 &&
           SUCCEEDED(core4->add_DownloadStarting(download.get(), &token));
  }

 private:
  ComRef<wv::ICoreWebView2Controller> controller_;
  ComRef<wv::ICoreWebView2> core_;
  ComRef<wv::ICoreWebView2Settings> settings_;
};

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
  // The step through void* avoids a compiler warning about casting between unrelated function
  // types. The target type must match the export's signature and calling convention exactly.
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
  // The null browser folder selects the installed runtime. The wide folder string and the
  // completion reference are temporaries that last until this statement ends, so the handler
  // survives the wait through the reference the callee takes.
  HRESULT result = create_environment(
      nullptr, options.user_data_folder.wstring().c_str(), environment_options.get(),
      completion<wv::EnvironmentCompletedHandler>(wv::iid_environment_completed, environment)
          .get());
  // The call's own result tells only whether the step was started; the outcome arrives with the
  // completion. The wait is skipped if starting failed, as no completion would then end it.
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
  // Empties the shared record, leaving this local as the owner that later hands the controller to
  // WebView.
  ComRef<wv::ICoreWebView2Controller> controller = std::move(made->made);

  ComRef<wv::ICoreWebView2> core;
  if (FAILED(controller->get_CoreWebView2(core.out())) || !core) {
    // No WebView owns the controller yet, so its destructor cannot do the closing and it has to
    // happen here.
    controller->Close();
    out.error = "the web view has no page";
    return out;
  }
  // The background colour is optional: without this interface, creation continues with the default
  // one.
  if (const auto controller2 =
          controller.query<wv::ICoreWebView2Controller2>(wv::iid_controller2)) {
    const std::uint32_t c = options.background;
    // Splits a 0xRRGGBB value: 0x1E2A3C gives red 0x1E, green 0x2A and blue 0x3C. The top byte is
    // ignored and alpha is always 255, so the background is opaque.
    controller2->put_DefaultBackgroundColor(wv::Colour{
        255, static_cast<BYTE>(c >> 16), static_cast<BYTE>(c >> 8), static_cast<BYTE>(c)});
  }
  controller->put_Bounds(to_rect(options.bounds));
  controller->put_IsVisible(options.visible ? TRUE : FALSE);

  auto web_view = std::make_unique<WebView>(std::move(controller), std::move(core));
  // On failure web_view goes out of scope, and its destructor closes the controller.
  if (!web_view->add_events(std::move(events))) {
    out.error = "the web view's events could not be added";
    return out;
  }
  out.web_view = std::move(web_view);
  return out;
}

}  // namespace lumarind::win32
