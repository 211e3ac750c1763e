// The attempt walk: find's attempt from one start over a table of byte
// edges and accepts, as the interpreter runs it, but over rows of 256 next
// states built lazily per table state, so that a byte costs one lookup
// rather than a scan of the state's words. A state that loops on every
// byte but one passes over its loop with memchr, and one that loops on all
// but two to four (inside a quoted string that must hold a word, the quote
// and the word's first letter) in vector steps. The walk keeps the
// interpreter's record of failed attempts (but for the bytes it passes
// over so); it gives up at the end of the buffered input, where the
// interpreter runs the attempt again from its start (a refill is the
// interpreter's).
#include <algorithm>
#include <cstring>

#include "edge_scan.h"
#include "simd.h"
#include "tarnik/matcher"

namespace tarnik {

using namespace edge_scan;

void Matcher::select_walk_rows() {
  WalkRows& w = walk_rows;
  if (is_installed(w)) return;
  take_installed(w);
  w.slot.assign(pattern->code_size, 0);
  w.next.clear();
  w.rule.clear();
  w.exit.clear();
  w.stops.clear();
  w.state.clear();
}

// The row of table state `state`, made on its first visit: rows are
// numbered from 1, in units of 256 entries, and the low byte of the entry
// tells whether the row accepts or skips.
uint32_t Matcher::walk_row(uint32_t state) {
  WalkRows& w = walk_rows;
  if (w.slot[state] != 0) return w.slot[state];
  const uint32_t row = static_cast<uint32_t>(w.rule.size());
  const Opcode head = w.code[state];
  w.rule.push_back(!is_byte_edge(head) && (head >> 24) == 0xFE ? head & 0xFFFFFF : 0);
  w.state.push_back(state);
  w.next.resize(w.next.size() + 256, walk_unbuilt);
  // The bytes that leave a state looping on all others: one for memchr,
  // up to four besides NUL (where the vector skip stops anyway) for it.
  int leaving = -1, leaves = 0, others = 0;
  uint32_t splat = 0;
  for (int c = 0; c < 256 && others <= 4; ++c) {
    if (edge_target(w.code, find_edge(w.code, state, c)) == state) continue;
    leaving = c;
    ++leaves;
    if (c != 0) {
      if (others < 4) splat |= static_cast<uint32_t>(c) << (8 * others);
      ++others;
    }
  }
  w.exit.push_back(leaves == 1 ? leaving : leaves >= 2 && others <= 4 ? walk_stops : -1);
  w.stops.resize(w.stops.size() + 64);
  simd::splat_stops(splat, &w.stops[w.stops.size() - 64]);
  w.slot[state] = (row + 1) * 256 | (w.rule.back() != 0 ? walk_accepts : 0) | (w.exit.back() != -1 ? walk_skips : 0);
  return w.slot[state];
}

// The entry of byte c in `row`, made on its first use.
uint32_t Matcher::walk_next(uint32_t row, unsigned c) {
  WalkRows& w = walk_rows;
  row &= walk_row_mask;
  const size_t target = edge_target(w.code, find_edge(w.code, w.state[row / 256 - 1], static_cast<int>(c)));
  const uint32_t n = target == halt_target ? walk_halt : walk_row(static_cast<uint32_t>(target));
  w.next[row - 256 + c] = n;
  return n;
}

// The records the walk made belong to an attempt that goes on: the
// interpreter, running it again, would take them for a failed one. A new
// call number forgets them (and the call's older ones, which only cost time).
bool Matcher::walk_given_up(DeadEnd* dead) {
  if (dead != nullptr && ++find_calls == 0) {
    std::fill(dead_ends.begin(), dead_ends.end(), DeadEnd{~uint64_t(0), 0, 0});
    find_calls = 1;
  }
  return false;
}

// The rows are selected in find's set-up. The rows' arrays and the
// matcher's fields that the loop reads stay in locals: the records it
// writes could alias the fields, and only a new row moves the arrays.
bool Matcher::walk_attempt(DeadEnd* dead) {
  const uint64_t shift = shifted_total;
  const uint64_t start = shift + current;
  const uint32_t call = find_calls;
  const size_t stop = end;
  WalkRows& w = walk_rows;
  const unsigned char* const base = reinterpret_cast<const unsigned char*>(buffer);
  size_t p = current;
  size_t last = current;  // after the last accept
  uint32_t rule = 0;
  uint32_t row = w.slot[0] != 0 ? w.slot[0] : walk_row(0);  // entry offset, 256 per row, from 256
  const uint32_t* next = w.next.data();
  const uint32_t* rules = w.rule.data();
  const int* exits = w.exit.data();
  const uint32_t* states = w.state.data();
  for (;;) {
    if ((row & (walk_accepts | walk_skips)) != 0) {
      const size_t at = row / 256 - 1;
      if ((row & walk_accepts) != 0) {
        rule = rules[at];
        last = p;
      }
      if ((row & walk_skips) != 0 && p < stop) {
        if (exits[at] >= 0) {
          const void* found = std::memchr(base + p, exits[at], stop - p);
          if (found == nullptr) return walk_given_up(dead);
          p = static_cast<size_t>(static_cast<const unsigned char*>(found) - base);
        } else {
          p = skip_to_stop(buffer, p, stop, &w.stops[at * 64]);
        }
        if ((row & walk_accepts) != 0) last = p;  // the state accepted after each byte passed
      }
    }
    if (p == stop) return walk_given_up(dead);
    uint32_t n = next[(row & walk_row_mask) - 256 + base[p]];
    if (n == walk_unbuilt) {
      n = walk_next(row, base[p]);
      next = w.next.data();
      rules = w.rule.data();
      exits = w.exit.data();
      states = w.state.data();
    }
    ++p;
    if (n == walk_halt) break;
    row = n;
    if (dead != nullptr) {
      // The interpreter's record of failed attempts, kept the same way, so
      // that the search ahead passes over the starts that join them.
      const uint64_t pos = shift + p;
      const uint32_t state = states[row / 256 - 1];
      DeadEnd& slot = dead[pos & (dead_end_slots - 1)];
      if (slot.pos == pos && slot.call == call && slot.state == state) break;
      if (slot.call != call || slot.pos < start) slot = DeadEnd{pos, call, state};
    }
  }
  position = p;
  if (rule != 0) {
    accepted = rule;
    current = last;
  }
  return true;
}

}  // namespace tarnik
