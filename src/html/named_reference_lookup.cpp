/*
 * Walks the trie byte by byte and remembers the last node where a name ended, so the longest name
 * wins.
 */
#include "html/named_references.h"

namespace lumarind::html {

const NamedReference* longest_named_reference(std::string_view text) {
  const NamedReferenceSlot* const trie = named_reference_trie.data();
  std::size_t node = 0;
  const NamedReference* match = nullptr;
  for (const char c : text) {
    const std::uint8_t symbol = named_reference_symbols[static_cast<unsigned char>(c)];
    if (symbol == 0xFF) break;
    const std::size_t child = std::size_t{trie[node].base} + symbol;
    // The slot may belong to another node; only a matching parent makes it a child.
    if (trie[child].parent != node) break;
    node = child;
    if (trie[node].reference != 0) match = &named_references[trie[node].reference - 1u];
  }
  return match;
}

}  // namespace lumarind::html
