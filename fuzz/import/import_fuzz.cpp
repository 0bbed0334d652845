// Any export yields a valid bookmark list, and merging it changes nothing more.
#include <cstddef>
#include <cstdint>
#include <string>

#include "../bookmarks/check_list.h"

namespace {

void run(std::string_view bytes) {
  using namespace lumarind;
  const ExportResult result = parse_bookmark_export(bytes);
  const auto* list = std::get_if<std::vector<Bookmark>>(&result);
  if (list == nullptr) return;
  fuzz::check_list(*list);
  const MergedBookmarks merged = merge_bookmarks({}, *list);
  fuzz::check(merged.list == *list && merged.added == list->size());
  fuzz::check(merge_bookmarks(*list, *list).added == 0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  run(bytes);
  // Most inputs lack the marker; also try them as the body of an export.
  run("<!DOCTYPE NETSCAPE-Bookmark-file-1>" + std::string(bytes));
  return 0;
}
