// The overlay panels.
#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

namespace lumarind {

enum class PanelKind {
  Appearance,
  Tools,
  Music,
  Orbit,
  Bookmarks,
  QuickSwitch,
  ShortcutEditor,
  KeyboardShortcuts,
  Scratchpad,
  Stopwatch,
};

inline constexpr std::size_t panel_kind_count = 10;

struct Panel {
  PanelKind kind = PanelKind::Appearance;
  // ShortcutEditor only: the shortcut being edited, none when adding one.
  std::optional<std::size_t> editing;

  // Equal by kind, and for the shortcut editor also by `editing`.
  bool operator==(const Panel& other) const {
    return kind == other.kind && (kind != PanelKind::ShortcutEditor || editing == other.editing);
  }
};

std::string_view panel_name(PanelKind kind);  // the variant's name, "QuickSwitch"
std::string_view panel_title(const Panel& panel);
float panel_card_height(PanelKind kind);

// Where the keyboard goes when a panel opens: the main window (none) or a text
// field, with its whole text selected or the caret after it.
struct PanelFocus {
  std::optional<std::size_t> field;
  bool select_all = false;
};
PanelFocus panel_focus(PanelKind kind);

// A paged list, turned by the wheel: bookmarks, quick switch and keyboard
// shortcuts.
bool is_paged_list(PanelKind kind);
// A list filtered by the panel's search field, whose rows Up, Down and Enter
// choose from: bookmarks and quick switch.
bool is_filtered_list(PanelKind kind);

}  // namespace lumarind
