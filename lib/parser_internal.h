// The records the regex parser passes between its recursive steps: the parse
// record of one sub-expression and the state that the whole parse shares.
//
// Every follow-map entry is created through ParseState::entry, which logs
// the new keys in creation order. Parsing runs left to right, so the keys
// logged since an atom began are exactly the positions inside that atom,
// which is what a bounded repeat copies; the log spares it a scan of the
// whole map.
#pragma once
#include <cstdint>
#include <vector>

#include "tarnik/pattern"

namespace tarnik {

inline int fold_lower(int c) { return (c & 0xFF) | 0x20; }
inline int fold_upper(int c) { return c & 0xDF; }
inline int toggle_case(int c) { return (c & 0xFF) ^ 0x20; }
inline bool is_ascii_letter(int c) { return (c & 0xDF) >= 'A' && (c & 0xDF) <= 'Z'; }
inline bool is_regex_space(int c) { return c == ' ' || (c >= 9 && c <= 13); }
inline bool is_ascii_digit(int c) { return c >= '0' && c <= '9'; }

struct Pattern::ParseRecord {
  PosSet first;        // positions that can match the first symbol
  PosSet last;         // positions that can match the last symbol
  LazySet lazy;        // lazy indexes still in force at the end
  bool nullable = true;
  uint16_t span = 1;   // iteration numbers its positions occupy

  void reset() {
    first.clear();
    last.clear();
    lazy.clear();
    nullable = true;
    span = 1;
  }
};

// Follow entries and positions that bounded repeats may copy in one parse,
// in all (about 64 MB of them). The span limit alone would let
// "(<10,000 bytes>){65535}" copy 655 million positions; this makes such a
// regex fail with "exceeds complexity limits" instead of exhausting memory.
constexpr uint64_t REPEAT_COPY_LIMIT = uint64_t(1) << 20;

struct Pattern::ParseState {
  ParseState(FollowMap& f, ModifierMap& m) : follow(f), modifiers(m) {}

  // The follow entry of key, created empty (and logged) when absent.
  PosSet& entry(Pos key) {
    std::pair<FollowMap::iterator, bool> r = follow.emplace(key, PosSet());
    if (r.second)
      keys.push_back(key);
    return r.first->second;
  }
  void add(Pos key, const PosSet& positions) {
    if (!positions.empty())
      entry(key).insert(positions.begin(), positions.end());
  }
  void add(Pos key, Pos p) { entry(key).insert(p); }

  uint32_t loc = 0;
  FollowMap& follow;
  ModifierMap& modifiers;
  RangeSet<unsigned int>* lookahead_ranges = nullptr;  // of the alternative being parsed
  uint8_t lazy_counter = 0;
  std::vector<Pos> keys;  // follow keys in the order they were created
  uint64_t copy_budget = REPEAT_COPY_LIMIT;
  uint32_t deferred_anchors = 0;  // sequences whose leading anchors were deferred
};

}  // namespace tarnik
