// URL and address-policy commands: the web-platform-tests URL data runner and
// line-by-line probes of the address policy.
#include <fstream>
#include <iostream>
#include <nlohmann/json.hpp>
#include <string>

#include "address/address.h"
#include "command.h"
#include "url/url.h"

namespace lumarind::tool {
namespace {

// Compares one urltestdata case; returns the differences, empty when it passes.
std::string check_case(const nlohmann::json& test) {
  // A case without "input" makes at() throw, which ends the whole run instead of failing one case.
  const std::string input = test.at("input").get<std::string>();
  std::optional<url::Url> base;
  bool failed = false;
  if (test.contains("base") && !test.at("base").is_null()) {
    base = url::parse(test.at("base").get<std::string>());
    // A base that does not parse counts as a failure of the case itself; the input is then never
    // parsed, because there is nothing to resolve it against.
    failed = !base;
  }
  std::optional<url::Url> parsed;
  if (!failed) {
    parsed = url::parse(input, base ? &*base : nullptr);
    failed = !parsed;
  }
  const bool expect_failure = test.value("failure", false);
  // Past this block parsed holds a value. Both flags set means the failure was expected, so the
  // case passes; just one set is a difference. parsed->href() is read only when expect_failure is
  // set and failed is not, so it is present there.
  if (expect_failure || failed) {
    if (expect_failure == failed) return {};
    return expect_failure ? "  parsed as " + parsed->href() + ", expected failure\n"
                          : "  failed, expected " + test.value("href", std::string()) + "\n";
  }
  // Kept in a local because the table below holds string_views, which must stay valid until the
  // loop ends.
  const std::string origin = parsed->origin();
  const std::pair<const char*, std::string_view> fields[] = {
      {"href", parsed->href()},         {"origin", origin},
      {"protocol", parsed->protocol()}, {"username", parsed->username()},
      {"password", parsed->password()}, {"host", parsed->host_text()},
      {"hostname", parsed->hostname()}, {"port", parsed->port_text()},
      {"pathname", parsed->pathname()}, {"search", parsed->search()},
      {"hash", parsed->hash()},
  };
  std::string differences;
  for (const auto& [name, actual] : fields) {
    // A field the case does not list is not compared, so a case without "origin" passes whatever
    // the origin is.
    if (!test.contains(name)) continue;
    const auto expected = test.at(name).get<std::string>();
    if (actual != expected) {
      differences += "  " + std::string(name) + ": got " +
                     nlohmann::json(std::string(actual)).dump() + ", expected " +
                     nlohmann::json(expected).dump() + "\n";
    }
  }
  return differences;
}

int url_conformance(const Args& args) {
  if (args.size() != 1) {
    std::cerr << "usage: lumarind-tool url-conformance FILE\n";
    return 2;
  }
  std::ifstream file(args[0], std::ios::binary);
  if (!file) {
    std::cerr << "cannot open " << args[0] << '\n';
    return 2;
  }
  // Malformed JSON throws here; main() catches it, prints the message and exits with 1.
  const auto cases = nlohmann::json::parse(file);
  std::size_t total = 0;
  std::size_t passed = 0;
  for (const auto& test : cases) {
    if (!test.is_object()) continue;  // comments
    ++total;
    const std::string differences = check_case(test);
    if (differences.empty()) {
      ++passed;
      continue;
    }
    // One line that names the case, for expected-failure lists, then the details.
    nlohmann::json id = {test.at("input"), test.contains("base") ? test.at("base") : nullptr};
    // The id is a JSON array on one line: input "x" without a base prints FAIL ["x",null], the
    // same as with a null base.
    std::cout << "FAIL " << id.dump() << '\n' << differences;
  }
  std::cout << "passed " << passed << " of " << total << '\n';
  // Exit codes: 0 when the cases all pass (also when there are none), 1 for a difference, 2 for a
  // wrong call or an unreadable file.
  return passed == total ? 0 : 1;
}

// Reads lines from standard input and prints one answer per line.
template <typename Answer>
int for_each_line(Answer answer) {
  std::string line;
  while (std::getline(std::cin, line)) std::cout << answer(line) << '\n';
  return 0;
}

const Register url_conformance_command("url-conformance", "FILE  run web-platform-tests URL data",
                                       url_conformance);

const Register resolve_command("resolve", "  typed text per line -> address or 'refused'",
                               [](const Args&) {
                                 return for_each_line([](const std::string& line) {
                                   // A refused line still prints a line, so output line n answers
                                   // input line n.
                                   return resolve_address(line).value_or("refused");
                                 });
                               });

const Register allowed_command("allowed", "  address per line -> 'yes' or 'no'", [](const Args&) {
  return for_each_line(
      [](const std::string& line) { return std::string(is_allowed_address(line) ? "yes" : "no"); });
});

}  // namespace
}  // namespace lumarind::tool
