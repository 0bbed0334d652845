#include "html/tokenizer.h"

namespace lumarind::html {

enum class Tokenizer::Internal : std::uint8_t { Data };

Tokenizer::Tokenizer(std::string_view input)
    : input_(input), state_(Internal::Data), return_state_(Internal::Data) {}

void Tokenizer::set_state(State) {}
void Tokenizer::set_last_start_tag(std::string_view name) { last_start_tag_ = name; }

Token Tokenizer::next() { return EndOfFile{}; }

std::vector<Token> tokenize(std::string_view input, State initial) {
  Tokenizer tokenizer(input);
  tokenizer.set_state(initial);
  std::vector<Token> tokens;
  for (;;) {
    tokens.push_back(tokenizer.next());
    if (std::holds_alternative<EndOfFile>(tokens.back())) return tokens;
  }
}

}  // namespace lumarind::html
