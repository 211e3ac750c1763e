// The leftmost start behind the start sets' first accept. The pass knows
// that no attempt begun before `from` matches and that one begun at or
// before the byte where a set first accepts does. The attempts from the
// bytes between are tried in turn over the attempt walk's rows, each only
// until it accepts or dies, without the set-up and the records of failed
// attempts that find's own attempts keep: in a text of words, where some
// attempt is alive at every blank, most of them die within a word. The
// first that accepts, or reaches the end of the buffered input where more
// input decides, is where find's attempt begins. The bytes walked are held
// to a few times the distance; past that, find's attempts, whose records
// cut short an attempt that joins a failed one, take over from there.
#include "tarnik/matcher"

namespace tarnik {

size_t Matcher::first_live_start(size_t from, size_t to) {
  // Over a short distance the attempt from `from` is mostly the match
  // itself, which find's attempt would only walk again.
  if (to - from <= live_walk_least) return from;
  select_walk_rows();
  const unsigned char* const base = reinterpret_cast<const unsigned char*>(buffer);
  const uint32_t* const opens = start_sets.next.data();  // the empty set's entries
  size_t budget = 4 * (to - from) + live_walk_slack;
  const uint32_t start = walk_row(0);
  const uint32_t* next = walk_rows.next.data();
  for (size_t x = from; x < to; ++x) {
    if (opens[base[x]] == 0) continue;  // the start state halts on it
    uint32_t row = start;
    for (size_t p = x;; ++p) {
      if (p == end || budget-- == 0) return x;
      uint32_t n = next[(row & walk_row_mask) - 256 + base[p]];
      if (n == walk_unbuilt) {
        n = walk_next(row, base[p]);
        next = walk_rows.next.data();
      }
      if (n == walk_halt) break;
      row = n;
      if ((row & walk_accepts) != 0) return x;
    }
  }
  return to;
}

}  // namespace tarnik
