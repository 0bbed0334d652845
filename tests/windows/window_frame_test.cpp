// The main window's frame as Windows sees it: the resize border the window
// procedure reports from WM_NCHITTEST, around a child window laid where the
// browser lays the WebView2 controller's, and the size and DPI changes it
// reports; and a close while a message box is up. Run under Wine, which has
// no WebView2 runtime: a plain child window stands in for the controller's.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "host/host.h"
#include "platform/win32/win32.h"
#include "state/chrome.h"

namespace lumarind {
namespace {

// The window procedure's reports, with the frame hit test the browser makes.
class FrameEvents final : public Events {
 public:
  Window* window = nullptr;
  std::vector<bool> size_changes;  // minimized or not
  int dpi_changes = 0;
  int close_requests = 0;

  void on_message(std::uint32_t, std::uintptr_t) override {}
  bool on_key_down(std::optional<std::size_t>, Key, bool) override { return false; }
  void on_pointer_move(std::int32_t, std::int32_t) override {}
  void on_button_down(MouseButton, std::int32_t, std::int32_t) override {}
  void on_button_up(MouseButton, std::int32_t, std::int32_t) override {}
  void on_wheel(std::int32_t, std::int32_t, std::int32_t) override {}
  void on_pointer_left() override {}
  void on_capture_lost() override {}
  void on_size_changed(bool minimized) override { size_changes.push_back(minimized); }
  FrameView on_paint() override { return {}; }
  FrameHit on_frame_hit_test(std::int32_t x, std::int32_t y) override {
    return window != nullptr ? frame_hit_test(*window, x, y) : FrameHit::Client;
  }
  PixelSize on_min_track_size() override { return {}; }
  CursorShape on_cursor() override { return CursorShape::Arrow; }
  bool on_app_command(AppCommand) override { return false; }
  void on_field_changed(std::size_t) override {}
  void on_field_lost_focus(std::size_t) override {}
  void on_dpi_changed() override { ++dpi_changes; }
  // As the browser does: a close request ends the loop.
  void on_close_requested() override {
    ++close_requests;
    if (window != nullptr) window->quit();
  }
  void on_handed_over(std::optional<std::string>) override {}
};

constexpr wchar_t page_class[] = L"LumarindPageStandIn";

class MainWindowFrame : public ::testing::Test {
 protected:
  void SetUp() override {
    with_app_state([](AppState& state) {
      state = AppState{};
      state.tabs = {TabInfo{"Page", "https://page.test/"}};  // no regions below the chrome
    });
    Win32Options options;
    options.title = "Lumarind Browser";
    platform_ = make_win32_platform(options);
    ASSERT_NE(platform_, nullptr);
    window_ = platform_->create_main_window(events_, {1000, 700});
    ASSERT_NE(window_, nullptr);
    events_.window = window_;
    window_->show(false);
    hwnd_ = FindWindowW(L"LumarindBrowserWindow", nullptr);
    ASSERT_NE(hwnd_, nullptr);
    WNDCLASSW page{};
    page.lpfnWndProc = DefWindowProcW;
    page.hInstance = GetModuleHandleW(nullptr);
    page.lpszClassName = page_class;
    RegisterClassW(&page);
    page_ = CreateWindowExW(0, page_class, L"", WS_CHILD | WS_VISIBLE, 0, 0, 1, 1, hwnd_, nullptr,
                            page.hInstance, nullptr);
    ASSERT_NE(page_, nullptr);
    pump();
  }
  void TearDown() override {
    if (page_ != nullptr) DestroyWindow(page_);
    if (platform_) platform_->destroy_main_window();
  }

  static void pump() {
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&msg);
      DispatchMessageW(&msg);
    }
  }

  // Lays the stand-in where the browser lays the page now.
  PixelRect lay_page() {
    const PixelRect page = content_bounds(window_->client_size(), window_->scale(),
                                          top_chrome_height, window_->is_maximized());
    SetWindowPos(page_, nullptr, page.x, page.y, page.width, page.height,
                 SWP_NOZORDER | SWP_NOACTIVATE);
    return page;
  }

  // Where a press at the client point (x, y) goes: to the page, or the main
  // window's hit code for it.
  std::optional<LRESULT> hit(int x, int y) const {
    if (ChildWindowFromPointEx(hwnd_, POINT{x, y}, CWP_SKIPINVISIBLE) == page_) return std::nullopt;
    POINT screen{x, y};
    ClientToScreen(hwnd_, &screen);
    return SendMessageW(hwnd_, WM_NCHITTEST, 0, MAKELPARAM(screen.x, screen.y));
  }

  std::unique_ptr<Platform> platform_;
  FrameEvents events_;
  Window* window_ = nullptr;
  HWND hwnd_ = nullptr;
  HWND page_ = nullptr;
};

// The whole window is client area, so the page's client coordinates are the
// hit test's window coordinates: along a row through the page and down a
// column below it, every pixel is the page's or a resize border.
TEST_F(MainWindowFrame, EveryPixelThePageLeavesResizesTheWindow) {
  RECT client{};
  GetClientRect(hwnd_, &client);
  RECT frame{};
  GetWindowRect(hwnd_, &frame);
  ASSERT_EQ(client.right, frame.right - frame.left);
  ASSERT_EQ(client.bottom, frame.bottom - frame.top);
  const PixelRect page = lay_page();
  const int w = client.right, h = client.bottom;
  const int row = page.y + page.height / 2, column = page.x + page.width / 2;
  for (int x = 0; x < w; ++x) {
    const bool on_page = x >= page.x && x < page.x + page.width;
    const std::optional<LRESULT> code = hit(x, row);
    if (on_page) {
      EXPECT_FALSE(code) << x;
    } else {
      EXPECT_EQ(code, x < page.x ? HTLEFT : HTRIGHT) << x;
    }
  }
  for (int y = page.y; y < h; ++y) {
    const std::optional<LRESULT> code = hit(column, y);
    if (y < page.y + page.height) {
      EXPECT_FALSE(code) << y;
    } else {
      EXPECT_EQ(code, HTBOTTOM) << y;
    }
  }
  EXPECT_EQ(hit(0, h - 1), HTBOTTOMLEFT);
  EXPECT_EQ(hit(w - 1, h - 1), HTBOTTOMRIGHT);
  EXPECT_EQ(hit(0, 0), HTTOPLEFT);
  EXPECT_EQ(hit(column, 4), HTTOP);
}

// Maximizing and restoring are size changes, after which the page fills a
// maximized window to its edges and the border comes back on restoring. The
// maximized window overhangs the screen by its frame, yet the hit test reads
// the painted regions and the caption band where they are painted.
TEST_F(MainWindowFrame, MaximizingAndRestoringMoveTheBorder) {
  events_.size_changes.clear();
  ShowWindow(hwnd_, SW_MAXIMIZE);
  pump();
  if (!window_->is_maximized()) GTEST_SKIP() << "this system does not maximize the window";
  EXPECT_EQ(events_.size_changes, std::vector<bool>{false});
  PixelRect page = lay_page();
  EXPECT_EQ(page.x, 0);
  EXPECT_EQ(page.width, static_cast<std::int32_t>(window_->client_size().width));
  EXPECT_FALSE(hit(0, page.y + page.height / 2));
  with_app_state([](AppState& state) {
    state.hit_regions = {{300, 5, 42, 33, Command::of(CommandKind::ToggleMaximize)}};
  });
  EXPECT_EQ(hit(299, 20), HTCAPTION);
  EXPECT_EQ(hit(300, 20), HTCLIENT);
  EXPECT_EQ(hit(341, 5), HTCLIENT);
  EXPECT_EQ(hit(342, 20), HTCAPTION);
  EXPECT_EQ(hit(500, 42), HTCAPTION);
  EXPECT_EQ(hit(500, 43), HTCLIENT);
  EXPECT_EQ(hit(500, 0), HTCAPTION);  // no border
  with_app_state([](AppState& state) { state.hit_regions.clear(); });

  ShowWindow(hwnd_, SW_RESTORE);
  pump();
  EXPECT_FALSE(window_->is_maximized());
  EXPECT_EQ(events_.size_changes, (std::vector<bool>{false, false}));
  page = lay_page();
  EXPECT_EQ(hit(0, page.y + page.height / 2), HTLEFT);
  EXPECT_FALSE(hit(page.x, page.y + page.height / 2));
}

// WM_DPICHANGED moves and sizes the window to the suggested rectangle, which
// is a size change, and reports the DPI change after it.
TEST_F(MainWindowFrame, ADpiChangeTakesTheSuggestedRectangleAndIsReported) {
  events_.size_changes.clear();
  RECT suggested{40, 30, 40 + 1100, 30 + 800};
  SendMessageW(hwnd_, WM_DPICHANGED, MAKEWPARAM(144, 144), reinterpret_cast<LPARAM>(&suggested));
  RECT frame{};
  GetWindowRect(hwnd_, &frame);
  EXPECT_EQ(frame.left, 40);
  EXPECT_EQ(frame.top, 30);
  EXPECT_EQ(window_->client_size(), (PixelSize{1100, 800}));
  EXPECT_EQ(events_.size_changes, std::vector<bool>{false});
  EXPECT_EQ(events_.dpi_changes, 1);
}

}  // namespace
}  // namespace lumarind

namespace lumarind {
namespace {

HWND main_window_of_this_thread() {
  HWND found = nullptr;
  EnumThreadWindows(
      GetCurrentThreadId(),
      [](HWND hwnd, LPARAM out) -> BOOL {
        wchar_t title[64] = {};
        GetWindowTextW(hwnd, title, 64);
        if (std::wstring(title) != L"Close test") return TRUE;
        *reinterpret_cast<HWND*>(out) = hwnd;
        return FALSE;
      },
      reinterpret_cast<LPARAM>(&found));
  return found;
}

// A close while a message box is up (the window's close, the session's end)
// ends the box, then the loop, as the close button does.
TEST(MainWindow, ACloseRequestEndsAnOpenMessageBoxAndTheLoop) {
  const struct {
    const char* what;
    UINT message;
    WPARAM wparam;
    bool sent;  // WM_ENDSESSION is sent, WM_CLOSE posted
  } cases[] = {
      {"WM_CLOSE", WM_CLOSE, 0, false},
      {"WM_ENDSESSION", WM_ENDSESSION, TRUE, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Win32Options options;
    options.title = "Close test";
    const auto platform = make_win32_platform(options);
    ASSERT_NE(platform, nullptr);
    FrameEvents events;
    events.window = platform->create_main_window(events, {640, 480});
    ASSERT_NE(events.window, nullptr);
    const HWND hwnd = main_window_of_this_thread();
    ASSERT_NE(hwnd, nullptr);
    EXPECT_EQ(SendMessageW(hwnd, WM_QUERYENDSESSION, 0, 0), TRUE);
    // The request arrives while the box's own loop runs.
    static const auto* current = &c;
    current = &c;
    static HWND target = nullptr;
    target = hwnd;
    const UINT_PTR timer = SetTimer(nullptr, 0, 300, [](HWND, UINT, UINT_PTR, DWORD) {
      if (current->sent) {
        SendMessageW(target, current->message, current->wparam, 0);
      } else {
        PostMessageW(target, current->message, current->wparam, 0);
      }
    });
    // Should the box stay, it is answered after 5 s, so the case fails
    // instead of waiting for ever.
    const UINT_PTR rescue = SetTimer(nullptr, 0, 5000, [](HWND, UINT, UINT_PTR, DWORD) {
      if (const HWND box = FindWindowW(L"#32770", L"Close test")) {
        PostMessageW(box, WM_COMMAND, IDOK, 0);
      }
    });
    const DWORD before = GetTickCount();
    events.window->show_error("A box that nobody answers", "Close test");
    KillTimer(nullptr, timer);
    KillTimer(nullptr, rescue);
    EXPECT_LT(GetTickCount() - before, 4'000u) << "the box did not end with the close";
    EXPECT_EQ(events.close_requests, 1);
    // The loop's quit is waiting: the browser's loop ends at once.
    MSG quit{};
    EXPECT_TRUE(PeekMessageW(&quit, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE));
    platform->destroy_main_window();
  }
}

}  // namespace
}  // namespace lumarind
