// Within the library: the derivation of find's required literal from an
// opcode table (required_literal.cc).
#pragma once
#include <cstddef>
#include <cstdint>

#include "tarnik/matcher"

namespace tarnik {

// The literal every match of the table reads and its excluded byte; false,
// with `out` empty, when the table gives none that can be shown.
bool derive_required_literal(const Pattern::Opcode* code, uint32_t size, Matcher::LiteralFactor& out);

// True when every match of the table begins at a line start (BOL holds).
bool derive_line_starts(const Pattern::Opcode* code, uint32_t size);

// True when every match of the table begins behind a byte that is no word
// byte (a begin-of-word test at the start, BWB, holds).
bool derive_word_starts(const Pattern::Opcode* code, uint32_t size);

// True when, in every match of the table, the byte right after the first
// `len` bytes, which are `prefix`, is no word byte or the input's end.
bool derive_word_ends(const Pattern::Opcode* code, uint32_t size, const uint8_t* prefix, size_t len);

}  // namespace tarnik
