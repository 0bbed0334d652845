// The bookmark list, its file bookmarks-v1.txt in the profile folder, and
// reading the bookmark export of another browser.
#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "files/files.h"

namespace lumarind {

inline constexpr std::string_view bookmarks_file_name = "bookmarks-v1.txt";
inline constexpr std::string_view bookmarks_temp_prefix = "bookmarks-";
inline constexpr std::size_t max_bookmarks = 300;
inline constexpr std::size_t max_bookmark_address_bytes = 2048;
inline constexpr std::size_t max_bookmark_title_chars = 180;
inline constexpr std::size_t bookmarks_read_bytes = 900'000;
inline constexpr std::size_t max_export_bytes = 4'194'304;

struct Bookmark {
  std::string title;    // 1 to 180 characters, no control characters
  std::string address;  // an https address as the URL parser serializes it
  bool operator==(const Bookmark&) const = default;
};

// Appends a bookmark when the list has room, the address is an allowed https
// address that is not in the list yet (after normalization), and returns
// whether it did. The title is cleaned and cut; an empty one becomes the host.
bool add_bookmark(std::vector<Bookmark>& list, std::string_view title, std::string_view address);

// The position of the first bookmark whose address is `address` byte for byte.
std::optional<std::size_t> find_bookmark(const std::vector<Bookmark>& list,
                                         std::string_view address);

// Removes the entry at `position`; a position past the end changes nothing.
void remove_bookmark(std::vector<Bookmark>& list, std::size_t position);

// Never fails: a missing or damaged file gives an empty list, a bad line is
// skipped.
std::vector<Bookmark> load_bookmarks(const std::filesystem::path& profile);

// Writes the whole list atomically; the old file stays when this fails.
files::WriteOutcome save_bookmarks(const std::filesystem::path& profile,
                                   const std::vector<Bookmark>& list);

// The loader's reading of the file's bytes (`more_follows`: the file went on
// past these bytes).
std::vector<Bookmark> parse_bookmarks(std::string_view bytes, bool more_follows = false);

// The file's content: "title<TAB>address<LF>" per bookmark.
std::string serialize_bookmarks(const std::vector<Bookmark>& list);

// Bookmark import.

inline constexpr std::string_view export_too_large_text = "Choose a bookmark export under 4 MB.";
inline constexpr std::string_view export_not_recognized_text =
    "Choose a browser bookmark export (HTML).";

struct ExportError {
  std::string text;  // shown to the user as it is
  bool operator==(const ExportError&) const = default;
};

using ExportResult = std::variant<std::vector<Bookmark>, ExportError>;

// Reads a bookmark export (Netscape bookmark file format): every link that
// add_bookmark accepts, in document order, at most 300.
ExportResult read_bookmark_export(const std::filesystem::path& file);

// The same for the export's bytes, already read (at most 4,194,304).
ExportResult parse_bookmark_export(std::string_view bytes);

struct MergedBookmarks {
  std::vector<Bookmark> list;  // the current list with the new ones appended
  std::size_t added = 0;
};

// Adds the imported bookmarks to a copy of `current`; addresses already
// there are skipped and the 300-entry limit holds for the whole list.
MergedBookmarks merge_bookmarks(const std::vector<Bookmark>& current,
                                const std::vector<Bookmark>& imported);

// "Imported <added> new HTTPS bookmarks".
std::string import_notice(std::size_t added);

}  // namespace lumarind
