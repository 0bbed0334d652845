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

// A double-array trie of the names, generated with the table. The bytes names
// are made of are numbered as symbols; slot 0 is the root, and the child of
// the node in slot n for symbol k is the slot base + k of n, when that
// slot's parent is n.
struct NamedReferenceSlot {
  std::uint16_t base;
  std::uint16_t parent;     // 0xFFFF for the root and unused slots
  std::uint16_t reference;  // 1 + index in named_references of the name ending here, or 0
};
// Long enough that base + any symbol stays inside.
extern const std::span<const NamedReferenceSlot> named_reference_trie;
// The symbol of each byte; 0xFF for a byte no name contains.
extern const std::array<std::uint8_t, 256> named_reference_symbols;

// The longest name in the table that `text` begins with; null when none is a
// prefix of it.
const NamedReference* longest_named_reference(std::string_view text);

}  // namespace lumarind::html
