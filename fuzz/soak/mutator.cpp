#include "mutator.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <iostream>
#include <iterator>
#include <span>
#include <string_view>
#include <vector>

#include "scenario/runner.h"
#include "state/command.h"
#include "state/panel.h"

namespace lumarind::fuzz {
namespace {

using Words = std::span<const std::string_view>;

constexpr std::string_view none[] = {""};
constexpr std::string_view on_off[] = {"on", "off"};
constexpr std::string_view addresses[] = {
    "https://page.example/",
    "https://page.example/a?b#c",
    "https://second.example/",
    "https://kova.example/",
    "https://kova.example/live/1",
    "https://kova.example:444/",
    "https://www.kova.example/",
    "https://mirrowen.example/",
    "https://mirrowen.example/?0123456789abcdef0123456789abcdef01234567",
    "https://mirrowen.example/?fedcba9876543210fedcba9876543210fedcba98#x",
    "https://mirrowen.example/room?0123456789abcdef0123456789abcdef01234567",
    "https://endrowen.example/?0123456789abcdef0123456789abcdef01234567",
    "http://insecure.example/",
    "https://user:secret@login.example/",
    "javascript:alert(1)",
    "file:///etc/passwd",
    "about:blank",
    "page.example",
    "two words",
    "https://xn--nxasmq6b.example/",
    "https://b\\u{00FC}cher.example/",
    "",
};
constexpr std::string_view texts[] = {
    "hello",      "Docs",        "docs.example",
    "\\t",        "\\n",         "\\u{202E}evil\\u{202C}",
    "\\x00\\x01", "\\xff\\xfe",  "  spaced  ",
    "KOVA",       "Watch Party", "0123456789abcdef0123456789abcdef01234567",
};
constexpr std::string_view combos[] = {
    "ctrl+l",
    "ctrl+t",
    "ctrl+w",
    "ctrl+r",
    "ctrl+d",
    "ctrl+k",
    "ctrl+comma",
    "ctrl+1",
    "ctrl+5",
    "ctrl+9",
    "ctrl+tab",
    "ctrl+shift+tab",
    "ctrl+shift+t",
    "ctrl+shift+o",
    "ctrl+alt+t",
    "alt+left",
    "alt+right",
    "alt+home",
    "alt+s",
    "alt+g",
    "alt+p",
    "f5",
    "escape",
    "enter",
    "tab",
    "shift+tab",
    "space",
    "up",
    "down",
    "left",
    "right",
    "home",
    "end",
    "backspace",
    "delete",
    "pageup",
    "pagedown",
    "a",
    "shift+a",
    "ctrl+a",
    "9",
    "comma",
};
constexpr std::string_view profiles[] = {"profiles/full-shortcuts", "profiles/many-bookmarks",
                                         "profiles/orbit-best", "missing"};
constexpr std::string_view environment[] = {
    "LUMARIND_NATIVE_PROFILE {scratch}/elsewhere", "LOCALAPPDATA {scratch}/local",
    "XDG_DATA_HOME {scratch}/data", "HOME {scratch}/home", "LUMARIND_SMOKE 1"};
constexpr std::string_view sizes[] = {"480 320 1", "620 465 4", "800 600 1.5", "320 200 2",
                                      "1 1 1",     "0 0 1",     "700 500 1.25"};
constexpr std::string_view disk_steps[] = {"folder", "create", "write", "flush",
                                           "close",  "rename", "off"};
constexpr std::string_view app_commands[] = {"back", "forward", "refresh", "home"};
constexpr std::string_view page_events[] = {"title", "navigate", "redirect", "newwindow",
                                            "download"};
constexpr std::string_view titles[] = {"A page", "\\u{202E}reversed", "\\x01control", ""};
constexpr std::string_view web_view_faults[] = {"fail-create The runtime is missing.",
                                                "fail-isolation", "fail-load"};
constexpr std::string_view dialogs[] = {"cancel",
                                        "{script}/files/export.html",
                                        "{script}/files/not-an-export.html",
                                        "{scratch}/missing.html",
                                        "/music/song.mp3",
                                        "/music/tone.WAV",
                                        "/music/notes.txt",
                                        "music/song.mp3",
                                        "\\\\\\\\server\\\\share\\\\song.mp3"};
constexpr std::string_view media[] = {"file /music/song.mp3 60000",
                                      "file /music/tone.WAV 3000",
                                      "file /music/empty.mp3 0",
                                      "fail open",
                                      "fail play",
                                      "fail pause"};
constexpr std::string_view shell[] = {"fail", "ok"};
constexpr std::string_view waits[] = {"0", "35", "200", "1000", "2300", "15040"};
constexpr std::string_view dump_keys[] = {"", "tabs", "page", "notice panel", "preferences"};
constexpr std::string_view screenshots[] = {"{scratch}/shot.png"};
constexpr std::string_view profile_files[] = {"shell-v1.json", "bookmarks-v1.txt"};
constexpr std::string_view paints[] = {"", "reset"};

struct Vocabulary {
  std::string_view command;
  Words words;
};
// Commands whose arguments are numbers or command names are made below.
constexpr Vocabulary vocabulary[] = {
    {"profile", profiles},
    {"env", environment},
    {"arg", addresses},
    {"size", sizes},
    {"animations", on_off},
    {"readonly", on_off},
    {"disk-fault", disk_steps},
    {"start", none},
    {"restart", none},
    {"minimize", none},
    {"restore", none},
    {"key", combos},
    {"paints", paints},
    {"appcommand", app_commands},
    {"webview", web_view_faults},
    {"dialog", dialogs},
    {"media", media},
    {"shell", shell},
    {"wait", waits},
    {"dump", dump_keys},
    {"screenshot", screenshots},
    {"profile-file", profile_files},
    {"profile-list", none},
};
constexpr std::string_view pointer_commands[] = {"click", "rclick",  "mclick", "move",
                                                 "press", "release", "wheel"};
constexpr std::string_view region_commands[] = {"click-on", "rclick-on", "mclick-on"};

template <typename Items>
const auto& pick(const Items& items, std::minstd_rand& random) {
  return items[std::uniform_int_distribution<std::size_t>(0, std::size(items) - 1)(random)];
}

int number(int low, int high, std::minstd_rand& random) {
  return std::uniform_int_distribution<int>(low, high)(random);
}

// A command as `click-on` names it, with a payload that may be out of range.
std::string region_target(std::minstd_rand& random) {
  const auto kind = static_cast<CommandKind>(number(0, command_kind_count - 1, random));
  std::string target(command_kind_name(kind));
  switch (payload_of(kind)) {
    case Payload::None:
      break;
    case Payload::Index:
      target += ":" + std::to_string(number(0, 12, random));
      break;
    case Payload::Delta:
      target += ":" + std::to_string(number(-3, 3, random));
      break;
    case Payload::Panel: {
      const auto panel = static_cast<PanelKind>(number(0, panel_kind_count - 1, random));
      target += ":" + std::string(panel_name(panel));
      if (panel == PanelKind::ShortcutEditor && number(0, 1, random) == 1) {
        target += ":" + std::to_string(number(0, 5, random));
      }
      break;
    }
  }
  return target;
}

std::string random_text(std::string_view command, std::minstd_rand& random) {
  if (command == "page") {
    const std::string_view event = pick(page_events, random);
    return std::string(event) + " " +
           std::string(event == "title" ? pick(titles, random) : pick(addresses, random));
  }
  // Typing: an address, a short text, or a long run for the length limits.
  switch (number(0, 5, random)) {
    case 0:
      return std::string(static_cast<std::size_t>(number(30, 8000, random)), 'x');
    case 1:
    case 2:
      return std::string(pick(addresses, random));
    default:
      return std::string(pick(texts, random));
  }
}

}  // namespace

std::string random_line(std::minstd_rand& random) {
  const scenario::ScriptCommand& command = pick(scenario::script_commands(), random);
  const std::string name(command.name);
  for (const Vocabulary& entry : vocabulary) {
    if (entry.command == command.name) {
      const std::string_view words = pick(entry.words, random);
      return words.empty() ? name : name + " " + std::string(words);
    }
  }
  for (std::string_view pointer : pointer_commands) {
    if (pointer == command.name) {
      std::string line = name + " " + std::to_string(number(-5, 820, random)) + " " +
                         std::to_string(number(-5, 620, random));
      if (pointer == "wheel") line += " " + std::to_string(120 * number(-3, 3, random));
      return line;
    }
  }
  for (std::string_view region : region_commands) {
    if (region == command.name) return name + " " + region_target(random);
  }
  return name + " " + random_text(command.name, random);
}

void check_every_command_is_generated() {
  for (const scenario::ScriptCommand& command : scenario::script_commands()) {
    const auto named = [&](std::string_view n) { return n == command.name; };
    const bool known =
        std::any_of(std::begin(vocabulary), std::end(vocabulary),
                    [&](const Vocabulary& v) { return v.command == command.name; }) ||
        std::any_of(std::begin(pointer_commands), std::end(pointer_commands), named) ||
        std::any_of(std::begin(region_commands), std::end(region_commands), named) ||
        command.name == "page" || command.name == "type";
    if (!known) {
      std::cerr << "soak: no lines are made for the command " << command.name << '\n';
      std::abort();
    }
  }
}

}  // namespace lumarind::fuzz
