#include "html/named_references.h"

namespace lumarind::html {

namespace {

// Set bits, without the instruction a generic x86-64 target lacks.
constexpr int bit_count(std::uint64_t x) {
  x = x - ((x >> 1) & 0x5555555555555555u);
  x = (x & 0x3333333333333333u) + ((x >> 2) & 0x3333333333333333u);
  x = (x + (x >> 4)) & 0x0F0F0F0F0F0F0F0Fu;
  return static_cast<int>((x * 0x0101010101010101u) >> 56);
}

}  // namespace

const NamedReference* longest_named_reference(std::string_view text) {
  const NamedReferenceNode* const trie = named_reference_trie.data();
  const NamedReferenceNode* node = trie;
  const NamedReference* match = nullptr;
  for (const char c : text) {
    const unsigned symbol = named_reference_symbols[static_cast<unsigned char>(c)];
    if (symbol >= 64) break;
    const std::uint64_t bit = std::uint64_t{1} << symbol;
    if ((node->children & bit) == 0) break;
    node = trie + node->first_child + bit_count(node->children & (bit - 1));
    if (node->reference != 0) match = &named_references[node->reference - 1u];
  }
  return match;
}

}  // namespace lumarind::html
