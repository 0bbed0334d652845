// `lumarind-tool scenario FILE`: runs a script of user actions, page events
// and platform conditions against the browser on the headless platform, and
// prints what `dump` asks for. The language is in tools/scenario/runner.h.
#ifdef LUMARIND_SCENARIO_RUNNER
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <system_error>

#include "command.h"
#include "scenario/runner.h"

namespace lumarind::tool {
namespace {

namespace fs = std::filesystem;

int run_scenario(const Args& args) {
  if (args.size() != 1) {
    std::cerr << "usage: lumarind-tool scenario FILE\n";
    return 2;
  }
  std::ifstream in(args[0]);
  if (!in) {
    std::cerr << "cannot read " << args[0] << "\n";
    return 2;
  }
  const scenario::ScratchFolder scratch;
  if (scratch.path().empty()) {
    std::cerr << "cannot make a temporary folder\n";
    return 2;
  }
  std::error_code error;
  const fs::path script_dir = fs::absolute(fs::path(args[0]), error).parent_path();
  scenario::Runner runner(script_dir, scratch.path(), std::cout);
  std::string line;
  std::size_t number = 0;
  while (std::getline(in, line)) {
    ++number;
    if (const auto failure = runner.run_line(line)) {
      std::cout << "error: line " << number << ": " << failure->message << '\n';
      return 1;
    }
  }
  return 0;
}

const Register scenario_command{"scenario",
                                "scenario FILE: run a script against the browser on the headless "
                                "platform; dump prints the state as JSON",
                                run_scenario};

}  // namespace
}  // namespace lumarind::tool
#endif  // LUMARIND_SCENARIO_RUNNER
