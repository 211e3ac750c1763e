// Start sets: where find's attempts may begin, found in one pass. Every
// position is a start, and the attempts begun so far stand, after each
// byte, in a set of table states; a DFA over those sets, built lazily from
// the installed table's words, steps all of them at once with one lookup
// per byte (or per pair of bytes). Two things follow from the sets. Where
// the set is empty, every attempt begun before has died (an attempt back in
// the start state stays in the set as state 0), so no match starts before
// that place; the same holds at a byte on which every attempt begun before
// it dies, though the one begun at it lives on (a blank after a word).
// Where a set first holds an accepting state, some match ends there and the
// leftmost one starts at or after the last such place. find moves its
// start there (past the tries of leftmost.cc) and runs its attempts, which
// give the exact leftmost-longest match; where nothing matches up to the
// end of the input, find goes there without an attempt. Only tables of byte
// edges and accepts, whose start accepts nothing, come here: their runs
// depend on the bytes alone.
#include <algorithm>

#include "edge_scan.h"
#include "simd.h"
#include "tarnik/matcher"

namespace tarnik {

using namespace edge_scan;

namespace {

size_t hash_of(const std::vector<uint32_t>& members) {
  size_t h = 0x811C9DC5u;
  for (uint32_t m : members) h = (h ^ m) * 0x01000193u;
  return h;
}

}  // namespace

// The loop over pairs of bytes: from the set at pair entry q, until an
// entry is special (returned) or fewer than two bytes are left, and with
// StopAtEmpty at the empty set too. `from` follows the last empty set
// without a branch, as the sets empty at every word's end.
struct Matcher::PairScan {
  const uint32_t* pairs;
  const uint8_t* mids;
  const uint8_t* klass;
  const uint16_t* klass_row;
  const unsigned char* base;
  size_t end;
  template <bool StopAtEmpty>
  uint32_t steps(size_t& p, size_t& q, size_t& from) const {
    uint32_t e = sets_unbuilt;
    size_t at;
    while (end - p >= 2 && (e = pairs[at = q + klass_row[base[p]] + klass[base[p + 1]]]) < sets_special) {
      // The next set comes straight from the entry: the one lookup a pair
      // waits for. Where the older attempts died is read beside it: at
      // the second byte (the set between empty too) or else the first.
      q = e;
      const size_t died = mids[at];
      const size_t moved = size_t(0) - static_cast<size_t>(died != 0);
      from = ((p + (died >> 1)) & moved) | (from & ~moved);
      p += 2;
      if (StopAtEmpty) {
        if (q == 0) {
          from = p;
          break;
        }
      } else {
        const size_t empty = size_t(0) - static_cast<size_t>(q == 0);
        from = (p & empty) | (from & ~empty);
      }
    }
    return e;
  }
};

void Matcher::select_start_sets() {
  StartSets& s = start_sets;
  if (is_installed(s)) return;
  take_installed(s);
  s.next.clear();
  s.next_fresh.clear();
  s.members.clear();
  s.index.clear();
  s.slots.assign(64, -1);
  s.pairs.clear();
  s.pair_mids.clear();
  start_set_classes();
  std::vector<uint32_t> none;
  start_set_of(none);
  // A filter of a few bytes passes over most of the text in vector steps;
  // one of many bytes finds a candidate at every few bytes, which the loop
  // of lookups tests faster.
  const auto bytes_of = [](const LevelClass& k) {
    return k.span[0] + 1 + (k.lo[1] != k.lo[0] ? k.span[1] + 1 : 0);
  };
  s.filter = level_classes > 0 && std::min(bytes_of(level_class[0]), bytes_of(level_class[1])) <= 4;
  select_openers();
  select_leads();
  s.skip_start = s.filter || s.openers || s.leads != 0;
  if (!s.skip_start) {
    s.skip_start = true;
    for (int c = 'a' - 1; c <= 'z' && s.skip_start; ++c) {
      const int b = c < 'a' ? ' ' : c;
      s.skip_start = edge_target(s.code, find_edge(s.code, 0, b)) == halt_target;
    }
  }
}

// The first entry of the set of `members` (sorted, without duplicates),
// added when new.
uint32_t Matcher::start_set_of(std::vector<uint32_t>& members) {
  StartSets& s = start_sets;
  size_t mask = s.slots.size() - 1;
  size_t at = hash_of(members) & mask;
  for (; s.slots[at] >= 0; at = (at + 1) & mask) {
    const auto& known = s.index[static_cast<size_t>(s.slots[at])];
    if (known.first == members) return known.second;
  }
  const uint32_t first = static_cast<uint32_t>(s.next.size());
  s.slots[at] = static_cast<int32_t>(s.index.size());
  s.index.emplace_back(members, first);
  s.members.push_back(std::move(members));
  s.next.resize(s.next.size() + 256, sets_unbuilt);
  s.next_fresh.resize(s.next.size(), 0);
  s.pairs.resize(s.pairs.size() + s.pair_row, sets_unbuilt);
  s.pair_mids.resize(s.pairs.size(), 0);
  if (s.index.size() * 2 > s.slots.size()) {
    s.slots.assign(s.slots.size() * 2, -1);
    mask = s.slots.size() - 1;
    for (size_t i = 0; i < s.index.size(); ++i) {
      size_t h = hash_of(s.index[i].first) & mask;
      while (s.slots[h] >= 0) h = (h + 1) & mask;
      s.slots[h] = static_cast<int32_t>(i);
    }
  }
  return first;
}

// The classes: the bytes between two consecutive bounds of the table's
// byte edges are alike in every state.
void Matcher::start_set_classes() {
  StartSets& s = start_sets;
  bool bound[257] = {};
  for (uint32_t i = 0; i < s.size; ++i) {
    const Opcode w = s.code[i];
    if (!is_byte_edge(w)) continue;
    bound[w >> 24] = true;
    bound[((w >> 16) & 0xFF) + 1] = true;
    if ((w & 0xFFFF) == far_target) ++i;
  }
  uint32_t k = 0;
  for (int c = 0; c < 256; ++c) {
    if (c > 0 && bound[c]) ++k;
    s.klass[c] = static_cast<uint8_t>(k);
  }
  s.classes = k + 1;
  s.pair_row = s.classes * s.classes;
  if (s.pair_row > max_pair_row) s.classes = s.pair_row = 0;
  s.pair_shift = 0;
  s.pair_inverse = 1;
  if (s.pair_row != 0) {
    uint32_t odd = s.pair_row;
    while ((odd & 1) == 0) {
      odd >>= 1;
      ++s.pair_shift;
    }
    // Newton's steps: each doubles the low bits in which inverse * odd is 1.
    uint32_t inverse = odd;
    for (int i = 0; i < 5; ++i) inverse *= 2 - odd * inverse;
    s.pair_inverse = inverse;
  }
  for (int c = 0; c < 256; ++c) s.klass_row[c] = static_cast<uint16_t>(s.klass[c] * s.classes);
}

// The pair entry of bytes c0 c1 from the set at `from`, built from the
// sets' byte entries; sets_accept without a pair entry where building
// them could clear the sets.
uint32_t Matcher::start_pair_step(uint32_t from, unsigned c0, unsigned c1) {
  StartSets& s = start_sets;
  if (s.members.size() + 2 >= max_start_sets) return sets_accept;
  uint32_t mid = s.next[from + c0];
  if (mid == sets_unbuilt) mid = start_sets_step(from, c0);
  uint32_t entry = sets_accept;
  if (mid != sets_accept) {
    uint32_t last = s.next[mid + c1];
    if (last == sets_unbuilt) last = start_sets_step(mid, c1);
    if (last != sets_accept) entry = last / 256 * s.pair_row;
  }
  const size_t at = from / 256 * s.pair_row + s.klass_row[c0] + s.klass[c1];
  s.pairs[at] = entry;
  if (entry != sets_accept) {
    // Where the attempts begun before the first byte, or before the
    // second, all died (the set between empty included).
    s.pair_mids[at] = static_cast<uint8_t>(s.next_fresh[from + c0] | s.next_fresh[mid + c1] << 1);
  }
  return entry;
}

uint32_t Matcher::start_sets_step(uint32_t& from, unsigned c) {
  StartSets& s = start_sets;
  const Opcode* const code = s.code;
  std::vector<uint32_t> targets;
  bool accepted_any = false;
  bool older_died = true;
  // The attempt begun at this byte steps from the start state, with those
  // begun before it.
  const std::vector<uint32_t>& members = s.members[static_cast<size_t>(from) / 256];
  for (size_t k = 0; k <= members.size(); ++k) {
    const size_t state = k == 0 ? 0 : members[k - 1];
    const size_t target = edge_target(code, find_edge(code, state, static_cast<int>(c)));
    if (target == halt_target) continue;
    older_died = older_died && k == 0;
    accepted_any = accepted_any || accepts_at(code, target);
    targets.push_back(static_cast<uint32_t>(target));
  }
  uint32_t entry = sets_accept;
  if (!accepted_any) {
    std::sort(targets.begin(), targets.end());
    targets.erase(std::unique(targets.begin(), targets.end()), targets.end());
    if (s.members.size() >= max_start_sets) {
      // Too many sets: start over with the empty set and the current one.
      std::vector<uint32_t> current_set = s.members[static_cast<size_t>(from) / 256];
      const Pattern* const p = s.pattern;
      s.pattern = nullptr;
      select_start_sets();
      s.pattern = p;
      from = current_set.empty() ? 0 : start_set_of(current_set);
    }
    entry = start_set_of(targets);
  }
  s.next[static_cast<size_t>(from) + c] = entry;
  s.next_fresh[static_cast<size_t>(from) + c] = older_died;
  return entry;
}

// The first place from p on where the bytes of the two filter levels may
// begin a match, or p where too few bytes are buffered to tell.
size_t Matcher::level_class_candidate(size_t p) const {
  const size_t depth = pattern->min_len;
  if (end - p < depth + 15) return p;
  const LevelClass& ka = level_class[0];
  const LevelClass& kb = level_class[1];
  return p + simd::class_pair_find(buffer + p + ka.level, buffer + p + kb.level, end - p - depth + 1, ka, kb);
}

// The sets are selected in find's set-up.
void Matcher::skip_to_leftmost() {
  const bool skip_start = start_sets.skip_start;
  const bool filter = start_sets.filter;
  const bool openers = start_sets.openers;
  const bool leads = start_sets.leads != 0;
  const bool literal = required.on;
  const uint32_t pair_row = start_sets.pair_row;
  const uint8_t* const klass = start_sets.klass;
  const uint16_t* const klass_row = start_sets.klass_row;
  uint32_t set = 0;
  const uint64_t begun = shifted_total + current;
  size_t from = current;  // no attempt begun before it can match
  size_t p = current;
  for (;;) {
    const unsigned char* const base = reinterpret_cast<const unsigned char*>(buffer);
    const uint32_t* next = start_sets.next.data();
    const uint8_t* fresh = start_sets.next_fresh.data();
    // The pass stops at `lim` to ask the literal search whether the
    // attempts alive can still match (below); at `end` otherwise.
    size_t lim = literal ? literal_check_at(p) : end;
    while (p < end) {
      uint32_t n = 0;
      if (p >= lim) {
        // Every attempt alive began after the literal's occurrence that
        // the search found last: if none begins at the bound for the next
        // one or later, none can match, and the pass goes on from there
        // with none (in running text where the pattern's class opens every
        // word, attempts are always alive between two occurrences).
        if (set == 0 || from + 1 > lim) {
          const size_t bound = literal_bound(from);
          if (bound > p) {
            set = 0;
            p = from = bound;
            lim = literal_check_at(p);
            continue;
          }
        }
        lim = literal_check_at(p);
      }
      if (skip_start && set == 0) {
        // Bytes that begin no attempt that lives past them, and places
        // where the predict levels rule a match out.
        for (;;) {
          if (literal) p = literal_bound(p);
          if (filter)
            p = level_class_candidate(p);
          else if (openers || leads)
            p = opener_candidate(p);
          if (p < end && next[base[p]] != 0) break;  // what the search found
          while (end - p >= 4 && (next[base[p]] | next[base[p + 1]] | next[base[p + 2]] | next[base[p + 3]]) == 0)
            p += 4;
          if (p == end || next[base[p]] != 0) break;
          ++p;
        }
        from = p;
        if (p == end) break;
        if (p >= lim) lim = literal_check_at(p);  // the search went past it
      }
      if (pair_row != 0) {
        // Two bytes a lookup, while the pair entries are built and no set
        // accepts (and, where the empty set has a loop of its own, until
        // the set empties); the rest go one at a time below.
        const uint32_t* pairs = start_sets.pairs.data();
        const uint8_t* mids = start_sets.pair_mids.data();
        size_t q = set / 256 * pair_row;
        for (;;) {
          const PairScan scan{pairs, mids, klass, klass_row, base, lim};
          uint32_t e = skip_start ? scan.steps<true>(p, q, from) : scan.steps<false>(p, q, from);
          if (lim - p < 2 || e != sets_unbuilt) break;
          e = start_pair_step(start_sets.set_at_pair(q), base[p], base[p + 1]);
          pairs = start_sets.pairs.data();
          mids = start_sets.pair_mids.data();
          next = start_sets.next.data();
          fresh = start_sets.next_fresh.data();
          if (e >= sets_special) break;
        }
        set = start_sets.set_at_pair(q);
        if (p >= lim) continue;
        n = next[set + base[p]];
        if (n < sets_special) {
          from = fresh[set + base[p]] != 0 ? p : from;
          set = n;
          ++p;
          from = set == 0 ? p : from;
          continue;
        }
      } else if (skip_start) {
        // Out at the empty set as well as at the special entries.
        while (p < lim && (n = next[set + base[p]]) - 1 < sets_special - 1) {
          from = fresh[set + base[p]] != 0 ? p : from;
          set = n;
          ++p;
        }
        if (p >= lim) continue;
        if (n == 0) {
          set = 0;
          ++p;
          continue;
        }
      } else {
        while (p < lim && (n = next[set + base[p]]) < sets_special) {
          from = fresh[set + base[p]] != 0 ? p : from;
          set = n;
          ++p;
          from = set == 0 ? p : from;
        }
        if (p >= lim) continue;
      }
      if (n == sets_accept) {
        // A pass that moves the start little (a text of words and blanks
        // where some attempt is always alive) costs more than it saves:
        // after a run of such, the attempts go alone for a while.
        const uint64_t read = shifted_total + p - begun, moved = shifted_total + from - begun;
        if (moved * 4 < read) {
          if (++sets_misses >= sets_misses_max) {
            sets_misses = 0;
            sets_rest = sets_rest_calls;
          }
        } else {
          sets_misses = 0;
        }
        reset_text_at(first_live_start(from, p));
        return;
      }
      start_sets_step(set, base[p]);
      next = start_sets.next.data();
      fresh = start_sets.next_fresh.data();
    }
    if (at_end) {
      // No attempt begun from the call's start on accepts anywhere.
      reset_text_at(end);
      return;
    }
    if (p - from > max_sets_keep) {
      reset_text_at(from);
      return;
    }
    // The buffer keeps the bytes from `from` on across the refill.
    const uint64_t p_total = shifted_total + p;
    reset_text_at(from);
    const bool more = refill();
    from = current;
    p = static_cast<size_t>(p_total - shifted_total);
    if (!more) {
      reset_text_at(end);
      return;
    }
  }
}

}  // namespace tarnik
