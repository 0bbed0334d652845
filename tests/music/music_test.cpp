/*
 * Runs the music player against a scripted media device, a queued file picker and a stopped clock,
 * then compares the exact commands sent and the track fields left behind. Those fields sit in an
 * app state that outlives a single test, so the fixture clears them first, and tests that loop
 * over a table call SetUp() again for each row. A typical test scripts replies, seeds the state,
 * calls one music function, then reads the command log, the player snapshot and the notice. The
 * device has no behaviour of its own: replies stay as scripted whatever is sent to it.
 */
#include "music/music.h"

#include <gtest/gtest.h>

#include <deque>
#include <map>
#include <string>
#include <vector>

#include "support/fakes.h"

namespace lumarind {
namespace {

constexpr auto ms = [](std::int64_t n) { return std::chrono::milliseconds(n); };

// A scripted MCI device: every command succeeds with an empty reply unless a
// reply (or a refusal, none) is set for its exact text. Records what it got.
struct FakeMedia final : Media {
  std::map<std::string, std::optional<std::string>> replies;
  std::vector<std::string> sent;

  std::optional<std::string> command(std::string_view text) override {
    // Logged before the reply is looked up, so refused commands appear in `sent` too; the tests of
    // failing commands rely on that.
    sent.emplace_back(text);
    const auto it = replies.find(std::string(text));
    return it == replies.end() ? std::optional<std::string>("") : it->second;
  }
  // Scripts the two queries that make up a poll. The replies stay until replaced, so a play or
  // pause sent in between does not change what a later poll reads.
  void status(std::string position, std::string mode) {
    replies["status lumarindTrack position"] = std::move(position);
    replies["status lumarindTrack mode"] = std::move(mode);
  }
};

struct FakeFilePicker final : FilePicker {
  std::deque<std::optional<std::filesystem::path>> answers;
  std::vector<std::vector<FileFilter>> requests;
  std::optional<std::filesystem::path> choose_file(
      const std::vector<FileFilter>& filters) override {
    requests.push_back(filters);
    // Running out of answers counts as a cancelled dialog, the same as a queued nullopt, and keeps
    // front() from being called on an empty deque.
    if (answers.empty()) return std::nullopt;
    auto answer = answers.front();
    answers.pop_front();
    return answer;
  }
};

struct FakeClock final : Clock {
  // No test here moves the time.
  Instant at{std::chrono::seconds(100)};
  Instant now() const override { return at; }
  LocalTime local_time() const override { return {}; }
};

// A copy of the four track fields of the app state, compared as a whole. The default value is also
// the state with no track: empty name, zero length and position, not playing.
struct Player {
  std::string name;
  std::uint32_t length = 0, position = 0;
  bool playing = false;
  bool operator==(const Player&) const = default;
};

Player player() {
  return with_app_state([](AppState& s) {
    return Player{s.track_name, s.track_length_ms, s.track_position_ms, s.playing};
  });
}

// Writes the state directly and sends nothing to the device, so a test can start with a loaded
// track and an empty command log.
void set_player(const Player& p) {
  with_app_state([&](AppState& s) {
    s.track_name = p.name;
    s.track_length_ms = p.length;
    s.track_position_ms = p.position;
    s.playing = p.playing;
  });
}

std::optional<std::string> notice() {
  return with_app_state([](AppState& s) {
    return s.notice ? std::optional<std::string>(s.notice->text) : std::nullopt;
  });
}

// SetUp() resets only the app state, not the fakes. Tests that call it per row must also replace
// `media` or clear its log, or commands from the row before would be counted.
class Music : public ::testing::Test {
 protected:
  void SetUp() override {
    with_app_state([](AppState& s) {
      s.track_name.clear();
      s.track_length_ms = s.track_position_ms = 0;
      s.playing = false;
      s.notice.reset();
      // Needed between rows of the tick test: its row without a panel follows one with the Music
      // panel, and would poll if that panel were still open.
      s.panel.reset();
    });
  }
  FakeMedia media;
  FakeFilePicker picker;
  FakeClock clock;
};

TEST(ParseMs, AcceptsOnlyAnOptionalPlusAndDecimalDigitsThatFit) {
  const struct {
    std::string_view text;
    // Empty means refused. 4294967295 is the largest 32-bit value; one more is refused rather than
    // wrapped to 0. A lone plus has no digits, and digits outside ASCII do not count.
    std::optional<std::uint32_t> value;
  } cases[] = {
      {"0", 0u},          {"+5", 5u},
      {"000120", 120u},   {"4294967295", 4294967295u},
      {"4294967296", {}}, {"99999999999999999999", {}},
      {"", {}},           {"+", {}},
      {"++1", {}},        {"-1", {}},
      {" 12", {}},        {"12 ", {}},
      {"1e3", {}},        {"0x10", {}},
      {"١٢", {}},
  };
  for (const auto& c : cases) EXPECT_EQ(parse_ms(c.text), c.value) << c.text;
}

// The path ends up between quotes in the open command, so a quote inside it would end it early and
// turn the rest into command words. The local-file rule is decided before the extension: the empty
// path fails both and gets the local-file notice.
TEST(CheckTrackPath, RefusesAnythingButLocalMp3AndWavFiles) {
  const std::string local(notices::choose_local_file), audio(notices::choose_audio_file);
  const struct {
    // The row with a NUL gives its length, 10, because a plain literal would be cut at the NUL and
    // lose its extension.
    std::string path;
    std::string refusal;  // empty: accepted
    // Only the last extension of the file name counts, in either case: `a.mp3.bak` and
    // `dir.mp3\file` are refused. `.Wav` is accepted, though std::filesystem treats such a name as
    // having no extension.
    std::string type, name;
  } cases[] = {
      {"C:\\Music\\Song.MP3", "", "mpegvideo", "Song.MP3"},
      {"D:/tracks/loop.wav", "", "waveaudio", "loop.wav"},
      {"C:\\Music\\.Wav", "", "waveaudio", ".Wav"},
      {"C:\\Música\\canción.mp3", "", "mpegvideo", "canción.mp3"},
#ifndef _WIN32
      {"/home/me/a.mp3", "", "mpegvideo", "a.mp3"},
#endif
      {"\\\\server\\share\\a.mp3", local, "", ""},
      {"\\\\?\\C:\\a.mp3", local, "", ""},
      {"//server/share/a.mp3", local, "", ""},
      {"C:\\a\"b.mp3", local, "", ""},
      {"C:\\a.mp3\" type waveaudio alias x", local, "", ""},
      {std::string("C:\\a\0b.mp3", 10), local, "", ""},
      {"C:\\a\tb.mp3", local, "", ""},
      {"C:\\a\x7f.mp3", local, "", ""},
      {"C:\\a\xc2\x85.mp3", local, "", ""},  // U+0085, a C1 control
      {"C:\\a\xff.mp3", local, "", ""},      // not UTF-8
      {"Music\\a.mp3", local, "", ""},
      {"C:a.mp3", local, "", ""},
      {"", local, "", ""},
      {"C:\\a.mp4", audio, "", ""},
      {"C:\\a", audio, "", ""},
      {"C:\\a.", audio, "", ""},
      {"C:\\a.mp3.bak", audio, "", ""},
      {"C:\\dir.mp3\\file", audio, "", ""},
      {"C:\\a.mp3 ", audio, "", ""},
  };
  for (const auto& c : cases) {
    const TrackCheck check = check_track_path(c.path);
    EXPECT_EQ(check.refusal, c.refusal) << c.path;
    // A file is present exactly when there is no refusal. ASSERT stops here on a mismatch, before
    // the fields are compared.
    ASSERT_EQ(check.file.has_value(), c.refusal.empty()) << c.path;
    if (check.file) {
      EXPECT_EQ(check.file->device_type, c.type) << c.path;
      EXPECT_EQ(check.file->name, c.name) << c.path;
    }
  }
}

TEST_F(Music, ChoosingAFileOpensMeasuresAndPlaysIt) {
  // The space shows why the path is quoted in the command, and the capitals must survive in the
  // track name while still selecting mpegvideo.
  picker.answers.push_back(std::filesystem::path("C:\\Music\\Long Song.MP3"));
  media.replies["status lumarindTrack length"] = "183500";
  media.status("20", "playing");
  music_choose(media, picker, clock);

  ASSERT_EQ(picker.requests.size(), 1u);
  ASSERT_EQ(picker.requests[0].size(), 1u);
  EXPECT_EQ(picker.requests[0][0].description, "Audio (*.mp3;*.wav)");
  EXPECT_EQ(picker.requests[0][0].patterns, (std::vector<std::string>{"*.mp3", "*.wav"}));
  // The order matters: close frees the alias before open reuses it, and the time format is set
  // before the length is read, so the length comes in milliseconds. The last two commands are the
  // poll after play.
  EXPECT_EQ(media.sent, (std::vector<std::string>{
                            "close lumarindTrack",
                            "open \"C:\\Music\\Long Song.MP3\" type mpegvideo alias lumarindTrack",
                            "set lumarindTrack time format milliseconds",
                            "status lumarindTrack length",
                            "play lumarindTrack",
                            "status lumarindTrack position",
                            "status lumarindTrack mode",
                        }));
  // The position of 20 can only come from the poll after play, as nothing else reports it.
  EXPECT_EQ(player(), (Player{"Long Song.MP3", 183500, 20, true}));
  EXPECT_EQ(notice(), std::nullopt);
}

TEST_F(Music, CancelledOrRefusedChoicesLeaveThePlayerAlone) {
  // Playing and partway through, so that a change to any of the four fields would show.
  const Player before{"old.wav", 5000, 1200, true};
  const struct {
    std::optional<std::filesystem::path> answer;
    std::optional<std::string> notice;
  } cases[] = {
      {std::nullopt, std::nullopt},
      {std::filesystem::path("\\\\nas\\music\\a.mp3"), "Choose a local file."},
      {std::filesystem::path("relative.mp3"), "Choose a local file."},
      {std::filesystem::path("C:\\clip.mp4"), "Choose an MP3 or WAV file."},
  };
  for (const auto& c : cases) {
    SetUp();
    set_player(before);
    media.sent.clear();
    // Replaces the whole queue with one answer, so nothing unused carries over to the next row.
    picker.answers = {c.answer};
    music_choose(media, picker, clock);
    // Not even a close may be sent: the choice has to be checked before the current track is given
    // up.
    EXPECT_TRUE(media.sent.empty());
    EXPECT_EQ(player(), before);
    EXPECT_EQ(notice(), c.notice);
  }
}

TEST_F(Music, AFileTheDeviceCannotPlayLeavesNoTrack) {
  const std::string open = "open \"C:\\a.wav\" type waveaudio alias lumarindTrack";
  const std::string format = "set lumarindTrack time format milliseconds";
  const std::string length = "status lumarindTrack length";
  const struct {
    std::string command;
    std::optional<std::string> reply;
  } cases[] = {
      {open, std::nullopt}, {format, std::nullopt}, {length, std::nullopt},
      {length, "0"},        {length, "n/a"},        {length, ""},
  };
  for (const auto& c : cases) {
    SetUp();
    set_player({"playing.mp3", 90000, 30000, true});
    media = FakeMedia{};
    media.replies[length] = "4000";
    // Must come after the default length of 4000: rows about the length overwrite it, while the
    // open and format rows keep a good length and fail only at their own command.
    media.replies[c.command] = c.reply;
    picker.answers = {std::filesystem::path("C:\\a.wav")};
    music_choose(media, picker, clock);
    // The earlier track is gone too, since its device was closed before the new file was tried.
    EXPECT_EQ(player(), Player{}) << c.command;
    EXPECT_EQ(notice(), "Windows could not play this file.") << c.command;
    // At least two commands, so that the first and last close are different entries; a single
    // close would satisfy both checks below. The closing one is expected even when open itself was
    // refused.
    ASSERT_GE(media.sent.size(), 2u);
    EXPECT_EQ(media.sent.front(), "close lumarindTrack");
    EXPECT_EQ(media.sent.back(), "close lumarindTrack");
  }
}

TEST_F(Music, AFailedFirstPlayKeepsTheTrackLoadedAndPaused) {
  picker.answers.push_back(std::filesystem::path("C:\\a.mp3"));
  // The leading plus is accepted, giving 61000.
  media.replies["status lumarindTrack length"] = "+61000";
  media.replies["play lumarindTrack"] = std::nullopt;
  media.status("0", "stopped");
  music_choose(media, picker, clock);
  EXPECT_EQ(player(), (Player{"a.mp3", 61000, 0, false}));
  EXPECT_EQ(notice(), "Playback could not start.");
}

// Playback restarts at position 0 or within the last 100 ms: of 60000, 59899 resumes and 59900
// restarts. Near the 32-bit maximum, adding 100 to max - 50 would wrap to 49 and look far from the
// end. An unreadable position counts as 0.
TEST_F(Music, PlayPauseChoosesPauseResumeOrRestartFromThePoll) {
  constexpr std::uint32_t max = 4294967295u;
  const struct {
    std::uint32_t length;
    std::string position, mode;
    std::string expected;
  } cases[] = {
      {60000, "30000", "playing", "pause lumarindTrack"},
      {60000, "30000", "paused", "play lumarindTrack"},
      {60000, "0", "paused", "play lumarindTrack from 0"},
      {60000, "59899", "paused", "play lumarindTrack"},
      {60000, "59900", "stopped", "play lumarindTrack from 0"},
      {60000, "60000", "stopped", "play lumarindTrack from 0"},
      {max, std::to_string(max - 50), "paused", "play lumarindTrack from 0"},
      {60000, "garbled", "paused", "play lumarindTrack from 0"},
  };
  for (const auto& c : cases) {
    SetUp();
    // The stored position of 1 and paused flag are deliberately stale; the row expecting a pause
    // passes only if the device is asked first.
    set_player({"a.mp3", c.length, 1, false});
    media = FakeMedia{};
    media.status(c.position, c.mode);
    music_toggle(media, clock);
    // Two queries, the chosen command, then two queries again to refresh the state.
    ASSERT_EQ(media.sent.size(), 5u);
    EXPECT_EQ(media.sent[0], "status lumarindTrack position");
    EXPECT_EQ(media.sent[2], c.expected) << c.position << " " << c.mode;
    EXPECT_EQ(media.sent[3], "status lumarindTrack position");
    EXPECT_EQ(notice(), std::nullopt);
  }
}

TEST_F(Music, AFailedPlayOrPauseSaysPlaybackIsUnavailable) {
  for (const std::string mode : {"playing", "paused"}) {
    SetUp();
    set_player({"a.mp3", 60000, 0, false});
    media = FakeMedia{};
    // Not 0, because that would send `play lumarindTrack from 0`, a different text from the
    // refused one, and the fake would let it succeed.
    media.status("1000", mode);
    media.replies["pause lumarindTrack"] = std::nullopt;
    media.replies["play lumarindTrack"] = std::nullopt;
    music_toggle(media, clock);
    EXPECT_EQ(notice(), "Playback unavailable.") << mode;
  }
}

// The first command is the seek itself, so the target comes from the stored position without a
// fresh poll. It is clamped to the track: 4000 - 10000 gives 0, and 55000 + 10000 gives 60000.
TEST_F(Music, SeekingMovesFromTheLastPollWithinTheTrack) {
  const struct {
    std::uint32_t position, length;
    bool playing;
    // The extreme rows need arithmetic wider than 32 bits, since the seconds are multiplied by
    // 1000 before clamping.
    std::int32_t seconds;
    std::string target;
  } cases[] = {
      {4000, 60000, true, -10, "0"},
      {55000, 60000, false, 10, "60000"},
      {20000, 60000, false, 10, "30000"},
      {20000, 60000, true, -10, "10000"},
      {0, 0, false, 10, "0"},
      {1000, 4294967295u, true, 2147483647, "4294967295"},
      {1000, 60000, false, -2147483647 - 1, "0"},
  };
  for (const auto& c : cases) {
    SetUp();
    set_player({"a.mp3", c.length, c.position, c.playing});
    media = FakeMedia{};
    media.replies["seek lumarindTrack to " + c.target] = std::nullopt;  // result ignored
    media.status(c.target, c.playing ? "playing" : "paused");
    music_seek(media, c.seconds);
    std::vector<std::string> expected = {"seek lumarindTrack to " + c.target};
    // An MCI seek leaves the device stopped, so a playing track has to be started again; a paused
    // one must stay paused.
    if (c.playing) expected.push_back("play lumarindTrack");
    expected.push_back("status lumarindTrack position");
    expected.push_back("status lumarindTrack mode");
    EXPECT_EQ(media.sent, expected) << c.position << " " << c.seconds;
    EXPECT_EQ(player().playing, c.playing);
    EXPECT_EQ(notice(), std::nullopt);
  }
}

TEST_F(Music, PollReadsPositionAndModeAndTreatsFailuresAsStopped) {
  const struct {
    std::optional<std::string> position, mode;
    std::uint32_t expected_position;
    bool expected_playing;
  } cases[] = {
      {"1234", "playing", 1234, true},    {"1234", "paused", 1234, false},
      {std::nullopt, "playing", 0, true}, {"-5", std::nullopt, 0, false},
      {"12", "Playing", 12, false},       {"12", "playing ", 12, false},
  };
  for (const auto& c : cases) {
    SetUp();
    // Starts at 999 and playing, so a field the poll failed to overwrite would show. Position and
    // mode fail separately: a refused position gives 0 yet keeps playing, and a mode counts only
    // if it is exactly `playing`.
    set_player({"a.mp3", 60000, 999, true});
    media = FakeMedia{};
    media.replies["status lumarindTrack position"] = c.position;
    media.replies["status lumarindTrack mode"] = c.mode;
    music_poll(media);
    EXPECT_EQ(player(), (Player{"a.mp3", 60000, c.expected_position, c.expected_playing}));
  }
}

// Just enough platform for the tick: only media() is used.
struct MediaOnlyPlatform final : Platform {
  // Borrowed, not owned: the fake must outlive the platform. Here it belongs to the fixture.
  FakeMedia& media_;
  explicit MediaOnlyPlatform(FakeMedia& m) : media_(m) {}
  Window* create_main_window(Events&, PixelSize) override { return nullptr; }
  // Aborting makes an unexpected use of another service end the run at once instead of passing
  // unnoticed.
  TextFields& text_fields() override { std::abort(); }
  WebViewShell& web_views() override { std::abort(); }
  Media& media() override { return media_; }
  FilePicker& file_picker() override { std::abort(); }
  Shell& shell() override { std::abort(); }
  Keyboard& keyboard() override { std::abort(); }
  Clock& clock() override { std::abort(); }
  System& system() override { std::abort(); }
  ProfileClaim claim_profile(const std::filesystem::path&,
                             const std::optional<std::string>&) override {
    std::abort();
  }
  void show_error(std::string_view, std::string_view) override { std::abort(); }
  void run() override {}
  void destroy_main_window() override {}
};

TEST_F(Music, TheTickPollsOnlyAnOpenMusicPanelWithATrackAfter200Ms) {
  const Instant start{std::chrono::seconds(50)};
  const struct {
    std::optional<PanelKind> panel;
    std::uint32_t length;
    // Time since the last poll. 200.999 ms is not enough and 201 ms is, which pins the limit to
    // whole milliseconds above 200.
    Duration since;
    bool polls;
  } cases[] = {
      {PanelKind::Music, 60000, ms(201), true},
      {PanelKind::Music, 60000, ms(200) + std::chrono::microseconds(999), false},
      {PanelKind::Music, 0, ms(500), false},
      {std::nullopt, 60000, ms(500), false},
      {PanelKind::Orbit, 60000, ms(500), false},
  };
  for (const auto& c : cases) {
    SetUp();
    set_player({"a.mp3", c.length, 0, true});
    with_app_state([&](AppState& s) {
      if (c.panel) s.panel = Panel{*c.panel, std::nullopt};
    });
    media = FakeMedia{};
    media.status("700", "playing");
    MediaOnlyPlatform platform(media);
    FakeWindow window;
    Browser browser = make_browser("/profile", platform, window);
    browser.music_polled_at = start;
    EXPECT_EQ(music_tick(browser, start + c.since), c.polls);
    // The poll time moves only when a poll happens; if skipped ticks moved it too, frequent ticks
    // would keep putting the next poll off.
    EXPECT_EQ(browser.music_polled_at, c.polls ? start + c.since : start);
    EXPECT_EQ(media.sent.size(), c.polls ? 2u : 0u);
    EXPECT_EQ(player().position, c.polls ? 700u : 0u);
  }
}

TEST_F(Music, ShutdownClosesTheDeviceOnlyWhenATrackIsLoaded) {
  music_shutdown(media);
  EXPECT_TRUE(media.sent.empty());
  // Even a 1 ms track, paused at its start, counts as loaded.
  set_player({"a.mp3", 1, 0, false});
  music_shutdown(media);
  // The log was not cleared in between, so this single close covers both calls.
  EXPECT_EQ(media.sent, std::vector<std::string>{"close lumarindTrack"});
}

}  // namespace
}  // namespace lumarind
