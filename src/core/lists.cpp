/*
 * Works out where keyboard focus can go, and what Enter picks in a panel list, from the hit
 * regions held in the state. Focus stops and list items are filtered views of those regions and
 * keep their order, so a control without a region cannot be reached. step_through does the moving
 * for both and compares commands, not positions. Nothing here changes the state; callers store the
 * result themselves.
 */
#include <algorithm>
#include <string>

#include "address/address.h"
#include "core/core.h"
#include "state/chrome.h"
#include "utf8/utf8.h"

namespace lumarind {

namespace {

// Regions from the top chrome's bottom down belong to the panel, not the
// toolbar behind it.
constexpr float panel_top = top_chrome_height;

// Each kind accepted here needs its own case in label_of, or its rows get an empty label and
// cannot be matched by name.
bool is_list_kind(CommandKind kind) {
  return kind == CommandKind::SelectTab || kind == CommandKind::OpenShortcut ||
         kind == CommandKind::OpenBookmark;
}

// An index past the end of its container gives an empty label, so a region that refers to a
// removed entry does no out-of-range read.
std::string label_of(const AppState& state, const Command& command) {
  const auto index = command.index;
  switch (command.kind) {
    case CommandKind::SelectTab:
      return index < state.tabs.size() ? state.tabs[index].title : std::string();
    case CommandKind::OpenShortcut:
      return index < state.preferences.links.size() ? state.preferences.links[index].name
                                                    : std::string();
    case CommandKind::OpenBookmark:
      return index < state.bookmarks.size() ? state.bookmarks[index].title : std::string();
    default:
      return {};
  }
}

bool equal_ignoring_ascii_case(std::string_view a, std::string_view b) {
  // Equal sizes are required first, which also keeps b[i] in range in the loop.
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (utf8::ascii_lower(a[i]) != utf8::ascii_lower(b[i])) return false;
  }
  return true;
}

template <typename Item, typename Key>
std::optional<Command> step_through(const std::vector<Item>& items, const Command& current,
                                    bool backward, Key key) {
  if (items.empty()) return std::nullopt;
  const auto found = std::find_if(items.begin(), items.end(),
                                  [&](const Item& item) { return key(item) == current; });
  // With nothing selected yet, or a selection that is no longer present, stepping enters at the
  // near end: the first item going forward, the last going backward.
  if (found == items.end()) return backward ? key(items.back()) : key(items.front());
  const auto position = static_cast<std::size_t>(found - items.begin());
  const std::size_t count = items.size();
  // Wraps at both ends. The count is added before subtracting because the position is unsigned:
  // with 5 items, back from 0 gives (0 + 5 - 1) % 5 = 4, and forward from 4 gives 0.
  const std::size_t next = backward ? (position + count - 1) % count : (position + 1) % count;
  return key(items[next]);
}

}  // namespace

std::vector<Command> focus_stops(const AppState& state) {
  std::vector<Command> stops;
  const bool panel_open = state.panel.has_value();
  for (const HitRegion& region : state.hit_regions) {
    if (!region.command.is_actionable()) continue;
    if (panel_open && region.y < panel_top) continue;
    // One control can have two regions with the same command, as text_box and field_text do for a
    // field. With both kept, step_through would find the first copy, move to its equal twin and
    // never get past it.
    if (std::find(stops.begin(), stops.end(), region.command) != stops.end()) continue;
    stops.push_back(region.command);
  }
  return stops;
}

// A focused text field outranks keyboard_focus, so Tab continues from the field being typed in.
Command current_focus_stop(const AppState& state) {
  if (state.focused_field)
    return Command::with_index(CommandKind::FocusField, *state.focused_field);
  return state.keyboard_focus;
}

std::optional<Command> next_focus_stop(const AppState& state, bool backward) {
  return step_through(focus_stops(state), current_focus_stop(state), backward,
                      [](const Command& command) { return command; });
}

std::vector<ListItem> list_items(const AppState& state) {
  std::vector<ListItem> items;
  for (const HitRegion& region : state.hit_regions) {
    if (region.y < panel_top || !is_list_kind(region.command.kind)) continue;
    items.push_back({region.command, label_of(state, region.command)});
  }
  return items;
}

// The starting point is keyboard_focus alone, because the arrow keys move the selection while the
// panel's text field stays focused.
std::optional<Command> next_list_item(const AppState& state, bool up) {
  return step_through(list_items(state), state.keyboard_focus, up,
                      [](const ListItem& item) { return item.command; });
}

// Tries the selected row, then the first bookmark or a row with the typed name, and last submits
// the typed text. An empty command means there is nothing to choose, which enter_in_field detects
// with is_actionable.
Command list_choice(const AppState& state) {
  if (!state.panel) return {};
  const PanelKind kind = state.panel->kind;
  if (!is_filtered_list(kind)) return {};
  const std::vector<ListItem> items = list_items(state);
  // The selection counts only if its row is still listed; a row that has been filtered away cannot
  // be chosen.
  for (const ListItem& item : items) {
    if (item.command == state.keyboard_focus) return item.command;
  }
  if (kind == PanelKind::Bookmarks) return items.empty() ? Command{} : items.front().command;

  const std::string filter = utf8::to_valid(state.field_texts[panel_field]);
  const std::string_view query = utf8::trim_if(filter, is_unicode_white_space);
  // The whole label must match: " mail " picks a row labelled "Mail", but "mai" matches no such
  // row and falls through to submitting the field.
  for (const ListItem& item : items) {
    if (equal_ignoring_ascii_case(query, item.label)) return item.command;
  }
  return Command::with_index(CommandKind::SubmitField, panel_field);
}

}  // namespace lumarind
