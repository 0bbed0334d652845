// Parsing speed over a fixed corpus of realistic addresses (long queries, IDN
// hosts, IPv4/IPv6, dot segments); reported as addresses per second.
#include <benchmark/benchmark.h>

#include <fstream>
#include <string>
#include <vector>

#include "address/address.h"
#include "url/url.h"

namespace {

const std::vector<std::string>& corpus() {
  // The lambda runs once, on the first call, and later calls return the same lines. URL_CORPUS
  // must expand to the path of a text file with one address per line.
  static const std::vector<std::string> lines = [] {
    std::vector<std::string> out;
    std::ifstream file(URL_CORPUS);
    for (std::string line; std::getline(file, line);) out.push_back(line);
    return out;
  }();
  return lines;
}

// Sums the lines without their newlines, which is exactly what the parser is given.
std::size_t corpus_bytes() {
  std::size_t bytes = 0;
  for (const auto& line : corpus()) bytes += line.size();
  return bytes;
}

void BM_ParseCorpus(benchmark::State& state) {
  for (auto _ : state) {
    for (const auto& line : corpus()) benchmark::DoNotOptimize(lumarind::url::parse(line));
  }
  // Counts addresses, not passes over the corpus, so the rate stays comparable when lines are
  // added.
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * corpus().size()));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * corpus_bytes()));
}
BENCHMARK(BM_ParseCorpus);

void BM_ParseAndSerializeCorpus(benchmark::State& state) {
  for (auto _ : state) {
    for (const auto& line : corpus()) {
      const auto parsed = lumarind::url::parse(line);
      // A line that does not parse has nothing to serialize, yet it still counts as an item below.
      if (parsed) benchmark::DoNotOptimize(parsed->href());
    }
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * corpus().size()));
}
BENCHMARK(BM_ParseAndSerializeCorpus);

void BM_IsAllowedAddressCorpus(benchmark::State& state) {
  for (auto _ : state) {
    for (const auto& line : corpus()) benchmark::DoNotOptimize(lumarind::is_allowed_address(line));
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * corpus().size()));
}
BENCHMARK(BM_IsAllowedAddressCorpus);

void BM_ResolveTypedText(benchmark::State& state) {
  // One bare host, one phrase, one full address, one local host with a port and one non-ASCII
  // host. The last literal is split because a hex escape takes in every hex digit after it, and
  // the "c" of "cher" is one.
  const std::string typed[] = {"example.com", "how to parse a url", "https://example.com/a?b#c",
                               "localhost:3000",
                               "b\xC3\xBC"
                               "cher.example/x"};
  for (auto _ : state) {
    for (const auto& text : typed) benchmark::DoNotOptimize(lumarind::resolve_address(text));
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * std::size(typed)));
}
BENCHMARK(BM_ResolveTypedText);

}  // namespace

BENCHMARK_MAIN();
