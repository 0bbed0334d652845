// A user action as data: what to do and its payload. Every click, shortcut and
// menu choice becomes one, and one dispatcher carries it out.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "state/panel.h"

namespace lumarind {

// The number is the kind's code.
enum class CommandKind : std::uint32_t {
  None = 0,
  Inert = 1,
  Minimize = 2,
  ToggleMaximize = 3,
  CloseWindow = 4,
  SelectTab = 5,
  CloseTab = 6,
  NewTab = 7,
  CloseActiveTab = 8,
  NextTab = 9,
  PreviousTab = 10,
  ReopenClosedTab = 11,
  Back = 12,
  Forward = 13,
  Reload = 14,
  GoHome = 15,
  FocusField = 16,
  SubmitField = 17,
  OpenKova = 18,
  OpenWatchParty = 19,
  LeaveKova = 20,
  ToggleBookmark = 21,
  OpenShortcut = 22,
  ScrollShortcuts = 23,
  OpenPanel = 24,
  ClosePanel = 25,
  SetTheme = 26,
  ToggleMotion = 27,
  SaveShortcut = 28,
  RemoveShortcut = 29,
  ImportBookmarks = 30,
  OpenBookmark = 31,
  RemoveBookmark = 32,
  TurnPage = 33,
  OpenKovaSports = 34,
  OpenVpnSettings = 35,
  SaveNote = 36,
  ToggleStopwatch = 37,
  ResetStopwatch = 38,
  StartOrbit = 39,
  OrbitHit = 40,
  ChooseTrack = 41,
  PlayPause = 42,
  SeekTrack = 43,
  OpenSettings = 44,
  DockHome = 45,
  DockOpenPanel = 46,
};

inline constexpr std::size_t command_kind_count = 47;

// What a kind's payload is, and whether equality compares it.
enum class Payload { None, Index, Delta, Panel };
Payload payload_of(CommandKind kind);

std::string_view command_kind_name(CommandKind kind);
std::optional<CommandKind> command_kind_from_name(std::string_view name);

struct Command {
  CommandKind kind = CommandKind::None;
  std::int32_t delta = 0;   // scrolling, paging and seeking steps
  std::uint64_t index = 0;  // tab, shortcut, bookmark, theme or field index
  Panel panel;              // for the kinds that open a panel

  static Command of(CommandKind kind) { return {kind, 0, 0, {}}; }
  static Command with_index(CommandKind kind, std::uint64_t index) { return {kind, 0, index, {}}; }
  static Command with_delta(CommandKind kind, std::int32_t delta) { return {kind, delta, 0, {}}; }
  static Command with_panel(CommandKind kind, Panel panel) { return {kind, 0, 0, panel}; }

  bool is_none() const { return kind == CommandKind::None; }
  // Does something when chosen: neither None nor Inert (a surface that only
  // swallows clicks).
  bool is_actionable() const {
    return static_cast<std::uint32_t>(kind) >= static_cast<std::uint32_t>(CommandKind::Minimize);
  }

  // Equal by kind, and by the payload for the kinds whose payload identifies
  // the control (a tab, a field, a page step, a panel).
  bool operator==(const Command& other) const;
};

// "SelectTab:2", "OpenPanel:QuickSwitch", "OpenPanel:ShortcutEditor:3",
// "TurnPage:-1" or just "NewTab"; as used by tools and test scripts.
std::string describe(const Command& command);
std::optional<Command> parse_command(std::string_view text);

}  // namespace lumarind
