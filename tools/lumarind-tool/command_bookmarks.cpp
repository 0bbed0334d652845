// Prints the bookmarks of a profile folder as the save would write them.
#include <iostream>

#include "bookmarks/bookmarks.h"
#include "command.h"

namespace lumarind::tool {
namespace {

int run_bookmarks(const Args& args) {
  if (args.size() != 1) {
    std::cerr << "usage: lumarind-tool bookmarks DIR\n";
    return 2;
  }
  std::cout << serialize_bookmarks(load_bookmarks(std::filesystem::path(args[0])));
  return 0;
}

const Register bookmarks_command("bookmarks", "DIR  the profile's bookmarks, as saved",
                                 run_bookmarks);

}  // namespace
}  // namespace lumarind::tool
