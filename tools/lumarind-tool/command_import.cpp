// Prints what a bookmark export would import: "title<TAB>address" per line.
#include <iostream>

#include "bookmarks/bookmarks.h"
#include "command.h"

namespace lumarind::tool {
namespace {

// Hands the one path to the bookmark reader, whose result holds either an error or the list of
// bookmarks. An error's text goes to standard output, like the list, with exit status 1; a wrong
// argument count gives 2.
int run_import(const Args& args) {
  if (args.size() != 1) {
    std::cerr << "usage: lumarind-tool import FILE\n";
    return 2;
  }
  const ExportResult result = read_bookmark_export(std::filesystem::path(args[0]));
  if (const auto* error = std::get_if<ExportError>(&result)) {
    std::cout << error->text << '\n';
    return 1;
  }
  for (const Bookmark& bookmark : std::get<std::vector<Bookmark>>(result)) {
    std::cout << bookmark.title << '\t' << bookmark.address << '\n';
  }
  return 0;
}

const Register import_command("import", "FILE  bookmarks a browser export would import",
                              run_import);

}  // namespace
}  // namespace lumarind::tool
