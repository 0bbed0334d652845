/*
 * Carries out a scenario script line by line against a headless browser. run_line splits a line,
 * finds its handler in the command table and calls it; handlers report trouble by throwing
 * ScriptError, which run_line turns into its return value. Settings made before start gather in
 * config_, from which boot() creates the platform and then the session. Handlers that act on the
 * browser mostly end in settle(), which runs the posted work and notices a quit. After a quit the
 * session is gone, but the platform and a last snapshot remain for later commands.
 */
#include "runner.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <fstream>
#include <iostream>
#include <iterator>
#include <sstream>
#include <system_error>
#include <utility>

#include "files/files.h"
#include "png/png.h"
#include "state/app_state.h"

namespace lumarind::scenario {
namespace {

namespace fs = std::filesystem;

// The pointer stays valid for the whole run, as the table it points into is static; null when no
// command has that name.
const ScriptCommand* find_command(std::string_view name) {
  for (const ScriptCommand& command : script_commands()) {
    if (command.name == name) return &command;
  }
  return nullptr;
}

// Leaves the handler at once; run_line hands the error to the caller.
[[noreturn]] void usage_error(const Call& call) {
  throw ScriptError{"usage: " + std::string(call.usage)};
}

// Testing the prefix lets one function serve both "rclick" and "rclick-on"; "click" and "click-on"
// match neither test and get the left button.
MouseButton button_of(std::string_view name) {
  if (name.starts_with("rclick")) return MouseButton::Right;
  if (name.starts_with("mclick")) return MouseButton::Middle;
  return MouseButton::Left;
}

// Whether `path` is `folder` or lies below it, by their normal forms.
bool lies_in(const fs::path& path, const fs::path& folder) {
  std::error_code error;
  // The normal form resolves ".." first: /a/b/../c becomes /a/c and so does not lie in /a/b.
  const fs::path p = fs::absolute(path, error).lexically_normal();
  const fs::path f = fs::absolute(folder, error).lexically_normal();
  // Compares whole path elements, not characters, so /a/bc is not taken to lie in /a/b.
  auto [end, _] = std::mismatch(f.begin(), f.end(), p.begin(), p.end());
  // A folder written with a trailing slash, such as /a/b/, ends in an empty element that /a/b/c
  // does not match; that one leftover element is allowed.
  return end == f.end() || (std::next(end) == f.end() && end->empty());
}

// Environment variables whose values name no place on disk.
bool names_a_place(std::string_view variable) { return variable != "LUMARIND_SMOKE"; }

}  // namespace

// The table lives here, where the handlers may be named.
std::span<const ScriptCommand> script_commands() {
  // Static, because the returned span and the names and usage lines in each Call refer to it after
  // the function returns. Several names may share a handler, which then tells them apart by
  // call.name; a renamed row therefore needs a look at its handler too.
  static constexpr ScriptCommand table[] = {
      {"profile", ArgShape::Words, "profile DIR", &Runner::set_profile},
      {"env", ArgShape::Words, "env NAME VALUE", &Runner::set_env},
      {"arg", ArgShape::Text, "arg TEXT", &Runner::set_argument},
      {"size", ArgShape::Words, "size W H SCALE", &Runner::set_size},
      {"animations", ArgShape::Words, "animations on|off", &Runner::set_animations},
      {"readonly", ArgShape::Words, "readonly on|off", &Runner::set_readonly},
      {"disk-fault", ArgShape::Words, "disk-fault folder|create|write|flush|close|rename|off",
       &Runner::set_disk_fault},
      {"start", ArgShape::Words, "start", &Runner::start},
      {"restart", ArgShape::Words, "restart", &Runner::restart},
      {"minimize", ArgShape::Words, "minimize", &Runner::window_state},
      {"restore", ArgShape::Words, "restore", &Runner::window_state},
      {"key", ArgShape::Words, "key COMBO", &Runner::key},
      {"type", ArgShape::Text, "type TEXT", &Runner::type},
      {"click", ArgShape::Words, "click X Y", &Runner::click},
      {"rclick", ArgShape::Words, "rclick X Y", &Runner::click},
      {"mclick", ArgShape::Words, "mclick X Y", &Runner::click},
      {"move", ArgShape::Words, "move X Y", &Runner::move},
      {"press", ArgShape::Words, "press X Y", &Runner::press_or_release},
      {"release", ArgShape::Words, "release X Y", &Runner::press_or_release},
      {"paints", ArgShape::Words, "paints [reset]", &Runner::paints},
      {"wheel", ArgShape::Words, "wheel X Y DELTA", &Runner::wheel},
      {"click-on", ArgShape::Words, "click-on KIND[:VALUE]", &Runner::click_on},
      {"rclick-on", ArgShape::Words, "rclick-on KIND[:VALUE]", &Runner::click_on},
      {"mclick-on", ArgShape::Words, "mclick-on KIND[:VALUE]", &Runner::click_on},
      {"appcommand", ArgShape::Words, "appcommand back|forward|refresh|home", &Runner::app_command},
      {"page", ArgShape::Text, "page title|navigate|redirect|newwindow|download TEXT",
       &Runner::page},
      {"webview", ArgShape::Text, "webview fail-create TEXT | fail-isolation | fail-load",
       &Runner::webview},
      {"dialog", ArgShape::Text, "dialog PATH | dialog cancel", &Runner::dialog},
      {"media", ArgShape::Words, "media file PATH LENGTH_MS | media fail open|play|pause",
       &Runner::media},
      {"shell", ArgShape::Words, "shell fail|ok", &Runner::shell},
      {"wait", ArgShape::Words, "wait MS", &Runner::wait},
      {"dump", ArgShape::Words, "dump [KEY...]", &Runner::dump},
      {"screenshot", ArgShape::Words, "screenshot FILE.png", &Runner::screenshot},
      {"profile-file", ArgShape::Words, "profile-file NAME", &Runner::profile_file},
      {"profile-list", ArgShape::Words, "profile-list", &Runner::profile_list},
  };
  return table;
}

// Keeps a reference to `out`, so the stream must outlive the runner. The values set here hold for
// a script that starts the browser without setting a size or animations.
Runner::Runner(fs::path script_dir, fs::path scratch, std::ostream& out, RunnerLimits limits)
    : script_dir_(std::move(script_dir)), scratch_(std::move(scratch)), out_(out), limits_(limits) {
  config_.temporary_folder = scratch_;
  config_.client_size = PixelSize{1170, 800};
  config_.window_scale = 1.0f;
  config_.client_area_animations = limits_.animations;
}

Runner::~Runner() {
  // The browser ends first, so whatever it saves while finishing still meets the fault the script
  // asked for. The hook does not belong to this object and would otherwise go on failing saves
  // after it is gone.
  stop();
  files::set_fault_hook(nullptr);
}

// Only ScriptError is turned into a result; other exceptions pass through to the caller. An error
// does not stop the browser or undo earlier lines, so the caller decides whether to go on.
std::optional<ScriptError> Runner::run_line(std::string_view line) {
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  std::string_view rest = line;
  while (!rest.empty() && (rest.front() == ' ' || rest.front() == '\t' || rest.front() == '\r')) {
    rest.remove_prefix(1);
  }
  if (rest.empty() || rest.front() == '#') return std::nullopt;
  const std::string name(take_word(rest));
  const ScriptCommand* command = find_command(name);
  if (command == nullptr) return ScriptError{"unknown command " + name};
  // The name and usage come from the static table, but call.text is a view into `line`, so a
  // handler must copy what it wants to keep.
  Call call{command->name, command->usage, {}, {}};
  if (command->shape == ArgShape::Text)
    call.text = rest;
  else
    call.words = words_of(rest);
  try {
    (this->*command->run)(call);
  } catch (const ScriptError& error) {
    return error;
  }
  return std::nullopt;
}

// --- before start ---

void Runner::before_start(std::string_view what) const {
  // Tests the platform and not the session, so these settings are also refused after the browser
  // has quit: config_ is read only when boot() creates a platform.
  if (platform_) throw ScriptError{std::string(what) + " must come before start"};
}

// The platform, or an error before start. It is still there after the browser has quit, so a
// handler that needs the session has to test session_ as well.
HeadlessPlatform& Runner::running() const {
  if (!platform_) throw ScriptError{std::string(not_started)};
  return *platform_;
}

// With the scratch folder /tmp/s, "{scratch}/a.png" becomes "/tmp/s/a.png".
std::string Runner::expand(std::string text) const {
  text = replace_all(std::move(text), "{script}", script_dir_.string());
  return replace_all(std::move(text), "{scratch}", scratch_.string());
}

// Returns the path unchanged or throws. When confined, scratch may be read and written, while the
// script's folder may only be read.
fs::path Runner::script_path(fs::path path, bool writes) const {
  if (!limits_.confined || lies_in(path, scratch_)) return path;
  std::error_code error;
  // A path that names nothing may be passed for reading, so scripts can try missing files.
  // symlink_status does not follow links, so a link whose target is missing still counts as
  // existing.
  if (!writes && (lies_in(path, script_dir_) || !fs::exists(fs::symlink_status(path, error)))) {
    return path;
  }
  throw ScriptError{"outside the scenario's folders: " + path.string()};
}

void Runner::set_profile(const Call& call) {
  before_start("profile");
  expect_count(call.words, 1, call.usage);
  // The browser works on a copy, so a checked-in profile never changes.
  const fs::path source = script_path(script_dir_ / call.words[0], false);
  // One fixed place, so a second `profile` line replaces the first; the old copy is removed
  // beforehand, or files of both profiles would mix.
  const fs::path copy = scratch_ / "profile";
  std::error_code error;
  fs::remove_all(copy, error);
  fs::create_directories(copy, error);
  // A missing source is no error: the browser then starts with the empty folder made above.
  if (fs::exists(source)) {
    fs::copy(source, copy, fs::copy_options::recursive | fs::copy_options::overwrite_existing,
             error);
    if (error) throw ScriptError{"cannot copy the profile " + source.string()};
  }
  config_.environment["LUMARIND_NATIVE_PROFILE"] = copy.string();
}

void Runner::set_env(const Call& call) {
  before_start("env");
  expect_count(call.words, 2, call.usage);
  const std::string& name = call.words[0];
  // Escapes are resolved before the placeholders, so the text of the folders put in is not itself
  // unescaped.
  std::string value = expand(unescape(call.words[1]));
  // Checked as a place to write, since the browser may create files there; in a confined run the
  // value must therefore lie in scratch. An empty value names no place and passes.
  if (!value.empty() && names_a_place(name)) value = script_path(value, true).string();
  config_.environment[name] = std::move(value);
}

void Runner::set_argument(const Call& call) {
  before_start("arg");
  config_.first_argument = expand(unescape(call.text));
}

void Runner::set_size(const Call& call) {
  expect_count(call.words, 3, call.usage);
  const auto w = to_int(call.words[0]);
  const auto h = to_int(call.words[1]);
  const auto s = to_float(call.words[2]);
  // Zero is accepted for width and height, but the scale must be above zero. The upper bounds also
  // make the casts to 32 bits below lossless.
  if (!w || !h || !s || *w < 0 || *h < 0 || *w > 100000 || *h > 100000 || *s <= 0) {
    throw ScriptError{"bad size"};
  }
  // Multiplied in 64 bits because 100000 * 100000 is 10,000,000,000, more than 32 bits hold. With
  // a limit of 1,000,000 pixels, 1170 x 800 (936,000) passes and 1280 x 800 (1,024,000) is
  // refused.
  if (static_cast<std::uint64_t>(*w) * static_cast<std::uint64_t>(*h) > limits_.client_pixels) {
    throw ScriptError{"a larger window than this run allows"};
  }
  const PixelSize size{static_cast<std::uint32_t>(*w), static_cast<std::uint32_t>(*h)};
  // The one setting that works on both sides of start: a live window is resized at once, otherwise
  // the values wait in config_ for boot().
  if (platform_) {
    platform_->set_client(size, *s);
    settle();
  } else {
    config_.client_size = size;
    config_.window_scale = *s;
    config_.system_scale = *s;
  }
}

void Runner::set_animations(const Call& call) {
  before_start("animations");
  expect_count(call.words, 1, call.usage);
  const bool on = to_switch(call.words[0]);
  // Only turning them on can be refused; "off" is accepted in every run.
  if (on && !limits_.animations) throw ScriptError{"this run keeps animations off"};
  config_.client_area_animations = on;
}

void Runner::set_readonly(const Call& call) {
  expect_count(call.words, 1, call.usage);
  // Shares the single fault hook with disk-fault: the later command replaces the earlier, and
  // "off" of either clears both. Neither needs a started browser.
  if (to_switch(call.words[0])) {
    // Every save stops where the temporary file would be created.
    files::set_fault_hook(
        [](files::Step step) { return step == files::Step::Create ? EACCES : 0; });
  } else {
    files::set_fault_hook(nullptr);
  }
}

// Every save fails at one step of the atomic write: a full disk while
// writing, an I/O error at any other step.
void Runner::set_disk_fault(const Call& call) {
  expect_count(call.words, 1, call.usage);
  if (call.words[0] == "off") return files::set_fault_hook(nullptr);
  static constexpr std::pair<std::string_view, files::Step> steps[] = {
      {"folder", files::Step::Folder}, {"create", files::Step::Create},
      {"write", files::Step::Write},   {"flush", files::Step::Flush},
      {"close", files::Step::Close},   {"rename", files::Step::Rename}};
  const auto* found = std::find_if(std::begin(steps), std::end(steps),
                                   [&](const auto& entry) { return entry.first == call.words[0]; });
  if (found == std::end(steps)) usage_error(call);
  const files::Step failing = found->second;
  // The hook returns an errno value for the step that is to fail and 0 for the others, which go
  // ahead.
  const int code = failing == files::Step::Write ? ENOSPC : EIO;
  // Captured by value, as the hook is called long after this function has returned.
  files::set_fault_hook([failing, code](files::Step step) { return step == failing ? code : 0; });
}

// --- the browser's life ---

void Runner::start(const Call& call) {
  expect_count(call.words, 0, call.usage);
  if (platform_) throw ScriptError{"already started"};
  boot();
}

void Runner::restart(const Call& call) {
  expect_count(call.words, 0, call.usage);
  // Called only for its check: without it, restart would start a browser that was never started.
  running();
  stop();
  // config_ is used again as it stands and the profile is not copied afresh, so the new browser
  // finds what the old one saved. This also works after the browser has quit by itself.
  boot();
}

void Runner::boot() {
  platform_ = std::make_unique<HeadlessPlatform>(config_);
  // Both belong to the previous browser: its last state must not show in a dump of this one, nor
  // its paint count be subtracted from the new platform's.
  final_snapshot_.reset();
  paints_seen_ = 0;
  // None when the browser ended at start-up; the platform still answers.
  session_ = Session::start(*platform_);
  // Never cleared afterwards, so profile-list and profile-file keep working once the browser has
  // ended.
  if (session_) profile_dir_ = session_->browser().profile_dir;
  // Also handles a browser that asked to quit while starting.
  settle();
}

void Runner::stop() {
  // The session runs on the platform, so it is finished and destroyed first. After a quit, or when
  // nothing was started, session_ is null and finish() is not called again.
  if (session_) session_->finish();
  session_.reset();
  platform_.reset();
}

// Lets everything the last action posted run, at the same instant.
void Runner::settle() {
  if (!platform_) return;
  // Work that runs may post more, so pumping goes on until a round does nothing. The limit of 1000
  // rounds keeps work that posts itself again from hanging the script; what is left then waits for
  // the next settle().
  for (int round = 0; round < 1000 && platform_->pump() > 0; ++round) {
  }
  end_if_quit();
}

void Runner::end_if_quit() {
  if (session_ && platform_->quit_requested()) {
    // Taken while the session is still alive, as finish() and reset() leave nothing to describe.
    // The platform is kept so that later commands still get an answer.
    final_snapshot_ = state_json(*platform_, session_.get());
    session_->finish();
    session_.reset();
  }
}

void Runner::window_state(const Call& call) {
  expect_count(call.words, 0, call.usage);
  // Serves both `minimize` and `restore`; the table lets no other name reach it.
  if (call.name == "minimize")
    running().user_minimize();
  else
    running().user_restore();
  settle();
}

// --- input ---

void Runner::key(const Call& call) {
  expect_count(call.words, 1, call.usage);
  if (!running().press_combo(call.words[0])) throw ScriptError{"unknown key " + call.words[0]};
  settle();
}

void Runner::type(const Call& call) {
  // Text needs a focused field, so a script normally clicks one or presses a key to focus it
  // first.
  if (!running().type_text(unescape(call.text)))
    throw ScriptError{"no text field has the keyboard focus"};
  settle();
}

void Runner::click(const Call& call) {
  expect_count(call.words, 2, call.usage);
  running().click(button_of(call.name), to_coordinate(call.words[0]), to_coordinate(call.words[1]));
  settle();
}

void Runner::move(const Call& call) {
  expect_count(call.words, 2, call.usage);
  running().pointer_move(to_coordinate(call.words[0]), to_coordinate(call.words[1]));
  settle();
}

// A left press and a release on their own, at different places if need be.
void Runner::press_or_release(const Call& call) {
  expect_count(call.words, 2, call.usage);
  // Both coordinates are read before anything moves, so a malformed one leaves the pointer where
  // it was.
  const std::int32_t x = to_coordinate(call.words[0]);
  const std::int32_t y = to_coordinate(call.words[1]);
  // The pointer arrives before the button changes, which makes `press` at one place and `release`
  // at another a drag.
  running().pointer_move(x, y);
  if (call.name == "press")
    running().button_down(MouseButton::Left, x, y);
  else
    running().button_up(MouseButton::Left, x, y);
  settle();
}

// Prints how many frames were painted since the last `paints`; `paints
// reset` only starts counting afresh.
void Runner::paints(const Call& call) {
  const auto& args = call.words;
  if (args.size() > 1 || (args.size() == 1 && args[0] != "reset")) usage_error(call);
  // paints_seen_ holds the count at the last `paints`. With 5 seen and 12 painted by now it prints
  // "paints 7"; a second `paints` straight after prints "paints 0".
  const std::size_t count = running().paint_count();
  if (!args.empty()) {
    paints_seen_ = count;
    return;
  }
  out_ << "paints " << (count - paints_seen_) << '\n';
  paints_seen_ = count;
}

void Runner::wheel(const Call& call) {
  expect_count(call.words, 3, call.usage);
  running().wheel(to_coordinate(call.words[0]), to_coordinate(call.words[1]),
                  to_coordinate(call.words[2]));
  settle();
}

void Runner::click_on(const Call& call) {
  expect_count(call.words, 1, call.usage);
  HeadlessPlatform& platform = running();
  const std::optional<Command> wanted = parse_command(call.words[0]);
  if (!wanted) throw ScriptError{"unknown command " + call.words[0]};
  // The centre of the top-most region carrying it, or another point of that
  // region when something painted later covers the centre.
  using Point = std::pair<std::int32_t, std::int32_t>;
  const std::optional<Point> point = with_app_state([&](AppState& state) -> std::optional<Point> {
    const float s = state.scale;
    // Regions are stored in painting order, so walking backwards meets the top-most one first. If
    // all points tried in it are covered, the search goes on to the next region with the same
    // command.
    for (auto region = state.hit_regions.rbegin(); region != state.hit_regions.rend(); ++region) {
      if (!(region->command == *wanted)) continue;
      // Step 0 tries the centre alone; steps 1 to 4 try grids of 3x3, 5x5, 7x7 and 9x9 points, at
      // most 165 in total for a region.
      for (int step = 0; step <= 4; ++step) {
        for (int gy = 0; gy <= step * 2; ++gy) {
          for (int gx = 0; gx <= step * 2; ++gx) {
            const float fx =
                step == 0 ? 0.5f : static_cast<float>(gx) / static_cast<float>(step * 2);
            const float fy =
                step == 0 ? 0.5f : static_cast<float>(gy) / static_cast<float>(step * 2);
            // The factors keep points between 5% and 95% of the region, off its edges. For x 100,
            // width 200 and scale 1.5 the centre gives (100 + 100) * 1.5 = 300, and the leftmost
            // grid point (100 + 10) * 1.5 = 165.
            const auto x = static_cast<std::int32_t>(
                std::floor((region->x + region->width * (0.05f + 0.9f * fx)) * s));
            const auto y = static_cast<std::int32_t>(
                std::floor((region->y + region->height * (0.05f + 0.9f * fy)) * s));
            // Tests the rounded pixel, turned back into the regions' units, because that pixel is
            // what gets clicked; the unrounded point could fall on another region.
            if (command_at(state.hit_regions, static_cast<float>(x) / s,
                           static_cast<float>(y) / s) == *wanted) {
              return Point{x, y};
            }
          }
        }
      }
    }
    return std::nullopt;
  });
  if (!point) throw ScriptError{"no region carries " + call.words[0]};
  // Sent after with_app_state has returned, so the browser's reaction does not run inside that
  // access to the state.
  platform.click(button_of(call.name), point->first, point->second);
  settle();
}

void Runner::app_command(const Call& call) {
  expect_count(call.words, 1, call.usage);
  static constexpr std::pair<std::string_view, AppCommand> names[] = {
      {"back", AppCommand::Back},
      {"forward", AppCommand::Forward},
      {"refresh", AppCommand::Refresh},
      {"home", AppCommand::Home}};
  const auto* found = std::find_if(std::begin(names), std::end(names),
                                   [&](const auto& entry) { return entry.first == call.words[0]; });
  if (found == std::end(names)) throw ScriptError{"unknown application command " + call.words[0]};
  running().app_command(found->second);
  settle();
}

// --- the page and the platform ---

void Runner::page(const Call& call) {
  std::string_view rest = call.text;
  const std::string what(take_word(rest));
  const std::string text = unescape(rest);
  // Called for its check, so that before start the error says so instead of complaining about a
  // missing web view.
  running();
  HeadlessWebView* view = active_web_view(session_.get());
  if (view == nullptr) throw ScriptError{"the active tab has no web view"};
  if (what == "title")
    view->page_title(text);
  else if (what == "navigate")
    view->page_navigate(text);
  else if (what == "redirect")
    view->page_redirect(text);
  else if (what == "newwindow")
    view->page_new_window(text);
  else if (what == "download")
    view->page_download(text);
  else
    throw ScriptError{"unknown page event " + what};
  settle();
}

void Runner::webview(const Call& call) {
  std::string_view rest = call.text;
  const std::string what(take_word(rest));
  HeadlessPlatform& platform = running();
  // These only arm a failure for the next such operation, so nothing is posted and no settle()
  // follows.
  if (what == "fail-create")
    platform.fail_next_web_view_creation(unescape(rest));
  else if (what == "fail-isolation" && trim(rest).empty())
    platform.fail_next_isolation();
  else if (what == "fail-load" && trim(rest).empty())
    platform.fail_next_load();
  else
    usage_error(call);
}

void Runner::dialog(const Call& call) {
  const std::string answer = unescape(trim(call.text));
  if (answer.empty()) usage_error(call);
  // An empty optional stands for a cancelled dialog. A file really called "cancel" can still be
  // chosen as "./cancel".
  if (answer == "cancel")
    running().queue_dialog_answer(std::nullopt);
  else
    running().queue_dialog_answer(script_path(expand(answer), false));
}

void Runner::media(const Call& call) {
  const auto& args = call.words;
  HeadlessPlatform& platform = running();
  if (args.size() == 3 && args[0] == "file") {
    const auto length = to_int(args[2]);
    // The device takes the length as 32 bits, so a larger one is refused here rather than cut
    // short by the cast.
    if (!length || *length < 0 || *length > 0xFFFFFFFFLL) throw ScriptError{"bad length"};
    // A file of the scripted device only; nothing on disk is touched.
    platform.add_media_file(expand(args[1]), static_cast<std::uint32_t>(*length));
    return;
  }
  if (args.size() == 2 && args[0] == "fail") {
    if (args[1] == "open") return platform.fail_next_media(MediaVerb::Open);
    if (args[1] == "play") return platform.fail_next_media(MediaVerb::Play);
    if (args[1] == "pause") return platform.fail_next_media(MediaVerb::Pause);
  }
  // Reached by an unknown verb after "fail" as well as by a wrong number of words.
  usage_error(call);
}

void Runner::shell(const Call& call) {
  expect_count(call.words, 1, call.usage);
  if (call.words[0] != "fail" && call.words[0] != "ok") usage_error(call);
  running().set_shell_succeeds(call.words[0] == "ok");
}

void Runner::wait(const Call& call) {
  expect_count(call.words, 1, call.usage);
  const auto ms = to_int(call.words[0]);
  // A single wait may last one day, 86,400,000 ms; longer spans take several waits.
  if (!ms || *ms < 0 || *ms > 24LL * 3600 * 1000) throw ScriptError{"bad wait"};
  const Duration step = std::chrono::milliseconds(*ms);
  // Compared with what remains, so the sum is never formed before it is known to fit. waited_ is
  // not reset by restart: the limit holds for the whole script.
  if (step > limits_.simulated_time - waited_)
    throw ScriptError{"more waiting than this run allows"};
  waited_ += step;
  HeadlessPlatform& platform = running();
  // Work due now runs before the clock moves; the second settle() runs what the advance has
  // posted.
  settle();
  platform.advance(step);
  settle();
}

// --- output ---

// `dump` prints every key; `dump KEY...` only those, in the order given.
void Runner::dump(const Call& call) {
  HeadlessPlatform& platform = running();
  // A live browser is described as it is now. After a quit the snapshot from end_if_quit() is
  // used, and when the browser ended during start-up without a session, a state made from the
  // platform alone.
  Json state = session_ ? state_json(platform, session_.get())
                        : final_snapshot_.value_or(state_json(platform, nullptr));
  // After the browser ended, its last state stands, with the window as it is now.
  if (!session_) state["window"] = window_json(platform, nullptr);
  if (!call.words.empty()) {
    Json picked = Json::object();
    for (const std::string& key : call.words) {
      // Answered by page_json() and not looked up in the state, so the check for unknown names
      // below does not apply to it.
      if (key == "page") {
        picked[key] = page_json(session_.get());
        continue;
      }
      if (!state.contains(key)) throw ScriptError{"no state named " + key};
      picked[key] = state[key];
    }
    state = std::move(picked);
  }
  // Printed on one line with UTF-8 left as it is. Invalid UTF-8 is replaced, since the library's
  // default is to throw, and that would not be a ScriptError.
  out_ << state.dump(-1, ' ', false, Json::error_handler_t::replace) << '\n';
}

void Runner::screenshot(const Call& call) {
  expect_count(call.words, 1, call.usage);
  HeadlessPlatform& platform = running();
  const fs::path file = script_path(expand(call.words[0]), true);
  // Paints even when nothing asked for it, so the picture shows the current state; the size is
  // read afterwards because it belongs to that frame.
  platform.force_paint();
  const PixelSize size = platform.last_frame_size();
  if (!write_png(file.string(), platform.last_frame(), size.width, size.height)) {
    throw ScriptError{"cannot write " + call.words[0]};
  }
}

// Prints the names in the profile folder (subfolders end in "/"), sorted.
void Runner::profile_list(const Call& call) {
  expect_count(call.words, 0, call.usage);
  // Asks for the folder and not the platform, so the listing also works after the browser has
  // ended.
  if (!profile_dir_) throw ScriptError{std::string(not_started)};
  std::vector<std::string> names;
  std::error_code error;
  // A folder that cannot be opened gives no entries, and the line is then just "profile:".
  for (const auto& entry : fs::directory_iterator(*profile_dir_, error)) {
    names.push_back(entry.path().filename().string() + (entry.is_directory() ? "/" : ""));
  }
  // Directory order is unspecified; sorting keeps the output the same from run to run.
  std::sort(names.begin(), names.end());
  out_ << "profile:";
  for (const std::string& name : names) out_ << ' ' << name;
  out_ << '\n';
}

void Runner::profile_file(const Call& call) {
  expect_count(call.words, 1, call.usage);
  if (!profile_dir_) throw ScriptError{std::string(not_started)};
  const std::string& name = call.words[0];
  // Only direct entries of the folder can be named; "sub/file" is refused.
  if (name.find('/') != std::string::npos || name == "..")
    throw ScriptError{"a file of the profile folder"};
  std::ifstream in(*profile_dir_ / name, std::ios::binary);
  if (!in) {
    // A missing file is a result, not an error, so a script can show that something was not saved.
    out_ << "(no file " << name << ")\n";
    return;
  }
  std::ostringstream content;
  content << in.rdbuf();
  const std::string text = content.str();
  out_ << text;
  // Ends the last line so that the next command's output starts on its own; an empty file prints
  // nothing.
  if (!text.empty() && text.back() != '\n') out_ << '\n';
}

// --- the scratch folder ---

ScratchFolder::ScratchFolder() {
  std::error_code error;
  const fs::path base = fs::temp_directory_path(error);
  for (int attempt = 0; attempt < 100; ++attempt) {
    // The clock reading and the attempt number together make a clash with another run's folder
    // unlikely.
    const auto stamp = std::chrono::steady_clock::now().time_since_epoch().count();
    fs::path candidate =
        base / ("lumarind-scenario-" + std::to_string(stamp) + "-" + std::to_string(attempt));
    // True only when this call made the folder. An existing name or an error leads to another
    // attempt, so the destructor never removes a folder that was there before.
    if (fs::create_directory(candidate, error)) {
      path_ = candidate;
      return;
    }
  }
}

ScratchFolder::~ScratchFolder() {
  std::error_code error;
  // Without the test an object that got no folder would pass an empty path. Errors are ignored, as
  // a destructor has no way to report them. A Runner using the folder should be destroyed first,
  // because its browser may still save there while finishing.
  if (!path_.empty()) fs::remove_all(path_, error);
}

}  // namespace lumarind::scenario
