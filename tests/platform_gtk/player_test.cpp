/*
 * Plays generated wave files through real GStreamer pipelines and checks lengths, positions and
 * the playing state. The fixture writes a 1.5 s tone and skips the tests where this machine cannot
 * open it. The output is a fakesink with sync=true, which makes no sound but takes the data at
 * playing speed, so time passes as it would with real output. The pipeline runs on its own
 * threads, and the tests wait for its changes with eventually(). The last test puts the command
 * interpreter on top of the same player.
 */
#include "platform/gtk/player.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <functional>
#include <string>
#include <thread>

#include "support/temp_folder.h"

namespace lumarind::gtk {
namespace {

using lumarind::testing::TempFolder;
using lumarind::testing::write_bytes;

// Writes the low byte first, as RIFF files need, whatever the byte order of the machine. 36
// becomes 24 00 00 00 in hex.
void put_u32(std::string& out, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) out += static_cast<char>((v >> (8 * i)) & 0xFF);
}
void put_u16(std::string& out, std::uint16_t v) {
  out += static_cast<char>(v & 0xFF);
  out += static_cast<char>(v >> 8);
}

// A mono 16-bit wave file of a quiet 440 Hz tone; `format` 1 is PCM.
std::string wave_file(std::uint32_t milliseconds, std::uint32_t rate = 8000,
                      std::uint16_t format = 1) {
  // 8000 * 1500 / 1000 gives 12000 samples, or 24000 bytes. The product is formed in 32 bits, so
  // rate times milliseconds has to stay below 2^32.
  const std::uint32_t samples = rate * milliseconds / 1000;
  std::string out = "RIFF";
  // Counts all bytes after this field: 4 for WAVE, 24 for the format chunk and 8 for the data
  // chunk's header make 36, plus the samples.
  put_u32(out, 36 + samples * 2);
  out += "WAVEfmt ";
  put_u32(out, 16);
  put_u16(out, format);
  put_u16(out, 1);  // mono
  put_u32(out, rate);
  // Bytes per second, then bytes per sample frame, then bits per sample. All three follow from
  // mono 16-bit sound and must be changed together.
  put_u32(out, rate * 2);
  put_u16(out, 2);
  put_u16(out, 16);
  out += "data";
  put_u32(out, samples * 2);
  for (std::uint32_t i = 0; i < samples; ++i) {
    const double t = static_cast<double>(i) / rate;
    // Goes through the signed type first, because converting a negative floating-point value
    // straight to an unsigned type is undefined.
    put_u16(out,
            static_cast<std::uint16_t>(static_cast<std::int16_t>(800 * std::sin(6.283 * 440 * t))));
  }
  return out;
}

// Waits (a few seconds at most) for a condition the pipeline reaches by itself.
bool eventually(const std::function<bool()>& condition) {
  // Gives up after ten seconds and looks every 20 ms, so a condition that holds early ends the
  // wait early.
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (std::chrono::steady_clock::now() < until) {
    if (condition()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  // One last look, for a condition that came true during the final sleep.
  return condition();
}

class PlaybinPlayerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    wav_ = folder_.path() / "tone.wav";
    write_bytes(wav_, wave_file(1500));
    // The open is also the probe for the needed plugins. Skipping in SetUp keeps the test body
    // from running, so the tests may rely on wav_ being playable.
    if (!player_.open(wav_, mci::DeviceType::WaveAudio)) {
      GTEST_SKIP() << "GStreamer cannot play wave files here (playbin or wavparse missing)";
    }
  }

  // Members are destroyed in reverse order, so player_ goes before the folder that holds its file.
  TempFolder folder_;
  std::filesystem::path wav_;
  PlaybinPlayer player_{"fakesink sync=true"};
};

TEST_F(PlaybinPlayerTest, OpensAWaveFileWithItsLength) {
  PlaybinPlayer player("fakesink sync=true");
  const auto length = player.open(wav_, mci::DeviceType::WaveAudio);
  ASSERT_TRUE(length);
  // The length is measured by the pipeline, so a few milliseconds of difference are allowed. An
  // opened file rests at 0 until play() is called.
  EXPECT_NEAR(static_cast<double>(*length), 1500.0, 5.0);
  EXPECT_FALSE(player.playing());
  EXPECT_EQ(player.position(), 0u);
  // The MPEG device reads wave files too.
  EXPECT_TRUE(player.open(wav_, mci::DeviceType::MpegVideo));
}

TEST_F(PlaybinPlayerTest, RefusesWhatItCannotPlay) {
  // Tries a missing file, text under a wave name, a false MP3 and a folder. The last call shows
  // that failed opens leave nothing behind that could be played.
  PlaybinPlayer player("fakesink sync=true");
  const auto text = folder_.path() / "notes.wav";
  write_bytes(text, "just some text, not a sound\n");
  const auto mp3_named = folder_.path() / "tone.mp3";
  write_bytes(mp3_named, "ID3 not really");
  EXPECT_FALSE(player.open(folder_.path() / "missing.wav", mci::DeviceType::WaveAudio));
  EXPECT_FALSE(player.open(text, mci::DeviceType::WaveAudio));
  EXPECT_FALSE(player.open(text, mci::DeviceType::MpegVideo));
  EXPECT_FALSE(player.open(mp3_named, mci::DeviceType::WaveAudio));
  EXPECT_FALSE(player.open(folder_.path(), mci::DeviceType::MpegVideo));
  EXPECT_FALSE(player.play(0, 100));  // nothing open
}

// The pipeline starts, then fails while it prerolls: no decoder reads the data.
TEST_F(PlaybinPlayerTest, RefusesAWaveFileNoDecoderReads) {
  const auto unknown = folder_.path() / "unknown.wav";
  // The file is complete and its sizes are right; only the format tag differs from the PCM tone.
  write_bytes(unknown, wave_file(1500, 8000, 0x7A7A));
  PlaybinPlayer player("fakesink sync=true");
  EXPECT_FALSE(player.open(unknown, mci::DeviceType::WaveAudio));
  EXPECT_FALSE(player.playing());
  // The next file opens as if nothing had gone wrong.
  EXPECT_TRUE(player.open(wav_, mci::DeviceType::WaveAudio));
}

// A sink that is slow to take its first buffers: the open waits for it.
TEST_F(PlaybinPlayerTest, OpensOnceASlowOutputHasPrerolled) {
  // The identity element sleeps 300000 microseconds, or 0.3 s, for each buffer. An open that did
  // not wait for the first one to arrive could not report the length reliably.
  PlaybinPlayer player("identity sleep-time=300000 ! fakesink sync=true");
  const auto length = player.open(wav_, mci::DeviceType::WaveAudio);
  ASSERT_TRUE(length);
  EXPECT_NEAR(static_cast<double>(*length), 1500.0, 5.0);
  ASSERT_TRUE(player.play(0, *length));
  EXPECT_TRUE(player.playing());
}

TEST_F(PlaybinPlayerTest, PlaysHoldsAndSeeks) {
  const std::uint32_t length = *player_.open(wav_, mci::DeviceType::WaveAudio);
  ASSERT_TRUE(player_.play(0, length));
  EXPECT_TRUE(player_.playing());
  ASSERT_TRUE(eventually([&] { return player_.position() >= 200; }));
  ASSERT_TRUE(player_.hold());
  EXPECT_FALSE(player_.playing());
  // The pause of 150 ms would move the position if the pipeline were still running, so equal
  // readings show that it is held.
  const std::uint32_t held = player_.position();
  std::this_thread::sleep_for(std::chrono::milliseconds(150));
  EXPECT_EQ(player_.position(), held);

  ASSERT_TRUE(player_.seek(1000));
  EXPECT_FALSE(player_.playing());
  // The new position is exact and visible at once, with no wait after the seek.
  EXPECT_EQ(player_.position(), 1000u);
}

TEST_F(PlaybinPlayerTest, StopsByItselfAtTheEndOfThePlay) {
  const std::uint32_t length = *player_.open(wav_, mci::DeviceType::WaveAudio);
  // Leaves about 200 ms to play. Once it stops, the position must equal the stop exactly, not the
  // last buffer's time.
  ASSERT_TRUE(player_.play(1300, length));
  ASSERT_TRUE(eventually([&] { return !player_.playing(); }));
  EXPECT_EQ(player_.position(), length);

  // A play with its own stop ends there, short of the length.
  ASSERT_TRUE(player_.play(200, 400));
  ASSERT_TRUE(eventually([&] { return !player_.playing(); }));
  EXPECT_EQ(player_.position(), 400u);

  // From the end to the end: over at once.
  ASSERT_TRUE(player_.play(length, length));
  EXPECT_FALSE(player_.playing());
  EXPECT_EQ(player_.position(), length);
}

// The music player's own command strings, served over the playbin.
TEST_F(PlaybinPlayerTest, ServesTheMusicPlayersCommandStrings) {
  // SetUp left the file open in the player. Closing it lets the interpreter, which starts with no
  // device of its own, do the opening.
  player_.close();
  mci::Interpreter device(player_);
  const std::string open = "open \"" + wav_.string() + "\" type waveaudio alias lumarindTrack";
  EXPECT_EQ(device.command(open), "");
  EXPECT_EQ(device.command("set lumarindTrack time format milliseconds"), "");
  const auto length = device.command("status lumarindTrack length");
  ASSERT_TRUE(length);
  EXPECT_NEAR(std::stod(*length), 1500.0, 5.0);
  EXPECT_EQ(device.command("play lumarindTrack"), "");
  EXPECT_EQ(device.command("status lumarindTrack mode"), "playing");
  ASSERT_TRUE(eventually([&] {
    const auto position = device.command("status lumarindTrack position");
    // The reply is tested before it is converted, since a refused command has no text to read.
    return position && std::stoul(*position) >= 100;
  }));
  EXPECT_EQ(device.command("pause lumarindTrack"), "");
  EXPECT_EQ(device.command("status lumarindTrack mode"), "paused");
  EXPECT_EQ(device.command("seek lumarindTrack to 1499"), "");
  EXPECT_EQ(device.command("status lumarindTrack position"), "1499");
  EXPECT_EQ(device.command("close lumarindTrack"), "");
  // The alias ends with the close, so asking for the mode is refused and does not report a stopped
  // device.
  EXPECT_EQ(device.command("status lumarindTrack mode"), std::nullopt);
  // A file that is not there opens nothing.
  EXPECT_EQ(device.command("open \"" + (folder_.path() / "missing.mp3").string() +
                           "\" type mpegvideo alias lumarindTrack"),
            std::nullopt);
}

}  // namespace
}  // namespace lumarind::gtk
