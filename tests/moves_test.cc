// The moves of a DFA state, from follow, modifier and lookahead maps built by
// hand for small regexes: accept numbers, lookahead marks, symbol sets, the
// merging of moves and lazy pruning.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "tarnik/pattern"

namespace {

using tarnik::Pattern;
using Pos = Pattern::Pos;
using PosSet = Pattern::PosSet;
using SymbolSet = Pattern::SymbolSet;

// A pattern over regex text that is never compiled: the maps come from the
// test.
struct Probe : Pattern {
  explicit Probe(const std::string& text) : Pattern("") { regex = text; }
  using Pattern::add_move;
  using Pattern::compute_moves;
  using Pattern::prune_lazy;
  using Pattern::start_tests_follow_bytes;

  Pattern::FollowMap follow;
  Pattern::ModifierMap modifiers;
  Pattern::LookaheadMap lookaheads;

  // Moves of a state holding these positions.
  Pattern::MoveList moves_of(Pattern::DfaState& state, const PosSet& positions) {
    state.positions = positions;
    Pattern::MoveList moves;
    compute_moves(state, follow, modifiers, lookaheads, moves);
    return moves;
  }
  Pattern::MoveList moves_of(const PosSet& positions) {
    Pattern::DfaState state;
    return moves_of(state, positions);
  }
  void modifier(int letter, unsigned lo, unsigned hi) { modifiers[letter].insert(lo, hi); }
};

Pos at(uint64_t loc) { return Pos(loc); }
Pos accept(uint32_t alternative) { return Pos(alternative).with_accept(); }

SymbolSet symbols(std::initializer_list<uint16_t> members) {
  SymbolSet s;
  for (uint16_t c : members)
    s.insert(c);
  return s;
}

std::string show(const SymbolSet& s) {
  std::string out;
  for (unsigned c = 0; c < SymbolSet::SIZE; ++c)
    if (s.has(static_cast<uint16_t>(c)))
      out += (c > 32 && c < 127 ? std::string(1, static_cast<char>(c)) : "<" + std::to_string(c) + ">");
  return out;
}

TEST(ComputeMoves, AcceptTakesLowestAlternativeAndNegativeSetsRedo) {
  Probe p("");
  Pattern::DfaState state;
  EXPECT_TRUE(p.moves_of(state, {accept(3), accept(2)}).empty());
  EXPECT_EQ(state.accept, 2u);
  EXPECT_FALSE(state.redo);

  Pattern::DfaState negative;
  p.moves_of(negative, {accept(3).with_negative()});
  EXPECT_EQ(negative.accept, 3u);
  EXPECT_TRUE(negative.redo);

  // A number from the trie stays when it is lower.
  Pattern::DfaState trie;
  trie.accept = 1;
  p.moves_of(trie, {accept(2)});
  EXPECT_EQ(trie.accept, 1u);
}

// "a*b": a@0 loops under a star (greedy), then b@2 accepts alternative 1.
TEST(ComputeMoves, StarThenCharacter) {
  Probe p("a*b");
  Pos a = at(0).with_greedy();
  p.follow[at(0)] = {a, at(2)};
  p.follow[at(2)] = {accept(1)};
  Pattern::MoveList moves = p.moves_of({a, at(2)});
  ASSERT_EQ(moves.size(), 2u);
  // b@2 sorts below the greedy a, so its move comes first.
  EXPECT_EQ(moves.front().symbols, symbols({'b'}));
  EXPECT_EQ(moves.front().positions, PosSet({accept(1)}));
  EXPECT_EQ(moves.back().symbols, symbols({'a'}));
  EXPECT_EQ(moves.back().positions, PosSet({a, at(2)}));
}

// One position at location 0 of each regex, leading to accept 1; the table
// gives the symbols of its move.
TEST(ComputeMoves, SymbolSetsByCharacterAndModifier) {
  struct Case {
    const char* regex;
    int modifier;  // letter on over the whole text, or 0
    bool leading;  // the position is a leading anchor copy
    SymbolSet expected;
  };
  SymbolSet dot;
  dot.insert(0, 255);
  SymbolSet dot_no_newline = dot - symbols({'\n'});
  const Case cases[] = {
      {"$", 0, false, symbols({Pattern::EOB})},
      {"$", 'm', false, symbols({Pattern::EOL})},
      {"^", 0, false, symbols({Pattern::BOB})},
      {"^", 'm', false, symbols({Pattern::BOL})},
      {".", 0, false, dot_no_newline},
      {".", 's', false, dot},
      {"A", 'i', false, symbols({'A', 'a'})},
      {"z", 'i', false, symbols({'Z', 'z'})},
      {"5", 'i', false, symbols({'5'})},
      {"\\b", 0, true, symbols({Pattern::BWB, Pattern::EWB})},
      {"\\b", 0, false, symbols({Pattern::BWE, Pattern::EWE})},
      {"\\B", 0, true, symbols({Pattern::NWB})},
      {"\\B", 0, false, symbols({Pattern::NWE})},
      {"\\<", 0, false, symbols({Pattern::BWE})},
      {"\\>", 0, true, symbols({Pattern::EWB})},
      {"\\A", 0, false, symbols({Pattern::BOB})},
      {"\\z", 0, false, symbols({Pattern::EOB})},
      {"\\i", 0, false, symbols({Pattern::IND})},
      {"\\j", 0, false, symbols({Pattern::DED})},
      {"\\k", 0, false, symbols({Pattern::UND})},
      {"\\x41", 'i', false, symbols({'A', 'a'})},
      {"\\x35", 'i', false, symbols({'5'})},
      {"[ac]", 0, false, symbols({'a', 'c'})},
      {"(", 'q', false, symbols({'('})},
      {")", 'q', false, symbols({')'})},
      {"$", 'q', false, symbols({'$'})},
  };
  for (const Case& c : cases) {
    Probe p(c.regex);
    if (c.modifier != 0)
      p.modifier(c.modifier, 0, static_cast<unsigned>(p.regex.size()) - 1);
    if (c.modifier == 'q')
      p.modifier('i', 0, 0);  // quoted letters fold too; '(' is no letter
    p.follow[at(0)] = {accept(1)};
    Pos pos = c.leading ? at(0).with_anchor() : at(0);
    Pattern::MoveList moves = p.moves_of({pos});
    SymbolSet got;
    for (const auto& m : moves) {
      got |= m.symbols;
      EXPECT_EQ(m.positions, PosSet({accept(1)})) << c.regex;
    }
    EXPECT_EQ(show(got), show(c.expected)) << c.regex << " modifier " << char(c.modifier);
  }
}

TEST(ComputeMoves, QuotedLetterFoldsUnderI) {
  Probe p("a");
  p.modifier('q', 0, 0);
  p.modifier('i', 0, 0);
  p.follow[at(0)] = {accept(1)};
  Pattern::MoveList moves = p.moves_of({at(0)});
  ASSERT_EQ(moves.size(), 1u);
  EXPECT_EQ(moves.front().symbols, symbols({'A', 'a'}));
}

// "x(?=a)|y(?=b)|z(?=c)": one group per alternative, numbered 0, 1, 2; the
// "(" of a group goes into heads and its ")" into tails of a state that
// accepts the group's alternative.
TEST(ComputeMoves, LookaheadGroupsNumberedAcrossAlternatives) {
  Probe p("x(?=a)|y(?=b)|z(?=c)");
  p.lookaheads[1].insert(1, 5);
  p.lookaheads[2].insert(8, 12);
  p.lookaheads[3].insert(15, 19);
  Pattern::DfaState state;
  EXPECT_TRUE(p.moves_of(state, {at(8), at(19).with_trailing(), at(1), accept(3)}).empty());
  EXPECT_EQ(state.heads, (std::set<uint16_t>{0, 1}));
  EXPECT_EQ(state.tails, (std::set<uint16_t>{2}));
}

// A tail ends the match where its group began, which is right only for the
// alternative accepted: "a(?=bc)|ab(?=c)" after "abc" holds both groups'
// ends and must end the match of rule 1 after "a", not after "ab".
TEST(ComputeMoves, TailsOnlyOfTheAcceptedAlternative) {
  Probe p("a(?=bc)|ab(?=c)");
  p.lookaheads[1].insert(1, 6);
  p.lookaheads[2].insert(10, 14);
  const Pos ends[] = {at(6).with_trailing(), at(14).with_trailing()};
  const struct {
    PosSet accepting;
    std::set<uint16_t> tails;
  } cases[] = {
      {{accept(1), accept(2)}, {0}},
      {{accept(2)}, {1}},
      {{}, {}},  // accepts nothing: a tail would cut an earlier accept
      {{accept(1).with_negative(), accept(2)}, {0}},  // the negative pattern's
      {{accept(1), accept(2).with_negative()}, {1}},
  };
  for (const auto& c : cases) {
    PosSet positions(std::begin(ends), std::end(ends));
    positions.insert(c.accepting.begin(), c.accepting.end());
    Pattern::DfaState state;
    p.moves_of(state, positions);
    EXPECT_EQ(state.tails, c.tails) << c.accepting.size() << " accept " << state.accept;
  }
}

TEST(ComputeMoves, LookaheadNumbersCountRangesOfEarlierAlternatives) {
  // Alternative 1 has groups at 1..5 and 6..10, which touch and so merge
  // into one range as in "x(?=a)(?=b)", and one at 12..16; alternative 2
  // has one at 22..26.
  std::string text(30, 'x');
  for (unsigned open : {1, 6, 12, 22})
    text[open] = '(';
  for (unsigned close : {5, 10, 16, 26})
    text[close] = ')';
  Probe p(text);
  p.lookaheads[1].insert(1, 5);
  p.lookaheads[1].insert(6, 10);
  p.lookaheads[1].insert(12, 16);
  p.lookaheads[2].insert(22, 26);
  Pattern::DfaState first, second, third;
  p.moves_of(first, {at(1), at(10).with_trailing(), accept(1)});
  EXPECT_EQ(first.heads, (std::set<uint16_t>{0}));
  EXPECT_EQ(first.tails, (std::set<uint16_t>{0}));
  p.moves_of(second, {at(6), at(16).with_trailing(), accept(1)});
  EXPECT_EQ(second.heads, (std::set<uint16_t>{0}));
  EXPECT_EQ(second.tails, (std::set<uint16_t>{1}));
  p.moves_of(third, {at(12), at(22), at(26).with_trailing(), accept(2)});
  EXPECT_EQ(third.heads, (std::set<uint16_t>{1, 2}));
  EXPECT_EQ(third.tails, (std::set<uint16_t>{2}));
}

TEST(ComputeMoves, TooManyLookaheadGroupsThrow17) {
  const unsigned groups = 0x10000;
  std::string text(groups * 3, 'a');
  for (unsigned k = 0; k < groups; ++k) {
    text[3 * k] = '(';
    text[3 * k + 1] = ')';
  }
  Probe p(text);
  for (unsigned k = 0; k < groups; ++k)
    p.lookaheads[1].insert(3 * k, 3 * k + 1);
  try {
    p.moves_of({at(3 * 5)});
    FAIL() << "no error";
  } catch (const tarnik::regex_error& e) {
    EXPECT_EQ(e.code, 17);
    EXPECT_EQ(e.pos, 15u);
  }

  // One group fewer still numbers: the last gets 0xFFFE.
  Probe q(text);
  for (unsigned k = 0; k + 1 < groups; ++k)
    q.lookaheads[1].insert(3 * k, 3 * k + 1);
  Pattern::DfaState state;
  q.moves_of(state, {at(3 * (groups - 2))});
  EXPECT_EQ(state.heads, (std::set<uint16_t>{0xFFFE}));
}

TEST(ComputeMoves, NegativePositionMarksItsFollowEntryOnce) {
  Probe p("ab");
  p.follow[at(0)] = {at(1)};
  p.follow[at(1)] = {accept(1)};
  Pattern::MoveList moves = p.moves_of({at(0).with_negative()});
  ASSERT_EQ(moves.size(), 1u);
  EXPECT_EQ(moves.front().positions, PosSet({at(1).with_negative()}));
  EXPECT_EQ(p.follow[at(0)], PosSet({at(1).with_negative()}));
  // The next state carries the mark on to the accepting position.
  Pattern::DfaState next;
  moves = p.moves_of(next, moves.front().positions);
  ASSERT_EQ(moves.size(), 1u);
  EXPECT_EQ(moves.front().positions, PosSet({accept(1).with_negative()}));
  Pattern::DfaState last;
  p.moves_of(last, moves.front().positions);
  EXPECT_TRUE(last.redo);
}

// "a*?b": a@0 under a lazy star (index 1), b@3 after it.
TEST(ComputeMoves, LazyPositionGetsItsOwnFollowEntry) {
  Probe p("a*?b");
  Pos a1 = at(0).with_lazy(1);
  Pos b1 = at(3).with_lazy(1);
  p.follow[at(0)] = {a1, at(3), at(5).with_trailing()};
  p.follow[at(3)] = {accept(1)};
  Pattern::MoveList moves = p.moves_of({a1, b1});
  // The lazy entry tags every follower but the trailing one.
  PosSet tagged = {a1, b1, at(5).with_trailing()};
  EXPECT_EQ(p.follow[a1], tagged);
  ASSERT_EQ(moves.size(), 2u);
  EXPECT_EQ(moves.front().symbols, symbols({'a'}));
  EXPECT_EQ(moves.back().symbols, symbols({'b'}));
  // The lazy accept of b is untagged by the pruning of the move.
  Probe q("a*?b");
  q.follow[at(3)] = {accept(1).with_lazy(1)};
  moves = q.moves_of({b1});
  ASSERT_EQ(moves.size(), 1u);
  EXPECT_EQ(moves.front().positions, PosSet({accept(1)}));

  // A greedy lazy position makes no move.
  EXPECT_TRUE(p.moves_of({a1.with_greedy()}).empty());
}

// A line-start test after a byte is decided by the move on that byte: the
// move splits at '\n', and a boundary between the byte and the test is
// marked with what the byte was, for the test behind it.
TEST(ComputeMoves, LineStartTestsAfterAByteAreDecidedByIt) {
  // Moves as "symbols>positions", a newline as "nl", every other byte as
  // "byte"; a position marked after a newline ends in "n", after another
  // byte in "b".
  auto show = [](const Pattern::MoveList& moves) {
    std::string out;
    for (const auto& m : moves) {
      out += m.symbols.has('\n') ? "nl" : "";
      out += m.symbols.has('a') ? "byte" : "";
      out += m.symbols.has(Pattern::NWE) ? "NWE" : "";
      out += ">";
      for (const Pos& q : m.positions)
        out += std::to_string(q.location()) + (q.is_after_newline() ? "n" : q.is_after_byte() ? "b" : "");
      out += " ";
    }
    return out;
  };
  const struct {
    const char* regex;  // "." at 0, the tests, "b" last
    bool multiline;
    const char* after_dot;      // moves of {0}
    const char* after_newline;  // moves of the boundary marked after a newline
    const char* after_byte;     // and after another byte
  } cases[] = {
      {".^b", true, "nl>2 ", "", ""},
      {".^b", false, "", "", ""},
      {".\\B^b", true, "nl>1n byte>1b ", "NWE>4 ", ""},
      {".\\B^b", false, "nl>1n byte>1b ", "", ""},
  };
  for (const auto& c : cases) {
    Probe p(c.regex);
    p.start_tests_follow_bytes = true;
    const uint32_t b = static_cast<uint32_t>(p.regex.size() - 1);
    p.modifiers['s'].insert(0, b);
    if (c.multiline)
      p.modifiers['m'].insert(0, b);
    p.follow[at(0)] = {at(1)};
    if (b == 4)
      p.follow[at(1)] = {at(3)};
    p.follow[at(b - 1)] = {at(b)};
    p.follow[at(b)] = {accept(1)};
    EXPECT_EQ(show(p.moves_of({at(0)})), c.after_dot) << c.regex << " m " << c.multiline;
    if (b == 4) {
      EXPECT_EQ(show(p.moves_of({at(1).with_after(true)})), c.after_newline) << c.regex << " m " << c.multiline;
      EXPECT_EQ(show(p.moves_of({at(1).with_after(false)})), c.after_byte) << c.regex << " m " << c.multiline;
    }
  }
}

TEST(AddMove, SplitsPartialOverlap) {
  Probe p("");
  PosSet f1 = {at(1)}, f2 = {at(2)};
  Pattern::MoveList moves;
  moves.emplace_back(symbols({'a', 'b'}), f1);
  SymbolSet s = symbols({'b', 'c'});
  p.add_move(moves, s, f2);
  ASSERT_EQ(moves.size(), 3u);
  auto m = moves.begin();
  EXPECT_EQ(m->symbols, symbols({'a'}));
  EXPECT_EQ(m->positions, f1);
  ++m;
  EXPECT_EQ(m->symbols, symbols({'b'}));
  EXPECT_EQ(m->positions, PosSet({at(1), at(2)}));
  ++m;
  EXPECT_EQ(m->symbols, symbols({'c'}));
  EXPECT_EQ(m->positions, f2);
}

TEST(AddMove, EqualTargetMovesMergeAtTheEnd) {
  Probe p("");
  PosSet f = {at(1)}, g = {at(2)};
  Pattern::MoveList moves;
  moves.emplace_back(symbols({'a'}), f);
  moves.emplace_back(symbols({'b'}), g);
  SymbolSet s = symbols({'c'});
  p.add_move(moves, s, f);
  ASSERT_EQ(moves.size(), 2u);
  EXPECT_EQ(moves.front().symbols, symbols({'b'}));
  EXPECT_EQ(moves.front().positions, g);
  EXPECT_EQ(moves.back().symbols, symbols({'a', 'c'}));
  EXPECT_EQ(moves.back().positions, f);
}

TEST(AddMove, CoveredMovesAbsorbAndContainedMovesIgnore) {
  Probe p("");
  PosSet f = {at(1)}, g = {at(1), at(2)};
  Pattern::MoveList moves;
  moves.emplace_back(symbols({'a', 'b'}), g);
  SymbolSet s = symbols({'a'});
  p.add_move(moves, s, f);  // f within g: nothing changes
  ASSERT_EQ(moves.size(), 1u);
  EXPECT_EQ(moves.front().symbols, symbols({'a', 'b'}));
  EXPECT_EQ(moves.front().positions, g);

  // New symbols that cover a move's symbols add their positions to it.
  SymbolSet t = symbols({'a', 'b', 'c'});
  p.add_move(moves, t, {at(3)});
  ASSERT_EQ(moves.size(), 2u);
  EXPECT_EQ(moves.front().symbols, symbols({'a', 'b'}));
  EXPECT_EQ(moves.front().positions, PosSet({at(1), at(2), at(3)}));
  EXPECT_EQ(moves.back().symbols, symbols({'c'}));
  EXPECT_EQ(moves.back().positions, PosSet({at(3)}));
}

// Moves that lead to many positions, as in a state of a long bounded
// repeat, met by follow sets of one to a few positions, some inside them
// (the inclusion test then looks positions up rather than walking). Per
// symbol, the target after add_move must be the target before it united
// with the follow set when the symbol was added, and no symbol may lie in
// two moves.
TEST(AddMove, EverySymbolLeadsToItsOldTargetPlusTheFollowSet) {
  std::mt19937 rng(7);
  Probe p("");
  for (int round = 0; round < 300; ++round) {
    Pattern::MoveList moves;
    std::vector<PosSet> target('a' + 6);
    for (int k = 0; k < 60; ++k) {
      SymbolSet s;
      for (int n = rng() % 3 + 1; n > 0; --n)
        s.insert(static_cast<uint16_t>('a' + rng() % 6));
      PosSet f;
      size_t size = rng() % 4 == 0 ? 40 + rng() % 300 : 1 + rng() % 3;
      while (f.size() < size)
        f.insert(at(rng() % 400).shifted(static_cast<uint16_t>(rng() % 3)));
      for (uint16_t c = 'a'; c < 'a' + 6; ++c)
        if (s.has(c))
          target[c].insert(f.begin(), f.end());
      p.add_move(moves, s, f);
      for (uint16_t c = 'a'; c < 'a' + 6; ++c) {
        const PosSet* found = nullptr;
        for (const auto& m : moves)
          if (m.symbols.has(c)) {
            ASSERT_EQ(found, nullptr) << "round " << round << ": '" << char(c) << "' in two moves";
            found = &m.positions;
          }
        ASSERT_EQ(found == nullptr ? PosSet() : *found, target[c])
            << "round " << round << ", move " << k << ", '" << char(c) << "'";
      }
    }
  }
}

TEST(PruneLazy, AcceptCutsLowerPositionsOfItsQuantifier) {
  Probe p("");
  Pos x = at(1).with_lazy(1), y = accept(1).with_lazy(1);
  PosSet s = {x, y};
  p.prune_lazy(s);
  EXPECT_EQ(s, PosSet({accept(1)}));

  PosSet two = {accept(1), accept(2), at(5)};
  p.prune_lazy(two);
  EXPECT_EQ(two, PosSet({at(5), accept(1)}));

  // Negative accepting positions all stay.
  PosSet negatives = {accept(1), accept(2).with_negative(), accept(3).with_negative(), accept(4)};
  p.prune_lazy(negatives);
  EXPECT_EQ(negatives,
            PosSet({accept(1), accept(2).with_negative(), accept(3).with_negative()}));

  // Greedy lazy positions lose their index; a plain lazy one ends the pass.
  PosSet greedy = {at(1).with_lazy(1), at(2).with_lazy(2).with_greedy()};
  p.prune_lazy(greedy);
  EXPECT_EQ(greedy, PosSet({at(2).with_greedy(), at(1).with_lazy(1)}));
}

TEST(ComputeMoves, MoveToNoPositionsIsDropped) {
  // An entry that a bounded repeat of zero left empty: the symbols lead
  // nowhere, so the state has no move for them.
  Probe p("ab");
  p.follow[at(0)] = {};
  p.follow[at(1)] = {accept(1)};
  Pattern::MoveList moves = p.moves_of({at(0), at(1)});
  ASSERT_EQ(moves.size(), 1u);
  EXPECT_EQ(moves.front().symbols, symbols({'b'}));
}

}  // namespace
