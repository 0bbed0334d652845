/*
 * Converts commands to text and back and decides when two are equal, all from one constant table
 * that gives each kind a name and a payload type. describe writes the name and then, after a
 * colon, the payload the table calls for. parse_command cuts at the first colon, looks the name up
 * and reads a payload of that same type. Because payload_of serves all three, changing a kind's
 * row changes its text form and its equality together.
 */
#include "state/command.h"

#include <array>
#include <charconv>

namespace lumarind {

namespace {

// A row carries no code of its own, so the rows must stand in the order of CommandKind. One row
// out of place would give a kind another's name and payload.
struct KindInfo {
  std::string_view name;
  Payload payload;
};

// Indexed by the kind's code.
constexpr std::array<KindInfo, command_kind_count> kinds{{
    {"None", Payload::None},
    {"Inert", Payload::None},
    {"Minimize", Payload::None},
    {"ToggleMaximize", Payload::None},
    {"CloseWindow", Payload::None},
    {"SelectTab", Payload::Index},
    {"CloseTab", Payload::Index},
    {"NewTab", Payload::None},
    {"CloseActiveTab", Payload::None},
    {"NextTab", Payload::None},
    {"PreviousTab", Payload::None},
    {"ReopenClosedTab", Payload::None},
    {"Back", Payload::None},
    {"Forward", Payload::None},
    {"Reload", Payload::None},
    {"GoHome", Payload::None},
    {"FocusField", Payload::Index},
    {"SubmitField", Payload::Index},
    {"OpenKova", Payload::None},
    {"OpenWatchParty", Payload::None},
    {"LeaveKova", Payload::None},
    {"ToggleBookmark", Payload::None},
    {"OpenShortcut", Payload::Index},
    {"ScrollShortcuts", Payload::Delta},
    {"OpenPanel", Payload::Panel},
    {"ClosePanel", Payload::None},
    {"SetTheme", Payload::Index},
    {"ToggleMotion", Payload::None},
    {"SaveShortcut", Payload::None},
    {"RemoveShortcut", Payload::None},
    {"ImportBookmarks", Payload::None},
    {"OpenBookmark", Payload::Index},
    {"RemoveBookmark", Payload::Index},
    {"TurnPage", Payload::Delta},
    {"OpenKovaSports", Payload::None},
    {"OpenVpnSettings", Payload::None},
    {"SaveNote", Payload::None},
    {"ToggleStopwatch", Payload::None},
    {"ResetStopwatch", Payload::None},
    {"StartOrbit", Payload::None},
    {"OrbitHit", Payload::None},
    {"ChooseTrack", Payload::None},
    {"PlayPause", Payload::None},
    {"SeekTrack", Payload::Delta},
    {"OpenSettings", Payload::None},
    {"DockHome", Payload::None},
    {"DockOpenPanel", Payload::Panel},
}};

// A code past the end of the table falls back to row 0, None, so an out-of-range value cast to
// CommandKind does not index outside the array.
const KindInfo& info(CommandKind kind) {
  const auto code = static_cast<std::size_t>(kind);
  return kinds[code < kinds.size() ? code : 0];
}

// Succeeds only if from_chars consumes the whole text: "12" gives 12, while "", "12x", "+5" and a
// number too large for the type give none. A minus sign is read for signed types only, so "-1" is
// a valid delta but not a valid index.
template <typename Number>
std::optional<Number> parse_number(std::string_view text) {
  Number value{};
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

// Searches by panel_name, the same text describe writes, so the two directions cannot drift apart.
// Case matters.
std::optional<PanelKind> panel_kind_from_name(std::string_view name) {
  for (std::size_t i = 0; i < panel_kind_count; ++i) {
    const auto kind = static_cast<PanelKind>(i);
    if (panel_name(kind) == name) return kind;
  }
  return std::nullopt;
}

}  // namespace

Payload payload_of(CommandKind kind) { return info(kind).payload; }

std::string_view command_kind_name(CommandKind kind) { return info(kind).name; }

std::optional<CommandKind> command_kind_from_name(std::string_view name) {
  for (std::size_t code = 0; code < kinds.size(); ++code) {
    if (kinds[code].name == name) return static_cast<CommandKind>(code);
  }
  return std::nullopt;
}

// Fields outside the kind's payload are ignored: two NewTab commands are equal whatever their
// index holds, while SelectTab with 2 and with 3 differ.
bool Command::operator==(const Command& other) const {
  if (kind != other.kind) return false;
  switch (payload_of(kind)) {
    case Payload::None:
      return true;
    case Payload::Index:
      return index == other.index;
    case Payload::Delta:
      return delta == other.delta;
    case Payload::Panel:
      return panel == other.panel;
  }
  return true;
}

std::string describe(const Command& command) {
  std::string text(command_kind_name(command.kind));
  switch (payload_of(command.kind)) {
    case Payload::None:
      break;
    case Payload::Index:
      text += ':' + std::to_string(command.index);
      break;
    case Payload::Delta:
      text += ':' + std::to_string(command.delta);
      break;
    case Payload::Panel:
      text += ':';
      text += panel_name(command.panel.kind);
      // An `editing` value on any other panel is left out of the text. Panel's equality ignores it
      // there too, and parse_command would refuse the extra part.
      if (command.panel.kind == PanelKind::ShortcutEditor && command.panel.editing)
        text += ':' + std::to_string(*command.panel.editing);
      break;
  }
  return text;
}

std::optional<Command> parse_command(std::string_view text) {
  const auto colon = text.find(':');
  const auto kind = command_kind_from_name(text.substr(0, colon));
  if (!kind) return std::nullopt;
  // Without a colon the rest is empty, so a kind that needs a payload fails below: "SelectTab" has
  // no number to parse, and no panel has an empty name.
  const std::string_view rest = colon == std::string_view::npos ? "" : text.substr(colon + 1);
  Command command = Command::of(*kind);
  switch (payload_of(*kind)) {
    case Payload::None:
      // Tests the colon, not the rest, so "NewTab:" is refused as well as "NewTab:1".
      if (colon != std::string_view::npos) return std::nullopt;
      return command;
    case Payload::Index: {
      const auto index = parse_number<std::uint64_t>(rest);
      if (!index) return std::nullopt;
      command.index = *index;
      return command;
    }
    case Payload::Delta: {
      const auto delta = parse_number<std::int32_t>(rest);
      if (!delta) return std::nullopt;
      command.delta = *delta;
      return command;
    }
    case Payload::Panel: {
      const auto second = rest.find(':');
      const auto panel = panel_kind_from_name(rest.substr(0, second));
      if (!panel) return std::nullopt;
      command.panel.kind = *panel;
      if (second != std::string_view::npos) {
        const auto editing = parse_number<std::size_t>(rest.substr(second + 1));
        // "OpenPanel:Music:3" fails on the kind and "OpenPanel:ShortcutEditor:" on the empty
        // number. Without a second colon the editor opens for adding.
        if (*panel != PanelKind::ShortcutEditor || !editing) return std::nullopt;
        command.panel.editing = *editing;
      }
      return command;
    }
  }
  return std::nullopt;
}

}  // namespace lumarind
