// A soak of the whole browser: the input is a scenario script (see
// tools/scenario/runner.h), run line by line against the browser on the
// headless platform, with every invariant checked after each line. Lines the
// runner refuses are skipped; a script that acts before `start` gets one.
#include <cstddef>
#include <cstdint>
#include <ostream>
#include <streambuf>
#include <string_view>

#include "invariants.h"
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

void run_script(std::string_view script, const std::filesystem::path& scratch) {
  NullBuffer buffer;
  std::ostream out(&buffer);
  scenario::Runner runner(LUMARIND_SCENARIO_DIR, scratch, out, limits);
  fuzz::Invariants invariants(runner);
  runner.run_line(default_size);
  std::size_t lines = 0;
  while (!script.empty() && lines < max_lines) {
    const std::size_t end = script.find('\n');
    std::string_view line = script.substr(0, end);
    script.remove_prefix(end == std::string_view::npos ? script.size() : end + 1);
    ++lines;
    if (line.size() > max_line_bytes) line = line.substr(0, max_line_bytes);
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

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const scenario::ScratchFolder scratch;
  if (scratch.path().empty()) return 0;
  run_script(std::string_view(reinterpret_cast<const char*>(data), size), scratch.path());
  return 0;
}
