/*
 * Draws the card of the open panel and fills the list panels from the app state. paint_panel_frame
 * places the card and returns the content rectangle, so it has to run before the panel painter
 * that takes it. Each painter builds its entries afresh, and paint_list cuts them into pages and
 * writes the page figures back into the state. Commands carry indexes into the state's own lists,
 * so entries hold only for the state they were built from.
 */
#include "dialog/panels.h"

#include <unicode/ustring.h>
#include <unicode/utypes.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <string_view>

#include "address/address.h"
#include "config/build_settings.h"
#include "dialog/controls.h"
#include "dialog/palette.h"
#include "state/chrome.h"
#include "utf8/utf8.h"

namespace lumarind {

namespace {

// The pitch is the 40-unit row plus a gap of 7.
constexpr float row_pitch = 47.0f;
constexpr float row_height = 40.0f;

bool is_ascii(std::string_view text) {
  // char may be signed, so without the cast bytes from 0x80 up could be negative and pass as
  // ASCII.
  return std::all_of(text.begin(), text.end(),
                     [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// Full Unicode lower-casing (root locale, so the result does not depend on
// the user's language); ill-formed UTF-8 becomes U+FFFD first.
std::string to_lower(std::string_view text) {
  if (is_ascii(text)) return utf8::ascii_lower(text);
  // ICU counts lengths in int32_t, so longer text is returned as it is, before the cast below.
  if (text.size() > static_cast<std::size_t>(INT32_MAX / 2)) return std::string(text);
  const auto length = static_cast<int32_t>(text.size());

  // UTF-8 to UTF-16: never more units than bytes.
  std::u16string wide(text.size(), u'\0');
  int32_t wide_length = 0;
  UErrorCode status = U_ZERO_ERROR;
  u_strFromUTF8WithSub(wide.data(), static_cast<int32_t>(wide.size()), &wide_length, text.data(),
                       length, 0xFFFD, nullptr, &status);
  // A result that exactly fills the buffer only sets a "not terminated" warning, which U_FAILURE
  // does not count as a failure.
  if (U_FAILURE(status)) return utf8::to_valid(text);
  wide.resize(static_cast<std::size_t>(wide_length));

  // Lower-casing may lengthen the text (U+0130 becomes two code points).
  std::u16string lower(wide.size() + 8, u'\0');
  // The second attempt uses the length the first one reported. Twenty U+0130 take 20 units and get
  // a buffer of 28, but need 40 once lowered: the first call overflows and returns 40, the second
  // fits.
  for (int attempt = 0; attempt < 2; ++attempt) {
    // ICU functions return at once when the status already holds a failure, so it must be reset
    // before each attempt.
    status = U_ZERO_ERROR;
    const int32_t needed = u_strToLower(lower.data(), static_cast<int32_t>(lower.size()),
                                        wide.data(), wide_length, "", &status);
    if (status == U_BUFFER_OVERFLOW_ERROR) {
      lower.assign(static_cast<std::size_t>(needed), u'\0');
      continue;
    }
    if (U_FAILURE(status)) return utf8::to_valid(text);
    lower.resize(static_cast<std::size_t>(needed));
    break;
  }
  // Reached with a failure only when both attempts overflowed, since `continue` then ends the loop
  // without a result.
  if (U_FAILURE(status)) return utf8::to_valid(text);

  // Back to UTF-8: at most three bytes per UTF-16 unit.
  std::string out(lower.size() * 3, '\0');
  int32_t out_length = 0;
  status = U_ZERO_ERROR;
  u_strToUTF8WithSub(out.data(), static_cast<int32_t>(out.size()), &out_length, lower.data(),
                     static_cast<int32_t>(lower.size()), 0xFFFD, nullptr, &status);
  if (U_FAILURE(status)) return utf8::to_valid(text);
  out.resize(static_cast<std::size_t>(out_length));
  return out;
}

// The query is already trimmed and lower-cased.
bool contains_lowered(std::string_view candidate, std::string_view query) {
  if (query.empty()) return true;
  return to_lower(candidate).find(query) != std::string::npos;
}

bool either_matches(std::string_view a, std::string_view b, std::string_view query) {
  return contains_lowered(a, query) || contains_lowered(b, query);
}

bool has_party_tab(const AppState& state) {
  return std::any_of(state.tabs.begin(), state.tabs.end(),
                     [](const TabInfo& tab) { return tab.is_party; });
}

// The test runs the other way round from the other matches: the query must lie inside a keyword.
// "party" matches "watch party", but "watch party now" does not. An empty query lies inside every
// keyword, and a keyword must be lower-case to be found.
bool party_keyword_matches(std::string_view query) {
  const std::array<std::string_view, 4> keywords = {"watch party", "mirrowen", "kova",
                                                    config::party_host};
  return std::any_of(keywords.begin(), keywords.end(), [&](std::string_view keyword) {
    return keyword.find(query) != std::string_view::npos;
  });
}

enum class ListKind { Bookmarks, QuickSwitch, KeyboardShortcuts };

// A space of 300 gives floor(300 / 47) = 6 rows. The minimum of 1 also keeps paint_list from
// dividing by zero when the card is very low.
std::size_t rows_per_page(float space) {
  const float rows = std::floor(space / row_pitch);
  if (!(rows >= 1.0f)) return 1;  // also catches NaN
  return static_cast<std::size_t>(rows);
}

// Rows, remove buttons, empty message and footer of a list panel whose list
// starts at `list_top`.
void paint_list(Paint& paint, const PanelContent& content, float list_top,
                const std::vector<ListEntry>& entries, ListKind kind, bool query_empty) {
  AppState& state = paint.state;
  Canvas& canvas = paint.canvas;
  const float cx = content.cx;
  const float cw = content.cw;

  // The 60 units keep the rows clear of the footer: its import button starts 56 above the card's
  // bottom edge, which leaves a gap of 4.
  const float space = content.yb - list_top - 60.0f;
  const std::size_t per_page = rows_per_page(space);
  const std::size_t count = entries.size();
  // Rounds up, so 13 entries at 6 per page make (13 + 5) / 6 = 3 pages. An empty list still counts
  // as one page, otherwise `pages - 1` below would wrap around.
  const std::size_t pages = std::max<std::size_t>(1, (count + per_page - 1) / per_page);
  // A longer query or a smaller window can leave the stored page past the end, so it is pulled
  // back to the last page.
  const std::size_t page = std::min(state.list_page, pages - 1);
  state.list_page_size = per_page;
  state.list_page_count = pages;
  state.list_page = page;

  // Bookmark rows leave room for the 36-unit remove button and a gap of 8.
  const float row_width = kind == ListKind::Bookmarks ? cw - 44.0f : cw;
  for (std::size_t j = 0; j < per_page; ++j) {
    const std::size_t index = page * per_page + j;
    if (index >= count) break;
    const ListEntry& entry = entries[index];
    const float top = list_top + row_pitch * static_cast<float>(j);
    // These are views into the entry's strings, so `entries` must stay unchanged while the rows
    // are drawn.
    std::optional<std::string_view> icon;
    std::optional<std::string_view> hint;
    if (entry.icon) icon = *entry.icon;
    if (entry.hint) hint = *entry.hint;
    list_row(paint, Rect{cx, top, row_width, row_height}, entry.command, icon, entry.label, hint);
    // The remove button reuses the index from the row's command, which points into
    // state.bookmarks. The row number would name the wrong bookmark once the list is filtered or
    // paged.
    if (kind == ListKind::Bookmarks && entry.command.kind == CommandKind::OpenBookmark) {
      icon_button(paint, Rect{cx + cw - 36.0f, top + 2.0f, 36.0f, 36.0f},
                  Command::with_index(CommandKind::RemoveBookmark, entry.command.index), "x", 16.0f,
                  palette::control_icon);
    }
  }

  if (count == 0) {
    std::string_view message;
    // With an empty query this list has at least a tab or the Watch Party row, so the message
    // appears only when a typed query matches nothing.
    if (kind == ListKind::QuickSwitch) {
      message = "Press Enter to search the web";
    } else if (kind == ListKind::Bookmarks) {
      message = query_empty ? "No bookmarks yet" : "No matching bookmarks";
    }
    if (!message.empty()) {
      canvas.draw_text_centered(message, cx + cw / 2.0f, list_top + space / 2.0f,
                                TextStyle{14.0f, palette::muted_text});
    }
  }

  const float footer = content.yb - 38.0f;
  if (kind == ListKind::Bookmarks) {
    text_button(paint, Rect{cx, footer - 18.0f, 146.0f, 36.0f},
                Command::of(CommandKind::ImportBookmarks), "Import bookmarks", false);
  }
  // The label is centred 64 from the right edge, midway between the two arrow buttons. An arrow is
  // left out where there is no page to turn to, and its hit region with it.
  if (pages > 1) {
    const std::string label = std::to_string(page + 1) + " / " + std::to_string(pages);
    canvas.draw_text_centered(label, cx + cw - 64.0f, footer,
                              TextStyle{12.0f, palette::muted_text});
    if (page > 0) {
      icon_button(paint, Rect{cx + cw - 128.0f, footer - 16.0f, 32.0f, 32.0f},
                  Command::with_delta(CommandKind::TurnPage, -1), "left", 16.0f,
                  palette::control_icon);
    }
    if (page + 1 < pages) {
      icon_button(paint, Rect{cx + cw - 32.0f, footer - 16.0f, 32.0f, 32.0f},
                  Command::with_delta(CommandKind::TurnPage, 1), "right", 16.0f,
                  palette::control_icon);
    }
  }
}

}  // namespace

PanelContent paint_panel_frame(Paint& paint, const Panel& panel) {
  AppState& state = paint.state;
  Canvas& canvas = paint.canvas;
  // Narrow windows keep a margin of 16 on each side: a width of 400 gives a card of 368 at x = 16.
  const float width = std::min(490.0f, paint.width - 32.0f);
  const float height = std::min(panel_card_height(panel.kind), paint.height - 113.0f);
  const float x = (paint.width - width) / 2.0f;
  const float y = top_chrome_height + (paint.height - top_chrome_height - height) / 2.0f;
  state.panel_rect = Rect{x, y, width, height};

  float fade = 1.0f;
  if (state.motion_enabled) {
    // The fade is linear and reaches 1 after a sixth of a second. With motion off it is 1 from the
    // first frame.
    fade = std::clamp(6.0f * seconds(paint.now - state.panel_opened_at), 0.0f, 1.0f);
  }

  // Darken the content below the top chrome, row by row.
  const std::uint32_t shade = weight_of(std::min(1.0f, 0.42f * fade));
  // Layout units times the canvas scale give pixel rows. The comparison with the height is made in
  // double, before the cast, so a canvas shorter than the top chrome is skipped and the index
  // stays in range.
  const double first_row =
      std::floor(static_cast<double>(top_chrome_height) * static_cast<double>(canvas.scale));
  if (shade > 0 && first_row < static_cast<double>(canvas.height)) {
    const std::size_t start = static_cast<std::size_t>(first_row) * canvas.width;
    for (std::size_t i = start; i < canvas.pixels.size(); ++i) {
      canvas.pixels[i] = mix(palette::backdrop, canvas.pixels[i], shade);
    }
  }

  const Rect card{x, y, width, height};
  canvas.rounded_rect(card, 26.0f, palette::card_fill,
                      mix(palette::card_border_start, palette::card_border, weight_of(fade)), 1.0f,
                      0.0f, 0);
  // The card's region is appended before those of the close button and the rows, so the list of
  // regions runs from back to front.
  add_region(paint, card, Command::of(CommandKind::Inert));

  canvas.draw_text(panel_title(panel), x + 24.0f, y + 36.0f,
                   TextStyle{23.0f, palette::text, -1.02f, 0.0f, FontFace::Bold});

  const Rect close{x + width - 54.0f, y + 20.0f, 30.0f, 30.0f};
  canvas.rounded_rect(close, 15.0f, palette::card_close_fill, palette::card_close_fill, 1.0f, 0.0f,
                      0);
  icon_button(paint, close, Command::of(CommandKind::ClosePanel), "x", 17.0f, palette::text);

  // The content keeps 24 units free on both sides, so a card of 490 has 442 for its rows, and it
  // starts 69 below the card's top, beneath the title.
  return PanelContent{x + 24.0f, y + 69.0f, width - 48.0f, y + height, height};
}

std::string search_query(const AppState& state) {
  const std::string valid = utf8::to_valid(state.field_texts[panel_field]);
  // Trimming affects only the ends; spaces inside the query stay and must match too.
  return to_lower(utf8::trim_if(valid, is_unicode_white_space));
}

// Lower-cases the query itself, unlike contains_lowered, but does not trim it, so blanks at the
// ends count.
bool matches_query(std::string_view candidate, std::string_view query) {
  return contains_lowered(candidate, to_lower(query));
}

std::vector<ListEntry> bookmark_entries(const AppState& state) {
  const std::string query = search_query(state);
  std::vector<ListEntry> entries;
  for (std::size_t i = 0; i < state.bookmarks.size(); ++i) {
    const Bookmark& bookmark = state.bookmarks[i];
    if (!either_matches(bookmark.title, bookmark.address, query)) continue;
    // `i` is the position in state.bookmarks, not among the matches: if only bookmarks 0 and 2
    // match, the two rows carry 0 and 2.
    entries.push_back({bookmark.title, Command::with_index(CommandKind::OpenBookmark, i),
                       "bookmark", std::nullopt});
  }
  return entries;
}

// Rows come in a fixed order: tabs, Watch Party, shortcuts, bookmarks. Nothing is sorted or
// merged, so a page that is both open and bookmarked can appear twice.
std::vector<ListEntry> quick_switch_entries(const AppState& state) {
  const std::string query = search_query(state);
  std::vector<ListEntry> entries;
  for (std::size_t i = 0; i < state.tabs.size(); ++i) {
    const TabInfo& tab = state.tabs[i];
    // A tab without an address is listed, and searched for, as "New tab" whatever its stored
    // title.
    const bool home = tab.address.empty();
    const std::string_view title = home ? std::string_view("New tab") : tab.title;
    if (!either_matches(title, tab.address, query)) continue;
    entries.push_back({std::string(title), Command::with_index(CommandKind::SelectTab, i),
                       i == state.active_tab ? "check" : "world", "Tab"});
  }
  // An open party tab is already handled by the loop above, so the row that opens one is offered
  // only when there is none.
  if (!has_party_tab(state) && party_keyword_matches(query)) {
    entries.push_back(
        {"Watch Party", Command::of(CommandKind::OpenWatchParty), "party", "Alt + P"});
  }
  const auto& shortcuts = state.preferences.links;
  for (std::size_t i = 0; i < shortcuts.size(); ++i) {
    const Shortcut& shortcut = shortcuts[i];
    if (!either_matches(shortcut.name, shortcut.address, query)) continue;
    entries.push_back({shortcut.name, Command::with_index(CommandKind::OpenShortcut, i),
                       std::string(site_icon(shortcut.address)), "Open"});
  }
  for (std::size_t i = 0; i < state.bookmarks.size(); ++i) {
    const Bookmark& bookmark = state.bookmarks[i];
    if (!either_matches(bookmark.title, bookmark.address, query)) continue;
    entries.push_back(
        {bookmark.title, Command::with_index(CommandKind::OpenBookmark, i), "bookmark", "Saved"});
  }
  return entries;
}

std::vector<ListEntry> keyboard_shortcut_entries() {
  // The array size is part of the type: adding a row means raising 18, and removing one without
  // lowering it would leave a blank row. The table is only text to show and binds no keys.
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 18> table = {{
      {"Quick switch", "Ctrl + K"},
      {"Address bar", "Ctrl + L"},
      {"New tab", "Ctrl + T"},
      {"Close tab", "Ctrl + W"},
      {"Reopen web tab", "Ctrl + Shift + T"},
      {"Next tab", "Ctrl + Tab"},
      {"Previous tab", "Ctrl + Shift + Tab"},
      {"Bookmarks", "Ctrl + Shift + O"},
      {"Bookmark page", "Ctrl + D"},
      {"Reload", "Ctrl + R"},
      {"Back / forward", "Alt + \u2190 / \u2192"},
      {"Home", "Alt + Home"},
      {"KOVA", "Alt + S"},
      {"Watch Party", "Alt + P"},
      {"Return from KOVA", "Esc"},
      {"Sports", "Alt + G"},
      {"Switch tab", "Ctrl + 1\u20139"},
      {"Settings", "Ctrl + ,"},
  }};
  std::vector<ListEntry> entries;
  entries.reserve(table.size());
  for (const auto& [label, keys] : table) {
    entries.push_back({std::string(label), Command{}, std::nullopt, std::string(keys)});
  }
  return entries;
}

void paint_bookmarks_panel(Paint& paint, const PanelContent& content) {
  text_box(paint, Rect{content.cx, content.cy, content.cw, 42.0f}, panel_field, "Search bookmarks");
  const std::vector<ListEntry> entries = bookmark_entries(paint.state);
  // The list starts 12 below the 42-unit text box. Whether the query is empty decides between the
  // two messages for an empty list.
  paint_list(paint, content, content.cy + 54.0f, entries, ListKind::Bookmarks,
             search_query(paint.state).empty());
}

void paint_quick_switch_panel(Paint& paint, const PanelContent& content) {
  text_box(paint, Rect{content.cx, content.cy, content.cw, 42.0f}, panel_field,
           "Find tabs or shortcuts, or search the web");
  const std::vector<ListEntry> entries = quick_switch_entries(paint.state);
  // The last argument has no effect here, because only the bookmarks message looks at it.
  paint_list(paint, content, content.cy + 54.0f, entries, ListKind::QuickSwitch, true);
}

void paint_keyboard_shortcuts_panel(Paint& paint, const PanelContent& content) {
  // There is no text box, so the rows start at the top of the content and the query does not
  // filter them.
  paint_list(paint, content, content.cy, keyboard_shortcut_entries(), ListKind::KeyboardShortcuts,
             true);
}

}  // namespace lumarind
