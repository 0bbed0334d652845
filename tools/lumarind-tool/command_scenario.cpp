// `lumarind-tool scenario FILE`: runs a script of user actions, page events
// and platform conditions against the browser on the headless platform, and
// prints what `dump` asks for. One command per line; see the usage text.
#ifdef LUMARIND_SCENARIO_RUNNER
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "command.h"
#include "core/core.h"
#include "files/files.h"
#include "platform/headless/headless.h"
#include "raster/png.h"
#include "state/app_state.h"
#include "utf8/utf8.h"

namespace lumarind::tool {
namespace {

namespace fs = std::filesystem;
using Json = nlohmann::ordered_json;

// A script error: the line and what was wrong with it.
struct ScriptError {
  std::string message;
};

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\r'; }

std::string_view trim(std::string_view text) {
  while (!text.empty() && is_space(text.front())) text.remove_prefix(1);
  while (!text.empty() && is_space(text.back())) text.remove_suffix(1);
  return text;
}

// Splits off the first word.
std::string_view next_word(std::string_view& rest) {
  rest = trim(rest);
  std::size_t end = 0;
  while (end < rest.size() && !is_space(rest[end])) ++end;
  std::string_view word = rest.substr(0, end);
  rest = trim(rest.substr(end));
  return word;
}

// Splits off the first word and the one blank after it; what follows is a
// TEXT argument, kept as written.
std::string_view take_word(std::string_view& rest) {
  std::size_t end = 0;
  while (end < rest.size() && !is_space(rest[end])) ++end;
  std::string_view word = rest.substr(0, end);
  rest.remove_prefix(end < rest.size() ? end + 1 : end);
  return word;
}

// The words of an argument list; a " #" starts a comment.
std::vector<std::string> words_of(std::string_view rest) {
  std::vector<std::string> words;
  while (true) {
    const std::string_view word = next_word(rest);
    if (word.empty() || word.front() == '#') break;
    words.emplace_back(word);
  }
  return words;
}

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// A TEXT argument: the rest of the line, with \n, \r, \t, \\, \xHH (one byte)
// and \u{HEX} (one code point) so that control and invisible characters can
// be written; any other backslash stays as it is.
std::string unescape(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c != '\\' || i + 1 == text.size()) {
      out += c;
      continue;
    }
    const char e = text[i + 1];
    if (e == 'n' || e == 'r' || e == 't' || e == '\\') {
      out += e == 'n' ? '\n' : e == 'r' ? '\r' : e == 't' ? '\t' : '\\';
      ++i;
    } else if (e == 'x' && i + 3 < text.size() + 0 && hex_value(text[i + 2]) >= 0 &&
               hex_value(text[i + 3]) >= 0) {
      out += static_cast<char>(hex_value(text[i + 2]) * 16 + hex_value(text[i + 3]));
      i += 3;
    } else if (e == 'u' && i + 2 < text.size() && text[i + 2] == '{') {
      std::size_t j = i + 3;
      std::uint32_t value = 0;
      std::size_t digits = 0;
      while (j < text.size() && hex_value(text[j]) >= 0 && digits < 6) {
        value = value * 16 + static_cast<std::uint32_t>(hex_value(text[j]));
        ++j;
        ++digits;
      }
      if (digits > 0 && j < text.size() && text[j] == '}' && value <= 0x10FFFF) {
        utf8::append(out, static_cast<char32_t>(value));
        i = j;
      } else {
        out += c;
      }
    } else {
      out += c;
    }
  }
  return out;
}

std::optional<std::int64_t> to_int(std::string_view text) {
  if (text.empty()) return std::nullopt;
  bool negative = false;
  std::size_t i = 0;
  if (text[0] == '-' || text[0] == '+') {
    negative = text[0] == '-';
    i = 1;
  }
  if (i == text.size()) return std::nullopt;
  std::int64_t value = 0;
  for (; i < text.size(); ++i) {
    if (text[i] < '0' || text[i] > '9') return std::nullopt;
    value = value * 10 + (text[i] - '0');
    if (value > 1'000'000'000'000LL) return std::nullopt;
  }
  return negative ? -value : value;
}

std::optional<float> to_float(std::string_view text) {
  try {
    std::size_t used = 0;
    const std::string s(text);
    const float value = std::stof(s, &used);
    if (used != s.size() || !std::isfinite(value)) return std::nullopt;
    return value;
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

std::int32_t to_coordinate(std::string_view text) {
  const auto value = to_int(text);
  if (!value || *value < -100000 || *value > 100000) {
    throw ScriptError{"not a coordinate: " + std::string(text)};
  }
  return static_cast<std::int32_t>(*value);
}

bool to_switch(std::string_view text) {
  if (text == "on") return true;
  if (text == "off") return false;
  throw ScriptError{"expected on or off, got " + std::string(text)};
}

void expect_count(const std::vector<std::string>& args, std::size_t count, std::string_view usage) {
  if (args.size() != count) throw ScriptError{"usage: " + std::string(usage)};
}

std::string replace_all(std::string text, std::string_view from, const std::string& to) {
  for (std::size_t at = text.find(from); at != std::string::npos;
       at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
  return text;
}

std::string tab_kind_name(TabKind kind) {
  switch (kind) {
    case TabKind::Kova:
      return "kova";
    case TabKind::Party:
      return "party";
    case TabKind::Normal:
      break;
  }
  return "normal";
}

class Runner {
 public:
  Runner(fs::path script_dir, fs::path scratch)
      : script_dir_(std::move(script_dir)), scratch_(std::move(scratch)) {
    config_.temporary_folder = scratch_;
    config_.client_size = PixelSize{1170, 800};
    config_.window_scale = 1.0f;
  }
  ~Runner() {
    stop();
    files::set_fault_hook(nullptr);
  }
  Runner(const Runner&) = delete;
  Runner& operator=(const Runner&) = delete;

  void run_line(std::string_view line) {
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    std::string_view rest = line;
    while (!rest.empty() && is_space(rest.front())) rest.remove_prefix(1);
    if (rest.empty() || rest.front() == '#') return;
    const std::string command(take_word(rest));
    // TEXT commands take the rest of the line as it is.
    if (command == "arg") return set_argument(rest);
    if (command == "type") return type(rest);
    if (command == "page") return page(rest);
    if (command == "webview") return webview(rest);
    if (command == "dialog") return dialog(rest);
    const std::vector<std::string> args = words_of(rest);
    if (command == "profile") return set_profile(args);
    if (command == "env") return set_env(args);
    if (command == "size") return set_size(args);
    if (command == "animations") return set_animations(args);
    if (command == "readonly") return set_readonly(args);
    if (command == "start") return start(args);
    if (command == "restart") return restart(args);
    if (command == "minimize" || command == "restore") return window_state(command, args);
    if (command == "key") return key(args);
    if (command == "click" || command == "rclick" || command == "mclick")
      return click(command, args);
    if (command == "move") return move(args);
    if (command == "press" || command == "release") return press_or_release(command, args);
    if (command == "paints") return paints(args);
    if (command == "wheel") return wheel(args);
    if (command == "click-on") return click_on(MouseButton::Left, args);
    if (command == "rclick-on") return click_on(MouseButton::Right, args);
    if (command == "mclick-on") return click_on(MouseButton::Middle, args);
    if (command == "appcommand") return app_command(args);
    if (command == "media") return media(args);
    if (command == "shell") return shell(args);
    if (command == "wait") return wait(args);
    if (command == "dump") return dump(args);
    if (command == "screenshot") return screenshot(args);
    if (command == "profile-file") return profile_file(args);
    if (command == "profile-list") return profile_list(args);
    throw ScriptError{"unknown command " + command};
  }

 private:
  // --- before start ---
  void before_start(std::string_view what) const {
    if (platform_) throw ScriptError{std::string(what) + " must come before start"};
  }
  HeadlessPlatform& running() const {
    if (!platform_) throw ScriptError{"the browser has not started"};
    return *platform_;
  }

  std::string expand(std::string text) const {
    text = replace_all(std::move(text), "{script}", script_dir_.string());
    return replace_all(std::move(text), "{scratch}", scratch_.string());
  }

  void set_profile(const std::vector<std::string>& args) {
    before_start("profile");
    expect_count(args, 1, "profile DIR");
    // The browser works on a copy, so a checked-in profile never changes.
    const fs::path source = script_dir_ / args[0];
    const fs::path copy = scratch_ / "profile";
    std::error_code error;
    fs::remove_all(copy, error);
    fs::create_directories(copy, error);
    if (fs::exists(source)) {
      fs::copy(source, copy, fs::copy_options::recursive | fs::copy_options::overwrite_existing,
               error);
      if (error) throw ScriptError{"cannot copy the profile " + source.string()};
    }
    config_.environment["LUMARIND_NATIVE_PROFILE"] = copy.string();
  }

  void set_env(const std::vector<std::string>& args) {
    before_start("env");
    expect_count(args, 2, "env NAME VALUE");
    config_.environment[args[0]] = expand(unescape(args[1]));
  }

  void set_argument(std::string_view text) {
    before_start("arg");
    config_.first_argument = expand(unescape(text));
  }

  void set_size(const std::vector<std::string>& args) {
    expect_count(args, 3, "size W H SCALE");
    const auto w = to_int(args[0]);
    const auto h = to_int(args[1]);
    const auto s = to_float(args[2]);
    if (!w || !h || !s || *w < 0 || *h < 0 || *w > 100000 || *h > 100000 || *s <= 0) {
      throw ScriptError{"bad size"};
    }
    const PixelSize size{static_cast<std::uint32_t>(*w), static_cast<std::uint32_t>(*h)};
    if (platform_) {
      platform_->set_client(size, *s);
      settle();
    } else {
      config_.client_size = size;
      config_.window_scale = *s;
      config_.system_scale = *s;
    }
  }

  void set_animations(const std::vector<std::string>& args) {
    before_start("animations");
    expect_count(args, 1, "animations on|off");
    config_.client_area_animations = to_switch(args[0]);
  }

  void set_readonly(const std::vector<std::string>& args) {
    expect_count(args, 1, "readonly on|off");
    if (to_switch(args[0])) {
      // Every save stops where the temporary file would be created.
      files::set_fault_hook(
          [](files::Step step) { return step == files::Step::Create ? EACCES : 0; });
    } else {
      files::set_fault_hook(nullptr);
    }
  }

  // --- the browser's life ---
  void start(const std::vector<std::string>& args) {
    expect_count(args, 0, "start");
    if (platform_) throw ScriptError{"already started"};
    platform_ = std::make_unique<HeadlessPlatform>(config_);
    final_snapshot_.reset();
    paints_seen_ = 0;
    // None when the browser ended at start-up; the platform still answers.
    session_ = Session::start(*platform_);
    if (session_) profile_dir_ = session_->browser().profile_dir;
    settle();
  }

  void restart(const std::vector<std::string>& args) {
    expect_count(args, 0, "restart");
    running();
    stop();
    start({});
  }

  void stop() {
    if (session_) session_->finish();
    session_.reset();
    platform_.reset();
  }

  // Lets everything the last action posted run, at the same instant.
  void settle() {
    if (!platform_) return;
    for (int round = 0; round < 1000 && platform_->pump() > 0; ++round) {
    }
    end_if_quit();
  }

  void end_if_quit() {
    if (session_ && platform_->quit_requested()) {
      final_snapshot_ = snapshot();
      session_->finish();
      session_.reset();
    }
  }

  void window_state(const std::string& command, const std::vector<std::string>& args) {
    expect_count(args, 0, command);
    if (command == "minimize")
      running().user_minimize();
    else
      running().user_restore();
    settle();
  }

  // --- input ---
  void key(const std::vector<std::string>& args) {
    expect_count(args, 1, "key COMBO");
    if (!running().press_combo(args[0])) throw ScriptError{"unknown key " + args[0]};
    settle();
  }

  void type(std::string_view text) {
    if (!running().type_text(unescape(text)))
      throw ScriptError{"no text field has the keyboard focus"};
    settle();
  }

  void click(const std::string& command, const std::vector<std::string>& args) {
    expect_count(args, 2, command + " X Y");
    const MouseButton button = command == "click"    ? MouseButton::Left
                               : command == "rclick" ? MouseButton::Right
                                                     : MouseButton::Middle;
    running().click(button, to_coordinate(args[0]), to_coordinate(args[1]));
    settle();
  }

  // A left press and a release on their own, at different places if need be.
  void press_or_release(const std::string& command, const std::vector<std::string>& args) {
    expect_count(args, 2, command + " X Y");
    const std::int32_t x = to_coordinate(args[0]);
    const std::int32_t y = to_coordinate(args[1]);
    running().pointer_move(x, y);
    if (command == "press")
      running().button_down(MouseButton::Left, x, y);
    else
      running().button_up(MouseButton::Left, x, y);
    settle();
  }

  // Prints how many frames were painted since the last `paints`; `paints
  // reset` only starts counting afresh.
  void paints(const std::vector<std::string>& args) {
    if (args.size() > 1 || (args.size() == 1 && args[0] != "reset")) {
      throw ScriptError{"usage: paints [reset]"};
    }
    const std::size_t count = running().paint_count();
    if (!args.empty()) {
      paints_seen_ = count;
      return;
    }
    std::cout << "paints " << (count - paints_seen_) << '\n';
    paints_seen_ = count;
  }

  void move(const std::vector<std::string>& args) {
    expect_count(args, 2, "move X Y");
    running().pointer_move(to_coordinate(args[0]), to_coordinate(args[1]));
    settle();
  }

  void wheel(const std::vector<std::string>& args) {
    expect_count(args, 3, "wheel X Y DELTA");
    running().wheel(to_coordinate(args[0]), to_coordinate(args[1]), to_coordinate(args[2]));
    settle();
  }

  void click_on(MouseButton button, const std::vector<std::string>& args) {
    expect_count(args, 1, "click-on KIND[:VALUE]");
    HeadlessPlatform& platform = running();
    const std::optional<Command> wanted = parse_command(args[0]);
    if (!wanted) throw ScriptError{"unknown command " + args[0]};
    // The centre of the top-most region carrying it, or another point of that
    // region when something painted later covers the centre.
    const std::optional<std::pair<std::int32_t, std::int32_t>> point = with_app_state(
        [&](AppState& state) -> std::optional<std::pair<std::int32_t, std::int32_t>> {
          const float s = state.scale;
          for (auto region = state.hit_regions.rbegin(); region != state.hit_regions.rend();
               ++region) {
            if (!(region->command == *wanted)) continue;
            for (int step = 0; step <= 4; ++step) {
              for (int gy = 0; gy <= step * 2; ++gy) {
                for (int gx = 0; gx <= step * 2; ++gx) {
                  const float fx =
                      step == 0 ? 0.5f : static_cast<float>(gx) / static_cast<float>(step * 2);
                  const float fy =
                      step == 0 ? 0.5f : static_cast<float>(gy) / static_cast<float>(step * 2);
                  const auto x = static_cast<std::int32_t>(
                      std::floor((region->x + region->width * (0.05f + 0.9f * fx)) * s));
                  const auto y = static_cast<std::int32_t>(
                      std::floor((region->y + region->height * (0.05f + 0.9f * fy)) * s));
                  if (command_at(state.hit_regions, static_cast<float>(x) / s,
                                 static_cast<float>(y) / s) == *wanted) {
                    return std::make_pair(x, y);
                  }
                }
              }
            }
          }
          return std::nullopt;
        });
    if (!point) throw ScriptError{"no region carries " + args[0]};
    platform.click(button, point->first, point->second);
    settle();
  }

  void app_command(const std::vector<std::string>& args) {
    expect_count(args, 1, "appcommand back|forward|refresh|home");
    AppCommand command = AppCommand::Back;
    if (args[0] == "back")
      command = AppCommand::Back;
    else if (args[0] == "forward")
      command = AppCommand::Forward;
    else if (args[0] == "refresh")
      command = AppCommand::Refresh;
    else if (args[0] == "home")
      command = AppCommand::Home;
    else
      throw ScriptError{"unknown application command " + args[0]};
    running().app_command(command);
    settle();
  }

  // --- the page and the platform ---
  HeadlessWebView& active_web_view() const {
    running();
    HeadlessWebView* view =
        session_ ? dynamic_cast<HeadlessWebView*>(session_->browser().active_tab().web_view.get())
                 : nullptr;
    if (view == nullptr) throw ScriptError{"the active tab has no web view"};
    return *view;
  }

  void page(std::string_view rest) {
    const std::string what(take_word(rest));
    const std::string text = unescape(rest);
    HeadlessWebView& view = active_web_view();
    if (what == "title")
      view.page_title(text);
    else if (what == "navigate")
      view.page_navigate(text);
    else if (what == "redirect")
      view.page_redirect(text);
    else if (what == "newwindow")
      view.page_new_window(text);
    else if (what == "download")
      view.page_download(text);
    else
      throw ScriptError{"unknown page event " + what};
    settle();
  }

  void webview(std::string_view rest) {
    const std::string what(take_word(rest));
    HeadlessPlatform& platform = running();
    if (what == "fail-create")
      platform.fail_next_web_view_creation(unescape(rest));
    else if (what == "fail-isolation" && trim(rest).empty())
      platform.fail_next_isolation();
    else if (what == "fail-load" && trim(rest).empty())
      platform.fail_next_load();
    else
      throw ScriptError{"usage: webview fail-create TEXT | fail-isolation | fail-load"};
  }

  void dialog(std::string_view rest) {
    const std::string answer = unescape(trim(rest));
    if (answer.empty()) throw ScriptError{"usage: dialog PATH | dialog cancel"};
    if (answer == "cancel")
      running().queue_dialog_answer(std::nullopt);
    else
      running().queue_dialog_answer(fs::path(expand(answer)));
  }

  void media(const std::vector<std::string>& args) {
    HeadlessPlatform& platform = running();
    if (args.size() == 3 && args[0] == "file") {
      const auto length = to_int(args[2]);
      if (!length || *length < 0 || *length > 0xFFFFFFFFLL) throw ScriptError{"bad length"};
      platform.add_media_file(expand(args[1]), static_cast<std::uint32_t>(*length));
      return;
    }
    if (args.size() == 2 && args[0] == "fail") {
      if (args[1] == "open") return platform.fail_next_media(MediaVerb::Open);
      if (args[1] == "play") return platform.fail_next_media(MediaVerb::Play);
      if (args[1] == "pause") return platform.fail_next_media(MediaVerb::Pause);
    }
    throw ScriptError{"usage: media file PATH LENGTH_MS | media fail open|play|pause"};
  }

  void shell(const std::vector<std::string>& args) {
    expect_count(args, 1, "shell fail|ok");
    if (args[0] != "fail" && args[0] != "ok") throw ScriptError{"usage: shell fail|ok"};
    running().set_shell_succeeds(args[0] == "ok");
  }

  void wait(const std::vector<std::string>& args) {
    expect_count(args, 1, "wait MS");
    const auto ms = to_int(args[0]);
    if (!ms || *ms < 0 || *ms > 24LL * 3600 * 1000) throw ScriptError{"bad wait"};
    HeadlessPlatform& platform = running();
    settle();
    platform.advance(std::chrono::milliseconds(*ms));
    settle();
  }

  // --- output ---
  // `dump` prints every key; `dump KEY...` only those, in the order given.
  void dump(const std::vector<std::string>& args) {
    running();
    Json state = session_ ? snapshot() : final_snapshot_.value_or(snapshot());
    // After the browser ended, its last state stands, with the window as it is now.
    if (!session_) state["window"] = window_state_json();
    if (!args.empty()) {
      Json picked = Json::object();
      for (const std::string& key : args) {
        if (key == "page") {
          picked[key] = page_json();
          continue;
        }
        if (!state.contains(key)) throw ScriptError{"no state named " + key};
        picked[key] = state[key];
      }
      state = std::move(picked);
    }
    std::cout << state.dump(-1, ' ', false, Json::error_handler_t::replace) << '\n';
  }

  Json snapshot() const {
    HeadlessPlatform& platform = *platform_;
    const Instant now = platform.now();
    const Browser* browser = session_ ? &session_->browser() : nullptr;

    Json out = Json::object();
    with_app_state([&](AppState& state) {
      Json tabs = Json::array();
      if (browser != nullptr) {
        for (std::size_t i = 0; i < browser->tab_list.size(); ++i) {
          const Tab& tab = browser->tab_list[i];
          const TabInfo info = i < state.tabs.size() ? state.tabs[i] : TabInfo{};
          tabs.push_back(Json{{"id", tab.id},
                              {"kind", tab_kind_name(tab.kind)},
                              {"title", info.title},
                              {"address", info.address},
                              {"web", tab.web_view != nullptr},
                              {"back", info.can_go_back},
                              {"forward", info.can_go_forward}});
        }
      }
      out["tabs"] = tabs;
      out["active"] = browser != nullptr ? browser->active : state.active_tab;
      if (!state.panel) {
        out["panel"] = nullptr;
      } else {
        std::string name(panel_name(state.panel->kind));
        if (state.panel->kind == PanelKind::ShortcutEditor && state.panel->editing) {
          name += ":" + std::to_string(*state.panel->editing);
        }
        out["panel"] = name;
      }
      out["focused_field"] = state.focused_field ? Json(*state.focused_field) : Json(nullptr);
      Json fields = Json::array();
      for (const std::string& text : state.field_texts) fields.push_back(text);
      out["fields"] = fields;
      const bool notice_shown = state.notice && now - state.notice->shown_at < notice_lifetime;
      out["notice"] = notice_shown ? Json(state.notice->text) : Json(nullptr);
      out["kova_mode"] = state.kova_mode;
      out["content_top"] = state.kova_mode && !state.panel ? 11 : 93;
      Json visible = nullptr;
      if (browser != nullptr) {
        for (const Tab& tab : browser->tab_list) {
          const auto* view = dynamic_cast<const HeadlessWebView*>(tab.web_view.get());
          if (view != nullptr && view == platform.visible_web_view()) visible = tab.id;
        }
      }
      out["visible_web_view"] = visible;
      out["closed_tabs"] = browser != nullptr ? Json(browser->closed_tabs) : Json::array();
      out["return_tab"] =
          browser != nullptr && browser->return_tab ? Json(*browser->return_tab) : Json(nullptr);
      out["keyboard_focus"] = describe(state.keyboard_focus);
      out["hover"] = describe(state.hover);
      Json bookmarks = Json::array();
      for (const Bookmark& b : state.bookmarks)
        bookmarks.push_back(Json::array({b.title, b.address}));
      out["bookmarks"] = bookmarks;
      Json links = Json::array();
      for (const Shortcut& s : state.preferences.links)
        links.push_back(Json::array({s.name, s.address}));
      out["preferences"] = Json{{"links", links},
                                {"motion", state.preferences.motion},
                                {"notes", state.preferences.notes},
                                {"orbit", state.preferences.orbit},
                                {"theme", state.preferences.theme}};
      out["motion_enabled"] = state.motion_enabled;
      out["list_page"] = state.list_page;
      out["list_page_count"] = state.list_page_count;
      out["shortcut_scroll"] = state.shortcut_scroll;
      out["music"] = Json{{"track", state.track_name},
                          {"length_ms", state.track_length_ms},
                          {"position_ms", state.track_position_ms},
                          {"playing", state.playing}};
      Duration stopwatch = state.stopwatch_elapsed;
      if (state.stopwatch_started) stopwatch += now - *state.stopwatch_started;
      out["stopwatch_ms"] =
          std::chrono::duration_cast<std::chrono::milliseconds>(stopwatch).count();
      out["orbit"] = Json{{"running", state.orbit_started.has_value()}, {"hits", state.orbit_hits}};
    });
    const auto& boxes = platform.message_boxes();
    out["message_box"] = boxes.empty() ? Json(nullptr) : Json(boxes.back().text);
    out["window"] = window_state_json();
    return out;
  }

  // What the active web view itself holds, beyond what the browser mirrors:
  // only on request (`dump page`), as the platform's record.
  Json page_json() const {
    const HeadlessWebView* view =
        session_
            ? dynamic_cast<const HeadlessWebView*>(session_->browser().active_tab().web_view.get())
            : nullptr;
    if (view == nullptr) return nullptr;
    Json history = Json::array();
    for (const auto& entry : view->history()) history.push_back(entry.uri);
    const std::optional<std::string> source = view->source();
    return Json{{"source", source ? Json(*source) : Json(nullptr)},
                {"history", history},
                {"index", view->history_index()},
                {"cancelled", view->cancelled()},
                {"opened_windows", view->opened_windows()},
                {"downloads", view->downloads()}};
  }

  Json window_state_json() const {
    const Window* window =
        session_ && platform_->has_window() ? &session_->browser().hwnd : nullptr;
    return Json{{"minimized", window != nullptr && window->is_minimized()},
                {"maximized", window != nullptr && window->is_maximized()},
                {"closed", !platform_->has_window()}};
  }

  void screenshot(const std::vector<std::string>& args) {
    expect_count(args, 1, "screenshot FILE.png");
    HeadlessPlatform& platform = running();
    platform.force_paint();
    const PixelSize size = platform.last_frame_size();
    if (!write_png(expand(args[0]), platform.last_frame(), size.width, size.height)) {
      throw ScriptError{"cannot write " + args[0]};
    }
  }

  // Prints the names in the profile folder (subfolders end in "/"), sorted.
  void profile_list(const std::vector<std::string>& args) {
    expect_count(args, 0, "profile-list");
    if (!profile_dir_) throw ScriptError{"the browser has not started"};
    std::vector<std::string> names;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(*profile_dir_, error)) {
      names.push_back(entry.path().filename().string() + (entry.is_directory() ? "/" : ""));
    }
    std::sort(names.begin(), names.end());
    std::cout << "profile:";
    for (const std::string& name : names) std::cout << ' ' << name;
    std::cout << '\n';
  }

  void profile_file(const std::vector<std::string>& args) {
    expect_count(args, 1, "profile-file NAME");
    if (!profile_dir_) throw ScriptError{"the browser has not started"};
    if (args[0].find('/') != std::string::npos || args[0] == "..")
      throw ScriptError{"a file of the profile folder"};
    std::ifstream in(*profile_dir_ / args[0], std::ios::binary);
    if (!in) {
      std::cout << "(no file " << args[0] << ")\n";
      return;
    }
    std::ostringstream content;
    content << in.rdbuf();
    std::string text = content.str();
    std::cout << text;
    if (!text.empty() && text.back() != '\n') std::cout << '\n';
  }

  fs::path script_dir_;
  fs::path scratch_;
  std::optional<fs::path> profile_dir_;
  HeadlessConfig config_;
  std::unique_ptr<HeadlessPlatform> platform_;
  std::unique_ptr<Session> session_;
  std::optional<Json> final_snapshot_;
  std::size_t paints_seen_ = 0;
};

// A fresh folder for the run's temporary files and profile, removed after.
struct ScratchFolder {
  fs::path path;
  ScratchFolder() {
    std::error_code error;
    const fs::path base = fs::temp_directory_path(error);
    for (int attempt = 0; attempt < 100; ++attempt) {
      const auto stamp = std::chrono::steady_clock::now().time_since_epoch().count();
      fs::path candidate =
          base / ("lumarind-scenario-" + std::to_string(stamp) + "-" + std::to_string(attempt));
      if (fs::create_directory(candidate, error)) {
        path = candidate;
        return;
      }
    }
  }
  ~ScratchFolder() {
    std::error_code error;
    if (!path.empty()) fs::remove_all(path, error);
  }
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;
};

int run_scenario(const Args& args) {
  if (args.size() != 1) {
    std::cerr << "usage: lumarind-tool scenario FILE\n";
    return 2;
  }
  std::ifstream in(args[0]);
  if (!in) {
    std::cerr << "cannot read " << args[0] << "\n";
    return 2;
  }
  ScratchFolder scratch;
  if (scratch.path.empty()) {
    std::cerr << "cannot make a temporary folder\n";
    return 2;
  }
  std::error_code error;
  fs::path script_dir = fs::absolute(fs::path(args[0]), error).parent_path();
  Runner runner(script_dir, scratch.path);
  std::string line;
  std::size_t number = 0;
  while (std::getline(in, line)) {
    ++number;
    try {
      runner.run_line(line);
    } catch (const ScriptError& e) {
      std::cout << "error: line " << number << ": " << e.message << '\n';
      return 1;
    }
  }
  return 0;
}

const Register scenario_command{"scenario",
                                "scenario FILE: run a script against the browser on the headless "
                                "platform; dump prints the state as JSON",
                                run_scenario};

}  // namespace
}  // namespace lumarind::tool
#endif  // LUMARIND_SCENARIO_RUNNER
