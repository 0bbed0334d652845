/*
 * Exercises the Windows side of the platform layer against the real system: text conversion
 * between UTF-8 and UTF-16, the error from a web view that cannot be created, and the MCI commands
 * that play a file. The media tests write their files into a temporary folder, one of them a tone
 * built in memory by tone_wav, and send command strings that refer to the opened file by its
 * alias.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <iostream>
#include <string>
#include <vector>

#include "platform/win32/services.h"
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
  // Well-formed text is checked in both directions. The ill-formed inputs further down go one way,
  // since the replacement character no longer tells what it replaced.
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
  // A null window is enough here, as creation is expected to fail with an error that names the
  // loader.
  const WebViewCreation creation = shell.create(WebViewOptions{}, WebViewEvents{});
  EXPECT_EQ(creation.web_view, nullptr);
  EXPECT_NE(creation.error.find("WebView2Loader.dll"), std::string::npos) << creation.error;
}

// One second of a 440 Hz tone, 8 kHz mono 16-bit PCM.
std::string tone_wav() {
  const std::uint32_t rate = 8000, samples = 8000;
  std::string out;
  // Appends the low bytes of v, lowest first, as WAV requires: put(8000, 4) gives 40 1F 00 00 in
  // hex.
  auto put = [&out](std::uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
  };
  out += "RIFF";
  // The RIFF size counts what follows this field: 36 bytes of headers and 16000 bytes of samples,
  // so 16036.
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
    // The sign flips every 9 samples, so a full wave takes 18 and 8000 / 18 is about 444 Hz.
    const int level = (i / 9) % 2 ? 6000 : -6000;  // about 440 Hz
    // The conversion keeps the two's complement bits: -6000 becomes E890 in hex and is written as
    // 90 E8.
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
  // The path is quoted because a temporary folder may have spaces in its name. The later commands
  // need the alias, so the test stops if opening fails.
  ASSERT_TRUE(send("open \"" + path + "\" type waveaudio alias lumarindTrack"));
  EXPECT_TRUE(send("set lumarindTrack time format milliseconds"));
  // 8000 samples at 8000 a second last 1000 milliseconds, the unit set just before.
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
  // A refused open must not leave the alias behind.
  EXPECT_FALSE(media.command("status lumarindTrack length"));
}

}  // namespace
}  // namespace lumarind::win32
