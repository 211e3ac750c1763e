// Predict-match analysis: runs on the DFA as the construction left it and
// gives the matcher what it needs to skip input where no match can begin.
// First the literal prefix: the walk from the start state along states that
// have exactly one edge, on one byte. Then, from the state where the prefix
// ends, up to eight levels of bytes: which byte can stand at each level
// (bitap), which hashes of the bytes so far can occur (hashed bits, and for
// shallow patterns the pair table that also says where a match can stop),
// and the least number of levels a match needs (min_len).
//
// Each level carries, per reached state, the set of 9-bit hash keys with
// which it is reached, so the work per level is bounded by states x 512 keys
// instead of growing with the number of byte strings. Every step only clears
// bits and adds keys, so the order of visiting states does not matter.
#include <bitset>
#include <cstring>

#include "tarnik/pattern"

namespace tarnik {

namespace {

// How the analysis treats the target of an edge: stop means the prediction
// may end after this byte (a match can end here, or a meta test follows);
// follow means the target's own edges make the next level.
struct Judgement {
  bool stop;
  bool follow;
};

Judgement judge(const Pattern::DfaState* t) {
  if (t == nullptr)
    return {true, false};
  if (t->accept != 0)
    return {true, !t->edges.empty()};
  // Meta edges sort above every byte edge, so the last edge tells whether
  // there is one, and the first whether there is anything else.
  if (!t->edges.empty() && Pattern::is_meta_symbol(t->edges.rbegin()->first))
    return {true, !Pattern::is_meta_symbol(t->edges.begin()->first)};
  return {false, true};
}

// Adds the keys marked in `keys` to the set, as runs.
void insert_keys(RangeSet<unsigned short>& set, const std::bitset<512>& keys) {
  for (unsigned lo = 0; lo < 512; ++lo) {
    if (!keys[lo])
      continue;
    unsigned hi = lo;
    while (hi + 1 < 512 && keys[hi + 1])
      ++hi;
    set.insert(static_cast<unsigned short>(lo), static_cast<unsigned short>(hi));
    lo = hi;
  }
}

}  // namespace

void Pattern::analyze_prefix(DfaState* start) {
  one_string = true;
  DfaState* q = start;
  for (;;) {
    // A one-string match is reported as rule 1 without running the table, so
    // a walk through lookahead marks or into a negative pattern's accepting
    // state cannot be one (positions that lead into a negative pattern lead
    // only to such states).
    if (q->redo || !q->heads.empty() || !q->tails.empty())
      one_string = false;
    if (q->accept != 0)
      break;
    if (q->edges.size() != 1) {
      one_string = false;
      break;
    }
    const DfaState::Edges::value_type& edge = *q->edges.begin();
    if (is_meta_symbol(edge.first) || edge.second.first != edge.first) {
      one_string = false;
      break;
    }
    if (prefix_len == 255) {
      one_string = false;
      break;
    }
    prefix[prefix_len++] = static_cast<uint8_t>(edge.first);
    if (edge.second.second == nullptr) {
      one_string = false;
      break;
    }
    q = edge.second.second;
  }
  if (q->accept != 1 || !q->edges.empty())
    one_string = false;
  min_len = 0;
  std::memset(bitap, 0xFF, sizeof bitap);
  std::memset(hash_bits, 0xFF, sizeof hash_bits);
  std::memset(hash_pairs, 0xFF, sizeof hash_pairs);
  if (q->accept == 0)
    build_predict_tables(q);
}

void Pattern::build_predict_tables(DfaState* q) {
  min_len = 8;
  PredictMap levels[8];
  predict_level0(q, levels[0]);
  // Every level runs even after min_len dropped; the levels skip themselves
  // what no longer matters.
  for (size_t k = 1; k < 8; ++k)
    for (const PredictMap::value_type& entry : levels[k - 1])
      predict_level(k, entry.first, entry.second, levels[k]);
  // Levels at or beyond the predict depth read as possible.
  uint8_t mask = static_cast<uint8_t>((1u << min_len) - 1);
  for (int c = 0; c < 256; ++c)
    bitap[c] &= mask;
}

void Pattern::predict_level0(DfaState* q, PredictMap& next) {
  for (const DfaState::Edges::value_type& edge : q->edges) {
    uint16_t lo = edge.first;
    uint16_t hi = edge.second.first;
    if (is_meta_symbol(lo)) {
      // A match may begin with a test that no byte shows: no predict data.
      min_len = 0;
      return;
    }
    Judgement j = judge(edge.second.second);
    if (j.stop)
      min_len = 1;
    std::bitset<512> keys;
    for (int c = lo; c <= hi; ++c) {
      bitap[c] &= 0xFE;
      hash_bits[c] &= 0xFE;
      if (j.stop)
        hash_pairs[c] &= 0x7F;
      hash_pairs[c] &= 0xBF;
      keys.set(hash_key(static_cast<uint16_t>(c)));
    }
    if (j.follow)
      insert_keys(next[edge.second.second], keys);
  }
}

void Pattern::predict_level(size_t k, DfaState* s, const RangeSet<unsigned short>& keys,
                            PredictMap& next) {
  const uint8_t bit = static_cast<uint8_t>(1u << k);
  for (const DfaState::Edges::value_type& edge : s->edges) {
    uint16_t lo = edge.first;
    uint16_t hi = edge.second.first;
    // Meta edges come after the byte edges; the level before already lowered
    // min_len for them.
    if (is_meta_symbol(lo))
      return;
    // Nothing is followed past the last level.
    DfaState* t = k == 7 ? nullptr : edge.second.second;
    Judgement j = judge(t);
    if (j.stop && min_len > k)
      min_len = k + 1;
    if (k >= 4 && k > min_len)
      continue;
    if (k <= min_len)
      for (int c = lo; c <= hi; ++c)
        bitap[c] &= static_cast<uint8_t>(~bit);
    std::bitset<512> next_keys;
    for (const RangeSet<unsigned short>::value_type& run : keys) {
      for (unsigned h = run.first; h < run.second; ++h) {
        for (int c = lo; c <= hi; ++c) {
          uint16_t h2 = predict_hash(static_cast<uint16_t>(h), static_cast<uint8_t>(c));
          hash_bits[h2] &= static_cast<uint8_t>(~bit);
          if (k < 4) {
            if (k == 3 || j.stop)
              hash_pairs[h2] &= static_cast<uint8_t>(~(1u << (7 - 2 * k)));
            hash_pairs[h2] &= static_cast<uint8_t>(~(1u << (6 - 2 * k)));
          }
          next_keys.set(hash_key(h2));
        }
      }
    }
    if (j.follow)
      insert_keys(next[t], next_keys);
  }
}

}  // namespace tarnik
