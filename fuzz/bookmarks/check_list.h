// What every bookmark list must satisfy, however it was made.
#pragma once

#include <cstdlib>
#include <set>
#include <string_view>
#include <vector>

#include "bookmarks/bookmarks.h"
#include "utf8/utf8.h"

namespace lumarind::fuzz {

inline void check(bool condition) {
  if (!condition) std::abort();
}

inline void check_list(const std::vector<Bookmark>& list) {
  check(list.size() <= max_bookmarks);
  std::set<std::string_view> addresses;
  for (const Bookmark& b : list) {
    check(addresses.insert(b.address).second);
    check(utf8::is_valid(b.title) && utf8::is_valid(b.address));
    const std::size_t chars = utf8::count_scalars(b.title);
    check(chars >= 1 && chars <= max_bookmark_title_chars);
    check(!utf8::any_of(b.title, utf8::is_control) && !utf8::any_of(b.address, utf8::is_control));
    check(b.address.size() <= max_bookmark_address_bytes && b.address.starts_with("https://"));
  }
  // A list saved and loaded again is the same list, and saves to the same bytes.
  const std::string text = serialize_bookmarks(list);
  const std::vector<Bookmark> again = parse_bookmarks(text);
  check(again == list);
  check(serialize_bookmarks(again) == text);
}

}  // namespace lumarind::fuzz
