/*
 * Answers questions about a panel kind from one constant table, indexed by the enumerator's value.
 * The rows must therefore keep the order of PanelKind, and a new kind needs a row in the matching
 * place.
 */
#include "state/panel.h"

#include <array>

namespace lumarind {

namespace {

struct PanelInfo {
  std::string_view name;
  std::string_view title;
  float card_height;
  PanelFocus focus;
  bool paged = false;
  bool filtered = false;
};

constexpr PanelFocus main_window{};
// The 2 is panel_field from state/app_state.h, and the 4 in the Scratchpad row is
// scratchpad_field; renumbering the fields there means changing them here.
constexpr PanelFocus search_field{2, true};

// Indexed by PanelKind.
constexpr std::array<PanelInfo, panel_kind_count> panels{{
    {"Appearance", "Appearance", 447, main_window},
    {"Tools", "Tools", 353, main_window},
    {"Music", "Music", 267, main_window},
    {"Orbit", "Orbit", 366, main_window},
    {"Bookmarks", "Bookmarks", 486, search_field, true, true},
    {"QuickSwitch", "Quick switch", 486, search_field, true, true},
    {"ShortcutEditor", "Add shortcut", 253, search_field},
    {"KeyboardShortcuts", "Keyboard shortcuts", 486, main_window, true},
    {"Scratchpad", "Scratchpad", 344, PanelFocus{4, false}},
    {"Stopwatch", "Stopwatch", 239, main_window},
}};

// There is no range check, so `kind` must be a declared enumerator.
const PanelInfo& info(PanelKind kind) { return panels[static_cast<std::size_t>(kind)]; }

}  // namespace

std::string_view panel_name(PanelKind kind) { return info(kind).name; }

// The table holds the editor's title for adding; a set `editing` replaces it.
std::string_view panel_title(const Panel& panel) {
  if (panel.kind == PanelKind::ShortcutEditor && panel.editing) return "Edit shortcut";
  return info(panel.kind).title;
}

float panel_card_height(PanelKind kind) { return info(kind).card_height; }

PanelFocus panel_focus(PanelKind kind) { return info(kind).focus; }

bool is_paged_list(PanelKind kind) { return info(kind).paged; }

bool is_filtered_list(PanelKind kind) { return info(kind).filtered; }

}  // namespace lumarind
