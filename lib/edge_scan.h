// How the interpreter reads opcode words: which words are byte edges, where
// an edge leads (through a FAR word when its index does not fit), and the
// first byte edge of a state that holds a given byte; and which states
// accept.
#pragma once
#include <cstddef>

#include "tarnik/pattern"

namespace tarnik {
namespace edge_scan {

typedef Pattern::Opcode Opcode;

constexpr size_t halt_target = 0xFFFF;
constexpr size_t far_target = 0xFFFE;

// Byte edges hold lo in bits 31-24 and hi in bits 23-16, with hi >= lo;
// every other word has bits 23-16 below bits 31-24.
inline bool is_byte_edge(Opcode w) { return ((w >> 16) & 0xFF) >= (w >> 24); }

// The target of the edge word at `at`, with a FAR word after it.
inline size_t edge_target(const Opcode* code, size_t at) {
  size_t index = code[at] & 0xFFFF;
  return index == far_target ? (code[at + 1] & 0xFFFFFF) : index;
}

// Whether the state at `state` opens with a TAKE word.
inline bool accepts_at(const Opcode* code, size_t state) {
  return !is_byte_edge(code[state]) && (code[state] >> 24) == 0xFE;
}

// The first byte edge from `at` on whose range holds c. lo <= c <= hi is
// w <= c:FFFFFF and c:000000 <= w << 8; no action word or meta edge passes
// both. The state's byte edges cover every byte, so the scan ends inside it.
inline size_t find_edge(const Opcode* code, size_t at, int c) {
  const Opcode upper = (static_cast<Opcode>(c) << 24) | 0xFFFFFF;
  const Opcode lower = static_cast<Opcode>(c) << 24;
#define TARNIK_EDGE_HOLDS(k) (code[at + k] <= upper && (code[at + k] << 8) >= lower)
  for (;; at += 8) {
    if (TARNIK_EDGE_HOLDS(0)) return at;
    if (TARNIK_EDGE_HOLDS(1)) return at + 1;
    if (TARNIK_EDGE_HOLDS(2)) return at + 2;
    if (TARNIK_EDGE_HOLDS(3)) return at + 3;
    if (TARNIK_EDGE_HOLDS(4)) return at + 4;
    if (TARNIK_EDGE_HOLDS(5)) return at + 5;
    if (TARNIK_EDGE_HOLDS(6)) return at + 6;
    if (TARNIK_EDGE_HOLDS(7)) return at + 7;
  }
#undef TARNIK_EDGE_HOLDS
}

}  // namespace edge_scan
}  // namespace tarnik
