/*
 * Carries out the browser's commands: dispatch picks one branch for the command's kind, the branch
 * calls a helper here or in another module, and a repaint is requested at the end. Data lives in
 * two places, the Browser (tabs, active index, profile folder, window) and the AppState reached
 * through with_app_state. Helpers copy what they need out of AppState, do their work outside that
 * call, and enter it again to store the result. Preferences and bookmarks are changed on a copy
 * that must reach the disk before it replaces the copy in memory, so a failed save leaves the
 * running state as it was.
 */
#include <algorithm>
#include <string>
#include <utility>

#include "address/address.h"
#include "config/build_settings.h"
#include "core/core.h"
#include "input/input.h"
#include "music/music.h"
#include "gadgets/gadgets.h"
#include "utf8/utf8.h"
#include "web/web.h"

namespace lumarind {

namespace {

// Added to wave_time when a reload is asked for on a tab that has no web view to reload.
constexpr float reload_wave_jump = 0.45f;

Window& window_of(Browser& browser) { return browser.hwnd; }
TextFields& fields_of(Browser& browser) { return browser.platform.text_fields(); }
Instant now_of(const Browser& browser) { return browser.platform.clock().now(); }

// Returns its own copy of the text, so the caller can go on using it after the with_app_state call
// has ended.
std::string field_text(std::size_t field) {
  return with_app_state([&](AppState& state) { return state.field_texts[field]; });
}

// The text field counterpart of reset_overlays_now: opening and closing a panel run both, this one
// first.
void blur_fields(Browser& browser) { deactivate_field(window_of(browser), fields_of(browser)); }

void reset_overlays_now() {
  with_app_state([](AppState& state) { reset_overlays(state); });
}

// Moves value by delta and keeps it within 0 to max. The value is limited to max first, so a
// position left over from a longer list moves from the present end: value 9, delta -1, max 4 gives
// 3. The sum is signed, so value 0 with delta -1 gives -1 and then 0 instead of wrapping to a huge
// number.
std::size_t clamp_step(std::size_t value, std::int32_t delta, std::size_t max) {
  const std::int64_t moved = static_cast<std::int64_t>(std::min<std::size_t>(value, max)) + delta;
  if (moved < 0) return 0;
  return std::min(static_cast<std::size_t>(moved), max);
}

// Steps to the neighbouring tab and wraps at both ends. Going back adds count - 1 rather than
// subtracting 1, which keeps the unsigned index from wrapping: with 3 tabs and tab 0 active, (0 +
// 3 - 1) % 3 selects tab 2. The list must not be empty, since count is the divisor.
void select_relative(Browser& browser, bool forward) {
  const std::size_t count = browser.tab_list.size();
  const std::size_t next =
      forward ? (browser.active + 1) % count : (browser.active + count - 1) % count;
  select_tab(browser, next);
}

// The shortcut is copied out and opened outside the state call. An index past the list opens
// nothing.
void open_shortcut(Browser& browser, std::uint64_t index) {
  const std::optional<Shortcut> shortcut =
      with_app_state([&](AppState& state) -> std::optional<Shortcut> {
        if (index >= state.preferences.links.size()) return std::nullopt;
        return state.preferences.links[index];
      });
  if (!shortcut) return;
  // The comparison is exact: a shortcut holding precisely kova_base goes through open_kova, any
  // other address opens as an ordinary one.
  if (shortcut->address == config::kova_base) {
    open_kova(browser, shortcut->address);
  } else {
    open_address(browser, shortcut->address);
  }
}

// An index past the list is ignored, and the address is copied so that opening it does not depend
// on the list staying unchanged.
void open_bookmark(Browser& browser, std::uint64_t index) {
  const std::optional<std::string> address =
      with_app_state([&](AppState& state) -> std::optional<std::string> {
        if (index >= state.bookmarks.size()) return std::nullopt;
        return state.bookmarks[index].address;
      });
  if (address) open_address(browser, *address);
}

// Edits a copy and hands it to commit_bookmarks, so the entry disappears from the list in memory
// only once the shorter list has been written.
void remove_bookmark_at(Browser& browser, std::uint64_t index) {
  std::optional<std::vector<Bookmark>> list =
      with_app_state([&](AppState& state) -> std::optional<std::vector<Bookmark>> {
        if (index >= state.bookmarks.size()) return std::nullopt;
        return state.bookmarks;
      });
  if (!list) return;
  remove_bookmark(*list, static_cast<std::size_t>(index));
  commit_bookmarks(browser, std::move(*list), notices::bookmark_removed);
}

void back_or_forward(Browser& browser, bool back) {
  Tab& tab = browser.active_tab();
  // A tab without a web view has no history to move through, so the command does nothing there.
  if (!tab.web_view) return;
  if (back) {
    tab.web_view->go_back();
  } else {
    tab.web_view->go_forward();
  }
}

void reload(Browser& browser) {
  Tab& tab = browser.active_tab();
  if (tab.web_view) {
    tab.web_view->reload();
    return;
  }
  // Without a web view there is nothing to load again, so the reload shows only as a jump of the
  // wave.
  with_app_state([](AppState& state) { state.wave_time += reload_wave_jump; });
}

void scroll_shortcuts(std::int32_t delta) {
  with_app_state([&](AppState& state) {
    // The limit is asked for at each step because it depends on the current state, not on a fixed
    // count.
    state.shortcut_scroll = clamp_step(state.shortcut_scroll, delta, max_shortcut_scroll(state));
  });
}

void turn_page(std::int32_t delta) {
  with_app_state([&](AppState& state) {
    // The keyboard focus is cleared even when the page stays the same at either end of the list.
    state.keyboard_focus = {};
    // A count of 0 is treated as one page. Without that, pages - 1 would wrap around and the clamp
    // would accept nearly any page number.
    const std::size_t pages = std::max<std::size_t>(state.list_page_count, 1);
    state.list_page = clamp_step(state.list_page, delta, pages - 1);
  });
}

void set_theme(Browser& browser, std::uint64_t index) {
  // Checked before the cast to 32 bits, so a large index cannot be cut down to a valid theme
  // number.
  if (index >= theme_count) return;
  commit_preferences(browser, [&](Preferences& preferences) {
    preferences.theme = static_cast<std::uint32_t>(index);
  });
}

void toggle_motion(Browser& browser) {
  commit_preferences(browser,
                     [](Preferences& preferences) { preferences.motion = !preferences.motion; });
}

void open_vpn_settings(Browser& browser) {
  if (!browser.platform.shell().open_vpn_settings()) {
    show_notice(browser, notices::vpn_settings_failed);
  }
}

void save_note_command(Browser& browser) {
  // save_note stores the text through the committer it is given. When it returns false the panel
  // stays open and no success notice appears.
  if (!save_note(preference_committer(browser))) return;
  close_panel(browser);
  show_notice(browser, notices::note_saved);
}

}  // namespace

// --- Notices and the save rules -------------------------------------------------

std::string imported_notice(std::size_t added) { return import_notice(added); }

// Wraps commit_preferences for code that should save preferences without knowing the Browser. The
// returned function holds a reference to browser, so it must not be kept longer than that object.
CommitPreferences preference_committer(Browser& browser) {
  return [&browser](const std::function<void(Preferences&)>& change) {
    return commit_preferences(browser, change);
  };
}

// Copies the preferences, lets change edit the copy, writes it to the profile folder and only then
// puts it in place. The copy replaces the whole struct, so change must edit the object it is given
// and not state.preferences, whose edits would be overwritten. Returns false after posting a
// notice when the save fails.
bool commit_preferences(Browser& browser, const std::function<void(Preferences&)>& change) {
  Preferences copy = with_app_state([](AppState& state) { return state.preferences; });
  change(copy);
  if (!save_preferences(browser.profile_dir, copy)) {
    show_notice(browser, notices::save_failed);
    return false;
  }
  const bool system_animations = browser.system_animations;
  with_app_state([&](AppState& state) {
    state.preferences = std::move(copy);
    // Motion needs both switches: with the preference on and the system's animations off the
    // result is off. It is derived again at each commit because the preference may just have
    // changed.
    state.motion_enabled = state.preferences.motion && system_animations;
  });
  return true;
}

// Takes the complete new list, not a difference, and writes it before it replaces the one in
// memory. A failed write posts its own notice and returns false, so callers need not report it
// again.
bool commit_bookmarks(Browser& browser, std::vector<Bookmark> list,
                      std::string_view success_notice) {
  if (!save_bookmarks(browser.profile_dir, list)) {
    show_notice(browser, notices::bookmarks_save_failed);
    return false;
  }
  const Instant now = now_of(browser);
  // The list and its notice are stored in one state call, so neither is seen without the other.
  with_app_state([&](AppState& state) {
    state.bookmarks = std::move(list);
    post_notice(state, std::string(success_notice), now);
  });
  return true;
}

// --- Panels -----------------------------------------------------------------------

void open_panel(Browser& browser, const Panel& panel) {
  // The active field is let go before the field texts are replaced further down, and the overlays
  // are reset before the new panel is set, since a reset afterwards would remove it again.
  blur_fields(browser);
  reset_overlays_now();

  struct Texts {
    std::string name, address, notes;
  };
  const std::optional<Texts> texts = with_app_state([&](AppState& state) -> std::optional<Texts> {
    Texts result;
    if (panel.kind == PanelKind::ShortcutEditor && panel.editing) {
      // Only an editor opened on an existing shortcut has an index to check. For a new shortcut,
      // name and address stay empty and the editor starts blank.
      if (*panel.editing >= state.preferences.links.size()) return std::nullopt;
      const Shortcut& shortcut = state.preferences.links[*panel.editing];
      result.name = shortcut.name;
      result.address = shortcut.address;
    }
    // The saved notes are read for whichever panel opens, so text left unsaved in the scratchpad
    // is replaced by the stored version.
    result.notes = state.preferences.notes;
    return result;
  });
  if (!texts) {
    // No such shortcut: nothing opens, and whatever panel was open is gone,
    // so the page behind it comes back as on closing.
    sync_tabs(browser);
    layout_web_views(browser);
    focus_active_content(browser);
    return;
  }

  TextFields& fields = fields_of(browser);
  set_field_text(fields, panel_field, texts->name);
  set_field_text(fields, shortcut_address_field, texts->address);
  set_field_text(fields, scratchpad_field, texts->notes);

  const Instant now = now_of(browser);
  // Set only after the index check and the field texts, so a panel is not shown for a shortcut
  // that does not exist.
  with_app_state([&](AppState& state) {
    state.panel = panel;
    state.panel_opened_at = now;
  });
  sync_tabs(browser);
  layout_web_views(browser);

  // The panel's kind decides where typing goes: into a field, perhaps with its text selected, or
  // to the window itself when the panel names no field.
  const PanelFocus focus = panel_focus(panel.kind);
  if (focus.field) {
    activate_field(window_of(browser), fields, *focus.field, focus.select_all);
  } else {
    window_of(browser).take_focus();
  }
}

// Resetting the overlays is what removes the panel. The tabs and web views are brought up to date
// after that, and the focus goes to the page last, once the layout is settled.
void close_panel(Browser& browser) {
  blur_fields(browser);
  reset_overlays_now();
  sync_tabs(browser);
  layout_web_views(browser);
  focus_active_content(browser);
}

// --- Going home, fields --------------------------------------------------------------

void go_home(Browser& browser) {
  // The reference points into the tab list. The branches that close or add a tab therefore return
  // straight after the call and do not touch it again.
  Tab& tab = browser.active_tab();
  // Home means something different for each kind of tab: a Kova tab is closed, a Party tab is kept
  // while another tab comes forward, and a Normal tab is emptied in place.
  switch (tab.kind) {
    case TabKind::Kova:
      close_tab(browser, browser.active);
      return;
    case TabKind::Party:
      // The first home tab in list order is reused, and a new tab is made only when there is none.
      for (std::size_t i = 0; i < browser.tab_list.size(); ++i) {
        if (browser.tab_list[i].is_home()) {
          select_tab(browser, i);
          return;
        }
      }
      new_tab(browser);
      return;
    case TabKind::Normal: {
      Tab fresh;
      // The fresh tab takes over the id as well as the position, so anything that knows the tab by
      // its id still finds it.
      fresh.id = tab.id;
      fresh.kind = TabKind::Normal;
      // The old tab (and its web view) goes only after the new one is in place.
      Tab old = std::exchange(tab, std::move(fresh));
      old.web_view.reset();
      // The index has not changed, but the tab behind it has, so it is selected again.
      select_tab(browser, browser.active);
      return;
    }
  }
}

void focus_field(Browser& browser, std::size_t field) {
  if (field >= field_count) return;
  if (field == address_field) {
    // The address field belongs to the normal view, so an open panel or Kova mode is left first.
    // Other fields get the focus where they are.
    const bool restore =
        with_app_state([](AppState& state) { return state.panel.has_value() || state.kova_mode; });
    if (restore) {
      blur_fields(browser);
      with_app_state([](AppState& state) {
        reset_overlays(state);
        state.kova_mode = false;
      });
      sync_tabs(browser);
      layout_web_views(browser);
    }
  }
  // The last argument selects the whole text, for the address field only, so that typing replaces
  // the old address.
  activate_field(window_of(browser), fields_of(browser), field, field == address_field);
}

// Treats the text of whichever field was submitted as typed address text. Blank text, such as
// three spaces, only puts the focus back in the field, with no notice.
void submit_field(Browser& browser, std::size_t field) {
  if (field >= field_count) return;
  const std::string text = utf8::to_valid(field_text(field));
  if (utf8::trim_if(text, is_unicode_white_space).empty()) {
    activate_field(window_of(browser), fields_of(browser), field, false);
    return;
  }
  // Words that are not an address come back as a web search, so the notice appears only for text
  // that is refused outright.
  const std::optional<std::string> address = resolve_address(text);
  if (!address) {
    show_notice(browser, notices::bad_typed_address);
    return;
  }
  open_address(browser, *address);
}

// --- Bookmarks and shortcuts --------------------------------------------------------

void toggle_bookmark(Browser& browser) {
  const Tab& tab = browser.active_tab();
  const std::string address = current_address(tab);
  // A tab without an address has nothing to save, so the command shows the bookmark list instead.
  if (address.empty()) {
    open_panel(browser, Panel{PanelKind::Bookmarks, std::nullopt});
    return;
  }
  // A missing title is passed on as empty text, for which add_bookmark puts the host name.
  const std::string title = tab.title_cell ? *tab.title_cell : std::string();
  std::vector<Bookmark> list = with_app_state([](AppState& state) { return state.bookmarks; });
  if (const auto position = find_bookmark(list, address)) {
    remove_bookmark(list, *position);
    commit_bookmarks(browser, std::move(list), notices::bookmark_removed);
    return;
  }
  // Refusal covers several cases under one notice: a full list, an address that is not allowed or
  // too long, and one whose normalized form is already stored.
  if (!add_bookmark(list, title, address)) {
    show_notice(browser, notices::bookmark_refused);
    return;
  }
  commit_bookmarks(browser, std::move(list), notices::bookmark_saved);
}

void save_shortcut(Browser& browser) {
  struct Editor {
    std::optional<std::size_t> editing;
    std::string name, address;
    std::size_t count = 0;
  };
  // Reads the index, both texts and the count in one state call, so they belong together. When the
  // open panel is not the shortcut editor, the command does nothing.
  const std::optional<Editor> editor = with_app_state([](AppState& state) -> std::optional<Editor> {
    if (!state.panel || state.panel->kind != PanelKind::ShortcutEditor) return std::nullopt;
    return Editor{state.panel->editing, state.field_texts[panel_field],
                  state.field_texts[shortcut_address_field], state.preferences.links.size()};
  });
  if (!editor) return;

  const std::optional<Shortcut> shortcut = make_shortcut(editor->name, editor->address);
  if (!shortcut) {
    show_notice(browser, notices::shortcut_refused);
    return;
  }
  // The limit applies only to a new shortcut. Editing an existing one does not lengthen the list,
  // so it stays possible when the list is full.
  if (!editor->editing && editor->count >= max_shortcuts) {
    show_notice(browser, notices::shortcuts_full);
    return;
  }
  // A stale index (the list changed under an open editor) saves nothing.
  if (editor->editing && *editor->editing >= editor->count) return;

  bool appended = false;
  // The change works on a copy made inside commit_preferences, which is why the index is compared
  // with that copy's own length.
  const bool saved = commit_preferences(browser, [&](Preferences& preferences) {
    if (editor->editing && *editor->editing < preferences.links.size()) {
      preferences.links[*editor->editing] = *shortcut;
    } else {
      preferences.links.push_back(*shortcut);
      appended = true;
    }
  });
  if (!saved) return;
  // A new shortcut goes to the end of the list, so the row is scrolled as far as it goes to bring
  // it into view. An edited one keeps the scroll position.
  if (appended) {
    with_app_state([](AppState& state) { state.shortcut_scroll = max_shortcut_scroll(state); });
  }
  close_panel(browser);
}

void remove_shortcut(Browser& browser) {
  const std::optional<std::size_t> editing =
      with_app_state([](AppState& state) -> std::optional<std::size_t> {
        if (!state.panel || state.panel->kind != PanelKind::ShortcutEditor) return std::nullopt;
        // An editor for a new shortcut has no index, so there is nothing to remove and the panel
        // stays open.
        if (!state.panel->editing || *state.panel->editing >= state.preferences.links.size()) {
          return std::nullopt;
        }
        return state.panel->editing;
      });
  if (!editing) return;
  const bool saved = commit_preferences(browser, [&](Preferences& preferences) {
    if (*editing < preferences.links.size()) {
      preferences.links.erase(preferences.links.begin() + static_cast<std::ptrdiff_t>(*editing));
    }
  });
  if (!saved) return;
  // Keep the home page's first tile inside the shorter list.
  with_app_state([](AppState& state) {
    state.shortcut_scroll = std::min(state.shortcut_scroll, max_shortcut_scroll(state));
  });
  close_panel(browser);
}

std::vector<FileFilter> bookmark_export_filters() {
  return {FileFilter{"Browser bookmark export (*.html;*.htm)", {"*.html", "*.htm"}}};
}

void import_bookmarks(Browser& browser) {
  const std::optional<std::filesystem::path> file =
      browser.platform.file_picker().choose_file(bookmark_export_filters());
  // Leaving the file dialog without a choice ends the import with no notice.
  if (!file) return;
  const ExportResult result = read_bookmark_export(*file);
  if (const auto* error = std::get_if<ExportError>(&result)) {
    show_notice(browser, error->text);
    return;
  }
  const auto& imported = std::get<std::vector<Bookmark>>(result);
  const std::vector<Bookmark> current =
      with_app_state([](AppState& state) { return state.bookmarks; });
  // Merging works on a copy of the current list. A file with nothing new still goes through the
  // save and reports 0 added.
  MergedBookmarks merged = merge_bookmarks(current, imported);
  // Kept in a local string because commit_bookmarks takes only a view of it, which must stay valid
  // until that call returns.
  const std::string notice = imported_notice(merged.added);
  commit_bookmarks(browser, std::move(merged.list), notice);
}

// --- The dispatcher --------------------------------------------------------------------

void dispatch(Browser& browser, const Command& command) {
  Window& window = window_of(browser);
  Platform& platform = browser.platform;
  switch (command.kind) {
    case CommandKind::None:
    // These two kinds change nothing but still reach the repaint at the end, since each case
    // leaves by break and not by return.
    case CommandKind::Inert:
      break;
    case CommandKind::Minimize:
      window.minimize();
      break;
    case CommandKind::ToggleMaximize:
      window.toggle_maximize();
      break;
    case CommandKind::CloseWindow:
      window.request_close();
      break;
    case CommandKind::SelectTab:
      // The index may be older than the tab list, so it is checked here, and in its full width
      // before the cast to size_t.
      if (command.index < browser.tab_list.size()) {
        select_tab(browser, static_cast<std::size_t>(command.index));
      }
      break;
    case CommandKind::CloseTab:
      if (command.index < browser.tab_list.size()) {
        close_tab(browser, static_cast<std::size_t>(command.index));
      }
      break;
    case CommandKind::NewTab:
      new_tab(browser);
      // Comes after new_tab so that the address can be typed into the new tab at once.
      activate_field(window, platform.text_fields(), address_field, true);
      break;
    case CommandKind::CloseActiveTab:
      close_tab(browser, browser.active);
      break;
    case CommandKind::NextTab:
      select_relative(browser, true);
      break;
    case CommandKind::PreviousTab:
      select_relative(browser, false);
      break;
    case CommandKind::ReopenClosedTab:
      reopen_closed_tab(browser);
      break;
    case CommandKind::Back:
      back_or_forward(browser, true);
      break;
    case CommandKind::Forward:
      back_or_forward(browser, false);
      break;
    case CommandKind::Reload:
      reload(browser);
      break;
    case CommandKind::GoHome:
    case CommandKind::DockHome:
      go_home(browser);
      break;
    case CommandKind::FocusField:
      if (command.index < field_count)
        focus_field(browser, static_cast<std::size_t>(command.index));
      break;
    case CommandKind::SubmitField:
      if (command.index < field_count)
        submit_field(browser, static_cast<std::size_t>(command.index));
      break;
    case CommandKind::OpenKova:
      open_kova(browser, config::kova_base);
      break;
    case CommandKind::OpenWatchParty:
      open_watch_party(browser);
      break;
    case CommandKind::LeaveKova:
      leave_kova(browser);
      break;
    case CommandKind::ToggleBookmark:
      toggle_bookmark(browser);
      break;
    case CommandKind::OpenShortcut:
      open_shortcut(browser, command.index);
      break;
    case CommandKind::ScrollShortcuts:
      scroll_shortcuts(command.delta);
      break;
    case CommandKind::OpenPanel:
    case CommandKind::DockOpenPanel:
      open_panel(browser, command.panel);
      break;
    case CommandKind::ClosePanel:
      close_panel(browser);
      break;
    case CommandKind::SetTheme:
      set_theme(browser, command.index);
      break;
    case CommandKind::ToggleMotion:
      toggle_motion(browser);
      break;
    case CommandKind::SaveShortcut:
      save_shortcut(browser);
      break;
    case CommandKind::RemoveShortcut:
      remove_shortcut(browser);
      break;
    case CommandKind::ImportBookmarks:
      import_bookmarks(browser);
      break;
    case CommandKind::OpenBookmark:
      open_bookmark(browser, command.index);
      break;
    case CommandKind::RemoveBookmark:
      remove_bookmark_at(browser, command.index);
      break;
    case CommandKind::TurnPage:
      turn_page(command.delta);
      break;
    case CommandKind::OpenKovaSports:
      open_kova(browser, config::kova_sports);
      break;
    case CommandKind::OpenVpnSettings:
      open_vpn_settings(browser);
      break;
    case CommandKind::SaveNote:
      save_note_command(browser);
      break;
    case CommandKind::ToggleStopwatch: {
      // The clock is read before the state is entered, and the time is passed in, as in the orbit
      // commands below.
      const Instant now = now_of(browser);
      with_app_state([&](AppState& state) { toggle_stopwatch(state, now); });
      break;
    }
    case CommandKind::ResetStopwatch:
      with_app_state([](AppState& state) { reset_stopwatch(state); });
      break;
    case CommandKind::StartOrbit: {
      const Instant now = now_of(browser);
      with_app_state([&](AppState& state) { start_orbit(state, now); });
      break;
    }
    case CommandKind::OrbitHit: {
      const Instant now = now_of(browser);
      with_app_state([&](AppState& state) { orbit_hit(state, now); });
      break;
    }
    case CommandKind::ChooseTrack:
      music_choose(platform);
      break;
    case CommandKind::PlayPause:
      music_toggle(platform);
      break;
    case CommandKind::SeekTrack:
      music_seek(platform, command.delta);
      break;
    case CommandKind::OpenSettings:
      open_panel(browser, Panel{PanelKind::Appearance, std::nullopt});
      break;
  }
  // Every command is followed by a repaint.
  window.invalidate();
}

}  // namespace lumarind
