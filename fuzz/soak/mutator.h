// Line-level mutations of a scenario script: new lines made from the
// language's command table with arguments that mean something to the browser,
// lines dropped, repeated and moved, besides libFuzzer's byte mutations.
#pragma once

#include <cstddef>
#include <cstdint>
#include <random>
#include <string>

namespace lumarind::fuzz {

// A random, well-formed line of the scenario language.
std::string random_line(std::minstd_rand& random);

// Aborts when a command of the language has no arguments to make lines with,
// so that a new command cannot be left out of the soak.
void check_every_command_is_generated();

}  // namespace lumarind::fuzz
