// Any bytes in shell-v1.json load to valid preferences that save and load back unchanged.
#include <cstddef>
#include <cstdint>

#include "check_preferences.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  lumarind::fuzz::check_preferences(lumarind::parse_preferences(bytes));
  return 0;
}
