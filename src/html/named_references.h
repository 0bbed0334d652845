// The named character references of the WHATWG HTML Standard.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string_view>

namespace lumarind::html {

struct NamedReference {
  std::string_view name;   // without '&'; ends with ';' unless it is a legacy form
  std::string_view value;  // one or two code points, UTF-8
};

extern const std::array<NamedReference, 2231> named_references;

// A trie of the names, generated with the table. The bytes names are made of
// are numbered as symbols; a node's children are consecutive nodes in symbol
// order, so the child for symbol k is first_child + the number of set bits
// of `children` below bit k.
struct NamedReferenceNode {
  std::uint64_t children;     // bit k set: a child for symbol k
  std::uint16_t first_child;  // index of the first child in the trie
  std::uint16_t reference;    // 1 + index in named_references of the name ending here, or 0
};
extern const std::span<const NamedReferenceNode> named_reference_trie;  // node 0 is the root
// The symbol of each byte; 0xFF for a byte no name contains.
extern const std::array<std::uint8_t, 256> named_reference_symbols;

// The longest name in the table that `text` begins with; null when none is a
// prefix of it.
const NamedReference* longest_named_reference(std::string_view text);

}  // namespace lumarind::html
