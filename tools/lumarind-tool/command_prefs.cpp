// Prints the preferences of a profile folder as the save would write them.
#include <iostream>

#include "command.h"
#include "preferences/preferences.h"

namespace lumarind::tool {
namespace {

int run_prefs(const Args& args) {
  if (args.size() != 1) {
    std::cerr << "usage: lumarind-tool prefs DIR\n";
    return 2;
  }
  std::cout << serialize_preferences(load_preferences(std::filesystem::path(args[0]))) << '\n';
  return 0;
}

const Register prefs_command("prefs", "DIR  the profile's preferences, as saved", run_prefs);

}  // namespace
}  // namespace lumarind::tool
