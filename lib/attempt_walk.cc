// The attempt walk: find's attempt from one start over a table of byte
// edges and accepts, as the interpreter runs it, but over rows of 256 next
// states built lazily per table state, so that a byte costs one lookup
// rather than a scan of the state's words. A state that loops on every
// byte but one passes over its loop with memchr. The walk keeps no record
// of failed attempts; it gives up at the end of the buffered input, where
// the interpreter runs the attempt again from its start (a refill and its
// records are the interpreter's).
#include <cstring>

#include "edge_scan.h"
#include "tarnik/matcher"

namespace tarnik {

using namespace edge_scan;

void Matcher::select_walk_rows() {
  WalkRows& w = walk_rows;
  if (w.pattern == pattern && w.code == pattern->code && w.size == pattern->code_size &&
      w.serial == pattern_serial)
    return;
  w.pattern = pattern;
  w.code = pattern->code;
  w.size = pattern->code_size;
  w.serial = pattern_serial;
  w.slot.assign(pattern->code_size, 0);
  w.next.clear();
  w.rule.clear();
  w.exit.clear();
  w.state.clear();
}

// The row of table state `state`, made on its first visit: rows are
// numbered from 1, in units of 256 entries.
uint32_t Matcher::walk_row(uint32_t state) {
  WalkRows& w = walk_rows;
  if (w.slot[state] != 0) return w.slot[state];
  const uint32_t row = static_cast<uint32_t>(w.rule.size());
  w.slot[state] = (row + 1) * 256;
  const Opcode head = w.code[state];
  w.rule.push_back(!is_byte_edge(head) && (head >> 24) == 0xFE ? head & 0xFFFFFF : 0);
  w.state.push_back(state);
  w.next.resize(w.next.size() + 256, walk_unbuilt);
  // The one byte that leaves a state looping on all others.
  int leaving = -1, leaves = 0;
  for (int c = 0; c < 256 && leaves < 2; ++c) {
    if (edge_target(w.code, find_edge(w.code, state, c)) != state) {
      leaving = c;
      ++leaves;
    }
  }
  w.exit.push_back(leaves == 1 ? leaving : -1);
  return w.slot[state];
}

bool Matcher::walk_attempt() {
  select_walk_rows();
  WalkRows& w = walk_rows;
  const unsigned char* const base = reinterpret_cast<const unsigned char*>(buffer);
  size_t p = current;
  size_t last = current;  // after the last accept
  uint32_t rule = 0;
  uint32_t row = walk_row(0);  // entry offset, 256 per row, from 256
  for (;;) {
    const size_t at = row / 256 - 1;
    if (w.rule[at] != 0) {
      rule = w.rule[at];
      last = p;
    }
    if (w.exit[at] >= 0 && p < end) {
      const void* found = std::memchr(base + p, w.exit[at], end - p);
      if (found == nullptr) return false;
      p = static_cast<size_t>(static_cast<const unsigned char*>(found) - base);
      if (w.rule[at] != 0) last = p;  // the state accepted after each byte passed
    }
    if (p == end) return false;
    uint32_t n = w.next[row - 256 + base[p]];
    if (n == walk_unbuilt) {
      const size_t target = edge_target(w.code, find_edge(w.code, w.state[at], base[p]));
      n = target == halt_target ? walk_halt : walk_row(static_cast<uint32_t>(target));
      w.next[row - 256 + base[p]] = n;
    }
    ++p;
    if (n == walk_halt) break;
    row = n;
  }
  position = p;
  if (rule != 0) {
    accepted = rule;
    current = last;
  }
  return true;
}

}  // namespace tarnik
