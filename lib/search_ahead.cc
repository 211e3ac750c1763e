// The search ahead of find: after an attempt fails, scan_ahead moves to the
// next offset where a match can begin. With a literal prefix it looks for
// the prefix, 64 candidate offsets per step filtered on the two bytes of the
// prefix that are rarest in ordinary text (three where those are common),
// and on the byte before them where every match begins at a line start (a
// newline) or a word start (no letter); find makes no attempt where the
// prefix does not stand (prefix_absent_at), and does not look again where
// the search has just seen it. Without a prefix it runs the pattern's
// predict-match data over the input: a one-byte bitap state tells where
// the bytes of the first levels line up, and 12-bit rolling hashes of up
// to eight bytes confirm it. Before reading more input the match text
// moves up to the last bytes that may still begin a match, so a buffer
// shift keeps only those.
#include <cstring>
#include <type_traits>

#include "byte_classes.h"
#include "line_ends.h"
#include "required_literal.h"
#include "simd.h"
#include "tarnik/matcher"

namespace tarnik {

namespace {

using byte_classes::frequency;

inline unsigned byte_at(const char* s, size_t i) { return static_cast<unsigned char>(s[i]); }

// One step of the level hash: the analysis's own step, so the two agree.
inline unsigned level_hash(unsigned h, const char* s, size_t i) {
  return Pattern::predict_hash(static_cast<uint16_t>(h), static_cast<uint8_t>(s[i]));
}

// Whether the n bytes at s are those at p. A prefix is mostly a few bytes,
// and a candidate mostly differs within them: a call of memcmp would cost
// more than the loop.
inline bool same_bytes(const char* s, const uint8_t* p, size_t n) {
  if (n > 16) return std::memcmp(s, p, n) == 0;
  for (size_t i = 0; i < n; ++i)
    if (static_cast<uint8_t>(s[i]) != p[i]) return false;
  return true;
}

// From x on, 64 offsets a step while a step's last offset is at most
// `last`: the first step with candidates, and the candidates of it and of
// the steps after it, so that a search for each of a dense literal's
// places does not start the steps again. A candidate's byte before is
// always in the buffer, as candidates start after `current`.
template <simd::Before B, bool Third>
size_t prefix_steps_of(const char* buffer, size_t x, size_t last, const uint16_t* off, const char* bytes,
                       uint64_t* masks, size_t& count) {
  // In locals, as a store through `masks` might change them for all the
  // compiler knows.
  const size_t o1 = off[0], o2 = off[1], o3 = off[2];
  const char b1 = bytes[0], b2 = bytes[1], b3 = bytes[2];
  const auto step = [=](size_t at) {
    // The hardware's own fetching ahead falls behind these loads.
    __builtin_prefetch(buffer + at + simd::prefetch_distance);
    const char* const s = buffer + at;
    return simd::prefix_mask64<B, Third>(s + o1, s + o2, s + o3, s - 1, b1, b2, b3);
  };
  count = 0;
  uint64_t first = 0;
  for (; x + 63 <= last; x += 64) {
    first = step(x);
    if (first != 0) break;
  }
  if (first == 0) return x;
  masks[count++] = first;
  for (size_t y = x + 64; count < Matcher::steps_kept && y + 63 <= last; y += 64) masks[count++] = step(y);
  return x;
}

// Matcher::maybe_match_paired, inline for the search of one level, which
// takes it at every candidate.
inline size_t paired_skip(const uint8_t* table, const char* s) {
  const unsigned h0 = byte_at(s, 0);
  // Level 0's stop bit clear decides alone, as in the test below (a match
  // of one byte, a capital of `\b[A-Z]\w*\b`): no hash to make.
  if ((table[h0] & 0x80) == 0) return 0;
  const unsigned h1 = level_hash(h0, s, 1);
  const unsigned h2 = level_hash(h1, s, 2);
  const unsigned h3 = level_hash(h2, s, 3);
  const unsigned a = (table[h0] & 0xC0) | (table[h1] & 0x30) | (table[h2] & 0x0C) | (table[h3] & 0x03);
  // Some level's stop bit clear with every lower level possible.
  if ((a | ((a | a >> 2 | a >> 4) >> 1)) != 0xFF) return 0;
  for (size_t d = 1; d < 4; ++d)
    if ((table[byte_at(s, d)] & 0xC0) != 0xC0) return d;
  return 4;
}

}  // namespace

void Matcher::init_skip(const char* prefix_bytes, uint8_t n) {
  const unsigned char* const p = reinterpret_cast<const unsigned char*>(prefix_bytes);
  byte_classes::rarest_pair(p, n, rare1, rare2);
  prefix_line_start = pattern != nullptr && derive_line_starts(pattern->code, pattern->code_size);
  prefix_word_start = pattern != nullptr && !prefix_line_start && derive_word_starts(pattern->code, pattern->code_size);
  // A pattern that is its prefix accepts right after it, whatever follows:
  // no table walk for that.
  prefix_word_end = pattern != nullptr && !pattern->one_string &&
                    derive_word_ends(pattern->code, pattern->code_size, p, n);
  // Two common letters side by side ("th") stand together far more often
  // than two apart ("h.r" of "there"), which are left as few as a third
  // byte would leave, for less; a newline before leaves too few for one.
  const bool side_by_side = rare1 + 1 == rare2 || rare2 + 1 == rare1;
  const bool third = !prefix_line_start && side_by_side && byte_classes::wants_third(p, n, rare1);
  rare3 = third ? byte_classes::rarest_other(p, n, rare1, rare2) : rare1;
  // Only a filter that leaves nearly nothing but the prefix keeps steps
  // ahead: the places of a dense literal come a few to a step. The
  // candidates of two bytes alone or behind a newline are sparse, and most
  // of them no match: the search makes those steps itself (none here).
  if (prefix_word_start)
    prefix_steps = third ? prefix_steps_of<simd::letter_before, true> : prefix_steps_of<simd::letter_before, false>;
  else
    prefix_steps = third ? prefix_steps_of<simd::any_before, true> : nullptr;
  prefix_seen = PrefixSeen();
  skip_ready = true;
}

void Matcher::place_at(size_t pos) {
  current = position = pos;
  previous = byte_before(pos);
}

void Matcher::reset_text_at(size_t pos) {
  place_at(pos);
  text = buffer + current;
}

// Reads at least once, so that a byte already waiting at `position` does
// not stand for new input.
int Matcher::fetch_more() {
  if (at_end) return -1;
  do {
    if (!refill()) return -1;
  } while (position >= end);
  return static_cast<unsigned char>(buffer[position]);
}

bool Matcher::maybe_match_hashed(const uint8_t* table, const char* s, size_t n) {
  unsigned h = byte_at(s, 0);
  if (table[h] & 1) return false;
  for (size_t k = 1; k < n; ++k) {
    h = level_hash(h, s, k);
    if (table[h] & (1u << k)) return false;
  }
  return true;
}

size_t Matcher::maybe_match_paired(const uint8_t* table, const char* s) { return paired_skip(table, s); }

bool Matcher::scan_ahead() { return scan_ahead_from(current + 1); }

bool Matcher::scan_ahead_from(size_t loc) {
  if (pattern == nullptr) return false;
  if (pattern->prefix_len == 0) return search_predicted(loc);
  if (pattern->prefix_len == 1 && !prefix_line_start) return search_one_byte(loc);
  return search_prefix(loc);
}

// Whether a word byte stands at `after`, right after a prefix that every
// match ends a word with; unknown (false) where it is not yet buffered.
inline bool Matcher::word_after(size_t after) const {
  return prefix_word_end && after < end && byte_classes::is_word(byte_at(buffer, after));
}

// The prefix is at x: place the match there and test the bytes after it.
inline bool Matcher::prefix_found(size_t x) {
  place_at(x);
  const size_t after = x + pattern->prefix_len;
  if (word_after(after)) return false;
  const size_t depth = pattern->min_len;
  if (depth == 0) return true;
  const size_t avail = end - after;
  if (depth >= 4) return avail < depth || maybe_match_hashed(pattern->hash_bits, buffer + after, depth);
  return avail < 4 || maybe_match_paired(pattern->hash_pairs, buffer + after) == 0;
}

// The record of what the search saw, emptied for a new input (out of
// line: the record is large, and a new input rare).
__attribute__((noinline)) void Matcher::forget_seen() {
  prefix_seen = PrefixSeen();
  prefix_seen.input = input_serial;
}

inline Matcher::PrefixSeen& Matcher::seen() {
  if (prefix_seen.input != input_serial) forget_seen();
  return prefix_seen;
}

bool Matcher::prefix_absent_at(size_t x) const {
  const size_t len = pattern->prefix_len;
  if (x + len >= end) return false;
  if (shifted_total + x == prefix_seen.checked && input_serial == prefix_seen.input) return false;
  if (prefix_line_start && previous != '\n' && previous != no_previous) return true;
  if (prefix_word_start && byte_classes::is_word(previous)) return true;
  return !same_bytes(buffer + x, pattern->prefix, len) || word_after(x + len);
}

// The same tests as the search's at its candidates.
bool Matcher::start_ruled_out(size_t x) const {
  if (pattern->prefix_len != 0) return prefix_absent_at(x);
  const size_t depth = pattern->min_len;
  if (x + depth > end) return false;
  if (depth > 1) return !predicted_at(x);
  const uint8_t* pairs = pattern->hash_pairs;
  if ((pairs[byte_at(buffer, x)] & 0xC0) == 0xC0) return true;
  return end - x >= 4 && paired_skip(pairs, buffer + x) != 0;
}

// The candidates x + i for the bits i of `mask`, first to last: the first
// that holds the whole prefix (after a newline where matches begin at line
// starts, behind no word byte where they begin at word starts) and passes
// prefix_found.
inline bool Matcher::prefix_among(size_t x, uint64_t mask) {
  const size_t len = pattern->prefix_len;
  while (mask != 0) {
    const size_t at = x + static_cast<size_t>(__builtin_ctzll(mask));
    mask &= mask - 1;
    if (prefix_line_start && buffer[at - 1] != '\n') continue;
    if (prefix_word_start && byte_classes::is_word(static_cast<unsigned char>(buffer[at - 1]))) continue;
    if (!same_bytes(buffer + at, pattern->prefix, len)) continue;
    // The searches that come here have made the record this input's.
    prefix_seen.checked = shifted_total + at;
    if (prefix_found(at)) return true;
  }
  return false;
}

bool Matcher::search_one_byte(size_t loc) {
  const int b = pattern->prefix[0];
  for (;;) {
    if (loc < end) {
      const void* found = std::memchr(buffer + loc, b, end - loc);
      if (found != nullptr) {
        place_at(static_cast<size_t>(static_cast<const char*>(found) - buffer));
        return true;
      }
    }
    reset_text_at(end - 1);
    if (fetch_more() < 0) return false;
    loc = current + 1;
  }
}

// Mostly the next candidate is among those of the steps seen before: they
// are taken first, in a path of few registers.
__attribute__((noinline)) bool Matcher::search_prefix(size_t loc) {
  if (!skip_ready)
    init_skip(reinterpret_cast<const char*>(pattern->prefix), static_cast<uint8_t>(pattern->prefix_len));
  const PrefixSeen& seen_now = prefix_seen;
  // None where loc lies outside their steps, behind them as well, where d
  // wraps.
  const uint64_t d = shifted_total + loc - seen_now.steps_at;
  if (seen_now.input == input_serial && d < 64 * seen_now.steps) {
    size_t k = static_cast<size_t>(d / 64);
    const size_t r = static_cast<size_t>(d % 64);
    if (prefix_among(loc, seen_now.mask[k] >> r)) return true;
    for (loc += 64 - r; ++k < seen_now.steps; loc += 64)
      if (seen_now.mask[k] != 0 && prefix_among(loc, seen_now.mask[k])) return true;
  }
  return search_prefix_from(loc);
}

// Candidates start after `current`, so the byte before one (the newline
// of a line start) is always in the buffer.
__attribute__((noinline)) bool Matcher::search_prefix_from(size_t loc) {
  const size_t len = pattern->prefix_len;
  const char* prefix_bytes = reinterpret_cast<const char*>(pattern->prefix);
  const char b1 = prefix_bytes[rare1];
  const char b2 = prefix_bytes[rare2];
  for (;;) {
    // The whole prefix must fit before the end before any byte is looked at.
    while (loc + len > end) {
      reset_text_at(loc - 1);
      if (fetch_more() < 0) return false;
      loc = current + 1;
    }
    const size_t last = end - len;  // the last candidate offset
    size_t x = loc;
    // 64 offsets a step, whose candidates are kept: a candidate that turns
    // out no match, or a match, leaves the next search to go on among them.
    const uint16_t off[3] = {rare1, rare2, rare3};
    const char bytes[3] = {b1, b2, prefix_bytes[rare3]};
    PrefixSeen& seen_now = seen();
    // A filter that keeps no steps ahead goes in this loop's own steps,
    // with no call for each that finds a candidate.
    const auto own_steps = [&](auto before) {
      for (; x + 63 <= last; x += 64) {
        __builtin_prefetch(buffer + x + simd::prefetch_distance);
        const char* const s = buffer + x;
        const uint64_t mask =
            simd::prefix_mask64<decltype(before)::value, false>(s + rare1, s + rare2, s, s - 1, b1, b2, b1);
        if (mask != 0 && prefix_among(x, mask)) return true;
      }
      return false;
    };
    if (prefix_steps == nullptr) {
      if (prefix_line_start ? own_steps(std::integral_constant<simd::Before, simd::line_before>())
                            : own_steps(std::integral_constant<simd::Before, simd::any_before>()))
        return true;
    }
    while (prefix_steps != nullptr) {
      size_t count;
      x = prefix_steps(buffer, x, last, off, bytes, seen_now.mask, count);
      if (count == 0) break;
      seen_now.steps_at = shifted_total + x;
      seen_now.steps = count;
      for (size_t k = 0; k < count; ++k, x += 64)
        if (seen_now.mask[k] != 0 && prefix_among(x, seen_now.mask[k])) return true;
    }
    for (; x + 15 <= last; x += 16) {
      const uint32_t mask = simd::pair_mask(buffer + x + rare1, buffer + x + rare2, b1, b2);
      if (mask != 0 && prefix_among(x, mask)) return true;
    }
    while (x <= last) {
      const void* found = std::memchr(buffer + x + rare1, b1, last - x + 1);
      if (found == nullptr) break;
      x = static_cast<size_t>(static_cast<const char*>(found) - buffer) - rare1;
      if (buffer[x + rare2] == b2 && prefix_among(x, 1)) return true;
      ++x;
    }
    reset_text_at(end - len);
    if (fetch_more() < 0) return false;
    loc = current + 1;
  }
}

// Levels whose possible bytes form one or two ranges of rare bytes filter
// the candidates in vector steps: the rarest of them (by the summed
// frequency of their bytes) and the one that stands furthest from it.
// Letters close together in a word go together ("ck", "l..k" in "look"),
// where bytes further apart fall as they may, so distance filters better
// than a small difference in rarity. A level of common bytes filters too
// little to pay for it.
void Matcher::init_level_classes() {
  const size_t depth = pattern->min_len;
  LevelClass found[8];
  unsigned score[8];
  size_t count = 0, first = 0;
  for (size_t k = 0; k < depth && depth >= 2; ++k) {
    LevelClass& lc = found[count];
    lc.level = static_cast<uint8_t>(k);
    const auto possible = [this, k](int b) { return (pattern->bitap[b] & (1u << k)) == 0; };
    if (!byte_classes::rare_class_of(possible, lc, score[count])) continue;
    if (score[count] < score[first]) first = count;
    ++count;
  }
  level_classes = static_cast<uint8_t>(count < 2 ? count : 2);
  if (count > 0) {
    size_t second = first;
    const auto distance = [&found, first](size_t i) {
      const int gap = found[i].level - found[first].level;
      return gap < 0 ? -gap : gap;
    };
    for (size_t i = 0; i < count; ++i) {
      if (i == first) continue;
      if (second == first || distance(i) > distance(second) ||
          (distance(i) == distance(second) && score[i] < score[second]))
        second = i;
    }
    level_class[0] = found[first];
    level_class[1] = found[second];
  }
  skip_ready = true;
}

// The bitap and hashed tests of a candidate whose depth bytes are buffered:
// what the bitap scan accepts at the same place.
bool Matcher::predicted_at(size_t x) const {
  const size_t depth = pattern->min_len;
  const unsigned char* s = reinterpret_cast<const unsigned char*>(buffer) + x;
  for (size_t k = 0; k < depth; ++k)
    if (pattern->bitap[s[k]] & (1u << k)) return false;
  if (depth >= 4) return maybe_match_hashed(pattern->hash_bits, buffer + x, depth);
  return end - x < 4 || maybe_match_paired(pattern->hash_pairs, buffer + x) == 0;
}

bool Matcher::search_level_classes(size_t loc) {
  const size_t depth = pattern->min_len;
  const LevelClass& ka = level_class[0];
  const LevelClass& kb = level_class[1];
  for (;;) {
    while (loc + depth > end) {
      reset_text_at(loc - 1);
      if (fetch_more() < 0) return false;
      loc = current + 1;
    }
    size_t x = loc;
    // Every load and every candidate's test stays before the end.
    while (x + 15 + depth <= end) {
      x += simd::class_pair_find(buffer + x + ka.level, buffer + x + kb.level, end - x - depth + 1, ka, kb);
      if (x + 15 + depth > end) break;
      if (predicted_at(x) && !attempt_dies(x)) {
        place_at(x);
        return true;
      }
      ++x;
    }
    for (; x + depth <= end; ++x) {
      if (predicted_at(x) && !attempt_dies(x)) {
        place_at(x);
        return true;
      }
    }
    reset_text_at(end - depth);
    if (fetch_more() < 0) return false;
    loc = current + 1;
  }
}

// The bytes passed over at level 0, as ranges where they are few: made
// once for the installed pattern.
__attribute__((noinline)) void Matcher::select_passed_bytes() {
  PassedBytes& q = passed_bytes;
  take_installed(q);
  uint8_t passed[256];
  for (unsigned c = 0; c < 256; ++c) passed[c] = (pattern->hash_pairs[c] & 0xC0) == 0xC0;
  q.ranges = byte_ranges(passed, q.k);
  unsigned score = 0;
  q.rare_others = byte_classes::rare_class_of([&passed](int b) { return passed[b] == 0; }, q.others, score);
}

// A match of at least one byte, from p on: the search of the pairs' first
// level in a function of its own, as it runs once a match where matches
// are dense.
bool Matcher::search_first_level(size_t p) {
  const PassedBytes& q = passed_bytes;
  if (!is_installed(q)) select_passed_bytes();
  const uint8_t* const pairs = pattern->hash_pairs;
  for (;;) {
    while (p < end) {
      // Bytes that can neither stand nor end at level 0 are passed over.
      if ((pairs[byte_at(buffer, p)] & 0xC0) == 0xC0) {
        // The search for a rare byte that may stand there tests fewer
        // ranges, 32 bytes a step; it leaves the last few to this loop.
        if (q.rare_others) {
          const size_t skip = simd::one_class_find(buffer + p, end - p, q.others);
          p += skip != 0 ? skip : 1;
        } else {
          p = q.ranges ? p + line_ends::class_end_find(buffer + p, end - p, q.k, q.k.kind) : p + 1;
        }
        continue;
      }
      const size_t skip = end - p < 4 ? 0 : paired_skip(pairs, buffer + p);
      if (skip == 0) {
        place_at(p);
        return true;
      }
      p += skip;
    }
    reset_text_at(end - 1);
    if (fetch_more() < 0) return false;
    p = current + 1;
  }
}

// Reads until the depth bytes after current are buffered; false at the
// end of the input.
__attribute__((noinline)) bool Matcher::fetch_depth(size_t depth) {
  size_t loc = current + 1;
  while (loc + depth > end) {
    reset_text_at(loc - 1);
    if (fetch_more() < 0) return false;
    loc = current + 1;
  }
  return true;
}

// The choice of search alone, so that it costs no frame of its own before
// the search it calls.
bool Matcher::search_predicted(size_t loc) {
  const size_t depth = pattern->min_len;
  if (depth == 0) return false;
  if (!skip_ready) init_level_classes();
  if (level_classes > 0) return search_level_classes(loc);
  if (loc + depth > end) {
    if (!fetch_depth(depth)) return false;
    loc = current + 1;
  }
  return depth == 1 ? search_first_level(loc) : search_bitap(loc);
}

// Two levels or more, from loc on, over a bitap state of the levels.
__attribute__((noinline)) bool Matcher::search_bitap(size_t loc) {
  const size_t depth = pattern->min_len;
  const uint8_t* pairs = pattern->hash_pairs;
  // Bit k of the state is clear when the byte k places back can stand at
  // level depth - 1 - k; so a clear bit depth - 1 lines up levels 0 to
  // depth - 1. The state lives across refills.
  const uint8_t* bitap = pattern->bitap;
  const unsigned top = 1u << (depth - 1);
  unsigned state = 0xFF;
  if (ahead_from == shifted_total + current && ahead_next >= shifted_total + loc) {
    state = ahead_state;
    loc = static_cast<size_t>(ahead_next - shifted_total);
  }
  for (;;) {
    const unsigned char* s = reinterpret_cast<const unsigned char*>(buffer);
    for (size_t p = loc; p < end; ++p) {
      state = ((state << 1) | bitap[s[p]]) & 0xFF;
      if ((state & top) != 0) continue;
      const size_t candidate = p - (depth - 1);
      // The record of failed attempts is the cheaper test inside a word.
      if (!attempt_dies(candidate) &&
          (depth >= 4 ? maybe_match_hashed(pattern->hash_bits, buffer + candidate, depth)
                      : (end - candidate < 4 || maybe_match_paired(pairs, buffer + candidate) == 0))) {
        place_at(candidate);
        ahead_from = shifted_total + candidate;
        ahead_next = shifted_total + p + 1;
        ahead_state = state;
        return true;
      }
    }
    reset_text_at(end - depth);
    if (fetch_more() < 0) return false;
    loc = current + depth;
  }
}

}  // namespace tarnik
