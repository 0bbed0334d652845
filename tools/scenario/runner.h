// The scenario language: a script of user actions, page events and platform
// conditions, one command a line, run against the browser on the headless
// platform. `lumarind-tool scenario` runs scripts from files; the soak fuzzer
// runs scripts made from its input.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <iosfwd>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/core.h"
#include "platform/headless/headless.h"
#include "snapshot.h"
#include "text.h"

namespace lumarind::scenario {

// Bounds on what one script may ask of the machine.
struct RunnerLimits {
  // Simulated time all `wait` commands of the script may add up to.
  Duration simulated_time = std::chrono::hours(24 * 365);
  // Largest client area `size` may set, in pixels.
  std::uint64_t client_pixels = std::uint64_t{100000} * 100000;
  // Whether the system may allow animations (`animations on`); without
  // them nothing repaints on every tick but the tools and notices.
  bool animations = true;
  // Every file the script names lies in the script's or the scratch folder
  // (or names nothing on disk), and `screenshot` writes only into scratch.
  bool confined = false;
};

// How a command takes its arguments.
enum class ArgShape {
  Words,  // blank-separated words; " #" starts a comment
  Text,   // the rest of the line as written (escapes allowed)
};

class Runner;

// The error of a command that needs the browser before `start`.
inline constexpr std::string_view not_started = "the browser has not started";

// One line's command: its name and its arguments in the command's shape.
struct Call {
  std::string_view name;
  std::string_view usage;          // the command's usage line
  std::vector<std::string> words;  // ArgShape::Words
  std::string_view text;           // ArgShape::Text
};

struct ScriptCommand {
  std::string_view name;
  ArgShape shape;
  std::string_view usage;
  void (Runner::*run)(const Call&);
};

// Every command of the language.
std::span<const ScriptCommand> script_commands();

class Runner {
 public:
  Runner(std::filesystem::path script_dir, std::filesystem::path scratch, std::ostream& out,
         RunnerLimits limits = {});
  ~Runner();
  Runner(const Runner&) = delete;
  Runner& operator=(const Runner&) = delete;

  // Runs one line (blank lines and "#" comments do nothing); the error when
  // the line is wrong or cannot be carried out.
  std::optional<ScriptError> run_line(std::string_view line);

  // What a checker may look at between lines; none before `start` (and the
  // session is none again once the browser has ended).
  HeadlessPlatform* platform() const { return platform_.get(); }
  Session* session() const { return session_.get(); }
  const std::optional<std::filesystem::path>& profile_dir() const { return profile_dir_; }
  const std::filesystem::path& scratch() const { return scratch_; }

 private:
  friend std::span<const ScriptCommand> script_commands();

  // The commands of script_commands().
  void set_profile(const Call& call);
  void set_env(const Call& call);
  void set_argument(const Call& call);
  void set_size(const Call& call);
  void set_animations(const Call& call);
  void set_readonly(const Call& call);
  void set_disk_fault(const Call& call);
  void start(const Call& call);
  void restart(const Call& call);
  void window_state(const Call& call);
  void key(const Call& call);
  void type(const Call& call);
  void click(const Call& call);
  void move(const Call& call);
  void press_or_release(const Call& call);
  void paints(const Call& call);
  void wheel(const Call& call);
  void click_on(const Call& call);
  void app_command(const Call& call);
  void page(const Call& call);
  void webview(const Call& call);
  void dialog(const Call& call);
  void media(const Call& call);
  void shell(const Call& call);
  void wait(const Call& call);
  void dump(const Call& call);
  void screenshot(const Call& call);
  void profile_file(const Call& call);
  void profile_list(const Call& call);

  void before_start(std::string_view what) const;
  HeadlessPlatform& running() const;
  std::string expand(std::string text) const;
  // A path the script names (already expanded), checked when confined.
  std::filesystem::path script_path(std::filesystem::path path, bool writes) const;
  void boot();
  void stop();
  void settle();
  void end_if_quit();

  std::filesystem::path script_dir_;
  std::filesystem::path scratch_;
  std::ostream& out_;
  RunnerLimits limits_;
  std::optional<std::filesystem::path> profile_dir_;
  HeadlessConfig config_;
  std::unique_ptr<HeadlessPlatform> platform_;
  std::unique_ptr<Session> session_;
  std::optional<Json> final_snapshot_;
  std::size_t paints_seen_ = 0;
  Duration waited_{};
};

// A fresh folder for a run's temporary files and profile, removed after;
// its path is empty when none could be made.
class ScratchFolder {
 public:
  ScratchFolder();
  ~ScratchFolder();
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

}  // namespace lumarind::scenario
