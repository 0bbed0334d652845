#include <gtest/gtest.h>

#include <cstdint>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "platform/win32/services.h"
#include "platform/win32/win32.h"
#include "platform/win32/webview.h"
#include "platform/win32/wide.h"
#include "support/temp_folder.h"

namespace lumarind::win32 {
namespace {

using lumarind::testing::TempFolder;
using lumarind::testing::write_bytes;

TEST(WideText, RoundTripsAndReplacesWhatCannotBeSaid) {
  struct Case {
    std::string utf8;
    std::wstring utf16;
  };
  const Case cases[] = {
      {"", L""},
      {"abc", L"abc"},
      {"caf\xC3\xA9", L"caf\u00E9"},
      {"\xF0\x9F\x98\x80", L"\xD83D\xDE00"},  // U+1F600 as a surrogate pair
  };
  for (const Case& c : cases) {
    EXPECT_EQ(to_wide(c.utf8), c.utf16);
    EXPECT_EQ(from_wide(c.utf16), c.utf8);
  }
  EXPECT_EQ(to_wide("a\xFF"
                    "b"),
            L"a\uFFFDb");
  EXPECT_EQ(from_wide(std::wstring(L"a\xD800"
                                   L"b")),
            "a\xEF\xBF\xBD"
            "b");                                                 // lone high
  EXPECT_EQ(from_wide(std::wstring(L"\xDC00")), "\xEF\xBF\xBD");  // lone low
}

TEST(WebViewShell, SaysTheLoaderIsMissing) {
  HWND none = nullptr;
  WebViewShell shell(none);
  const WebViewCreation creation = shell.create(WebViewOptions{}, WebViewEvents{});
  EXPECT_EQ(creation.web_view, nullptr);
  EXPECT_NE(creation.error.find("WebView2Loader.dll"), std::string::npos) << creation.error;
}

// One second of a 440 Hz tone, 8 kHz mono 16-bit PCM.
std::string tone_wav() {
  const std::uint32_t rate = 8000, samples = 8000;
  std::string out;
  auto put = [&out](std::uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
  };
  out += "RIFF";
  put(36 + samples * 2, 4);
  out += "WAVEfmt ";
  put(16, 4);
  put(1, 2);  // PCM
  put(1, 2);  // mono
  put(rate, 4);
  put(rate * 2, 4);
  put(2, 2);
  put(16, 2);
  out += "data";
  put(samples * 2, 4);
  for (std::uint32_t i = 0; i < samples; ++i) {
    const int level = (i / 9) % 2 ? 6000 : -6000;  // about 440 Hz
    put(static_cast<std::uint32_t>(level) & 0xFFFF, 2);
  }
  return out;
}

// The music player's commands for a WAV file, each answer printed: where the
// machine has no sound output, play and mode say so and the rest still holds.
TEST(Media, MciAnswersThePlayersCommandsForAWavFile) {
  TempFolder folder;
  const auto file = folder.path() / "tone.wav";
  write_bytes(file, tone_wav());
  Media media;
  auto send = [&media](const std::string& command) {
    const std::optional<std::string> answer = media.command(command);
    std::cout << command << " -> " << (answer ? '"' + *answer + '"' : "refused") << '\n';
    return answer;
  };
  const std::string path = from_wide(file.wstring());
  ASSERT_TRUE(send("open \"" + path + "\" type waveaudio alias lumarindTrack"));
  EXPECT_TRUE(send("set lumarindTrack time format milliseconds"));
  EXPECT_EQ(send("status lumarindTrack length"), "1000");
  send("play lumarindTrack");
  send("status lumarindTrack mode");
  send("pause lumarindTrack");
  EXPECT_TRUE(send("seek lumarindTrack to 500"));
  EXPECT_EQ(send("status lumarindTrack position"), "500");
  send("play lumarindTrack from 0");
  EXPECT_TRUE(send("close lumarindTrack"));
  EXPECT_FALSE(send("status lumarindTrack mode")) << "the alias is closed";
}

TEST(Media, MciRefusesAFileItCannotOpen) {
  TempFolder folder;
  const auto file = folder.path() / "not-audio.wav";
  write_bytes(file, "not a wave file");
  Media media;
  const std::string path = from_wide(file.wstring());
  EXPECT_FALSE(media.command("open \"" + path + "\" type waveaudio alias lumarindTrack"));
  EXPECT_FALSE(media.command("status lumarindTrack length"));
}

}  // namespace
}  // namespace lumarind::win32

namespace lumarind {
namespace {

// The browser's side, reduced to what a close needs: a close request quits.
class QuittingEvents final : public Events {
 public:
  Window* window = nullptr;
  int close_requests = 0;
  void on_message(std::uint32_t, std::uintptr_t) override {}
  bool on_key_down(std::optional<std::size_t>, Key, bool) override { return false; }
  void on_pointer_move(std::int32_t, std::int32_t) override {}
  void on_button_down(MouseButton, std::int32_t, std::int32_t) override {}
  void on_button_up(MouseButton, std::int32_t, std::int32_t) override {}
  void on_wheel(std::int32_t, std::int32_t, std::int32_t) override {}
  void on_pointer_left() override {}
  void on_capture_lost() override {}
  void on_size_changed(bool) override {}
  FrameView on_paint() override { return {}; }
  FrameHit on_frame_hit_test(std::int32_t, std::int32_t) override { return FrameHit::Client; }
  PixelSize on_min_track_size() override { return {}; }
  CursorShape on_cursor() override { return CursorShape::Arrow; }
  bool on_app_command(AppCommand) override { return false; }
  void on_field_changed(std::size_t) override {}
  void on_field_lost_focus(std::size_t) override {}
  void on_dpi_changed() override {}
  void on_close_requested() override {
    ++close_requests;
    if (window != nullptr) window->quit();
  }
  void on_handed_over(std::optional<std::string>) override {}
};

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
    QuittingEvents events;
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
