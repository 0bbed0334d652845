// Any bytes in bookmarks-v1.txt load to a valid list that saves and loads back unchanged.
#include <cstddef>
#include <cstdint>

#include "check_list.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  lumarind::fuzz::check_list(lumarind::parse_bookmarks(bytes));
  lumarind::fuzz::check_list(lumarind::parse_bookmarks(bytes, true));
  return 0;
}
