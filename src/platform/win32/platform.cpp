// The main window, its window procedure and the message loop.
#include <dwmapi.h>
#include <objbase.h>
#include <windows.h>
#include <windowsx.h>

#include <cstdint>
#include <memory>
#include <utility>

#include "platform/win32/instance.h"
#include "platform/win32/services.h"
#include "platform/win32/webview.h"
#include "platform/win32/wide.h"
#include "platform/win32/win32.h"

namespace lumarind {

namespace {

using win32::scale_of;
using win32::to_wide;
using win32::window_dpi;

constexpr wchar_t class_name[] = L"LumarindBrowserWindow";
constexpr int icon_resource = 101;
// WS_CLIPCHILDREN keeps the frame that paint draws from covering the child windows, such as the
// text fields. The overlapped style stays although WM_NCCALCSIZE takes the visible frame away,
// since the system ties sizing, minimizing and maximizing to it.
constexpr DWORD window_style = WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN;
constexpr DWORD dark_mode_attribute = 20;      // DWMWA_USE_IMMERSIVE_DARK_MODE
constexpr DWORD border_colour_attribute = 34;  // DWMWA_BORDER_COLOR
// A COLORREF holds blue, green and red from the high byte down, so this is red 0x29, green 0x24,
// blue 0x24.
constexpr COLORREF border_colour = 0x00242429;

// A range test: a private message numbered outside these two bounds would miss on_message, both in
// run and in handle, and end in DefWindowProcW.
bool is_private_message(UINT message) {
  return message >= MSG_COMMANDS_QUEUED && message <= MSG_HANDED_OVER;
}

// The system acts on these codes itself: a press on HTCAPTION drags the window, one on an edge or
// corner code resizes it. The last return catches a value outside the enumeration.
LRESULT frame_hit_code(FrameHit hit) {
  switch (hit) {
    case FrameHit::Client:
      return HTCLIENT;
    case FrameHit::Caption:
      return HTCAPTION;
    case FrameHit::Left:
      return HTLEFT;
    case FrameHit::Right:
      return HTRIGHT;
    case FrameHit::Top:
      return HTTOP;
    case FrameHit::Bottom:
      return HTBOTTOM;
    case FrameHit::TopLeft:
      return HTTOPLEFT;
    case FrameHit::TopRight:
      return HTTOPRIGHT;
    case FrameHit::BottomLeft:
      return HTBOTTOMLEFT;
    case FrameHit::BottomRight:
      return HTBOTTOMRIGHT;
  }
  return HTCLIENT;
}

std::optional<AppCommand> app_command_of(LPARAM lparam) {
  switch (GET_APPCOMMAND_LPARAM(lparam)) {
    case APPCOMMAND_BROWSER_BACKWARD:
      return AppCommand::Back;
    case APPCOMMAND_BROWSER_FORWARD:
      return AppCommand::Forward;
    case APPCOMMAND_BROWSER_REFRESH:
      return AppCommand::Refresh;
    case APPCOMMAND_BROWSER_HOME:
      return AppCommand::Home;
    default:
      return std::nullopt;
  }
}

const wchar_t* cursor_name(CursorShape shape) {
  switch (shape) {
    case CursorShape::IBeam:
      return IDC_IBEAM;
    case CursorShape::Hand:
      return IDC_HAND;
    case CursorShape::Arrow:
      break;
  }
  return IDC_ARROW;
}

// Per-monitor DPI awareness (version 2), where the system has it.
void become_dpi_aware() {
  using SetContextFn = BOOL(WINAPI*)(HANDLE);
  const HMODULE user32 = GetModuleHandleW(L"user32.dll");
  if (user32 == nullptr) return;
  // Looked up at run time, because a direct import would keep the program from starting on a
  // system whose user32.dll lacks the function.
  const auto set = reinterpret_cast<SetContextFn>(
      reinterpret_cast<void*>(GetProcAddress(user32, "SetProcessDpiAwarenessContext")));
  // -4 is the pseudo-handle for per-monitor awareness, version 2. A failure is ignored and leaves
  // the process with the awareness it had.
  if (set != nullptr) set(reinterpret_cast<HANDLE>(static_cast<INT_PTR>(-4)));
}

// The main window: turns window messages into calls on Events, and Window calls into Win32 ones.
// The system window holds a raw pointer to this object, and the destructor does not destroy that
// window, so destroy must run before the object goes. Events and the text fields are held by
// reference and must outlive it.
class Win32Window final : public Window {
 public:
  Win32Window(Events& events, win32::TextFields& fields, std::wstring title)
      : events_(events), fields_(fields), title_(std::move(title)) {}

  HWND handle() const { return hwnd_; }
  Events& events() { return events_; }

  bool create(PixelSize size) {
    const HINSTANCE instance = GetModuleHandleW(nullptr);
    WNDCLASSW window_class{};
    window_class.style = 0;
    window_class.lpfnWndProc = &Win32Window::procedure;
    window_class.hInstance = instance;
    window_class.hIcon = LoadIconW(instance, MAKEINTRESOURCEW(icon_resource));
    window_class.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    window_class.hbrBackground = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
    window_class.lpszClassName = class_name;
    RegisterClassW(&window_class);  // fails harmlessly when already registered
    // The last argument brings this object to procedure, which sets hwnd_ at WM_NCCREATE; messages
    // are therefore handled, and events_ may be called, before this call returns.
    hwnd_ = CreateWindowExW(0, class_name, title_.c_str(), window_style, CW_USEDEFAULT,
                            CW_USEDEFAULT, static_cast<int>(size.width),
                            static_cast<int>(size.height), nullptr, nullptr, instance, this);
    if (hwnd_ == nullptr) return false;
    const DWORD dark = 1;
    // The results of both calls are ignored: a system that does not know an attribute keeps its
    // own look.
    DwmSetWindowAttribute(hwnd_, dark_mode_attribute, &dark, sizeof dark);
    DwmSetWindowAttribute(hwnd_, border_colour_attribute, &border_colour, sizeof border_colour);
    // While the window is being created, WM_NCCALCSIZE comes with a zero wparam and gets the
    // default frame. SWP_FRAMECHANGED has it sent again with a nonzero one, so the client area
    // fills the window before it is first shown.
    SetWindowPos(hwnd_, nullptr, 0, 0, 0, 0,
                 SWP_NOSIZE | SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
    return true;
  }

  void destroy() {
    // The handle is cleared before DestroyWindow runs, so a second call does nothing.
    if (hwnd_ != nullptr) DestroyWindow(std::exchange(hwnd_, nullptr));
  }

  // --- Window ---
  PixelSize client_size() const override {
    // A client rectangle starts at 0,0, so right and bottom are the size. If the call fails, the
    // zeroed rectangle gives 0 by 0.
    RECT r{};
    GetClientRect(hwnd_, &r);
    return {static_cast<std::uint32_t>(std::max<LONG>(r.right, 0)),
            static_cast<std::uint32_t>(std::max<LONG>(r.bottom, 0))};
  }
  float scale() const override { return scale_of(window_dpi(hwnd_)); }
  bool is_minimized() const override { return IsIconic(hwnd_) != FALSE; }
  bool is_maximized() const override { return IsZoomed(hwnd_) != FALSE; }
  bool is_foreground() const override { return GetForegroundWindow() == hwnd_; }

  void show(bool parked) override {
    if (!parked) {
      ShowWindow(hwnd_, SW_SHOW);
      return;
    }
    // Behind every other window, only its top-left pixel on the screen.
    SetWindowPos(hwnd_, HWND_BOTTOM, GetSystemMetrics(SM_CXSCREEN) - 1,
                 GetSystemMetrics(SM_CYSCREEN) - 1, 0, 0, SWP_NOSIZE | SWP_NOACTIVATE);
    // Showing a window can raise it, so it is shown without activation and then sent to the bottom
    // again.
    ShowWindow(hwnd_, SW_SHOWNOACTIVATE);
    SetWindowPos(hwnd_, HWND_BOTTOM, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  }
  void minimize() override { ShowWindow(hwnd_, SW_MINIMIZE); }
  void toggle_maximize() override { ShowWindow(hwnd_, IsZoomed(hwnd_) ? SW_RESTORE : SW_MAXIMIZE); }
  // Posted, not sent: the caller returns before on_close_requested runs.
  void request_close() override { PostMessageW(hwnd_, WM_CLOSE, 0, 0); }
  void quit() override { PostQuitMessage(0); }
  void invalidate() override { InvalidateRect(hwnd_, nullptr, FALSE); }
  // Sends WM_PAINT straight to procedure, past the queue, but does nothing unless part of the
  // window is invalid; call invalidate first to force a new frame.
  void paint_now() override { UpdateWindow(hwnd_); }
  void take_focus() override { SetFocus(hwnd_); }
  bool has_focus() const override { return GetFocus() == hwnd_; }
  void capture_pointer() override { SetCapture(hwnd_); }
  void release_pointer() override {
    // Another window of this thread may have the capture, and must not lose it here. Releasing our
    // own sends WM_CAPTURECHANGED, so on_capture_lost also follows a deliberate release.
    if (GetCapture() == hwnd_) ReleaseCapture();
  }
  bool has_capture() const override { return GetCapture() == hwnd_; }
  // One request gives one WM_MOUSELEAVE; tracking must be asked for again once the pointer is
  // back.
  void track_pointer_leave() override {
    TRACKMOUSEEVENT track{};
    track.cbSize = sizeof track;
    track.dwFlags = TME_LEAVE;
    track.hwndTrack = hwnd_;
    track.dwHoverTime = 0;
    TrackMouseEvent(&track);
  }
  void set_cursor(CursorShape shape) override {
    SetCursor(LoadCursorW(nullptr, cursor_name(shape)));
  }
  void post(std::uint32_t message, std::uintptr_t wparam) override {
    PostMessageW(hwnd_, message, static_cast<WPARAM>(wparam), 0);
  }
  // Starting an id that is already running replaces its interval. Fractions of a millisecond are
  // dropped.
  void start_timer(std::uint32_t id, Duration interval) override {
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(interval).count();
    SetTimer(hwnd_, id, static_cast<UINT>(ms), nullptr);
  }
  void stop_timer(std::uint32_t id) override { KillTimer(hwnd_, id); }
  void show_error(std::string_view text, std::string_view caption) override {
    // The box runs its own message loop until it is closed, so events_ can be called again before
    // this returns.
    MessageBoxW(hwnd_, to_wide(text).c_str(), to_wide(caption).c_str(), MB_OK | MB_ICONERROR);
  }
  void present() override {
    // Tested first because a minimized window still counts as visible, and SW_SHOW would not
    // restore it.
    if (IsIconic(hwnd_)) {
      ShowWindow(hwnd_, SW_RESTORE);
    } else if (!IsWindowVisible(hwnd_)) {
      ShowWindow(hwnd_, SW_SHOW);
    }
    // Allowed when the start that handed over had the foreground and passed
    // the right on; otherwise the taskbar button flashes until the user
    // comes to the window.
    if (!SetForegroundWindow(hwnd_)) {
      FLASHWINFO flash{};
      flash.cbSize = sizeof flash;
      flash.hwnd = hwnd_;
      flash.dwFlags = FLASHW_TRAY | FLASHW_TIMERNOFG;
      FlashWindowEx(&flash);
    }
    BringWindowToTop(hwnd_);
    invalidate();
  }

 private:
  static LRESULT CALLBACK procedure(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
    if (message == WM_NCCREATE) {
      const auto* create = reinterpret_cast<const CREATESTRUCTW*>(lparam);
      auto* self = static_cast<Win32Window*>(create->lpCreateParams);
      self->hwnd_ = hwnd;
      SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
    }
    auto* self = reinterpret_cast<Win32Window*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    // Some messages, WM_GETMINMAXINFO among them, arrive before WM_NCCREATE has stored the object;
    // the default handling takes those.
    if (self == nullptr) return DefWindowProcW(hwnd, message, wparam, lparam);
    return self->handle(message, wparam, lparam);
  }

  void paint(HDC dc) {
    const FrameView frame = events_.on_paint();
    // Without a frame nothing is drawn, and as WM_ERASEBKGND erases nothing either, the old
    // contents stay.
    if (frame.pixels == nullptr || frame.width == 0 || frame.height == 0) return;
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = static_cast<LONG>(frame.width);
    info.bmiHeader.biHeight = -static_cast<LONG>(frame.height);  // top-down rows
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    // Source and target have the same size, so nothing is scaled. The rows must be packed: at 32
    // bits, a frame 800 wide has 3200 bytes a row.
    const int w = static_cast<int>(frame.width), h = static_cast<int>(frame.height);
    StretchDIBits(dc, 0, 0, w, h, 0, 0, w, h, frame.pixels, &info, DIB_RGB_COLORS, SRCCOPY);
  }

  LRESULT handle(UINT message, WPARAM wparam, LPARAM lparam) {
    // Both are sign-extended, as a monitor left of the primary one has negative coordinates:
    // 0xFFF6 is -10, not 65526. They mean something for mouse messages alone, in client
    // coordinates except for WM_NCHITTEST and WM_MOUSEWHEEL, which use the screen's.
    const int x = GET_X_LPARAM(lparam), y = GET_Y_LPARAM(lparam);
    if (is_private_message(message)) {
      // Reached here only through a modal loop's dispatch.
      events_.on_message(message, wparam);
      return 0;
    }
    switch (message) {
      case WM_SIZE:
        events_.on_size_changed(wparam == SIZE_MINIMIZED);
        return 0;
      case WM_PAINT: {
        PAINTSTRUCT ps;
        // BeginPaint also marks the window as painted; without it the system would keep sending
        // WM_PAINT.
        const HDC dc = BeginPaint(hwnd_, &ps);
        if (dc != nullptr) paint(dc);
        EndPaint(hwnd_, &ps);
        return 0;
      }
      case WM_PRINTCLIENT:
        // The sender supplies the device context here, so there is no BeginPaint and the update
        // region is left alone.
        paint(reinterpret_cast<HDC>(wparam));
        return 0;
      case WM_CLOSE:
        // The quit ends a message box that is open too: its own loop gives
        // the quit message back once the box is closed.
        events_.on_close_requested();
        return 0;
      case WM_QUERYENDSESSION:
        return TRUE;  // nothing to ask: every change is saved as it is made
      case WM_ENDSESSION:
        // The session ends after this returns: the browser closes as its
        // close button does, a message box included.
        if (wparam != FALSE) events_.on_close_requested();
        return 0;
      case WM_ERASEBKGND:
        // Claims the background is erased, so the black brush does not flash up before each frame.
        return 1;
      case WM_SETCURSOR:
        // Outside the client area the default handling picks the cursor, such as the sizing arrows
        // at the edges.
        if (LOWORD(lparam) != HTCLIENT) break;
        set_cursor(events_.on_cursor());
        return TRUE;
      case WM_GETMINMAXINFO: {
        const PixelSize least = events_.on_min_track_size();
        // A zero in either dimension leaves the system's own minimum in place.
        if (least.width > 0 && least.height > 0) {
          auto* info = reinterpret_cast<MINMAXINFO*>(lparam);
          info->ptMinTrackSize =
              POINT{static_cast<LONG>(least.width), static_cast<LONG>(least.height)};
        }
        return 0;
      }
      case WM_NCCALCSIZE:
        if (wparam == 0) break;
        if (IsZoomed(hwnd_)) {
          // A maximized window would overhang the screen by its frame.
          MONITORINFO monitor{};
          monitor.cbSize = sizeof monitor;
          if (GetMonitorInfoW(MonitorFromWindow(hwnd_, MONITOR_DEFAULTTONEAREST), &monitor)) {
            reinterpret_cast<NCCALCSIZE_PARAMS*>(lparam)->rgrc[0] = monitor.rcWork;
          }
        }
        // Returning 0 with the proposed rectangle untouched makes the whole window client area,
        // without caption or borders. For a maximized window the rectangle is now the work area,
        // which leaves the taskbar free.
        return 0;
      case WM_NCHITTEST: {
        // In client coordinates, which the painted regions use: the same as
        // the window's when restored, and not the window rectangle's, which
        // overhangs the screen by the frame when maximized.
        POINT point{x, y};
        ScreenToClient(hwnd_, &point);
        return frame_hit_code(events_.on_frame_hit_test(point.x, point.y));
      }
      case WM_NCACTIVATE:
        // An lparam of -1 tells DefWindowProcW not to repaint the standard frame, which would
        // otherwise appear over the drawn one when the window gains or loses activation.
        return DefWindowProcW(hwnd_, message, wparam, -1);
      case WM_COMMAND: {
        const auto field = win32::TextFields::field_of(LOWORD(wparam));
        if (!field) return 0;
        if (HIWORD(wparam) == EN_KILLFOCUS) events_.on_field_lost_focus(*field);
        if (HIWORD(wparam) == EN_CHANGE) events_.on_field_changed(*field);
        return 0;
      }
      case WM_TIMER:
        // The timer's id goes along in wparam; the work is done when the posted message is taken
        // from the queue, not inside this call.
        post(MSG_TIMER, wparam);
        return 0;
      case WM_CTLCOLOREDIT: {
        const auto field =
            win32::TextFields::field_of(GetDlgCtrlID(reinterpret_cast<HWND>(lparam)));
        if (!field) break;
        // The system fills the field's background with the returned brush and does not free it, so
        // it must stay valid after this returns.
        return reinterpret_cast<LRESULT>(fields_.colour(*field, reinterpret_cast<HDC>(wparam)));
      }
      case WM_MOUSEMOVE:
        events_.on_pointer_move(x, y);
        return 0;
      case WM_LBUTTONDOWN:
        events_.on_button_down(MouseButton::Left, x, y);
        return 0;
      case WM_LBUTTONUP:
        events_.on_button_up(MouseButton::Left, x, y);
        return 0;
      case WM_RBUTTONUP:
        events_.on_button_up(MouseButton::Right, x, y);
        return 0;
      case WM_MBUTTONUP:
        events_.on_button_up(MouseButton::Middle, x, y);
        return 0;
      case WM_MOUSEWHEEL: {
        POINT point{x, y};  // screen coordinates for the wheel
        ScreenToClient(hwnd_, &point);
        // The delta is signed, 120 for one notch of a common wheel; finer devices send smaller
        // steps.
        events_.on_wheel(point.x, point.y, GET_WHEEL_DELTA_WPARAM(wparam));
        return 0;
      }
      case WM_CAPTURECHANGED:
        events_.on_capture_lost();
        return 0;
      case WM_MOUSELEAVE:
        events_.on_pointer_left();
        return 0;
      case WM_DPICHANGED: {
        const auto* r = reinterpret_cast<const RECT*>(lparam);
        // The suggested rectangle suits the new DPI. If the size changes, WM_SIZE is handled
        // inside this call, so on_size_changed comes before on_dpi_changed.
        SetWindowPos(hwnd_, nullptr, r->left, r->top, r->right - r->left, r->bottom - r->top,
                     SWP_NOZORDER | SWP_NOACTIVATE);
        events_.on_dpi_changed();
        return 0;
      }
      case WM_APPCOMMAND:
        if (const auto command = app_command_of(lparam)) {
          // A command the browser declines goes on to DefWindowProcW, which offers it to the rest
          // of the system.
          if (events_.on_app_command(*command)) return TRUE;
        }
        break;
      default:
        break;
    }
    return DefWindowProcW(hwnd_, message, wparam, lparam);
  }

  Events& events_;
  win32::TextFields& fields_;
  std::wstring title_;
  HWND hwnd_ = nullptr;
};

// Owns the main window, the services and the profile's lock, all used from the thread that made
// it. The expected order is claim_profile, create_main_window, run, then destroy_main_window,
// which the destructor also calls.
class Win32Platform final : public Platform {
 public:
  explicit Win32Platform(const Win32Options& options)
      : title_(to_wide(options.title)),
        fields_(options.field_font, options.field_font_face),
        web_views_(main_window_),
        file_picker_(main_window_),
        shell_(main_window_) {}

  ~Win32Platform() override {
    destroy_main_window();
    // Balances the CoInitializeEx in make_win32_platform, so it must run on the same thread.
    CoUninitialize();
  }
  Win32Platform(const Win32Platform&) = delete;
  Win32Platform& operator=(const Win32Platform&) = delete;

  Window* create_main_window(Events& events, PixelSize size) override {
    // Comes first because the awareness of a process cannot be changed once it has a window.
    become_dpi_aware();
    auto window = std::make_unique<Win32Window>(events, fields_, title_);
    if (!window->create(size)) return nullptr;
    window_ = std::move(window);
    main_window_ = window_->handle();
    // Needs main_window_ set: route_key recognises a field by its parent being that window.
    fields_.create(main_window_);
    // Later starts on this profile reach the window from now on.
    Events& window_events = window_->events();
    // Does nothing unless claim_profile has taken the lock before. The callback keeps a reference
    // to the Events, which must live until stop_serving.
    instance_.serve([&window_events](std::optional<std::string> argument) {
      window_events.on_handed_over(std::move(argument));
    });
    return window_.get();
  }
  ProfileClaim claim_profile(const std::filesystem::path& folder,
                             const std::optional<std::string>& argument) override {
    // Can block: with the default times it retries every 100 ms for about 10 seconds, and a send
    // begun near the end may wait 5 more.
    return instance_.claim(folder, argument);
  }
  void show_error(std::string_view text, std::string_view caption) override {
    // Without the main window the box has no owner, and comes to the front.
    const UINT style = MB_OK | MB_ICONERROR | (main_window_ == nullptr ? MB_SETFOREGROUND : 0);
    MessageBoxW(main_window_, to_wide(text).c_str(), to_wide(caption).c_str(), style);
  }
  lumarind::TextFields& text_fields() override { return fields_; }
  lumarind::WebViewShell& web_views() override { return web_views_; }
  lumarind::Media& media() override { return media_; }
  lumarind::FilePicker& file_picker() override { return file_picker_; }
  lumarind::Shell& shell() override { return shell_; }
  lumarind::Keyboard& keyboard() override { return keyboard_; }
  lumarind::Clock& clock() override { return clock_; }
  lumarind::System& system() override { return system_; }

  void run() override {
    MSG msg;
    // Takes messages for every window of this thread, the mailbox included. Ends on WM_QUIT, which
    // gives 0, and on an error, which gives -1.
    while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
      // window_ is tested anew for each message, as an earlier handler may have destroyed the
      // window.
      if (window_ && msg.hwnd == main_window_ && is_private_message(msg.message)) {
        window_->events().on_message(msg.message, msg.wParam);
        continue;
      }
      if ((msg.message == WM_KEYDOWN || msg.message == WM_SYSKEYDOWN) && window_ &&
          route_key(msg)) {
        // Skipping TranslateMessage means a consumed key produces no WM_CHAR, so a shortcut leaves
        // no character in a text field.
        continue;
      }
      TranslateMessage(&msg);
      DispatchMessageW(&msg);
    }
  }

  void destroy_main_window() override {
    if (!window_) return;
    // A later start from now on waits for the lock, which goes with the process.
    instance_.stop_serving();
    // Destroying the window still sends messages to procedure, which uses the Win32Window and
    // fields_, so both objects are let go afterwards.
    window_->destroy();
    fields_.destroy();
    window_.reset();
    main_window_ = nullptr;
  }

 private:
  // Keys for the main window and its text fields go to the browser first;
  // true when it consumed the key. Other windows' keys (a page's) pass.
  bool route_key(const MSG& msg) {
    std::optional<std::size_t> field;
    if (msg.hwnd != main_window_) {
      // Matches direct children alone; a window nested deeper, inside a page's, keeps its keys.
      if (GetParent(msg.hwnd) != main_window_) return false;
      field = win32::TextFields::field_of(GetDlgCtrlID(msg.hwnd));
      if (!field) return false;
    }
    // Bit 29 of a key message's lParam is set while Alt is down.
    const bool alt = (msg.lParam & (LPARAM{1} << 29)) != 0;
    // The virtual-key code is cast as it is, so the values of Key must equal those codes. An empty
    // field means the main window itself has the focus.
    return window_->events().on_key_down(field, static_cast<Key>(msg.wParam), alt);
  }

  std::wstring title_;
  // Declared before the services whose constructors are given it, so it is already null when they
  // run.
  HWND main_window_ = nullptr;
  win32::TextFields fields_;
  win32::WebViewShell web_views_;
  win32::Media media_;
  win32::FilePicker file_picker_;
  win32::Shell shell_;
  win32::Keyboard keyboard_;
  win32::Clock clock_;
  win32::System system_;
  // Keeps the lock after destroy_main_window and releases it when the platform is destroyed, so a
  // later start cannot take the folder while this one is still closing.
  win32::ProfileInstance instance_;
  std::unique_ptr<Win32Window> window_;
};

}  // namespace

std::unique_ptr<Platform> make_win32_platform(const Win32Options& options) {
  // Fails when the thread already uses the multithreaded model. A thread already initialised as a
  // single-threaded apartment succeeds and is counted once more, which the destructor undoes.
  if (FAILED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED))) return nullptr;
  return std::make_unique<Win32Platform>(options);
}

}  // namespace lumarind
