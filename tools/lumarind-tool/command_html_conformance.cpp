// Runs html5lib tokenizer test files (the JSON "tests" format) against the
// HTML tokenizer. Tokens must match exactly; parse errors are not compared.
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <nlohmann/json.hpp>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>

#include "command.h"
#include "html/tokenizer.h"
#include "utf8/utf8.h"

namespace lumarind::tool {
namespace {

using nlohmann::json;

// Feeds each test's input through a tokenizer in the named start states and compares the resulting
// tokens, turned into JSON, with the listed output. run_file reads a file, undoes the extra
// escaping in input and expectation alike, joins split text in the expectation, then runs the test
// once per state. One Counts is shared by the files of a run: total goes up before a state is
// tried and passed after a match, so whatever goes wrong in between stays a failure. run turns the
// two numbers into the exit status.
std::optional<std::uint32_t> hex4(std::string_view s, std::size_t at) {
  if (s.size() < at + 6 || s[at] != '\\' || s[at + 1] != 'u') return std::nullopt;
  std::uint32_t value = 0;
  for (std::size_t i = at + 2; i < at + 6; ++i) {
    char c = s[i];
    int digit = c >= '0' && c <= '9'   ? c - '0'
                : c >= 'a' && c <= 'f' ? c - 'a' + 10
                : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                       : -1;
    if (digit < 0) return std::nullopt;
    value = value * 16 + static_cast<std::uint32_t>(digit);
  }
  return value;
}

// The second unescaping round of `doubleEscaped` tests: \uHHHH becomes that
// code point. A surrogate pair becomes the character it encodes; a lone
// surrogate is kept, encoded like any other code point (the tokenizer passes
// such bytes through untouched), so both sides compare at code-point level.
std::string unescape(std::string_view s) {
  std::string out;
  for (std::size_t i = 0; i < s.size();) {
    auto c = hex4(s, i);
    if (!c) {
      out.push_back(s[i++]);
      continue;
    }
    i += 6;
    if (*c >= 0xD800 && *c <= 0xDBFF) {
      auto low = hex4(s, i);
      if (low && *low >= 0xDC00 && *low <= 0xDFFF) {
        *c = 0x10000 + ((*c - 0xD800) << 10) + (*low - 0xDC00);
        i += 6;
      }
    }
    utf8::append(out, static_cast<char32_t>(*c));
  }
  return out;
}

void unescape_strings(json& value) {
  if (value.is_string()) {
    value = unescape(value.get<std::string>());
  } else if (value.is_array()) {
    for (auto& item : value) unescape_strings(item);
  } else if (value.is_object()) {
    // A key cannot be changed inside a JSON object, so the object is rebuilt under its unescaped
    // keys.
    json copy = json::object();
    for (auto& [key, item] : value.items()) {
      unescape_strings(item);
      copy[unescape(key)] = item;
    }
    value = std::move(copy);
  }
}

// An absent value becomes null, which differs from an empty string, so a missing identifier and an
// empty one do not compare equal.
json optional_string(const std::optional<std::string>& s) { return s ? json(*s) : json(nullptr); }

// The actual tokens in the html5lib output form.
json token_list(std::vector<html::Token> tokens) {
  // Starts as an array, not null, so that input without tokens equals an expected empty list.
  // EndOfFile matches no branch below and leaves no entry.
  json out = json::array();
  for (auto& token : tokens) {
    if (auto* doctype = std::get_if<html::Doctype>(&token)) {
      out.push_back({"DOCTYPE", optional_string(doctype->name), optional_string(doctype->public_id),
                     optional_string(doctype->system_id), !doctype->force_quirks});
    } else if (auto* start = std::get_if<html::StartTag>(&token)) {
      json attributes = json::object();
      for (const auto& a : start->attributes) attributes[a.name] = a.value;
      json item = {"StartTag", start->name, attributes};
      // The fourth element exists for self-closing tags alone; a false on the others would make
      // them differ from the expected three-element arrays.
      if (start->self_closing) item.push_back(true);
      out.push_back(item);
    } else if (auto* end = std::get_if<html::EndTag>(&token)) {
      out.push_back({"EndTag", end->name});
    } else if (auto* comment = std::get_if<html::Comment>(&token)) {
      out.push_back({"Comment", comment->data});
    } else if (auto* text = std::get_if<html::Character>(&token)) {
      out.push_back({"Character", text->text});
    }
  }
  return out;
}

// Expected output with adjacent Character tokens joined, as the format
// promises but does not always spell out.
json coalesce(const json& expected) {
  json out = json::array();
  for (const auto& token : expected) {
    // Dropped before the join is tried, so text on both sides of an error still merges: "a",
    // ParseError, "b" becomes one Character token "ab". The actual tokens are not joined, so the
    // tokenizer has to deliver such a run as one token.
    if (token == "ParseError") continue;  // older files list errors inline
    if (token.is_array() && token.size() == 2 && token[0] == "Character" && !out.empty() &&
        out.back()[0] == "Character") {
      out.back()[1] = out.back()[1].get<std::string>() + token[1].get<std::string>();
    } else {
      out.push_back(token);
    }
  }
  return out;
}

std::optional<html::State> state_named(const std::string& name) {
  if (name == "Data state") return html::State::Data;
  if (name == "PLAINTEXT state") return html::State::Plaintext;
  if (name == "RCDATA state") return html::State::Rcdata;
  if (name == "RAWTEXT state") return html::State::Rawtext;
  if (name == "Script data state") return html::State::ScriptData;
  if (name == "CDATA section state") return html::State::CdataSection;
  return std::nullopt;
}

// Invalid UTF-8 is replaced because the default handler throws on it, and a lone surrogate kept by
// unescape is invalid UTF-8.
std::string show(const json& value) {
  return value.dump(-1, ' ', false, json::error_handler_t::replace);
}

// Counts runs, not tests: a test with three initial states adds three to total.
struct Counts {
  int passed = 0;
  int total = 0;
};

void run_file(const std::string& path, Counts& counts) {
  std::ifstream file(path, std::ios::binary);
  if (!file) {
    std::cout << path << ": cannot open\n";
    // A file that cannot be used adds to the total without a pass, which keeps the exit status
    // from being 0.
    ++counts.total;
    return;
  }
  json document;
  try {
    document = json::parse(file);
  } catch (const json::exception& error) {
    std::cout << path << ": " << error.what() << '\n';
    ++counts.total;
    return;
  }
  if (!document.contains("tests")) {
    if (document.contains("xmlViolationTests")) {
      // Their expectations include the DOM-to-infoset coercion, which is a
      // tree builder's business, not the tokenizer's.
      std::cout << path << ": xmlViolationTests skipped\n";
    } else {
      std::cout << path << ": no \"tests\" list\n";
      ++counts.total;
    }
    return;
  }
  for (const auto& test : document.at("tests")) {
    std::string description = test.value("description", std::string());
    try {
      bool double_escaped = test.value("doubleEscaped", false);
      std::string input = test.at("input").get<std::string>();
      json expected = test.at("output");
      if (double_escaped) {
        input = unescape(input);
        unescape_strings(expected);
      }
      expected = coalesce(expected);
      json states = test.value("initialStates", json::array({"Data state"}));
      for (const auto& state_name : states) {
        ++counts.total;
        auto state = state_named(state_name.get<std::string>());
        if (!state) {
          std::cout << path << ": " << description << ": unknown state " << state_name << '\n';
          continue;
        }
        // The input is a decoded stream: a U+FEFF in it is content.
        html::Tokenizer tokenizer(input, html::LeadingBom::Keep);
        // State and last start tag must be set before the first next(). In the RCDATA, RAWTEXT and
        // script data states an end tag counts as one only if its name equals the last start tag,
        // and a test that begins there has read no such tag.
        tokenizer.set_state(*state);
        if (test.contains("lastStartTag") && test.at("lastStartTag").is_string()) {
          tokenizer.set_last_start_tag(test.at("lastStartTag").get<std::string>());
        }
        std::vector<html::Token> tokens;
        for (;;) {
          tokens.push_back(tokenizer.next());
          if (std::holds_alternative<html::EndOfFile>(tokens.back())) break;
        }
        json actual = token_list(std::move(tokens));
        if (actual == expected) {
          ++counts.passed;
        } else {
          std::cout << "FAIL " << std::filesystem::path(path).filename().string() << ": "
                    << description << " [" << state_name.get<std::string>()
                    << "]\n  input:    " << show(input) << "\n  expected: " << show(expected)
                    << "\n  actual:   " << show(actual) << '\n';
        }
      }
    } catch (const json::exception& error) {
      // A missing input or output, or a value of the wrong type, lands here and adds a failure;
      // the loop then goes on with the next test.
      ++counts.total;
      std::cout << path << ": " << description << ": malformed test: " << error.what() << '\n';
    }
  }
}

int run(const Args& args) {
  if (args.empty()) {
    std::cerr << "usage: lumarind-tool html-conformance FILE...\n";
    return 2;
  }
  Counts counts;
  for (const auto& path : args) run_file(path, counts);
  std::cout << "passed " << counts.passed << " of " << counts.total << '\n';
  return counts.passed == counts.total ? 0 : 1;
}

const Register registration("html-conformance", "FILE...  (html5lib tokenizer tests)", run);

}  // namespace
}  // namespace lumarind::tool
