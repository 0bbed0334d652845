#include "invariants.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <sstream>
#include <system_error>
#include <vector>

#include "address/address.h"
#include "bookmarks/check_list.h"
#include "config/build_settings.h"
#include "preferences/check_preferences.h"
#include "state/app_state.h"
#include "url/url.h"
#include "web/web.h"

namespace lumarind::fuzz {
namespace {

namespace fs = std::filesystem;

// The message goes to cerr, which is flushed after each output, so it is out before abort ends the
// process.
[[noreturn]] void broken(std::string_view what) {
  std::cerr << "soak: " << what << '\n';
  std::abort();
}

void require(bool condition, std::string_view what) {
  if (!condition) broken(what);
}

// The room code of an invitation: its query, as the browser recognises one.
std::optional<std::string> room_code(std::string_view address) {
  if (!is_room_invitation(address)) return std::nullopt;
  return std::string(url::parse(address)->query().value_or(""));
}

// The file's bytes, none when it does not exist; `limit` bounds what is read.
std::optional<std::string> read_file(const fs::path& path, std::size_t limit) {
  // With an error code, a path that cannot be examined reads as no file instead of throwing.
  std::error_code error;
  if (!fs::is_regular_file(path, error)) return std::nullopt;
  std::ifstream in(path, std::ios::binary);
  // One byte more than the limit lets the caller notice an oversized file: with a limit of 100, a
  // file of 500 bytes comes back as 101.
  std::string bytes(limit + 1, '\0');
  in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  bytes.resize(static_cast<std::size_t>(in.gcount()));
  return bytes;
}

}  // namespace

void Invariants::before_line(std::string_view line) {
  const HeadlessPlatform* platform = runner_.platform();
  const std::optional<std::size_t> field =
      platform != nullptr ? platform->focused_field() : std::nullopt;
  if (!field || *field < panel_field) return;
  std::string_view rest = scenario::trim(line);
  if (scenario::take_word(rest) == "type") own_texts_.insert(scenario::unescape(rest));
}

void Invariants::after_line() {
  note_addresses();
  check_tabs();
  check_data_in_use();
  check_web_views();
  check_profile_files();
  check_no_room_code();
}

void Invariants::note_addresses() {
  const HeadlessPlatform* platform = runner_.platform();
  if (platform == nullptr) return;
  for (const std::size_t field : {address_field, home_search_field}) {
    if (const std::optional<std::string> typed = resolve_address(platform->field_text(field))) {
      note_address(*typed);
    }
  }
  for (const HeadlessWebView* view : platform->live_web_views()) {
    for (const std::string& address : view->requested()) note_address(address);
    for (const HeadlessWebView::Entry& entry : view->history()) {
      note_address(entry.uri);
      // What an ordinary page calls itself may be kept too, as a bookmark's name.
      if (!entry.title.empty() && !is_on_host(entry.uri, config::party_host)) {
        own_texts_.insert(entry.title);
      }
    }
    for (const std::string& address : view->cancelled()) note_address(address);
  }
}

void Invariants::note_address(const std::string& address) {
  if (!addresses_seen_.insert(address).second) return;
  if (const std::optional<std::string> code = room_code(address)) {
    room_codes_.insert(*code);
  } else if (!is_on_host(address, config::party_host)) {
    own_texts_.insert(address);
  }
}

void Invariants::check_tabs() const {
  Session* session = runner_.session();
  if (session == nullptr) return;
  const Browser& browser = session->browser();
  // The two checks on the list come first, since active_tab() below relies on a valid index.
  require(!browser.tab_list.empty(), "no tab left");
  require(browser.active < browser.tab_list.size(), "the active index is past the tab list");
  std::set<std::uint64_t> ids;
  std::size_t kova_tabs = 0;
  for (const Tab& tab : browser.tab_list) {
    require(tab.id != 0 && tab.id <= browser.last_tab_id, "a tab id was never given out");
    require(ids.insert(tab.id).second, "two tabs share an id");
    if (tab.kind == TabKind::Kova) ++kova_tabs;
  }
  require(kova_tabs <= 1, "more than one Kova tab");
  with_app_state([&](AppState& state) {
    require(state.tabs.size() == browser.tab_list.size(), "the tab summaries miss tabs");
    require(state.active_tab == browser.active, "the chrome shows another tab as active");
    // Kova mode requires the Kova tab in front, but that tab may be in front without the mode.
    require(!state.kova_mode || browser.active_tab().kind == TabKind::Kova,
            "Kova mode without the Kova tab in front");
  });
}

// What is in use is what the next save writes: it must be valid too.
void Invariants::check_data_in_use() const {
  if (runner_.session() == nullptr) return;
  with_app_state([](AppState& state) {
    check_preferences(state.preferences);
    check_list(state.bookmarks);
  });
}

void Invariants::check_web_views() const {
  const HeadlessPlatform* platform = runner_.platform();
  if (platform == nullptr) return;
  const std::vector<HeadlessWebView*> live = platform->live_web_views();
  Session* session = runner_.session();
  if (session == nullptr) {
    require(live.empty(), "web views outlive the browser");
    return;
  }
  // Ownership is checked both ways: each tab's view must be among the live ones, and the counts
  // must agree. With three live views and two owned by tabs, one has outlived its tab.
  std::size_t owned = 0;
  for (const Tab& tab : session->browser().tab_list) {
    const auto* view = dynamic_cast<const HeadlessWebView*>(tab.web_view.get());
    if (view == nullptr) continue;
    ++owned;
    require(std::find(live.begin(), live.end(), view) != live.end(), "a tab holds a dead web view");
    // The whole history is checked, so a forbidden address is caught even after the view has moved
    // on from it.
    for (const HeadlessWebView::Entry& entry : view->history()) {
      require(is_allowed_address(entry.uri) && allowed_for_kind(entry.uri, tab.kind),
              "a web view shows an address outside its kind's policy");
    }
    require(view->opened_windows().empty(), "a page opened a window");
    require(view->downloads().empty(), "a page downloaded a file");
  }
  require(owned == live.size(), "a web view belongs to no tab");
}

void Invariants::check_profile_files() {
  const std::optional<fs::path>& folder = runner_.profile_dir();
  if (!folder) return;
  Session* session = runner_.session();
  const std::optional<std::string> preferences =
      read_file(*folder / preferences_file_name, max_preferences_bytes);
  const std::optional<std::string> bookmarks =
      read_file(*folder / bookmarks_file_name, bookmarks_read_bytes);
  // Whatever the profile held at start-up may be damaged; every file the
  // browser writes must load back to what it keeps in memory.
  const bool first = !preferences_seen_ && !bookmarks_seen_;
  // A file is judged only when its bytes differ from those seen after the previous line. One that
  // was missing was remembered as empty, so its first real contents count as a change.
  if (!first && preferences && preferences != preferences_seen_) {
    require(preferences->size() <= max_preferences_bytes, "the preferences file is too large");
    const Preferences loaded = parse_preferences(*preferences);
    check_preferences(loaded);
    // Comparing bytes is stricter than loading without complaint: anything the parser drops or
    // repairs would show up as a difference.
    require(serialize_preferences(loaded) == *preferences,
            "the preferences file does not load back");
    // Without a session there is no state in use to compare with, so only the round trip is
    // checked.
    if (session != nullptr) {
      with_app_state([&](AppState& state) {
        require(state.preferences == loaded, "the saved preferences differ from those in use");
      });
    }
  }
  if (!first && bookmarks && bookmarks != bookmarks_seen_) {
    require(bookmarks->size() <= bookmarks_read_bytes, "the bookmarks file is too large");
    const std::vector<Bookmark> loaded = parse_bookmarks(*bookmarks);
    check_list(loaded);
    require(serialize_bookmarks(loaded) == *bookmarks, "the bookmarks file does not load back");
    if (session != nullptr) {
      with_app_state([&](AppState& state) {
        require(state.bookmarks == loaded, "the saved bookmarks differ from those in use");
      });
    }
  }
  // Storing a value even for a missing file is what ends the first-call exemption above.
  preferences_seen_ = preferences.value_or("");
  bookmarks_seen_ = bookmarks.value_or("");
  std::error_code error;
  for (const auto& entry : fs::directory_iterator(*folder, error)) {
    require(entry.path().extension() != ".tmp", "a temporary file was left in the profile");
  }
}

void Invariants::check_no_room_code() const {
  std::vector<std::string_view> watched;
  for (const std::string& code : room_codes_) {
    const bool own =
        std::any_of(own_texts_.begin(), own_texts_.end(),
                    [&](const std::string& text) { return text.find(code) != std::string::npos; });
    if (!own) watched.push_back(code);
  }
  if (watched.empty()) return;
  std::error_code error;
  for (auto it = fs::recursive_directory_iterator(runner_.scratch(), error);
       it != fs::recursive_directory_iterator(); it.increment(error)) {
    if (error) break;
    if (!it->is_regular_file(error)) continue;
    const std::optional<std::string> bytes = read_file(it->path(), bookmarks_read_bytes * 8);
    if (!bytes) continue;
    for (const std::string_view code : watched) {
      require(bytes->find(code) == std::string::npos, "a room code was written to a file");
    }
  }
}

}  // namespace lumarind::fuzz
