// The MCI command-string interpreter over a fake player that records what it
// is asked to do and reports a position the test sets.
#include "platform/mci/mci.h"

#include <gtest/gtest.h>

#include <map>
#include <set>

namespace lumarind::mci {
namespace {

// Answers from fields the test sets and writes down what it is asked to do. Its position does not
// advance by itself: at changes only when a test sets it or when play() or seek() stores a new
// value, so every expected number is exact. position(), playing() and admits() leave no entry in
// calls, which is why steps that only query the device expect an empty string.
class FakePlayer final : public Player {
 public:
  std::map<std::filesystem::path, std::uint32_t> files;  // what open() can play
  std::set<Verb> refused;                                // verbs admits() refuses
  std::uint32_t at = 0;
  bool running = false;
  std::string calls;  // "open /a mpeg; play 0 9; ..."

  // Logs before it looks the file up, so a missing file still leaves an open entry. That tells a
  // refusal by the player from one the interpreter made without asking it. The value returned is
  // the track's length in milliseconds.
  std::optional<std::uint32_t> open(const std::filesystem::path& file, DeviceType type) override {
    log("open " + file.string() + (type == DeviceType::MpegVideo ? " mpeg" : " wave"));
    const auto it = files.find(file);
    if (it == files.end()) return std::nullopt;
    return it->second;
  }
  void close() override { log("close"); }
  // Puts the position at the start of the range and leaves it there: after "play 0 5000"
  // position() is 0 and playing() stays true until hold() or seek() ends it.
  bool play(std::uint32_t from, std::uint32_t to) override {
    log("play " + std::to_string(from) + " " + std::to_string(to));
    at = from;
    running = true;
    return true;
  }
  // Keeps the position, so a later play without a start goes on from the same place. The fake
  // knows only running or not; paused and stopped look the same here.
  bool hold() override {
    log("hold");
    running = false;
    return true;
  }
  bool seek(std::uint32_t position) override {
    log("seek " + std::to_string(position));
    at = position;
    running = false;
    return true;
  }
  std::uint32_t position() const override { return at; }
  bool playing() const override { return running; }
  bool admits(Verb verb) override { return refused.count(verb) == 0; }

 private:
  void log(const std::string& call) { calls += (calls.empty() ? "" : "; ") + call; }
};

using Result = std::optional<std::string>;
// A carried out command with nothing to report gives an empty string, a refused one gives no
// value. The two must stay distinct, or a refusal would pass for a success.
const Result ok = std::string();
const Result refused = std::nullopt;

struct Step {
  const char* command;
  Result result;
  const char* calls;  // what the player was asked, in order
};

// Clears the log before each command, so calls belongs to that command alone. The steps share one
// interpreter and one player, so a step builds on the state its predecessors left and the order
// matters.
void run(Interpreter& mci, FakePlayer& player, std::initializer_list<Step> steps) {
  for (const Step& s : steps) {
    player.calls.clear();
    EXPECT_EQ(mci.command(s.command), s.result) << s.command;
    EXPECT_EQ(player.calls, s.calls) << s.command;
  }
}

struct Open : ::testing::Test {
  FakePlayer player;
  Interpreter mci{player};
  // Opens the 5000 ms track under the alias the tests use, then empties the log so that this open
  // does not show up in their expectations. A failed ASSERT here keeps the test body from running.
  void SetUp() override {
    player.files = {{"/m/song.mp3", 5000}, {"/m/a b.wav", 800}};
    ASSERT_EQ(mci.command("open \"/m/song.mp3\" type mpegvideo alias lumarindTrack"), ok);
    player.calls.clear();
  }
};

TEST(MciWords, SplitsOnBlanksAndKeepsQuotedWordsWhole) {
  using Words = std::vector<std::string>;
  // An empty text is a valid list of no words, while an unterminated quote gives no list at all,
  // not the words read so far. A pair of quotes with nothing between them counts as one empty
  // word. Backslashes are ordinary characters, so Windows paths come through unchanged.
  const struct {
    const char* text;
    std::optional<Words> words;
  } cases[] = {
      {"", Words{}},
      {"  play\t x  ", Words{"play", "x"}},
      {"open \"C:\\My Music\\a.mp3\" type", Words{"open", "C:\\My Music\\a.mp3", "type"}},
      {"a\"b\"c", Words{"a\"b\"c"}},  // a quote inside a word is part of it
      {"\"\" x", Words{"", "x"}},
      {"open \"unterminated", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(split_words(c.text), c.words) << c.text;
}

TEST(MciWords, NumbersAreDecimalAndFit32Bits) {
  // Two limits apply separately. 4294967296 has ten digits but is one above the largest 32-bit
  // value, while 00000000001 is only 1 but has eleven digits. Leading zeros are fine within ten
  // digits, as 007 shows, and signs are not accepted.
  const struct {
    const char* word;
    std::optional<std::uint32_t> n;
  } cases[] = {
      {"0", 0u},          {"007", 7u},         {"4294967295", 4294967295u},
      {"4294967296", {}}, {"00000000001", {}},  // more than 10 digits
      {"", {}},           {"+5", {}},          {"-1", {}},
      {"1.5", {}},        {"12a", {}},
  };
  for (const auto& c : cases) EXPECT_EQ(parse_number(c.word), c.n) << c.word;
}

TEST(MciOpen, ReadsTheShapeTypeAndAliasBeforeAskingThePlayer) {
  FakePlayer player;
  player.files = {{"/m/song.mp3", 5000}, {"/m/a b.wav", 800}};
  Interpreter mci{player};
  // An empty calls column on a refused open means the command text or the interpreter's state
  // decided it. Only the missing file gets as far as the player. Keywords and aliases ignore case,
  // so the device opened as Tone answers to tone and TONE. While it is open a second open fails
  // even under a free alias, and after the close the same file opens again.
  run(mci, player,
      {
          {"status lumarindTrack mode", refused, ""},  // nothing open
          {"open \"/m/song.mp3\" type mpegvideo", refused, ""},
          {"open \"/m/song.mp3\" kind mpegvideo alias t", refused, ""},
          {"open \"/m/song.mp3\" type cdaudio alias t", refused, ""},
          {"open \"/m/gone.mp3\" type mpegvideo alias t", refused, "open /m/gone.mp3 mpeg"},
          {"OPEN \"/m/a b.wav\" TYPE WaveAudio ALIAS Tone", ok, "open /m/a b.wav wave"},
          {"status tone length", "800", ""},
          {"open \"/m/song.mp3\" type mpegvideo alias tone", refused, ""},   // alias taken
          {"open \"/m/song.mp3\" type mpegvideo alias other", refused, ""},  // one at a time
          {"close TONE", ok, "close"},
          {"open /m/song.mp3 type mpegvideo alias t", ok, "open /m/song.mp3 mpeg"},
          {"status t length", "5000", ""},
      });
  EXPECT_TRUE(mci.is_open());
}

TEST_F(Open, ClosingAndSettingTheTimeFormat) {
  // Milliseconds and its short form ms are the formats accepted, in any case, and setting them
  // never reaches the player. Closing by name needs an open device with that alias, but "close
  // all" succeeds with nothing open and then makes no call.
  run(mci, player,
      {
          {"close other", refused, ""},
          {"close lumarindTrack now", refused, ""},
          {"set lumarindTrack time format milliseconds", ok, ""},
          {"set LUMARINDTRACK Time Format MS", ok, ""},
          {"set lumarindTrack time format frames", refused, ""},
          {"set lumarindTrack time format", refused, ""},
          {"set lumarindTrack audio all off", refused, ""},
          {"close lumarindTrack", ok, "close"},
          {"close lumarindTrack", refused, ""},
          {"close all", ok, ""},  // nothing left to close
      });
  EXPECT_FALSE(mci.is_open());
  // Opens under another alias so that "close all" now has a device to close. The status after it
  // shows that the alias went with the device.
  ASSERT_EQ(mci.command("open \"/m/song.mp3\" type mpegvideo alias x"), ok);
  run(mci, player, {{"close all", ok, "close"}, {"status x length", refused, ""}});
}

TEST_F(Open, StatusReportsLengthPositionAndMode) {
  // A play without a start begins at the player's current position, so this value returns in the
  // expected "play 1234 5000".
  player.at = 1234;
  // Pause and stop both reach the player as hold, so the difference between paused and stopped has
  // to be kept by the interpreter. A pause turns playing into paused and leaves paused or stopped
  // as it was, yet the player is asked to hold each time.
  run(mci, player,
      {
          {"status lumarindTrack length", "5000", ""},
          {"status lumarindTrack position", "1234", ""},
          {"status lumarindTrack mode", "stopped", ""},
          {"status lumarindTrack volume", refused, ""},
          {"status lumarindTrack", refused, ""},
          {"status lumarindTrack mode now", refused, ""},
          {"status otherTrack mode", refused, ""},
          {"play lumarindTrack", ok, "play 1234 5000"},
          {"status lumarindTrack mode", "playing", ""},
          {"pause lumarindTrack", ok, "hold"},
          {"status lumarindTrack mode", "paused", ""},
          {"pause lumarindTrack", ok, "hold"},  // still paused
          {"status lumarindTrack mode", "paused", ""},
          {"stop lumarindTrack", ok, "hold"},
          {"status lumarindTrack mode", "stopped", ""},
          {"pause lumarindTrack", ok, "hold"},  // pausing a stopped device leaves it stopped
          {"status lumarindTrack mode", "stopped", ""},
      });
}

TEST_F(Open, PlayReadsItsRangeWithinTheLength) {
  player.at = 700;
  // Without "to" a play runs to the length, and "from" and "to" may come in either order. A start
  // at or past the stop becomes a seek to the start: after "from 5000" the position is 5000, so
  // "to 4000" seeks to 5000 and does not jump back. A start given explicitly after the stop, such
  // as 300 to 200, is refused instead. The last steps seek to 10 and resume from there.
  run(mci, player,
      {
          {"play lumarindTrack from 0", ok, "play 0 5000"},
          {"play lumarindTrack from 100 to 200", ok, "play 100 200"},
          {"play lumarindTrack TO 300 FROM 200", ok, "play 200 300"},
          {"play lumarindTrack from 5000", ok, "seek 5000"},  // at the end: over at once
          {"play lumarindTrack to 4000", ok, "seek 5000"},    // already past where it stops
          {"play lumarindTrack from 5001", refused, ""},
          {"play lumarindTrack to 5001", refused, ""},
          {"play lumarindTrack from 300 to 200", refused, ""},
          {"play lumarindTrack from", refused, ""},
          {"play lumarindTrack from x", refused, ""},
          {"play lumarindTrack from -1", refused, ""},
          {"play lumarindTrack at 5", refused, ""},
          {"play lumarindTrack wait", refused, ""},
          {"seek lumarindTrack to 10", ok, "seek 10"},
          {"resume lumarindTrack", ok, "play 10 5000"},
          {"resume lumarindTrack from 0", refused, ""},
      });
}

TEST_F(Open, SeekStopsAtATargetWithinTheLength) {
  // The length itself is a valid target and one more is not: 5000 passes, 5001 is refused. The
  // words start and end stand for 0 and 5000. A seek leaves the device stopped whether it was
  // playing or paused before.
  run(mci, player,
      {
          {"play lumarindTrack", ok, "play 0 5000"},
          {"seek lumarindTrack to 4000", ok, "seek 4000"},
          {"status lumarindTrack mode", "stopped", ""},
          {"seek lumarindTrack to start", ok, "seek 0"},
          {"seek lumarindTrack to END", ok, "seek 5000"},
          {"seek lumarindTrack to 5000", ok, "seek 5000"},
          {"seek lumarindTrack to 5001", refused, ""},
          {"seek lumarindTrack to middle", refused, ""},
          {"seek lumarindTrack 10", refused, ""},
          {"seek lumarindTrack to", refused, ""},
          {"pause lumarindTrack", ok, "hold"},
          {"seek lumarindTrack to 10", ok, "seek 10"},
          {"status lumarindTrack mode", "stopped", ""},  // a seek ends the pause
          {"rewind lumarindTrack", refused, ""},
      });
}

TEST_F(Open, ARefusingDeviceRefusesOnlyTheVerbsItRefuses) {
  // Resume is governed by Play and "close all" by Close, so a verb can cover more than one command
  // word. The commands in the other column keep the device open, which lets the next case use it.
  const struct {
    Verb verb;
    const char* command;
    const char* other;  // a command of another verb, still carried out
  } cases[] = {
      {Verb::Play, "play lumarindTrack from 0", "seek lumarindTrack to 5"},
      {Verb::Play, "resume lumarindTrack", "pause lumarindTrack"},
      {Verb::Pause, "pause lumarindTrack", "stop lumarindTrack"},
      {Verb::Seek, "seek lumarindTrack to 0", "play lumarindTrack"},
      {Verb::Status, "status lumarindTrack mode", "set lumarindTrack time format ms"},
      {Verb::Set, "set lumarindTrack time format ms", "status lumarindTrack length"},
      {Verb::Close, "close lumarindTrack", "status lumarindTrack length"},
      {Verb::Close, "close all", "status lumarindTrack length"},
  };
  for (const auto& c : cases) {
    // Replaces the whole set, so exactly one verb is refused per case. The refusal must come
    // before the player is touched, hence the empty log.
    player.refused = {c.verb};
    player.calls.clear();
    EXPECT_EQ(mci.command(c.command), refused) << c.command;
    EXPECT_EQ(player.calls, "") << c.command;
    // Compared with refused and not with ok, because some of these commands reply with a value,
    // such as "5000" for the length.
    EXPECT_NE(mci.command(c.other), refused) << c.other;
    EXPECT_TRUE(mci.is_open());
  }
  // Dropping Close from the set lets the device go. The open that follows is well formed and its
  // file exists, so the refused verb is what stops it, before the player is asked.
  player.refused = {Verb::Open};
  ASSERT_EQ(mci.command("close all"), ok);
  player.calls.clear();
  EXPECT_EQ(mci.command("open \"/m/song.mp3\" type mpegvideo alias t"), refused);
  EXPECT_EQ(player.calls, "");
}

}  // namespace
}  // namespace lumarind::mci
