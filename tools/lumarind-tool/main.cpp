/*
 * Runs one command of the tool by looking up the first argument in a table that the command files
 * fill through their static Register objects before main() starts. main() answers help and version
 * requests itself, then hands the remaining arguments to the matching entry and returns its result
 * as the exit code.
 */
#include <algorithm>
#include <cstdio>
#include <iostream>

#include "command.h"
#include "config/build_settings.h"

namespace lumarind::tool {

std::vector<CommandInfo>& commands() {
  // Built on the first call, so it exists whichever file's static objects are initialised first; a
  // plain global might not.
  static std::vector<CommandInfo> table;
  return table;
}

namespace {

void print_usage(std::ostream& out) {
  // A copy, since the table's own order follows static initialisation and is left alone.
  auto sorted = commands();
  std::sort(sorted.begin(), sorted.end(),
            [](const CommandInfo& a, const CommandInfo& b) { return a.name < b.name; });
  out << "usage: lumarind-tool COMMAND [ARGS...]\n\ncommands:\n";
  for (const auto& command : sorted) out << "  " << command.name << ' ' << command.usage << '\n';
}

}  // namespace
}  // namespace lumarind::tool

int main(int argc, char** argv) {
  using namespace lumarind::tool;
  if (argc < 2 || std::string_view(argv[1]) == "help" || std::string_view(argv[1]) == "--help") {
    print_usage(argc < 2 ? std::cerr : std::cout);
    return argc < 2 ? 2 : 0;
  }
  if (std::string_view(argv[1]) == "--version") {
    std::cout << lumarind::config::program_name << ' ' << lumarind::config::version << '\n';
    return 0;
  }
  for (const auto& command : commands()) {
    if (command.name == argv[1]) {
      try {
        // Without further arguments argv + 2 equals argv + argc, and the command gets an empty
        // list.
        return command.run(Args(argv + 2, argv + argc));
      } catch (const std::exception& error) {
        std::cerr << "lumarind-tool " << command.name << ": " << error.what() << '\n';
        return 1;
      }
    }
  }
  std::cerr << "lumarind-tool: unknown command '" << argv[1] << "'\n";
  print_usage(std::cerr);
  return 2;
}
