// Large DFAs against a plain subset construction: the states of the
// construction (found again through its packed keys and its growing hash
// table, their records made only at the end) must be the states that a
// std::map from position sets to state numbers gives, in the same order,
// with the same positions, accept numbers, lookahead marks and edges.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <unordered_map>
#include <vector>

#include "tarnik/pattern"

namespace {

using tarnik::Pattern;
using PosSet = Pattern::PosSet;

struct Probe : Pattern {
  explicit Probe(const std::string& text) : Pattern("") { regex = text; }
  using Pattern::build_dfa;
  using Pattern::compute_moves;
  using Pattern::dfa_keeps_positions;
  using Pattern::parse_regex;
  using Pattern::prune_lazy;

  FollowMap follow;
  ModifierMap modifiers;
  LookaheadMap lookaheads;
  PosSet start_set;

  void parse() {
    alt_ends.clear();
    parse_regex(start_set, follow, modifiers, lookaheads);
    alt_reached.clear();
  }
};

struct SetHash {
  size_t operator()(const PosSet& set) const {
    uint64_t h = set.size();
    for (const auto& q : set)
      h = (h ^ q.bits()) * 0x100000001B3ULL;
    return static_cast<size_t>(h ^ (h >> 32));
  }
};

struct State {
  PosSet positions;
  uint32_t accept = 0;
  bool redo = false;
  std::set<uint16_t> heads, tails;
  std::map<uint16_t, std::pair<uint16_t, size_t> > edges;
};

// Breadth-first with a hash map from position sets to numbers, new targets
// numbered in move order, edges by runs of
// consecutive symbols. Only for regexes without anchors, word tests or
// plain-string alternatives.
std::vector<State> reference(const std::string& regex) {
  Probe p(regex);
  p.parse();
  p.prune_lazy(p.start_set);
  std::vector<State> states(1);
  states[0].positions = p.start_set;
  std::unordered_map<PosSet, size_t, SetHash> number{{p.start_set, 0}};
  for (size_t k = 0; k < states.size(); ++k) {
    Pattern::DfaState s;
    s.positions = states[k].positions;
    Pattern::MoveList moves;
    p.compute_moves(s, p.follow, p.modifiers, p.lookaheads, moves);
    states[k].accept = s.accept;
    states[k].redo = s.redo;
    states[k].heads = s.heads;
    states[k].tails = s.tails;
    for (const Pattern::Move& m : moves) {
      if (m.positions.empty())
        continue;
      auto found = number.emplace(m.positions, states.size());
      if (found.second) {
        states.emplace_back();
        states.back().positions = m.positions;
      }
      for (unsigned c = 0; c < Pattern::SymbolSet::SIZE; ++c) {
        if (!m.symbols.has(static_cast<uint16_t>(c)) ||
            (c > 0 && m.symbols.has(static_cast<uint16_t>(c - 1))))
          continue;
        unsigned d = c;
        while (d + 1 < Pattern::SymbolSet::SIZE && m.symbols.has(static_cast<uint16_t>(d + 1)))
          ++d;
        states[k].edges[static_cast<uint16_t>(c)] = {static_cast<uint16_t>(d), found.first->second};
      }
    }
  }
  return states;
}

void expect_same_dfa(const std::string& regex) {
  std::vector<State> want = reference(regex);
  Probe p(regex);
  p.parse();
  p.dfa_keeps_positions = true;
  Pattern::DfaState* start = p.states.new_state(nullptr, p.start_set);
  p.build_dfa(start, p.follow, p.modifiers, p.lookaheads);
  std::map<const Pattern::DfaState*, size_t> number;
  size_t n = 0;
  for (const Pattern::DfaState* s = start; s != nullptr; s = s->next)
    number[s] = n++;
  ASSERT_EQ(n, want.size()) << regex;
  EXPECT_EQ(p.state_count, want.size()) << regex;
  size_t k = 0;
  for (const Pattern::DfaState* s = start; s != nullptr; s = s->next, ++k) {
    const State& w = want[k];
    ASSERT_EQ(s->positions, w.positions) << regex << ", state " << k;
    ASSERT_EQ(s->accept, w.accept) << regex << ", state " << k;
    ASSERT_EQ(s->redo, w.redo) << regex << ", state " << k;
    ASSERT_EQ(s->heads, w.heads) << regex << ", state " << k;
    ASSERT_EQ(s->tails, w.tails) << regex << ", state " << k;
    ASSERT_EQ(s->edges.size(), w.edges.size()) << regex << ", state " << k;
    for (const auto& e : s->edges) {
      auto x = w.edges.find(e.first);
      ASSERT_NE(x, w.edges.end()) << regex << ", state " << k << ", edge " << e.first;
      EXPECT_EQ(e.second.first, x->second.first) << regex << ", state " << k;
      ASSERT_EQ(number[e.second.second], x->second.second) << regex << ", state " << k;
    }
  }
}

// 2^17 states whose positions are the copies of one repeat: every position
// differs from the one before in its iteration, and the hash table doubles
// when the last state is made, so the lookups of the states expanded after
// that go through the doubled table.
TEST(LargeDfa, RepeatCopiesAgreeWithPlainConstruction) { expect_same_dfa("(a|b)*a(a|b){16}"); }

// Smaller, with what the compact records keep besides edges: several accept
// numbers, lookahead heads and tails, a negative pattern, lazy repeats; and
// states holding long stretches of consecutive copies of one position.
TEST(LargeDfa, AcceptsMarksAndLazinessAgreeWithPlainConstruction) {
  const char* const regexes[] = {
      "a(?=bc)[a-c]|b(?=c)|(ab|c){3,6}|[ab]{2,9}c",
      "(?^ab+)|[ab]{1,12}|b*?a{2,}?b",
      "(x|y)*x(x|y){9}(?=z)|[xy]{4,}?z",
      "a{3,}?.{150}",
  };
  for (const char* regex : regexes)
    expect_same_dfa(regex);
}

// A table past 0xFF0000 words from a real regex: the states, which remember
// the parity of the last 17 bytes, each split all 256 bytes into
// alternating runs (one edge word each), so some 65,000 of the 2^17 reach
// the limit. The compilation stops there with code 17 at the regex's end.
TEST(LargeDfa, ATableOverTheSizeLimitEndsInCode17) {
  std::string even = "[", odd = "[";
  for (int c = 0; c < 256; ++c) {
    static const char hex[] = "0123456789abcdef";
    (c % 2 != 0 ? odd : even) += std::string("\\x") + hex[c >> 4] + hex[c & 15];
  }
  even += "]";
  odd += "]";
  const std::string regex = "(" + even + "|" + odd + ")*" + even + "(" + even + "|" + odd + "){16}";
  try {
    Pattern p(regex);
    ADD_FAILURE() << "no error, " << p.code_size << " words";
  } catch (const tarnik::regex_error& e) {
    EXPECT_EQ(tarnik::regex_error::exceeds_limits, e.code);
    EXPECT_EQ(regex.size(), e.pos);
  }
}

}  // namespace
