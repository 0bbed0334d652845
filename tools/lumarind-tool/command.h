// The command table of lumarind-tool. A command file defines a function and a
// static `Register` object naming it; main() looks the first argument up.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace lumarind::tool {

using Args = std::vector<std::string>;
// Runs with the arguments after the command name; returns the exit status.
using CommandFn = std::function<int(const Args&)>;

struct CommandInfo {
  std::string name;
  std::string usage;  // shown by `lumarind-tool help`
  CommandFn run;
};

std::vector<CommandInfo>& commands();

struct Register {
  Register(std::string name, std::string usage, CommandFn run) {
    commands().push_back({std::move(name), std::move(usage), std::move(run)});
  }
};

}  // namespace lumarind::tool
