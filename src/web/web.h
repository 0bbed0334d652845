// Web content: the tab list and its web views (creating, selecting, closing
// and re-opening tabs, routing addresses to tab kinds, laying the web views
// over the content area), the Kova tab and the watch-party tabs, and the
// creation of a web view with its isolation settings and event handlers.
//
// Everything runs on the user-interface thread, called from the dispatcher,
// the main loop or each other. AppState is reached in short accesses only,
// never across a web-view, window or field call.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/platform.h"
#include "state/app_state.h"
#include "state/chrome.h"
#include "state/command.h"

namespace lumarind {

// --- Layout ---------------------------------------------------------------------

// content_top of state/chrome.h from one AppState access.
float content_top();
// A layout length at `scale` in whole pixels (halves away from zero).
std::int32_t to_pixels(float length, float scale);

// --- Tabs -----------------------------------------------------------------------

// Appends a home tab with a fresh id and selects it.
void new_tab(Browser& browser);

// Makes tab `index` active (nothing past the end): blurs the fields, resets
// the overlays, sets Kova mode from the tab's kind, clears the home search,
// mirrors and lays out the tabs and gives the keyboard to the tab.
void select_tab(Browser& browser, std::size_t index);

// Removes tab `index` (nothing past the end), remembering a normal web tab's
// address in the closed-tab history, and selects the tab to keep.
void close_tab(Browser& browser, std::size_t index);

// Routes an address: watch-party addresses to a watch-party tab (a room
// invitation to a new one), everything else to `navigate` as a normal page.
void open_address(Browser& browser, std::string_view address);

// Loads `address` for `kind` in the active tab, or in a new tab when the
// active tab has a web view of another kind. Failures raise their notice (or
// the WebView2 message box); true when the page was asked to load.
bool navigate(Browser& browser, std::string_view address, TabKind kind);

// Selects the first watch-party tab, or opens one on the base address.
void open_watch_party(Browser& browser);

// Takes the newest address out of the closed-tab history and opens it in a
// new tab; nothing when the history is empty.
void reopen_closed_tab(Browser& browser);

// Shows the Kova tab with an address on the Kova host (nothing for any other
// address), remembering the tab to return to.
void open_kova(Browser& browser, std::string_view address);

// Closes the active tab when it is the Kova tab.
void leave_kova(Browser& browser);

// The active tab's web view takes the keyboard, or the window for a home tab.
void focus_active_content(Browser& browser);

// Rebuilds AppState's tab summaries, refreshes the address bar unless it has
// the focus, and invalidates the window.
void sync_tabs(Browser& browser);

// Where the active web view goes: the content area below `top` units of
// chrome, inside the resize border while the window is not maximized
// (content_bounds of state/chrome.h at the window's size, scale and state).
PixelRect web_view_bounds(const Window& window, float top);

// Sizes the active web view to its bounds, shows it unless a panel is open,
// hides the others, repaints and places the active field. A change of the
// window's size, scale or maximized state calls for it again.
void layout_web_views(Browser& browser);

// The address a tab shows: its page's address while that suits the tab's
// kind (the base address for a watch-party page), else the stored one.
std::string current_address(const Tab& tab);

// How a page's address of a tab of `kind` is shown: as it is, except that
// any page of the watch-party service shows as the service's base address.
std::string shown_address(TabKind kind, std::string_view address);

// What the chrome shows of a tab.
TabInfo tab_info(const Tab& tab);

// Whether an address may be loaded in a tab of `kind`.
bool allowed_for_kind(std::string_view address, TabKind kind);

// An address on the watch-party host whose path is "/", without a fragment,
// and whose query is exactly 40 characters of 0-9 and a-f.
bool is_room_invitation(std::string_view address);

// --- Web views ----------------------------------------------------------------------

// The options every web view is created with, for a kind's user-data folder.
inline constexpr std::string_view web_view_arguments =
    "--disable-features=msWebOOUI,msPdfOOUI,msSmartScreenProtection "
    "--autoplay-policy=no-user-gesture-required";

// The first bounds of a new web view: web_view_bounds, in client pixels.
PixelRect initial_web_view_bounds(const Window& window, float top);

// Creates a web view of `kind` for a tab, with the isolation settings and the
// handlers (keys through the browser's accelerator_keys), and loads `address`. Every failure is
// reported here (the message box, or the notices "Browser isolation could not be enabled." and
// "Could not load this address.") and gives none.
std::unique_ptr<WebView> create_web_view(Browser& browser, TabKind kind,
                                         std::shared_ptr<std::string> title_cell,
                                         std::string_view address);

// Asks the web view to load an address; false when it refused.
bool load_address(WebView& web_view, std::string_view address);

// Gives the keyboard to the page; a failure is ignored.
void focus_web_view(WebView& web_view);

// The handlers of a web view of `kind` whose title goes to `title_cell` and
// whose reports are posted to `window`.
WebViewEvents make_web_view_events(Window& window, TabKind kind,
                                   std::shared_ptr<std::string> title_cell);

// The handlers themselves.
// True when the navigation may go on (the policy of the tab's kind).
bool on_navigation_starting(TabKind kind, std::string_view uri);
void on_load_state_changed(Window& window);
void on_title_changed(Window& window, std::string& title_cell, std::string_view title);
// True: the request is handled and no window opens.
bool on_new_window_requested(std::string_view uri);
// True: the download is cancelled.
bool on_download_starting(std::string_view uri);
// The page shown in place of one of a tab of `kind` that failed to load or
// whose process ended.
std::string on_page_failed(TabKind kind, const PageFailure& failure);
// Queues the command `keys` maps a key pressed inside a page to; the page
// never sees such a key. Without a map every key stays with the page.
void on_accelerator_key(Window& window, const AcceleratorKeyMap& keys, const AcceleratorKey& key);

// The page a tab shows when its own cannot be had: the reason in plain words
// and the address (as given: the caller shows what may be shown), in the
// chrome's colours on a background of its own. It runs nothing and loads
// nothing, and offers no way past the failure (none past a certificate that
// is not trusted): Reload tries the address again.
std::string failure_page(const PageFailure& failure);

// Longest title kept, in characters.
inline constexpr std::size_t max_title_characters = 140;

// The title without C0/C1 controls, DEL, the bidirectional embeddings,
// overrides (U+202A..U+202E) and isolates (U+2066..U+2069), at most 140
// characters; ill-formed UTF-8 reads as U+FFFD.
std::string sanitize_title(std::string_view title);

}  // namespace lumarind
