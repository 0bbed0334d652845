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

  // Notes the room codes a script line carries, before it runs; codes the
  // user types into the name, note or shortcut-address fields are the
  // user's own text and may be stored.
  void before_line(std::string_view line);

  // Every check, after a line ran (whether or not the runner accepted it).
  void after_line();

 private:
  void check_tabs() const;
  void check_data_in_use() const;
  void check_web_views() const;
  void check_profile_files();
  void check_no_room_code() const;

  const scenario::Runner& runner_;
  std::set<std::string> room_codes_;
  std::set<std::string> typed_codes_;
  std::optional<std::string> preferences_seen_;
  std::optional<std::string> bookmarks_seen_;
};

}  // namespace lumarind::fuzz
