#include "html/named_references.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>

namespace lumarind::html {
namespace {

// The longest name of the table that `text` begins with, by trying every
// beginning of it, longest first.
const NamedReference* longest_by_trying(std::string_view text) {
  static const std::map<std::string_view, const NamedReference*> by_name = [] {
    std::map<std::string_view, const NamedReference*> names;
    for (const NamedReference& r : named_references) names.emplace(r.name, &r);
    return names;
  }();
  for (std::size_t n = text.size(); n > 0; --n) {
    if (const auto it = by_name.find(text.substr(0, n)); it != by_name.end()) return it->second;
  }
  return nullptr;
}

std::string name_of(const NamedReference* r) { return r ? std::string(r->name) : "<none>"; }

TEST(NamedReferences, EveryNameIsFoundAsItself) {
  for (const NamedReference& r : named_references) {
    EXPECT_EQ(longest_named_reference(r.name), &r) << r.name;
  }
}

TEST(NamedReferences, TheLongestNameThatBeginsTheTextWins) {
  const struct {
    std::string_view text;
    std::string_view name;  // empty: none
  } cases[] = {
      {"amp;x", "amp;"},
      {"ampx", "amp"},
      {"AMP", "AMP"},
      {"am", ""},
      {"", ""},
      {"notin;", "notin;"},
      {"notinx", "not"},
      {"notin", "not"},
      {"not;", "not;"},
      {"x;", ""},
      {";amp;", ""},
      {"\xC3\xA9", ""},
      {"amp\xC3\xA9", "amp"},
      {"Aacute;;", "Aacute;"},
      {"CounterClockwiseContourIntegral;;", "CounterClockwiseContourIntegral;"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(name_of(longest_named_reference(c.text)), c.name.empty() ? "<none>" : c.name)
        << c.text;
  }
}

// Every prefix of every name, followed by each kind of byte that can come
// next, against trying every beginning of the text.
TEST(NamedReferences, AgreesWithReadingTheWholeTable) {
  std::set<std::string> prefixes;
  for (const NamedReference& r : named_references) {
    for (std::size_t n = 1; n <= r.name.size(); ++n) prefixes.emplace(r.name.substr(0, n));
  }
  for (const std::string& prefix : prefixes) {
    for (const char* next : {";", "x", "1", "=", "\xFF"}) {
      const std::string text = prefix + next;
      ASSERT_EQ(name_of(longest_named_reference(text)), name_of(longest_by_trying(text))) << text;
    }
  }
}

}  // namespace
}  // namespace lumarind::html
