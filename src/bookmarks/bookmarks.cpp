#include "bookmarks/bookmarks.h"

#include "address/address.h"
#include "url/url.h"
#include "utf8/utf8.h"

namespace lumarind {

namespace {

std::string cut_to_chars(std::string text, std::size_t count) {
  text.resize(utf8::prefix_bytes(text, count));
  return text;
}

// Controls are dropped before trimming and the cut text is trimmed again, so
// that cleaning a cleaned title changes nothing: what is saved loads back the
// same.
std::string clean_title(std::string_view raw) {
  const std::string valid = utf8::to_valid(raw);
  std::string kept;
  kept.reserve(valid.size());
  for (std::size_t pos = 0; pos < valid.size();) {
    const utf8::Decoded d = utf8::decode_at(valid, pos);
    if (!utf8::is_control(d.code_point)) kept.append(valid, pos, d.length);
    pos += d.length;
  }
  std::string title(utf8::trim_if(kept, is_unicode_white_space));
  title = cut_to_chars(std::move(title), max_bookmark_title_chars);
  return std::string(utf8::trim_if(title, is_unicode_white_space));
}

}  // namespace

bool add_bookmark(std::vector<Bookmark>& list, std::string_view title, std::string_view address) {
  if (list.size() >= max_bookmarks || address.size() > max_bookmark_address_bytes) return false;
  if (!is_allowed_address(address)) return false;
  if (!utf8::is_valid(address) || utf8::any_of(address, utf8::is_control)) return false;
  const auto parsed = url::parse(address);
  if (!parsed) return false;
  std::string normalized = parsed->href();
  // Percent-encoding can lengthen the address; one the loader would refuse
  // is refused now rather than lost at the next start.
  if (normalized.size() > max_bookmark_address_bytes) return false;
  if (find_bookmark(list, normalized)) return false;
  std::string cleaned = clean_title(title);
  if (cleaned.empty())
    cleaned = cut_to_chars(std::string(parsed->hostname()), max_bookmark_title_chars);
  list.push_back(Bookmark{std::move(cleaned), std::move(normalized)});
  return true;
}

std::optional<std::size_t> find_bookmark(const std::vector<Bookmark>& list,
                                         std::string_view address) {
  for (std::size_t i = 0; i < list.size(); ++i) {
    if (list[i].address == address) return i;
  }
  return std::nullopt;
}

void remove_bookmark(std::vector<Bookmark>& list, std::size_t position) {
  if (position < list.size()) list.erase(list.begin() + static_cast<std::ptrdiff_t>(position));
}

std::vector<Bookmark> parse_bookmarks(std::string_view bytes, bool more_follows) {
  std::vector<Bookmark> list;
  if (more_follows) {
    // The read stopped inside the file: its last line is incomplete, and a
    // cut address may still parse, so it is not taken.
    const std::size_t last_lf = bytes.rfind('\n');
    bytes = last_lf == std::string_view::npos ? std::string_view() : bytes.substr(0, last_lf + 1);
  }
  if (!utf8::is_valid(bytes)) return list;
  std::size_t start = 0;
  while (start < bytes.size() && list.size() < max_bookmarks) {
    std::size_t end = bytes.find('\n', start);
    const bool ends_in_lf = end != std::string_view::npos;
    if (!ends_in_lf) end = bytes.size();
    std::string_view line = bytes.substr(start, end - start);
    start = end + 1;
    // Only a CR right before an LF is part of the line end.
    if (ends_in_lf && !line.empty() && line.back() == '\r') line.remove_suffix(1);
    const std::size_t tab = line.find('\t');
    if (tab == std::string_view::npos) continue;
    add_bookmark(list, line.substr(0, tab), line.substr(tab + 1));
  }
  return list;
}

std::vector<Bookmark> load_bookmarks(const std::filesystem::path& profile) {
  const files::ReadOutcome file =
      files::read_bounded(profile / bookmarks_file_name, bookmarks_read_bytes);
  if (!file) return {};
  return parse_bookmarks(file.bytes, file.larger);
}

std::string serialize_bookmarks(const std::vector<Bookmark>& list) {
  std::string text;
  for (const Bookmark& bookmark : list) {
    text += bookmark.title;
    text += '\t';
    text += bookmark.address;
    text += '\n';
  }
  return text;
}

files::WriteOutcome save_bookmarks(const std::filesystem::path& profile,
                                   const std::vector<Bookmark>& list) {
  return files::replace_file(profile, bookmarks_file_name, bookmarks_temp_prefix,
                             serialize_bookmarks(list));
}

}  // namespace lumarind
