// Within the library: the derivation of find's required literal from an
// opcode table (required_literal.cc), and the byte rarity of the search
// ahead that its search shares.
#pragma once
#include <cstdint>

#include "tarnik/matcher"

namespace tarnik {

// The literal every match of the table reads and its excluded byte; false,
// with `out` empty, when the table gives none that can be shown.
bool derive_required_literal(const Pattern::Opcode* code, uint32_t size, Matcher::LiteralFactor& out);

// True when every match of the table begins at a line start (BOL holds).
bool derive_line_starts(const Pattern::Opcode* code, uint32_t size);

// How common byte b is in ordinary text; lower is rarer (search_ahead.cc).
unsigned byte_rarity(unsigned b);

}  // namespace tarnik
