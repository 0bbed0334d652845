// The player against the headless backend's MCI device, whose position runs
// with the manual clock.
#include <gtest/gtest.h>

#include "music/music.h"
#include "platform/headless/headless.h"

namespace lumarind {
namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;

// The track as the app state shows it. Comparing whole values catches a field that changed when it
// should not have, and a default Reading stands for no track.
struct Reading {
  std::string name;
  std::uint32_t length = 0, position = 0;
  bool playing = false;
  bool operator==(const Reading&) const = default;
};

// Reads the stored state, not the device. After the clock moves, the position here is stale until
// a poll or a music call refreshes it.
Reading reading() {
  return with_app_state([](AppState& s) {
    return Reading{s.track_name, s.track_length_ms, s.track_position_ms, s.playing};
  });
}

std::string notice_text() {
  return with_app_state([](AppState& s) { return s.notice ? s.notice->text : std::string(); });
}

// The app state outlives a single test, so SetUp replaces it whole. The platform is a member and
// is built anew for each test, with its own clock and device.
class MusicDevice : public ::testing::Test {
 protected:
  void SetUp() override {
    with_app_state([](AppState& s) { s = AppState{}; });
    platform.add_media_file("C:\\Music\\Song.MP3", 180000);
    platform.add_media_file("C:\\Music\\short.wav", 8000);
  }
  // The answer has to be queued first, because music_choose asks the dialog during the call.
  void choose(std::string path) {
    platform.queue_dialog_answer(std::filesystem::path(std::move(path)));
    music_choose(platform);
  }
  HeadlessPlatform platform;
};

TEST_F(MusicDevice, PlaysPausesResumesAndSeeksAlongTheClock) {
  choose("C:\\Music\\Song.MP3");
  EXPECT_EQ(reading(), (Reading{"Song.MP3", 180000, 0, true}));

  // Advancing the clock moves the device alone. The poll brings the 4000 ms into the app state,
  // and the seek then counts from there: 4000 - 10000 is held at 0.
  platform.advance(seconds(4));
  music_poll(platform.media());
  EXPECT_EQ(reading().position, 4000u);
  music_seek(platform, -10);  // back 10 s at 0:04 goes to 0:00, still playing
  EXPECT_EQ(reading(), (Reading{"Song.MP3", 180000, 0, true}));

  platform.advance(seconds(30));
  music_toggle(platform);  // pause at 0:30
  EXPECT_EQ(reading(), (Reading{"Song.MP3", 180000, 30000, false}));
  // A minute passes while paused and adds nothing, so the seek goes from 30000 to 40000. Two
  // seconds of play after the toggle give 42000.
  platform.advance(seconds(60));
  music_seek(platform, 10);  // a seek while paused stays paused
  EXPECT_EQ(reading(), (Reading{"Song.MP3", 180000, 40000, false}));
  music_toggle(platform);  // goes on from there
  platform.advance(seconds(2));
  music_poll(platform.media());
  EXPECT_EQ(reading(), (Reading{"Song.MP3", 180000, 42000, true}));
  EXPECT_EQ(notice_text(), "");
}

TEST_F(MusicDevice, PlayAtTheEndStartsOver) {
  choose("C:\\Music\\short.wav");
  platform.advance(seconds(5));
  music_poll(platform.media());
  // 5000 + 10000 is past the 8000 ms length, so the target is 8000. The play from there is over at
  // once and the next poll finds the device not playing. The toggle then starts from 0, which the
  // 500 ms reading proves.
  music_seek(platform, 10);  // forward within the last 10 s goes to the end
  platform.advance(milliseconds(50));
  music_poll(platform.media());
  EXPECT_EQ(reading(), (Reading{"short.wav", 8000, 8000, false}));
  music_toggle(platform);
  platform.advance(milliseconds(500));
  music_poll(platform.media());
  EXPECT_EQ(reading(), (Reading{"short.wav", 8000, 500, true}));
}

TEST_F(MusicDevice, AFileTheDeviceRefusesReplacesAPlayingTrackByNone) {
  choose("C:\\Music\\Song.MP3");
  ASSERT_TRUE(reading().playing);
  // The playing track is gone by the time the new file fails, so the state ends empty and the
  // device closed, with no return to the old track.
  choose("C:\\Music\\missing.mp3");
  EXPECT_EQ(reading(), Reading{});
  EXPECT_EQ(notice_text(), "Windows could not play this file.");
  EXPECT_FALSE(platform.media_open());

  choose("C:\\Music\\short.wav");
  // Set only after short.wav has started, so the failure falls on the play of Song.MP3. That file
  // is open and measured by then and stays loaded at 0. A failed play from the toggle gives a
  // different notice.
  platform.fail_next_media(MediaVerb::Play);
  choose("C:\\Music\\Song.MP3");
  EXPECT_EQ(reading(), (Reading{"Song.MP3", 180000, 0, false}));
  EXPECT_EQ(notice_text(), "Playback could not start.");
  platform.fail_next_media(MediaVerb::Play);
  music_toggle(platform);
  EXPECT_EQ(notice_text(), "Playback unavailable.");

  music_shutdown(platform.media());
  EXPECT_FALSE(platform.media_open());
}

}  // namespace
}  // namespace lumarind
