// A soak of the whole browser: the input is a scenario script (see
// tools/scenario/runner.h), run line by line against the browser on the
// headless platform, with every invariant checked after each line. Lines the
// runner refuses are skipped; a script that acts before `start` gets one.
// Besides byte mutations the fuzzer makes line-level ones from the language
// (mutator.h).
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <ostream>
#include <random>
#include <streambuf>
#include <string>
#include <string_view>
#include <vector>

#include "invariants.h"
#include "mutator.h"
#include "scenario/runner.h"

namespace {

using namespace lumarind;

// Bounds that keep one input's run short.
constexpr std::size_t max_lines = 200;
constexpr std::size_t max_line_bytes = 8192;
// Painting dominates the run: a small window by default, at most 800 x 600,
// no moving background, and 30 s of simulated time (one Orbit game fits).
constexpr scenario::RunnerLimits limits{.simulated_time = std::chrono::seconds(30),
                                        .client_pixels = 800 * 600,
                                        .animations = false,
                                        .confined = true};
constexpr std::string_view default_size = "size 480 320 1";

// Output of `dump` and the like goes nowhere; producing it is what counts.
class NullBuffer final : public std::streambuf {
 protected:
  int overflow(int c) override { return c; }
  std::streamsize xsputn(const char*, std::streamsize n) override { return n; }
};

std::vector<std::string> lines_of(std::string_view script) {
  std::vector<std::string> lines;
  while (!script.empty()) {
    const std::size_t end = script.find('\n');
    lines.emplace_back(script.substr(0, end));
    script.remove_prefix(end == std::string_view::npos ? script.size() : end + 1);
  }
  return lines;
}

void run_script(std::string_view script, const std::filesystem::path& scratch) {
  NullBuffer buffer;
  std::ostream out(&buffer);
  scenario::Runner runner(LUMARIND_SCENARIO_DIR, scratch, out, limits);
  fuzz::Invariants invariants(runner);
  runner.run_line(default_size);
  std::vector<std::string> lines = lines_of(script);
  if (lines.size() > max_lines) lines.resize(max_lines);
  for (std::string& line : lines) {
    if (line.size() > max_line_bytes) line.resize(max_line_bytes);
    invariants.before_line(line);
    if (const auto error = runner.run_line(line);
        error && error->message == scenario::not_started) {
      runner.run_line("start");
      invariants.after_line();
      runner.run_line(line);
    }
    invariants.after_line();
  }
}

// One line-level change: a new line (most often), a line replaced, dropped,
// repeated or moved.
void mutate_lines(std::vector<std::string>& lines, std::minstd_rand& random) {
  const auto at = [&](std::size_t count) {
    return std::uniform_int_distribution<std::size_t>(0, count)(random);
  };
  const std::size_t where = at(lines.size());
  const unsigned choice = random() % 6;
  if (lines.empty() || choice < 3) {
    lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(where), fuzz::random_line(random));
    return;
  }
  const std::size_t line = where < lines.size() ? where : lines.size() - 1;
  if (choice == 3) {
    lines[line] = fuzz::random_line(random);
  } else if (choice == 4) {
    lines.erase(lines.begin() + static_cast<std::ptrdiff_t>(line));
  } else {
    const std::string copy = lines[line];
    lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(at(lines.size())), copy);
  }
}

}  // namespace

extern "C" std::size_t LLVMFuzzerMutate(std::uint8_t* data, std::size_t size, std::size_t max_size);

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::check_every_command_is_generated();
  return 0;
}

extern "C" std::size_t LLVMFuzzerCustomMutator(std::uint8_t* data, std::size_t size,
                                               std::size_t max_size, unsigned int seed) {
  std::minstd_rand random(seed);
  if (random() % 4 == 0) return LLVMFuzzerMutate(data, size, max_size);
  std::vector<std::string> lines =
      lines_of(std::string_view(reinterpret_cast<const char*>(data), size));
  mutate_lines(lines, random);
  std::string script;
  for (const std::string& line : lines) script += line + '\n';
  if (script.size() > max_size) return LLVMFuzzerMutate(data, size, max_size);
  std::memcpy(data, script.data(), script.size());
  return script.size();
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const scenario::ScratchFolder scratch;
  if (scratch.path().empty()) return 0;
  run_script(std::string_view(reinterpret_cast<const char*>(data), size), scratch.path());
  return 0;
}
