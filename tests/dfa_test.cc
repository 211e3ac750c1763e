// The DFA construction from hand-built follow maps and tries: the states
// made, their order, edges, accept numbers and counts, the merging of the
// string trie (also under option i) and the sharing of target states.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <regex>
#include <string>
#include <vector>

#include "tarnik/pattern"

namespace {

using tarnik::Pattern;
using Pos = Pattern::Pos;
using PosSet = Pattern::PosSet;
using DfaState = Pattern::DfaState;

Pos at(uint64_t loc) { return Pos(loc); }
Pos accept(uint32_t alternative) { return Pos(alternative).with_accept(); }

// A pattern whose DFA the test builds again, from maps and a trie given by
// the test or from a parse of the regex text, and then reads state by state
// (the compilation itself frees its states).
struct Probe : Pattern {
  explicit Probe(const std::string& text, const char* opts = nullptr) : Pattern(text, opts) {
    dfa_keeps_positions = true;
  }
  using Pattern::build_dfa;
  using Pattern::dfa_words;
  using Pattern::dfa_far_words;
  using Pattern::encode_opcodes;
  using Pattern::merge_edges;
  using Pattern::parse_regex;
  using Pattern::pos_set_hash;
  using Pattern::dfa_keeps_positions;

  FollowMap follow;
  ModifierMap modifiers;
  LookaheadMap lookaheads;
  PosSet start_set;
  std::vector<DfaState*> chain;

  void add_string(const char* s, int alternative) {
    StringTrie::Node* n = trie.root_node();
    for (; *s != '\0'; ++s)
      n = trie.child_node(n, static_cast<uint8_t>(*s));
    if (n->accept == 0)
      n->accept = alternative;
  }

  // The DFA from the maps and the trie the test filled.
  void build(size_t alternatives) {
    alt_ends.assign(alternatives, 0);
    build();
  }

  // The DFA of the regex text, parsed again.
  void parse_and_build() {
    alt_ends.clear();
    parse_regex(start_set, follow, modifiers, lookaheads);
    build();
  }

  void build() {
    alt_reached.clear();  // left from the compilation
    DfaState* start = states.new_state(trie.root, start_set);
    build_dfa(start, follow, modifiers, lookaheads);
    for (DfaState* s = start; s != nullptr; s = s->next)
      chain.push_back(s);
  }

  size_t number(const DfaState* s) const {
    for (size_t i = 0; i < chain.size(); ++i)
      if (chain[i] == s)
        return i;
    return ~size_t(0);
  }

  // The edges of state i as "lo-hi>target" items; bytes as characters.
  std::string edges(size_t i) const {
    std::string out;
    for (const auto& e : chain[i]->edges) {
      auto name = [](unsigned c) {
        return c > 32 && c < 127 ? std::string(1, static_cast<char>(c)) : std::to_string(c);
      };
      if (!out.empty())
        out += ' ';
      out += name(e.first);
      if (e.second.first != e.first)
        out += "-" + name(e.second.first);
      out += ">" + std::to_string(number(e.second.second));
    }
    return out;
  }

  // The state that the DFA reaches on s, or null when it gets stuck.
  const DfaState* state_after(const std::string& s) const {
    const DfaState* state = chain[0];
    for (unsigned char c : s) {
      auto e = state->edges.upper_bound(c);
      if (e == state->edges.begin())
        return nullptr;
      --e;
      if (e->second.first < c || e->second.second == nullptr)
        return nullptr;
      state = e->second.second;
    }
    return state;
  }

  // The accept number of the state reached on s; 0 when there is none.
  uint32_t run(const std::string& s) const {
    const DfaState* state = state_after(s);
    return state == nullptr ? 0 : state->accept;
  }
};

// "a*b": the start state loops on a and moves to the accepting state on b.
TEST(BuildDfa, StarThenCharacter) {
  Probe p("a*b");
  Pos a = at(0).with_greedy();
  p.follow[at(0)] = {a, at(2)};
  p.follow[at(2)] = {accept(1)};
  p.start_set = {a, at(2)};
  p.build(1);
  ASSERT_EQ(p.chain.size(), 2u);
  EXPECT_EQ(p.state_count, 2u);
  EXPECT_EQ(p.edge_count, 2u);
  EXPECT_EQ(p.edges(0), "a>0 b>1");
  EXPECT_EQ(p.edges(1), "");
  EXPECT_EQ(p.chain[0]->accept, 0u);
  EXPECT_EQ(p.chain[1]->accept, 1u);
  EXPECT_EQ(p.chain[0]->positions, PosSet({a, at(2)}));
  EXPECT_EQ(p.chain[1]->positions, PosSet({accept(1)}));
  EXPECT_EQ(p.alt_reached, std::vector<bool>({true}));
}

// "[a-z]x|[a-z]y": equal position sets reached from different states and
// symbols are one state.
TEST(BuildDfa, EqualPositionSetsShareOneState) {
  Probe p("[a-z]x|[a-z]y|q");
  p.follow[at(0)] = {at(5)};
  p.follow[at(5)] = {accept(1)};
  p.follow[at(7)] = {at(12)};
  p.follow[at(12)] = {accept(2)};
  p.start_set = {at(0), at(7)};
  p.build(3);
  // On a-z both lists move: to x@5 and y@12 together.
  EXPECT_EQ(p.edges(0), "a-z>1");
  EXPECT_EQ(p.edges(1), "x>2 y>3");
  EXPECT_EQ(p.edge_count, 28u);
  EXPECT_EQ(p.chain[2]->accept, 1u);
  EXPECT_EQ(p.chain[3]->accept, 2u);
  EXPECT_EQ(p.alt_reached, std::vector<bool>({true, true, false}));
  EXPECT_EQ(p.state_count, 4u);
}

TEST(BuildDfa, SymbolRunsBecomeEdges) {
  Probe p("[ac-d]");
  p.follow[at(0)] = {accept(1)};
  p.start_set = {at(0)};
  p.build(1);
  EXPECT_EQ(p.edges(0), "a>1 c-d>1");
  EXPECT_EQ(p.edge_count, 3u);
}

TEST(BuildDfa, LoopBackToStartFindsTheStartState) {
  // "(ab)*": b leads back to the start positions.
  Probe p("(ab)*");
  p.follow[at(1)] = {at(2)};
  p.follow[at(2)] = {at(1).with_greedy(), accept(1)};
  p.start_set = {at(1).with_greedy(), accept(1)};
  p.build(1);
  EXPECT_EQ(p.edges(0), "a>1");
  EXPECT_EQ(p.edges(1), "b>0");
  EXPECT_EQ(p.chain[0]->accept, 1u);
  EXPECT_EQ(p.state_count, 2u);
}

TEST(BuildDfa, AcceptBeyondAlternativesSetsNoFlag) {
  Probe p("a");
  p.follow[at(0)] = {accept(5)};
  p.start_set = {at(0)};
  p.build(2);
  EXPECT_EQ(p.chain[1]->accept, 5u);
  EXPECT_EQ(p.alt_reached, std::vector<bool>({false, false}));
}

TEST(BuildDfa, PlainStringsWalkTheTrie) {
  Probe p("abc|abd|ab");
  p.add_string("abc", 1);
  p.add_string("abd", 2);
  p.add_string("abc", 3);  // a repeated string keeps its first number
  p.build(3);
  ASSERT_EQ(p.chain.size(), 5u);
  EXPECT_EQ(p.edges(0), "a>1");
  EXPECT_EQ(p.edges(1), "b>2");
  EXPECT_EQ(p.edges(2), "c>3 d>4");
  EXPECT_EQ(p.chain[3]->accept, 1u);
  EXPECT_EQ(p.chain[4]->accept, 2u);
  EXPECT_EQ(p.edge_count, 4u);
  EXPECT_EQ(p.alt_reached, std::vector<bool>({true, true, false}));
  for (DfaState* s : p.chain)
    EXPECT_TRUE(s->positions.empty());
  EXPECT_EQ(p.trie.root, nullptr);  // released
}

// "ab|[a-c]x": 'a' leads to a state holding both the trie node and a copy of
// the list's positions; 'b' and 'c' keep the move's own target.
TEST(BuildDfa, TrieAndMoveShareTheirFirstByte) {
  Probe p("ab|[a-c]x");
  p.add_string("ab", 1);
  p.follow[at(3)] = {at(8)};
  p.follow[at(8)] = {accept(2)};
  p.start_set = {at(3)};
  p.build(2);
  ASSERT_EQ(p.chain.size(), 5u);
  EXPECT_EQ(p.edges(0), "a>1 b-c>2");
  EXPECT_EQ(p.chain[1]->positions, PosSet({at(8)}));
  EXPECT_EQ(p.chain[2]->positions, PosSet({at(8)}));
  EXPECT_EQ(p.edges(1), "b>3 x>4");
  EXPECT_EQ(p.edges(2), "x>4");
  EXPECT_EQ(p.chain[3]->accept, 1u);
  EXPECT_EQ(p.chain[4]->accept, 2u);
  EXPECT_EQ(p.run("ab"), 1u);
  EXPECT_EQ(p.run("ax"), 2u);
  EXPECT_EQ(p.run("cx"), 2u);
  EXPECT_EQ(p.run("a"), 0u);
}

TEST(BuildDfa, TrieUnderOptionIFoldsLettersToOneState) {
  Probe p("ab");
  p.options.i = true;
  p.add_string("ab", 1);
  p.build(1);
  ASSERT_EQ(p.chain.size(), 3u);
  EXPECT_EQ(p.edges(0), "A>1 a>1");
  EXPECT_EQ(p.edges(1), "B>2 b>2");
  EXPECT_EQ(p.edge_count, 4u);
  EXPECT_EQ(p.run("aB"), 1u);
}

// "(?i)if|[A-Z]+", with the list taking upper case only (as "\u" does): 'I'
// lies in the list's move and 'i' in none, so each gets its own state, and
// "I" and "IX" still match the second alternative.
TEST(BuildDfa, TrieUnderOptionIKeepsEachCaseWithItsOwnMove) {
  Probe p("(?i)if|[A-Z]+");
  p.options.i = true;
  p.add_string("if", 1);
  p.follow[at(7)] = {at(7), accept(2)};
  p.start_set = {at(7)};
  p.build(2);
  EXPECT_EQ(p.edges(0), "A-H>3 I>1 J-Z>3 i>2");
  const struct {
    const char* text;
    uint32_t accept;
  } runs[] = {{"I", 2},  {"IX", 2},  {"if", 1}, {"IF", 1}, {"iF", 1}, {"If", 1},
              {"IFX", 2}, {"i", 0}, {"ix", 0}, {"X", 2}, {"", 0}, {"ifx", 0}};
  for (const auto& r : runs)
    EXPECT_EQ(p.run(r.text), r.accept) << r.text;
}

TEST(BuildDfa, TrieUnderOptionISharesAStateWhenBothCasesShareAMove) {
  Probe p("(?i)ab|[a-zA-Z]x");
  p.options.i = true;
  p.add_string("ab", 1);
  p.follow[at(7)] = {at(15)};
  p.follow[at(15)] = {accept(2)};
  p.start_set = {at(7)};
  p.build(2);
  EXPECT_EQ(p.edges(0), "A>1 B-Z>2 a>1 b-z>2");
  EXPECT_EQ(p.run("Ab"), 1u);
  EXPECT_EQ(p.run("AB"), 1u);
  EXPECT_EQ(p.run("Ax"), 2u);
}

// (a|b)*a(a|b){n}: the n-th symbol from the end is an a; the DFA has 2^(n+1)
// states, built here from the positions a parser would give.
void set_up_nth_from_end(Probe& p, unsigned n) {
  Pos a1 = at(1).with_greedy(), b1 = at(3).with_greedy(), a2 = at(6);
  PosSet loop = {a1, b1, a2};
  p.follow[at(1)] = loop;
  p.follow[at(3)] = loop;
  p.follow[at(6)] = {at(8), at(10)};
  for (unsigned k = 0; k < n; ++k) {
    PosSet next;
    if (k + 1 < n)
      next = {at(8).shifted(k + 1), at(10).shifted(k + 1)};
    else
      next = {accept(1)};
    p.follow[at(8).shifted(k)] = next;
    p.follow[at(10).shifted(k)] = next;
  }
  p.start_set = loop;
}

TEST(BuildDfa, NthSymbolFromTheEnd) {
  for (unsigned n : {1, 3, 6}) {
    Probe p("(a|b)*a(a|b){n}");
    set_up_nth_from_end(p, n);
    p.build(1);
    EXPECT_EQ(p.state_count, size_t(2) << n) << n;
    // Every state moves on both a and b.
    EXPECT_EQ(p.edge_count, 2 * p.state_count) << n;
    for (unsigned len = 0; len <= n + 3; ++len)
      for (unsigned bits = 0; bits < (1u << len); ++bits) {
        std::string s;
        for (unsigned k = 0; k < len; ++k)
          s += (bits >> k) & 1 ? 'a' : 'b';
        bool match = len > n && s[len - n - 1] == 'a';
        EXPECT_EQ(p.run(s), match ? 1u : 0u) << s;
      }
  }
}

TEST(BuildDfa, StatesDropTheirPositionsUnlessKept) {
  Probe p("(a|b)*a(a|b){n}");
  set_up_nth_from_end(p, 4);
  p.dfa_keeps_positions = false;
  p.build(1);
  EXPECT_EQ(p.state_count, 32u);
  for (DfaState* s : p.chain) {
    EXPECT_TRUE(s->positions.empty());
    EXPECT_EQ(s->index, 0u);
  }
}

TEST(BuildDfa, LazyStartPositionsArePruned) {
  // The start set holds an accepting position under a lazy quantifier.
  Probe p("a*?");
  p.follow[at(0)] = {at(0).with_lazy(1), accept(1).with_lazy(1)};
  p.start_set = {at(0).with_lazy(1), accept(1).with_lazy(1)};
  p.build(1);
  EXPECT_EQ(p.chain[0]->positions, PosSet({accept(1)}));
  EXPECT_EQ(p.chain[0]->accept, 1u);
  EXPECT_EQ(p.state_count, 1u);
}

// Meta edges. A word-boundary, line or buffer test leads to the positions
// of the state it leaves united with the move's, so the bytes after the
// test are followed from there; a test whose move adds nothing gets no
// edge. The indentation tests lead to the move's positions alone.
// A byte at 0, a test (an escape) at 1, a byte at 3, then the accept.
void set_up_test_between_bytes(Probe& p) {
  p.follow[at(0)] = {at(1)};
  p.follow[at(1)] = {at(3)};
  p.follow[at(3)] = {accept(1)};
  p.start_set = {at(0)};
  p.build(1);
}

TEST(BuildDfa, TestsLeadToTheUnionWithTheirState) {
  // "a\Bb": NWE (0x102) after a, then b.
  Probe p("a\\Bb");
  set_up_test_between_bytes(p);
  ASSERT_EQ(p.chain.size(), 4u);
  EXPECT_EQ(p.edges(0), "a>1");
  EXPECT_EQ(p.edges(1), "258>2");
  EXPECT_EQ(p.chain[2]->positions, PosSet({at(1), at(3)}));
  // The union's own NWE move adds nothing: no edge back to itself.
  EXPECT_EQ(p.edges(2), "b>3");
  EXPECT_EQ(p.chain[3]->accept, 1u);
  EXPECT_EQ(p.edge_count, 3u);
}

TEST(BuildDfa, TheUnionAcceptsTheLowestRuleOfItsPositions) {
  // "a|a$": after a, rule 1 accepts and rule 2 waits for EOB (0x10A).
  Probe p("a|a$");
  p.follow[at(0)] = {accept(1)};
  p.follow[at(2)] = {at(3)};
  p.follow[at(3)] = {accept(2)};
  p.start_set = {at(0), at(2)};
  p.build(2);
  EXPECT_EQ(p.edges(0), "a>1");
  EXPECT_EQ(p.chain[1]->positions, PosSet({at(3), accept(1)}));
  EXPECT_EQ(p.edges(1), "266>2");
  EXPECT_EQ(p.chain[2]->positions, PosSet({at(3), accept(1), accept(2)}));
  EXPECT_EQ(p.chain[2]->accept, 1u);
  EXPECT_EQ(p.alt_reached, std::vector<bool>({true, false}));
}

TEST(BuildDfa, IndentationTestsKeepTheMovesOwnTarget) {
  const struct {
    const char* regex;  // x, an indentation test at 1, then y at 3
    const char* edge;   // the test's edge from the state after x
  } cases[] = {{"x\\iy", "268>2"}, {"x\\jy", "269>2"}, {"x\\ky", "267>2"}};
  for (const auto& c : cases) {
    Probe p(c.regex);
    set_up_test_between_bytes(p);
    ASSERT_EQ(p.chain.size(), 4u) << c.regex;
    EXPECT_EQ(p.edges(1), c.edge) << c.regex;
    EXPECT_EQ(p.chain[2]->positions, PosSet({at(3)})) << c.regex;
  }
}

// "ab|\\<y": the start state continues the trie root and has the positions
// of the second alternative. Its BWE edge (0x105) leads to a new state
// that continues the root too, with y added; such a state is never looked
// up, and its trie bytes get states of their own.
TEST(BuildDfa, ATestFromATrieStateKeepsTheTrieNode) {
  Probe p("ab|\\<y");
  p.add_string("ab", 1);
  p.follow[at(3)] = {at(5)};
  p.follow[at(5)] = {accept(2)};
  p.start_set = {at(3)};
  p.build(2);
  EXPECT_EQ(p.edges(0), "a>1 261>2");
  EXPECT_EQ(p.chain[2]->positions, PosSet({at(3), at(5)}));
  EXPECT_EQ(p.edges(2), "a>4 y>5");
  EXPECT_EQ(p.edges(1), "b>3");
  EXPECT_EQ(p.edges(4), "b>6");
  EXPECT_EQ(p.chain[3]->accept, 1u);
  EXPECT_EQ(p.chain[5]->accept, 2u);
  EXPECT_EQ(p.chain[6]->accept, 1u);
}

// From regex text: every word-boundary, line or buffer edge leads to a
// strictly larger set of positions that holds its state's, so chains of
// them end, and the target never accepts a higher rule than its state.
TEST(DfaFromRegex, TestEdgesGrowTheirState) {
  const char* regexes[] = {
      "(?m)x*^b",     "(?m)(?:^a)",  "a\\Bb",         "(^)+z",      "(\\b)+z", "(^|$)+z",
      "\\bab\\b|a",   "(?m)^a|b^c",  "(?m)a$|a\\n",   "a\\b\\b\\B?b", "(?m)(?:$\\n?^)*x",
      "\\<[a-z]+\\>|\\w", "a\\z|\\Ab",
  };
  for (const char* regex : regexes) {
    Probe p(regex);
    p.parse_and_build();
    size_t tests = 0;
    for (const DfaState* s : p.chain) {
      for (const auto& e : s->edges) {
        if (e.first < Pattern::NWB || e.first > Pattern::EOB)
          continue;
        ++tests;
        const DfaState* t = e.second.second;
        ASSERT_NE(t, nullptr) << regex;
        EXPECT_NE(t, s) << regex;
        EXPECT_TRUE(std::includes(t->positions.begin(), t->positions.end(), s->positions.begin(),
                                  s->positions.end()))
            << regex << " state " << p.number(s);
        EXPECT_GT(t->positions.size(), s->positions.size()) << regex;
        if (s->accept != 0) {
          EXPECT_LE(t->accept, s->accept) << regex;
        }
      }
    }
    EXPECT_GT(tests, 0u) << regex;
  }
}

// A test that holds holds again at the same place, so its edge leads
// straight to the end of the run: no state behind a test has an edge on
// that test again, and a repeated test makes a few states, not a chain of
// one per copy.
TEST(DfaFromRegex, ARunOfOneTestIsOneState) {
  const struct {
    const char* regex;
    size_t most;  // states at most
  } cases[] = {
      {"x\\A{300}y", 4}, {"x\\A{8044}y", 4}, {"(\\b){60}a", 4}, {"(?m)(^){40}z", 4}, {"a\\B{100}b", 4},
      {"(?m)(?:$\\n?^)*x", 6}, {"a\\b\\b\\B?b", 8}, {"(^|$)+z", 6},
  };
  for (const auto& c : cases) {
    Probe p(c.regex);
    p.parse_and_build();
    EXPECT_LE(p.chain.size(), c.most) << c.regex;
    for (const DfaState* s : p.chain)
      for (const auto& e : s->edges)
        for (unsigned t = std::max<unsigned>(e.first, Pattern::NWB);
             t <= std::min<unsigned>(e.second.first, Pattern::EOB); ++t) {
          const DfaState* target = e.second.second;
          for (const auto& f : target->edges)
            EXPECT_FALSE(f.first <= t && t <= f.second.first)
                << c.regex << ": state " << p.number(target) << " has an edge on " << t
                << " again";
        }
  }
}

// A union that continues the trie is found again like any other state:
// made anew at each test, with the trie walk after it, such states doubled
// with every byte of the string alternative.
TEST(DfaFromRegex, UnionsThatContinueTheTrieAreShared) {
  const char* regexes[] = {"^.*|abcdefghijklmnop", "\\b.*|abcdefghijklmnop",
                           "(?m)^a.*|abcdefghijklmnop", "#.*\\A|abcdefghijklmnop|x"};
  for (const char* regex : regexes) {
    Probe p(regex);
    p.parse_and_build();
    EXPECT_LT(p.chain.size(), 200u) << regex;
  }
}

TEST(PosSetHash, SumsFoldedValues) {
  EXPECT_EQ(Probe::pos_set_hash({}), 0);
  uint64_t v = (uint64_t(3) << 32) | 0x12345678;
  uint16_t h = static_cast<uint16_t>(v ^ (v >> 24));
  EXPECT_EQ(Probe::pos_set_hash({Pos(v)}), h);
  EXPECT_EQ(Probe::pos_set_hash({Pos(v), Pos(7)}), static_cast<uint16_t>(h + 7));
}

// From regex text, through the parser.

TEST(DfaFromRegex, PlainStringsShareTheirPrefix) {
  Probe p("ab|ac");
  p.parse_and_build();
  ASSERT_EQ(p.chain.size(), 4u);
  EXPECT_EQ(p.edges(0), "a>1");
  EXPECT_EQ(p.edges(1), "b>2 c>3");
  EXPECT_EQ(p.chain[2]->accept, 1u);
  EXPECT_EQ(p.chain[3]->accept, 2u);
  EXPECT_EQ(p.edge_count, 3u);
  EXPECT_EQ(p.alt_reached, std::vector<bool>({true, true}));
}

TEST(DfaFromRegex, StarThenCharacter) {
  Probe p("a*b");
  p.parse_and_build();
  ASSERT_EQ(p.chain.size(), 2u);
  EXPECT_EQ(p.edges(0), "a>0 b>1");
  EXPECT_EQ(p.chain[1]->accept, 1u);
  EXPECT_EQ(p.chain[1]->positions, PosSet({accept(1)}));
}

TEST(DfaFromRegex, LookaheadHeadsAndTails) {
  Probe p("x(?=a)|y(?=b)|z(?=c)");
  p.parse_and_build();
  const char* heads[] = {"x", "y", "z"};
  const char* tails[] = {"xa", "yb", "zc"};
  for (uint16_t n = 0; n < 3; ++n) {
    const DfaState* h = p.state_after(heads[n]);
    const DfaState* t = p.state_after(tails[n]);
    ASSERT_NE(h, nullptr);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(h->heads, std::set<uint16_t>({n})) << heads[n];
    EXPECT_EQ(t->tails, std::set<uint16_t>({n})) << tails[n];
    EXPECT_EQ(t->accept, n + 1u) << tails[n];
  }
}

TEST(DfaFromRegex, LazyQuantifierStopsAtTheFirstEnd) {
  Probe lazy("a.*?b");
  lazy.parse_and_build();
  const DfaState* s = lazy.state_after("axb");
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->accept, 1u);
  EXPECT_TRUE(s->edges.empty());
  EXPECT_EQ(lazy.state_after("axbxb"), nullptr);

  Probe greedy("a.*b");
  greedy.parse_and_build();
  EXPECT_FALSE(greedy.state_after("axb")->edges.empty());
  EXPECT_EQ(greedy.run("axbxb"), 1u);
}

TEST(DfaFromRegex, NegativePatternSetsRedo) {
  Probe p("(?^ab)|a.");
  p.parse_and_build();
  const DfaState* ab = p.state_after("ab");
  const DfaState* ac = p.state_after("ac");
  ASSERT_NE(ab, nullptr);
  ASSERT_NE(ac, nullptr);
  EXPECT_TRUE(ab->redo);
  EXPECT_FALSE(ac->redo);
  EXPECT_EQ(ac->accept, 2u);
}

TEST(DfaFromRegex, OptionIKeepsTheCasesOfATrieLetterApart) {
  Probe p("(?i)if|\\u+");
  p.parse_and_build();
  const struct {
    const char* text;
    uint32_t accept;
  } runs[] = {{"I", 2}, {"IX", 2}, {"if", 1}, {"IF", 1}, {"iF", 1},
              {"X", 2}, {"x", 0}, {"i", 0}, {"IFX", 2}};
  for (const auto& r : runs)
    EXPECT_EQ(p.run(r.text), r.accept) << r.text;
}

// An escaped capital ("\\G") in a plain string: under option i both of
// its cases lead to it, also when the state has moves of its own.
TEST(DfaFromRegex, OptionIReachesACapitalStoredInTheTrie) {
  for (const char* regex : {"(?i)\\G|[0-9]x", "(?i)\\G"}) {
    Probe p(regex);
    p.parse_and_build();
    EXPECT_EQ(p.run("G"), 1u) << regex;
    EXPECT_EQ(p.run("g"), 1u) << regex;
  }
}

TEST(DfaFromRegex, OptionIFoldsPlainStrings) {
  Probe p("ab", "i");
  p.parse_and_build();
  EXPECT_EQ(p.edges(0), "A>1 a>1");
  EXPECT_EQ(p.edge_count, 4u);
}

// The construction's word count is the encoder's: the table limit is found
// while the states are built, and never early.
TEST(DfaFromRegex, WordCountIsTheEncodersCount) {
  const char* regexes[] = {
      "ab|ac",        "a*b",      "x(?=a)|y(?=b)|z(?=c)", "(?^ab)|a.", "[a-z]+|[0-9]+|if|int",
      "\\bfoo\\b|$", "(a|b)*a(a|b){4}", ".*", "[^a]x|\\w+\\s", "(?i)if|\\u+",
  };
  for (const char* regex : regexes) {
    Probe p(regex);
    p.parse_and_build();
    std::string text = p.regex;
    p.clear();  // frees the table of the compilation
    p.regex = text;
    p.merge_edges(p.chain[0]);
    p.encode_opcodes(p.chain[0]);
    EXPECT_EQ(p.dfa_words, p.code_size) << regex;
  }
}

// Past 0xFFFE words the encoder adds FAR words, and the construction stops
// at the limit on the FAR words it knows of: those must never be more than
// the table gets, or a regex whose table fits would be refused.
TEST(DfaFromRegex, FarWordsNeverOverstateTheTable) {
  Probe p("[ab]*a[ab]{14}");
  p.parse_and_build();
  std::string text = p.regex;
  p.clear();
  p.regex = text;
  p.merge_edges(p.chain[0]);
  p.encode_opcodes(p.chain[0]);
  EXPECT_GT(p.dfa_words, 0xFFFEu);
  EXPECT_GT(p.dfa_far_words, 0u);
  EXPECT_LE(p.dfa_words + p.dfa_far_words, p.code_size);
}

// Random regexes over a, b and c against std::regex on every string of up
// to five symbols: whole-string acceptance only, since longest match and
// ECMAScript's leftmost-first choice differ in what they report.
// std::regex loops on a repeated group that can match the empty string, so
// such a group is only ever made optional.
struct RegexGenerator {
  std::mt19937 rng{20261221};
  bool nullable = false;  // of the last piece made

  int pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng); }

  std::string atom(int depth) {
    nullable = false;
    switch (pick(depth > 0 ? 7 : 5)) {
      case 0: return "a";
      case 1: return "b";
      case 2: return std::string(1, "abc"[pick(3)]) + "c";
      case 3: return pick(2) ? "[ab]" : "[^a]";
      case 4: return ".";
      default: return "(" + alternation(depth - 1) + ")";
    }
  }
  std::string quantified(int depth) {
    std::string a = atom(depth);
    int q = pick(7);
    if (nullable && q != 2)
      return a;
    switch (q) {
      case 0: nullable = true; return a + "*";
      case 1: return a + "+";
      case 2: nullable = true; return a + "?";
      case 3: {
        int lo = pick(3);
        nullable = lo == 0;
        return a + "{" + std::to_string(lo) + "," + std::to_string(lo + pick(2)) + "}";
      }
      default: return a;
    }
  }
  std::string sequence(int depth) {
    std::string s;
    bool all = true;
    for (int n = 1 + pick(3); n > 0; --n) {
      s += quantified(depth);
      all = all && nullable;
    }
    nullable = all;
    return s;
  }
  std::string alternation(int depth) {
    std::string s = sequence(depth);
    bool any = nullable;
    for (int n = pick(3); n > 0; --n) {
      s += "|" + sequence(depth);
      any = any || nullable;
    }
    nullable = any;
    return s;
  }
};

// Every string over the given symbols of up to max_length of them.
std::vector<std::string> all_strings(const std::string& symbols, size_t max_length) {
  std::vector<std::string> strings = {""};
  for (size_t i = 0; i < strings.size() && strings[i].size() < max_length; ++i)
    for (char c : symbols)
      strings.push_back(strings[i] + c);
  return strings;
}

TEST(DfaFromRegex, AgreesWithStdRegexOnWholeStrings) {
  std::vector<std::string> strings = all_strings("abc", 5);
  RegexGenerator gen;
  for (int k = 0; k < 300; ++k) {
    std::string regex = gen.alternation(2);
    std::regex standard(regex, std::regex::ECMAScript);
    Probe p(regex);
    p.parse_and_build();
    for (const std::string& s : strings)
      ASSERT_EQ(p.run(s) != 0, std::regex_match(s, standard)) << regex << " on \"" << s << "\"";
  }
}

// Under option i the plain-string alternatives ("ab|cc") share states with
// the others on both cases of their letters.
TEST(DfaFromRegex, AgreesWithStdRegexUnderOptionI) {
  std::vector<std::string> strings = all_strings("abcAC", 4);
  RegexGenerator gen;
  for (int k = 0; k < 150; ++k) {
    std::string regex = gen.alternation(1);
    std::regex standard(regex, std::regex::ECMAScript | std::regex::icase);
    Probe p(regex, "i");
    p.parse_and_build();
    for (const std::string& s : strings)
      ASSERT_EQ(p.run(s) != 0, std::regex_match(s, standard)) << regex << " on \"" << s << "\"";
  }
}

}  // namespace
