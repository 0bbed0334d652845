// What holds after every step of any scenario: the checks of the soak.
// A broken invariant aborts, so that the fuzzer keeps the input.
#pragma once

#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "scenario/runner.h"

namespace lumarind::fuzz {

class Invariants {
 public:
  explicit Invariants(const scenario::Runner& runner) : runner_(runner) {}

  // Notes what a script line types into the name, note or shortcut-address
  // fields, before it runs: the user's own text, which may be stored with
  // whatever it holds.
  void before_line(std::string_view line);

  // Every check, after a line ran (whether or not the runner accepted it).
  void after_line();

 private:
  // Sorts the addresses that reached the browser since the last line: what
  // the address bar and the home search hold, what the browser asked a web
  // view to load and where pages went.
  void note_addresses();
  void note_address(const std::string& address);
  void check_tabs() const;
  void check_data_in_use() const;
  void check_web_views() const;
  void check_profile_files();
  void check_no_room_code() const;

  const scenario::Runner& runner_;
  std::set<std::string> addresses_seen_;
  // The queries of the room invitations among them.
  std::set<std::string> room_codes_;
  // The user's own text: what was typed into the panel fields, every address
  // off the watch-party host and the titles of those pages. A room code found
  // in it is no leak.
  std::set<std::string> own_texts_;
  std::optional<std::string> preferences_seen_;
  std::optional<std::string> bookmarks_seen_;
};

}  // namespace lumarind::fuzz
