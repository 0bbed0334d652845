/*
 * Turns a bookmark export into a list of bookmarks and merges such a list into an existing one.
 * The bytes are checked for size, made valid UTF-8, searched for the format's marker and then
 * tokenized as HTML, where the text inside an anchor becomes the title. Parser and merge both
 * append through add_bookmark, so the address, duplicate and limit rules are applied there. The
 * results are new lists; saving them is left to the caller.
 */
#include <optional>

#include "bookmarks/bookmarks.h"
#include "html/tokenizer.h"
#include "utf8/utf8.h"

namespace lumarind {

namespace {

constexpr std::string_view export_marker = "netscape-bookmark-file-1";
// A pending title stops growing once it is longer than this (UTF-8 bytes).
constexpr std::size_t title_gather_bytes = 719;

constexpr char ascii_lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; }

// Whether `text` contains `needle` (lower-case ASCII) with ASCII letters
// compared in any case.
bool contains_ascii_caseless(std::string_view text, std::string_view needle) {
  if (needle.size() > text.size()) return false;
  for (std::size_t i = 0; i + needle.size() <= text.size(); ++i) {
    // Reads needle[0], so the needle must not be empty; the one caller passes a constant.
    if (ascii_lower(text[i]) != needle[0]) continue;
    std::size_t j = 1;
    while (j < needle.size() && ascii_lower(text[i + j]) == needle[j]) ++j;
    if (j == needle.size()) return true;
  }
  return false;
}

// The anchor being read; its buffers are kept from one anchor to the next.
struct PendingAnchor {
  bool open = false;
  std::string href;
  std::string title;
};

}  // namespace

ExportResult parse_bookmark_export(std::string_view bytes) {
  if (bytes.size() > max_export_bytes) return ExportError{std::string(export_too_large_text)};
  std::string repaired;  // only when the export is not valid UTF-8
  const std::string_view text = utf8::as_valid(bytes, repaired);
  if (!contains_ascii_caseless(text, export_marker)) {
    return ExportError{std::string(export_not_recognized_text)};
  }
  std::vector<Bookmark> list;
  PendingAnchor pending;
  html::Tokenizer tokenizer(text);
  for (;;) {
    html::Token token = tokenizer.next();
    if (std::holds_alternative<html::EndOfFile>(token)) break;
    if (auto* start = std::get_if<html::StartTag>(&token)) {
      // Other tags inside an open anchor leave it open, so the text on both sides of them joins
      // into one title.
      if (start->name != "a") continue;
      // A new anchor drops an unclosed one: in <a href=x>One<a href=y>Two</a> only y is added,
      // titled Two.
      pending.open = false;
      for (html::Attribute& attribute : start->attributes) {
        if (attribute.name == "href") {
          pending.open = true;
          pending.href.swap(attribute.value);
          pending.title.clear();
          break;
        }
      }
    } else if (auto* end = std::get_if<html::EndTag>(&token)) {
      if (end->name != "a" || !pending.open) continue;
      add_bookmark(list, pending.title, pending.href);
      pending.open = false;
    } else if (auto* characters = std::get_if<html::Character>(&token)) {
      // The length is checked before appending, so the last piece may pass the limit; 720 bytes
      // already hold at least 180 characters of up to 4 bytes each.
      if (!pending.open || pending.title.size() > title_gather_bytes) continue;
      const std::string_view piece = characters->text;
      pending.title += piece.substr(0, utf8::prefix_bytes(piece, max_bookmark_title_chars));
    }
  }
  return list;
}

ExportResult read_bookmark_export(const std::filesystem::path& file) {
  const files::ReadOutcome read = files::read_bounded(file, max_export_bytes);
  if (!read) return ExportError{read.error->message};
  if (read.larger) return ExportError{std::string(export_too_large_text)};
  return parse_bookmark_export(read.bytes);
}

MergedBookmarks merge_bookmarks(const std::vector<Bookmark>& current,
                                const std::vector<Bookmark>& imported) {
  MergedBookmarks merged{current, 0};
  for (const Bookmark& bookmark : imported) {
    if (add_bookmark(merged.list, bookmark.title, bookmark.address)) ++merged.added;
  }
  return merged;
}

std::string import_notice(std::size_t added) {
  return "Imported " + std::to_string(added) + " new HTTPS bookmarks";
}

}  // namespace lumarind
