// The scenario language's own rules: its command table, its errors and the
// limits a run may be given. What the commands do to the browser is checked
// by the scenarios themselves.
#include "scenario/runner.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <sstream>
#include <string>
#include <string_view>

#include "support/temp_folder.h"

namespace lumarind::scenario {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// The folders and the output stream belong to the fixture, while the tests make their Runner as a
// local, so it is destroyed before what it was given.
class ScenarioRunner : public ::testing::Test {
 protected:
  // The error of a line, or "" when it ran.
  std::string error_of(Runner& runner, std::string_view line) {
    // An empty string means success, so a command that failed with an empty message would pass as
    // one that ran.
    const auto error = runner.run_line(line);
    return error ? error->message : "";
  }

  testing::TempFolder script_dir_;
  testing::TempFolder scratch_;
  std::ostringstream out_;
};

TEST_F(ScenarioRunner, EveryCommandHasOneEntryWithItsNameFirstInTheUsage) {
  std::set<std::string_view> names;
  for (const ScriptCommand& command : script_commands()) {
    // insert reports false for a name already seen, which is how a duplicate entry is caught.
    EXPECT_TRUE(names.insert(command.name).second) << command.name;
    EXPECT_TRUE(command.usage.starts_with(command.name)) << command.name;
    EXPECT_NE(command.run, nullptr) << command.name;
  }
}

TEST_F(ScenarioRunner, WrongLinesAreAnsweredWithWhatWasWrong) {
  Runner runner(script_dir_.path(), scratch_.path(), out_);
  const struct {
    std::string_view line;
    std::string_view error;
  } cases[] = {
      {"# a comment", ""},
      {"   ", ""},
      {"jump 1 2", "unknown command jump"},
      {"click 1", "usage: click X Y"},
      {"rclick-on", "usage: rclick-on KIND[:VALUE]"},
      {"paints twice", "usage: paints [reset]"},
      {"media fail open", "the browser has not started"},
      {"key ctrl+l", "the browser has not started"},
      {"size 10 10 0", "bad size"},
      {"animations maybe", "expected on or off, got maybe"},
  };
  // One runner takes all the lines and is never started. Arguments are therefore checked without a
  // browser: click 1 gets its usage, while the well-formed key ctrl+l is told that none has
  // started.
  for (const auto& c : cases) EXPECT_EQ(error_of(runner, c.line), c.error) << c.line;
}

TEST_F(ScenarioRunner, AnUnconfinedScriptNamesAnyFile) {
  Runner runner(script_dir_.path(), scratch_.path(), out_);
  EXPECT_EQ(error_of(runner, "env LUMARIND_NATIVE_PROFILE /elsewhere/profile"), "");
  EXPECT_EQ(error_of(runner, "profile ../other"), "");
}

TEST_F(ScenarioRunner, AConfinedScriptReadsAndWritesOnlyInItsFolders) {
  const RunnerLimits limits{.confined = true};
  Runner runner(script_dir_.path(), scratch_.path(), out_, limits);
  const std::string outside = "outside the scenario's folders: ";
  const std::string existing = fs::temp_directory_path().string();
  // The second profile path goes back into the script folder before climbing out again, so it is
  // where a path ends that counts. A variable that holds no path, such as the last one, is let
  // through.
  const struct {
    std::string line;
    bool refused;
  } before_start[] = {
      {"profile ..", true},
      {"profile ../" + script_dir_.path().filename().string() + "/../..", true},
      {"profile /", true},
      {"profile missing-profile", false},
      {"env LUMARIND_NATIVE_PROFILE " + existing + "/someone-else", true},
      {"env LUMARIND_NATIVE_PROFILE {script}/profile", true},  // would write there
      {"env LUMARIND_NATIVE_PROFILE relative", true},
      {"env LOCALAPPDATA {scratch}/../..", true},
      {"env LOCALAPPDATA {scratch}/local", false},
      {"env LUMARIND_SMOKE 1", false},
  };
  for (const auto& c : before_start) {
    // Only the prefix decides: profile missing-profile may fail for another reason and still
    // counts as not refused.
    const std::string error = error_of(runner, c.line);
    EXPECT_EQ(error.starts_with(outside), c.refused) << c.line << ": " << error;
  }
  ASSERT_EQ(error_of(runner, "start"), "");
  // Reading from the script folder is allowed, writing a screenshot there is not.
  const struct {
    std::string line;
    bool refused;
  } running[] = {
      {"dialog " + existing, true},  // exists, outside both folders
      {"dialog {script}/files/export.html", false},
      {"dialog /music/song.mp3", false},  // nothing on disk
      {"screenshot {script}/shot.png", true},
      {"screenshot " + existing + "/shot.png", true},
      {"screenshot {scratch}/shot.png", false},
  };
  for (const auto& c : running) {
    const std::string error = error_of(runner, c.line);
    EXPECT_EQ(error.starts_with(outside), c.refused) << c.line << ": " << error;
  }
  // The accepted screenshot must really be written and the refused one leave nothing behind.
  EXPECT_TRUE(fs::exists(scratch_.path() / "shot.png"));
  EXPECT_FALSE(fs::exists(script_dir_.path() / "shot.png"));
}

TEST_F(ScenarioRunner, ARunStaysWithinItsTimeWindowAndAnimationLimits) {
  const RunnerLimits limits{.simulated_time = 1s, .client_pixels = 640 * 480, .animations = false};
  Runner runner(script_dir_.path(), scratch_.path(), out_, limits);
  EXPECT_EQ(error_of(runner, "animations on"), "this run keeps animations off");
  // 641 * 480 is 307680 against a limit of 307200. The factor of 2 in the next size does not count
  // towards it.
  EXPECT_EQ(error_of(runner, "size 641 480 1"), "a larger window than this run allows");
  EXPECT_EQ(error_of(runner, "size 640 480 2"), "");
  ASSERT_EQ(error_of(runner, "start"), "");
  const Instant started = runner.platform()->now();
  EXPECT_EQ(error_of(runner, "wait 600"), "");
  EXPECT_EQ(error_of(runner, "wait 400"), "");
  // 600 and 400 use up the whole 1000 ms, so even one more is refused, and the clock check below
  // shows that the refused wait did not move time.
  EXPECT_EQ(error_of(runner, "wait 1"), "more waiting than this run allows");
  EXPECT_EQ(runner.platform()->now() - started, Duration(1s));
}

TEST_F(ScenarioRunner, DumpPrintsTheKeysAskedForInTheirOrder) {
  Runner runner(script_dir_.path(), scratch_.path(), out_);
  ASSERT_EQ(error_of(runner, "start"), "");
  ASSERT_EQ(error_of(runner, "dump content_top active"), "");
  // Keys keep the order of the request, not of the alphabet, and start itself has printed nothing.
  EXPECT_EQ(out_.str(), "{\"content_top\":93,\"active\":0}\n");
  EXPECT_EQ(error_of(runner, "dump colour"), "no state named colour");
}

}  // namespace
}  // namespace lumarind::scenario
