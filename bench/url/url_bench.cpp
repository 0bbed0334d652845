// Parsing speed over three corpora, reported as addresses per second:
//   hard       corpus.txt: made to be hard (long queries, IDN hosts, IPv4/IPv6,
//              dot segments, non-ASCII paths);
//   docs       docs_addresses.txt: real addresses, a few per host, from the
//              documentation of a Debian system (see README.md);
//   generated  everyday addresses made here from a fixed seed.
// `bench_url --print-corpus=NAME` writes a corpus out, one address a line, so
// that compare_node.sh can give Node's `new URL()` the same addresses.
#include <benchmark/benchmark.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <functional>
#include <iostream>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "address/address.h"
#include "url/url.h"

namespace {

// Gives one entry per line, without its newline; a blank line stays in as an empty address, and a
// last line with no newline still counts. A file that cannot be opened gives an empty list rather
// than an error, which main turns into its "empty or missing" message.
std::vector<std::string> read_lines(const char* path) {
  std::vector<std::string> out;
  std::ifstream file(path);
  for (std::string line; std::getline(file, line);) out.push_back(line);
  return out;
}

// Everyday addresses as a browser meets them: https on lower-case hosts,
// a few path segments, some queries and fragments, now and then a port, an
// upper-case letter in the host, a percent-encoded or non-ASCII byte.
// std::mt19937's output is specified, so every platform makes the same list.
std::vector<std::string> generate_everyday(std::size_t count) {
  static constexpr std::array<std::string_view, 40> hosts = {"www.example.com",
                                                             "en.wikipedia.org",
                                                             "github.com",
                                                             "docs.python.org",
                                                             "news.ycombinator.com",
                                                             "www.youtube.com",
                                                             "stackoverflow.com",
                                                             "developer.mozilla.org",
                                                             "www.bbc.co.uk",
                                                             "mail.example.org",
                                                             "shop.example-store.com",
                                                             "api.example.net",
                                                             "cdn.jsdelivr.net",
                                                             "fonts.googleapis.com",
                                                             "www.reddit.com",
                                                             "blog.example.io",
                                                             "login.example.com",
                                                             "static.example-cdn.net",
                                                             "www.amazon.de",
                                                             "www.lemonde.fr",
                                                             "maps.example.com",
                                                             "forum.example.org",
                                                             "www.nytimes.com",
                                                             "packages.debian.org",
                                                             "crates.io",
                                                             "www.npmjs.com",
                                                             "learn.example.edu",
                                                             "images.example.com",
                                                             "m.example.com",
                                                             "www.weather.example",
                                                             "support.example.com",
                                                             "accounts.example.com",
                                                             "gitlab.com",
                                                             "www.example.co.jp",
                                                             "status.example.com",
                                                             "sub.domain.example.org",
                                                             "localhost",
                                                             "www.w3.org",
                                                             "media.example.tv",
                                                             "www.gov.example"};
  static constexpr std::array<std::string_view, 48> words = {
      "about",    "account",  "api",      "archive",  "article", "assets",  "blog",
      "books",    "category", "checkout", "comments", "contact", "css",     "docs",
      "download", "en",       "events",   "faq",      "guide",   "help",    "home",
      "images",   "index",    "issues",   "js",       "latest",  "library", "login",
      "news",     "orders",   "page",     "products", "profile", "pull",    "questions",
      "releases", "search",   "settings", "shop",     "static",  "support", "tags",
      "topics",   "user",     "v2",       "watch",    "wiki",    "world"};
  static constexpr std::array<std::string_view, 12> extensions = {
      ".html", ".php", ".js", ".css", ".png", ".jpg", ".pdf", ".json", ".svg", ".xml", ".htm", ""};
  static constexpr std::array<std::string_view, 12> keys = {
      "q", "id", "page", "utm_source", "utm_medium", "ref", "lang", "sort", "v", "t", "s", "tab"};

  // Each call of the three helpers below takes exactly one value from this generator, so adding,
  // removing or reordering a call changes every address after it, and timings no longer compare
  // with earlier runs. Plain remainders are used because the standard leaves the algorithms of its
  // distributions, such as std::uniform_int_distribution, to the implementation.
  std::mt19937 random(20240601);
  // Gives an index from 0 to n - 1; n must not be 0.
  const auto pick = [&](std::size_t n) { return static_cast<std::size_t>(random() % n); };
  // True for the remainders below `percent`: chance(8) holds for 0 to 7 out of 0 to 99.
  const auto chance = [&](unsigned percent) { return random() % 100 < percent; };
  const auto number = [&](std::string& out) { out += std::to_string(random() % 100000); };

  std::vector<std::string> out;
  out.reserve(count);
  for (std::size_t i = 0; i < count; ++i) {
    std::string url = chance(8) ? "http://" : "https://";
    std::string host(hosts[pick(hosts.size())]);
    // Subtracting 32 gives the capital only for a lower-case ASCII letter ('w' is 119, 'W' is 87),
    // so every entry of `hosts` has to begin with one.
    if (chance(2)) host[0] = static_cast<char>(host[0] - 32);  // "Www.example.com"
    url += host;
    // The test for localhost comes first, so that host takes a port without drawing from the
    // generator.
    if (host == "localhost" || chance(2)) {
      url += ':';
      // Ports run from 3000 to 8999, so none is the default 80 or 443, which a URL parser drops
      // from the address.
      url += std::to_string(3000 + pick(6000));
    }
    // 0 to 5 segments; each is a number below 100000, a word, or two words joined by a hyphen.
    const auto segments = pick(6);
    for (std::size_t s = 0; s < segments; ++s) {
      url += '/';
      if (chance(15)) {
        number(url);
      } else {
        url += words[pick(words.size())];
        if (chance(25)) {
          url += '-';
          url += words[pick(words.size())];
        }
      }
    }
    // The extension joins the last segment, so it needs at least one. One of the twelve choices is
    // empty and leaves the path as it was.
    if (segments > 0 && chance(30)) url += extensions[pick(extensions.size())];
    // A bare host always gets its slash; one address in ten with segments gets a trailing one,
    // even after an extension, as in "/page.html/".
    if (segments == 0 || chance(10)) url += '/';
    // This path is already percent-encoded, while the next one holds raw UTF-8 bytes that a parser
    // has to encode itself.
    if (chance(3)) url += "/caf%C3%A9";
    // The literal is split because a hex escape takes every hex digit that follows: unsplit, the
    // "be" of "ber" would become part of \xBC.
    if (chance(1))
      url +=
          "/\xC3\xBC"
          "ber";
    if (chance(35)) {
      // 1 to 4 pairs. The keys are drawn independently, so one query may repeat a key.
      const auto pairs = 1 + pick(4);
      for (std::size_t p = 0; p < pairs; ++p) {
        url += p == 0 ? '?' : '&';
        url += keys[pick(keys.size())];
        url += '=';
        if (chance(50)) {
          number(url);
        } else {
          url += words[pick(words.size())];
          if (chance(30)) {
            url += '+';
            url += words[pick(words.size())];
          }
        }
      }
    }
    if (chance(12)) {
      url += '#';
      url += words[pick(words.size())];
    }
    out.push_back(std::move(url));
  }
  return out;
}

// `name` serves both as the value --print-corpus accepts and as the last part of the benchmark
// names.
struct Corpus {
  const char* name;
  std::vector<std::string> lines;
};

// Built whole on the first call, so printing one corpus also loads or generates the others. The
// list lives until the program ends, which keeps the references that main registers valid.
const std::vector<Corpus>& corpora() {
  static const std::vector<Corpus> all = {
      {"hard", read_lines(URL_CORPUS_DIR "/corpus.txt")},
      {"docs", read_lines(URL_CORPUS_DIR "/docs_addresses.txt")},
      {"generated", generate_everyday(10000)},
  };
  return all;
}

// One iteration parses the whole corpus, so the time per iteration depends on its length; compare
// corpora by the item rate. For the generated corpus, 50 iterations count as 500000 addresses.
void parse_corpus(benchmark::State& state, const Corpus& corpus) {
  std::size_t bytes = 0;
  // Summed before the timed loop, so that counting adds nothing to the result.
  for (const auto& line : corpus.lines) bytes += line.size();
  for (auto _ : state) {
    for (const auto& line : corpus.lines) benchmark::DoNotOptimize(lumarind::url::parse(line));
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * corpus.lines.size()));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
}

// What compare_node.sh sets beside Node's `new URL(line).href`.
void parse_and_serialize_corpus(benchmark::State& state, const Corpus& corpus) {
  for (auto _ : state) {
    for (const auto& line : corpus.lines) {
      const auto parsed = lumarind::url::parse(line);
      // An address that fails to parse has nothing to serialize, but it still counts as an item
      // below.
      if (parsed) benchmark::DoNotOptimize(parsed->href());
    }
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * corpus.lines.size()));
}

void is_allowed_address_corpus(benchmark::State& state, const Corpus& corpus) {
  for (auto _ : state) {
    for (const auto& line : corpus.lines)
      benchmark::DoNotOptimize(lumarind::is_allowed_address(line));
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * corpus.lines.size()));
}

void BM_ResolveTypedText(benchmark::State& state) {
  // A bare host, a search phrase, a full address, a host with a port and a non-ASCII host. They
  // are built as std::string before the loop, so constructing them is not timed.
  const std::string typed[] = {"example.com", "how to parse a url", "https://example.com/a?b#c",
                               "localhost:3000",
                               "b\xC3\xBC"
                               "cher.example/x"};
  for (auto _ : state) {
    for (const auto& text : typed) benchmark::DoNotOptimize(lumarind::resolve_address(text));
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * std::size(typed)));
}
// Registered statically because it needs no corpus; the others wait for main, which has the
// corpora to hand them.
BENCHMARK(BM_ResolveTypedText);

}  // namespace

int main(int argc, char** argv) {
  constexpr std::string_view print_flag = "--print-corpus=";
  // Handled before the benchmark library sees the arguments, since the flag is not one of its own.
  // It must be the only argument: with others beside it, the library reports it as unrecognized
  // and the program exits with 1.
  if (argc == 2 && std::string_view(argv[1]).starts_with(print_flag)) {
    const auto name = std::string_view(argv[1]).substr(print_flag.size());
    for (const auto& corpus : corpora()) {
      // `name` is a string_view, so this compares the characters, not the pointers.
      if (corpus.name != name) continue;
      for (const auto& line : corpus.lines) std::cout << line << '\n';
      return std::cout.good() ? 0 : 1;
    }
    std::cerr << "no corpus named " << name << '\n';
    return 2;
  }
  for (const auto& corpus : corpora()) {
    // Stops before anything runs, since a benchmark over no addresses would time an empty loop.
    if (corpus.lines.empty()) {
      std::cerr << "corpus " << corpus.name << " is empty or missing\n";
      return 1;
    }
    const std::string name(corpus.name);
    // std::cref passes a reference through to the benchmark function; without it, the registration
    // would store its own copy of every line.
    benchmark::RegisterBenchmark(("BM_Parse/" + name).c_str(), parse_corpus, std::cref(corpus));
    benchmark::RegisterBenchmark(("BM_ParseAndSerialize/" + name).c_str(),
                                 parse_and_serialize_corpus, std::cref(corpus));
    benchmark::RegisterBenchmark(("BM_IsAllowedAddress/" + name).c_str(), is_allowed_address_corpus,
                                 std::cref(corpus));
  }
  // Initialize removes the flags it knows from argv, so whatever remains for the next check is a
  // mistake. Registration has to be finished before the run starts.
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
