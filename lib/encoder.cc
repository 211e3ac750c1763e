// Opcode encoding: edge merging, then the layout of the DFA states as one
// array of 32-bit words. Each state is a run of words: its accept word, its
// lookahead tails and heads, then its edges from the highest first symbol
// down, ending with the halt edge that catches every byte left without an
// edge. The reader takes the first edge that matches, which is what lets
// merging stretch an edge over edges to other targets: those stand before it.
//
// A target index that does not fit in 16 bits goes into a FAR word after the
// edge. Which edges need one is decided by a rule that needs no fixpoint:
// with at most one extra word per edge, a state's final index is at most
// twice its first-pass index, so a target ahead whose first-pass index is
// below 0x7FFF always fits, and one at or above it always gets a FAR word.
#include <iterator>

#include "tarnik/pattern"

namespace tarnik {

namespace {

// Same rule in the sizing and in the writing, so the count is exact. For a
// target at or behind s, t->index is already final when s is sized.
bool needs_far(const Pattern::DfaState* s, const Pattern::DfaState* t) {
  return t != nullptr && ((t->first_index > s->first_index && t->first_index >= 0x7FFF) ||
                          t->index >= 0xFFFE);
}

uint32_t action_words(const Pattern::DfaState* s) {
  return static_cast<uint32_t>(s->heads.size() + s->tails.size()) +
         (s->accept != 0 || s->redo ? 1 : 0);
}

// Words of one edge: one per meta symbol of a meta run, one for a byte edge.
uint32_t symbol_words(uint16_t lo, uint16_t hi) {
  return Pattern::is_meta_symbol(lo) ? hi - lo + 1u : 1u;
}

}  // namespace

void Pattern::merge_edges(DfaState* start) {
  for (DfaState* s = start; s != nullptr; s = s->next) {
    DfaState::Edges& edges = s->edges;
    for (DfaState::Edges::iterator e = edges.begin(); e != edges.end(); ++e) {
      // Everything after an edge that reaches the last byte is a meta edge,
      // and meta edges are never merged.
      if (e->second.first >= 255)
        break;
      uint32_t end = e->second.first;
      DfaState::Edges::iterator f = std::next(e);
      // A gap stops the walk, so no byte without an edge gains one.
      while (f != edges.end() && f->first <= end + 1) {
        end = f->second.first;
        if (f->second.second == e->second.second) {
          e->second.first = f->second.first;
          f = edges.erase(f);
        } else {
          ++f;
        }
      }
    }
  }
}

void Pattern::encode_opcodes(DfaState* start) {
  uint32_t count = 0;
  for (DfaState* s = start; s != nullptr; s = s->next) {
    // The largest rule that keeps a TAKE word apart from the byte edges.
    if (s->accept >= 0xFE0000)
      s->accept = 0xFDFFFF;
    s->first_index = s->index = count;
    uint32_t x = 0;  // one past the chain of edges from byte 0
    for (const DfaState::Edges::value_type& edge : s->edges) {
      if (edge.first == x)
        x = edge.second.first + 1u;
      count += symbol_words(edge.first, edge.second.first);
    }
    if (x <= 255) {
      s->edges[static_cast<uint16_t>(x)] = DfaState::Edges::mapped_type(255, nullptr);
      count += 1;
    }
    count += action_words(s);
    if (!opcode_count_ok(count))
      throw regex_error(regex_error::exceeds_limits, regex, regex.size());
  }
  bool far = count > 0xFFFE;
  if (far) {
    count = 0;
    for (DfaState* s = start; s != nullptr; s = s->next) {
      s->index = count;
      for (const DfaState::Edges::value_type& edge : s->edges)
        count += symbol_words(edge.first, edge.second.first) *
                 (needs_far(s, edge.second.second) ? 2 : 1);
      count += action_words(s);
      if (!opcode_count_ok(count))
        throw regex_error(regex_error::exceeds_limits, regex, regex.size());
    }
  }
  Opcode* table = new Opcode[count];
  uint32_t at = 0;
  for (DfaState* s = start; s != nullptr; s = s->next) {
    if (s->redo)
      table[at++] = make_redo_word();
    else if (s->accept != 0)
      table[at++] = make_take_word(s->accept);
    for (uint16_t n : s->tails)
      table[at++] = make_tail_word(n);
    for (uint16_t n : s->heads)
      table[at++] = make_head_word(n);
    for (DfaState::Edges::reverse_iterator e = s->edges.rbegin(); e != s->edges.rend(); ++e) {
      uint16_t lo = e->first;
      uint16_t hi = e->second.first;
      DfaState* t = e->second.second;
      bool with_far = far && needs_far(s, t);
      uint32_t index = t == nullptr ? 0xFFFF : with_far ? 0xFFFE : t->index;
      // A meta run is one word per symbol, ascending.
      uint16_t last = is_meta_symbol(lo) ? hi : lo;
      for (uint16_t c = lo; c <= last; ++c) {
        table[at++] = make_goto_word(c, hi, index);
        if (with_far)
          table[at++] = make_far_word(t->index);
      }
    }
  }
  code = table;
  code_size = count;
}

}  // namespace tarnik
