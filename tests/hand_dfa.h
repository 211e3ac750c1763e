// DFA states built by hand for the tests of the stages that follow the DFA
// construction (predict analysis, edge merging, encoding, table export): a
// pattern adopted from a one-word table, whose state pool hands out the
// states, chained in the order they are added. Also a reader of the words
// they encode to, which follows edges the way the matcher does.
#pragma once
#include <string>
#include <vector>

#include "tarnik/pattern"

namespace hand_dfa {

using tarnik::Pattern;
using Opcode = Pattern::Opcode;
using State = Pattern::DfaState;

inline const Opcode* halt_table() {
  static const Opcode halt[] = {0x00FFFFFF};
  return halt;
}

struct Dfa : Pattern {
  Dfa() : Pattern(halt_table()) {}
  using Pattern::analyze_prefix;
  using Pattern::encode_opcodes;
  using Pattern::merge_edges;
  using Pattern::write_char_literal;
  using Pattern::write_opcode_source;
  using Pattern::write_opcode_table;
  using Pattern::write_predict_table;

  // A new state at the end of the chain.
  State* add() {
    State* s = states.new_state(nullptr);
    if (last != nullptr)
      last->next = s;
    else
      first = s;
    last = s;
    return s;
  }
  // A chain of states along the bytes of text, from s; returns the last.
  State* string(State* s, const std::string& text) {
    for (unsigned char c : text) {
      State* t = add();
      edge(s, c, c, t);
      s = t;
    }
    return s;
  }
  static void edge(State* s, uint16_t lo, uint16_t hi, State* t) {
    s->edges[lo] = State::Edges::mapped_type(hi, t);
  }
  // Merges and encodes the chain; returns the words.
  std::vector<Opcode> encode() {
    merge_edges(first);
    encode_opcodes(first);
    return std::vector<Opcode>(code, code + code_size);
  }

  State* first = nullptr;
  State* last = nullptr;
};

// Where byte c leads from the state whose first word is at `at`: the first
// byte edge that holds c decides. The word index of the target, or -1 for
// halt; -2 when the state has no edge for c (the table is broken).
inline long step(const std::vector<Opcode>& words, uint32_t at, unsigned c) {
  for (; at < words.size(); ++at) {
    Opcode w = words[at];
    unsigned lo = w >> 24, hi = (w >> 16) & 0xFF;
    if (lo > hi)
      continue;  // an action word or a meta edge
    uint32_t target = w & 0xFFFF;
    if (target == 0xFFFE)
      ++at;  // the FAR word belongs to this edge
    if (lo <= c && c <= hi) {
      if (target == 0xFFFF)
        return -1;
      return target == 0xFFFE ? static_cast<long>(words[at] & 0xFFFFFF) : static_cast<long>(target);
    }
  }
  return -2;
}

}  // namespace hand_dfa
