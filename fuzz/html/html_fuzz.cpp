// Feeds arbitrary bytes to the HTML tokenizer, in every content state a tree
// builder can switch to. Beyond "no crash", the token stream must keep the
// promises of the interface: text is coalesced, names are lower case,
// attribute names are unique, the stream ends with one EndOfFile, and valid
// UTF-8 in gives valid UTF-8 out.
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <unordered_set>

#include "html/tokenizer.h"

namespace {

using namespace lumarind::html;

bool valid_utf8(std::string_view s) {
  for (std::size_t i = 0; i < s.size();) {
    auto b = static_cast<unsigned char>(s[i]);
    std::size_t n = b < 0x80                ? 1
                    : b >= 0xC2 && b < 0xE0 ? 2
                    : b >= 0xE0 && b < 0xF0 ? 3
                    : b >= 0xF0 && b < 0xF5 ? 4
                                            : 0;
    if (n == 0 || i + n > s.size()) return false;
    std::uint32_t c = n == 1 ? b : b & (0x7F >> n);
    for (std::size_t k = 1; k < n; ++k) {
      auto t = static_cast<unsigned char>(s[i + k]);
      if ((t & 0xC0) != 0x80) return false;
      c = (c << 6) | (t & 0x3F);
    }
    if ((n == 3 && c < 0x800) || (n == 4 && (c < 0x10000 || c > 0x10FFFF)) ||
        (c >= 0xD800 && c <= 0xDFFF)) {
      return false;
    }
    i += n;
  }
  return true;
}

bool lower_case(std::string_view s) {
  for (char c : s) {
    if (c >= 'A' && c <= 'Z') return false;
  }
  return true;
}

void check(std::string_view input, State state, bool foreign, bool utf8) {
  Tokenizer tokenizer(input);
  tokenizer.set_state(state);
  tokenizer.set_foreign_content(foreign);
  tokenizer.set_last_start_tag("script");
  bool previous_text = false;
  // Every token consumes input, so the count is bounded by its length.
  for (std::size_t count = 0;; ++count) {
    if (count > input.size() + 1) std::abort();
    Token token = tokenizer.next();
    if (std::holds_alternative<EndOfFile>(token)) break;
    if (auto* text = std::get_if<Character>(&token)) {
      if (previous_text || text->text.empty()) std::abort();
      if (utf8 && !valid_utf8(text->text)) std::abort();
      previous_text = true;
      continue;
    }
    previous_text = false;
    if (auto* start = std::get_if<StartTag>(&token)) {
      if (start->name.empty() || !lower_case(start->name)) std::abort();
      std::unordered_set<std::string_view> names;
      for (const auto& a : start->attributes) {
        if (!lower_case(a.name) || !names.insert(a.name).second) std::abort();
        if (utf8 && (!valid_utf8(a.name) || !valid_utf8(a.value))) std::abort();
      }
    } else if (auto* end = std::get_if<EndTag>(&token)) {
      if (end->name.empty() || !lower_case(end->name)) std::abort();
    } else if (auto* comment = std::get_if<Comment>(&token)) {
      if (utf8 && !valid_utf8(comment->data)) std::abort();
    }
  }
  if (!std::holds_alternative<EndOfFile>(tokenizer.next())) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const bool utf8 = valid_utf8(input);
  for (State state : {State::Data, State::Rcdata, State::Rawtext, State::ScriptData,
                      State::Plaintext, State::CdataSection}) {
    check(input, state, state == State::CdataSection, utf8);
  }
  return 0;
}
