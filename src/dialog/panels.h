// The panel frame (card, fade, backdrop, title, close button) and the three
// paged list panels: bookmarks, quick switch and keyboard shortcuts.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "dialog/paint.h"

namespace lumarind {

// Where a panel's body goes: left, top and width of the content, the card's
// bottom edge and height.
struct PanelContent {
  float cx = 0, cy = 0, cw = 0, yb = 0, h = 0;
};

// Draws the frame of the open panel and returns its content rectangle.
PanelContent paint_panel_frame(Paint& paint, const Panel& panel);

// One row of a list panel, built afresh every frame.
struct ListEntry {
  std::string label;
  Command command;
  std::optional<std::string> icon;
  std::optional<std::string> hint;
};

// The query of field 2: trimmed and lower-cased (full Unicode lower-casing).
std::string search_query(const AppState& state);
// Whether a candidate contains the query, ignoring case; an empty query
// matches everything.
bool matches_query(std::string_view candidate, std::string_view query);

std::vector<ListEntry> bookmark_entries(const AppState& state);
std::vector<ListEntry> quick_switch_entries(const AppState& state);
std::vector<ListEntry> keyboard_shortcut_entries();

void paint_bookmarks_panel(Paint& paint, const PanelContent& content);
void paint_quick_switch_panel(Paint& paint, const PanelContent& content);
void paint_keyboard_shortcuts_panel(Paint& paint, const PanelContent& content);

}  // namespace lumarind
