// Reading a large bookmark export: tokenizing it and collecting its links.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "bookmarks/bookmarks.h"

namespace {

// An export of about 4 MB: nested folders, 20,000 links with entities in
// their addresses and titles, long titles, icons and dates.
std::string make_export() {
  std::string out =
      "<!DOCTYPE NETSCAPE-Bookmark-file-1>\n"
      "<!-- This is an automatically generated file. -->\n"
      "<META HTTP-EQUIV=\"Content-Type\" CONTENT=\"text/html; charset=UTF-8\">\n"
      "<TITLE>Bookmarks</TITLE>\n<H1>Bookmarks</H1>\n<DL><p>\n";
  // Counts the folders now open. They nest four deep and then all close: i = 0, 100, 200 and 300
  // go one inside the other, and i = 400 closes those four and starts again at depth 1.
  int depth = 0;
  for (int i = 0; i < 20'000; ++i) {
    if (i % 100 == 0) {
      if (depth == 4) {
        for (; depth > 0; --depth) out += "</DL><p>\n";
      }
      out += "<DT><H3 ADD_DATE=\"1700000000\" LAST_MODIFIED=\"1700000001\">Folder " +
             std::to_string(i) + " &amp; more</H3>\n<DL><p>\n";
      ++depth;
    }
    const std::string n = std::to_string(i);
    // The number makes each address distinct, so no link repeats an earlier one.
    out += "<DT><A HREF=\"https://site" + n + ".example/path/to/page?q=" + n +
           "&amp;ref=bm\" ADD_DATE=\"1700000000\">";
    out += "Page " + n + " &mdash; caf&eacute; &quot;title&quot; \xE2\x98\x85 " +
           std::string(i % 20 == 0 ? 400 : 20, 'x') + "</A>\n";
  }
  // The 200th folder, opened at i = 19,900, leaves four to close here; the end tag after them
  // closes the list begun in the header.
  for (; depth > 0; --depth) out += "</DL><p>\n";
  out += "</DL><p>\n";
  return out;
}

const std::string& export_text() {
  // Built on the first call and then kept; both benchmarks make that call before their timed loop.
  static const std::string text = make_export();
  return text;
}

void BM_ParseExport(benchmark::State& state) {
  const std::string& text = export_text();
  // One untimed parse checks that the links fill the list to max_bookmarks, so the loop cannot
  // time a rejected export or a short list.
  const auto first = lumarind::parse_bookmark_export(text);
  if (!std::holds_alternative<std::vector<lumarind::Bookmark>>(first) ||
      std::get<std::vector<lumarind::Bookmark>>(first).size() != lumarind::max_bookmarks) {
    state.SkipWithError("the export does not import 300 bookmarks");
    return;
  }
  for (auto _ : state) {
    auto result = lumarind::parse_bookmark_export(text);
    benchmark::DoNotOptimize(result);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
  state.counters["export_bytes"] = static_cast<double>(text.size());
}
BENCHMARK(BM_ParseExport)->Unit(benchmark::kMillisecond);

void BM_ReadExportFile(benchmark::State& state) {
  // mkdtemp overwrites the six X in place, so the template must be a writable string.
  std::string folder = (std::filesystem::temp_directory_path() / "lumarind-bench-XXXXXX").string();
  if (mkdtemp(folder.data()) == nullptr) {
    state.SkipWithError("no temporary folder");
    return;
  }
  const auto file = std::filesystem::path(folder) / "export.html";
  // The unnamed stream closes at the end of this statement, which flushes the whole text before
  // the first read.
  std::ofstream(file, std::ios::binary) << export_text();
  for (auto _ : state) {
    auto result = lumarind::read_bookmark_export(file);
    benchmark::DoNotOptimize(result);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * export_text().size()));
  std::filesystem::remove_all(folder);
}
BENCHMARK(BM_ReadExportFile)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
