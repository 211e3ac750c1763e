// Edge merging and opcode encoding on DFA states built by hand: the words of
// single states against words derived by hand, and large chains of states
// (FAR words) checked both by their layout and by running the table with a
// small reader that follows edges the way the matcher does.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "hand_dfa.h"

namespace {

using hand_dfa::Opcode;
using hand_dfa::Pattern;
using hand_dfa::State;
using Probe = hand_dfa::Dfa;

// Runs the table over the whole input and returns the rule that the state
// reached at the end accepts; 0 when the input halts on the way or that
// state accepts nothing.
uint32_t run(const std::vector<Opcode>& words, const std::string& input) {
  uint32_t at = 0;
  for (unsigned char c : input) {
    long next = hand_dfa::step(words, at, c);
    EXPECT_NE(next, -2) << "no edge for byte " << int(c);
    if (next < 0)
      return 0;
    at = static_cast<uint32_t>(next);
  }
  return words[at] >> 24 == 0xFE ? words[at] & 0xFFFFFF : 0;
}

TEST(Encoder, SingleStates) {
  {
    Probe p;
    p.add();
    EXPECT_EQ(p.encode(), (std::vector<Opcode>{0x00FFFFFF}));
  }
  {
    // No edge starts at byte 0, so the halt edge covers all bytes and
    // stands last; 'a' finds its own edge first.
    Probe p;
    State* s = p.add();
    State* t = p.add();
    s->accept = 3;
    Probe::edge(s, 'a', 'a', t);
    EXPECT_EQ(p.encode(), (std::vector<Opcode>{0xFE000003, 0x61610003, 0x00FFFFFF, 0x00FFFFFF}));
  }
  {
    Probe p;
    State* s = p.add();
    State* t = p.add();
    Probe::edge(s, 0x00, 0x7F, s);
    Probe::edge(s, 0x80, 0xFF, t);
    EXPECT_EQ(p.encode(), (std::vector<Opcode>{0x80FF0002, 0x007F0000, 0x00FFFFFF}));
  }
  {
    // The halt edge stands where its lo puts it, between the two edges.
    Probe p;
    State* s = p.add();
    Probe::edge(s, 0x00, 0x09, s);
    Probe::edge(s, 0x14, 0x1E, s);
    EXPECT_EQ(p.encode(), (std::vector<Opcode>{0x141E0000, 0x0AFFFFFF, 0x00090000}));
    EXPECT_EQ(s->edges.count(0x0A), 1u);
    EXPECT_EQ(s->edges[0x0A].second, nullptr);
  }
}

TEST(Encoder, ActionWordsAndMetaEdges) {
  {
    Probe p;
    State* s = p.add();
    State* t = p.add();
    s->accept = 2;
    s->tails = {5, 1};
    s->heads = {4, 0};
    Probe::edge(s, Pattern::BOL, Pattern::BOL, t);
    Probe::edge(s, Pattern::DED, Pattern::DED, t);
    // DED sorts above BOL, so its word comes first.
    EXPECT_EQ(p.encode(), (std::vector<Opcode>{0xFE000002, 0xFC000001, 0xFC000005, 0xFB000000,
                                               0xFB000004, 0x0D000008, 0x07000008, 0x00FFFFFF,
                                               0x00FFFFFF}));
  }
  {
    // A meta run is one word per symbol, ascending; merging leaves it alone.
    Probe p;
    State* s = p.add();
    State* t = p.add();
    Probe::edge(s, 0x101, 0x103, t);
    Probe::edge(s, 0x104, 0x104, t);
    EXPECT_EQ(p.encode(), (std::vector<Opcode>{0x04000005, 0x01000005, 0x02000005, 0x03000005,
                                               0x00FFFFFF, 0x00FFFFFF}));
  }
  {
    Probe p;
    State* s = p.add();
    s->accept = 7;
    s->redo = true;
    EXPECT_EQ(p.encode(), (std::vector<Opcode>{0xFD000000, 0x00FFFFFF}));
  }
  {
    Probe p;
    State* s = p.add();
    s->accept = 0x1000000;
    EXPECT_EQ(p.encode(), (std::vector<Opcode>{0xFEFDFFFF, 0x00FFFFFF}));
    EXPECT_EQ(s->accept, 0xFDFFFFu);
  }
}

TEST(Encoder, MergeEdges) {
  // The words of the merged state S, then T and U (one HALT word each).
  struct Case {
    const char* what;
    std::vector<std::pair<uint16_t, uint16_t>> edges;
    std::vector<int> targets;  // 0 = T, 1 = U
    std::vector<Opcode> words;
  };
  const Case cases[] = {
      {"a b d to T enclose c to U",
       {{'a', 'a'}, {'b', 'b'}, {'c', 'c'}, {'d', 'd'}},
       {0, 0, 1, 0},
       {0x63630004, 0x61640003, 0x00FFFFFF}},
      {"a gap keeps edges apart", {{'a', 'a'}, {'c', 'c'}}, {0, 0},
       {0x63630003, 0x61610003, 0x00FFFFFF}},
      {"edges up to the last byte merge", {{0xFE, 0xFE}, {0xFF, 0xFF}}, {0, 0},
       {0xFEFF0002, 0x00FFFFFF}},
      {"an edge ending at 0xFF stops the state", {{0x00, 0xFF}}, {0}, {0x00FF0001}},
      {"the chain from 0 reaches 0xFF after merging", {{0x00, 0x40}, {0x41, 0xFF}}, {0, 0},
       {0x00FF0001}},
      {"enclosed edges merge among themselves",
       {{'a', 'a'}, {'b', 'b'}, {'c', 'c'}, {'d', 'd'}},
       {0, 1, 1, 0},
       {0x62630004, 0x61640003, 0x00FFFFFF}},
      {"an enclosed edge does not bridge a gap of its own",
       {{'a', 'a'}, {'b', 'b'}, {'c', 'c'}, {'d', 'd'}, {'e', 'e'}},
       {0, 1, 0, 1, 0},
       {0x64640005, 0x62620005, 0x61650004, 0x00FFFFFF}},
  };
  for (const Case& c : cases) {
    Probe p;
    State* s = p.add();
    State* t = p.add();
    State* u = p.add();
    for (size_t i = 0; i < c.edges.size(); ++i)
      Probe::edge(s, c.edges[i].first, c.edges[i].second, c.targets[i] == 0 ? t : u);
    std::vector<Opcode> words = c.words;
    words.push_back(0x00FFFFFF);
    words.push_back(0x00FFFFFF);
    EXPECT_EQ(p.encode(), words) << c.what;
  }
}

// A chain of n states, each with [a-z] to the next, then an accepting state.
std::vector<Opcode> chain(Probe& p, size_t n, bool back_to_start = false) {
  State* start = p.add();
  State* s = start;
  for (size_t i = 0; i < n; ++i) {
    State* t = p.add();
    Probe::edge(s, 'a', 'z', t);
    s = t;
  }
  s->accept = 1;
  if (back_to_start)
    Probe::edge(s, '0', '0', start);
  return p.encode();
}

size_t far_words(const std::vector<Opcode>& words) {
  size_t n = 0;
  for (size_t i = 0; i + 1 < words.size(); ++i)
    if ((words[i] & 0xFFFF) == 0xFFFE && (words[i + 1] >> 24) == 0xFF)
      ++n, ++i;
  return n;
}

TEST(Encoder, TablesWithoutFarWords) {
  // 32766 two-word states and the accepting state: 0xFFFE words, one pass.
  Probe p;
  std::vector<Opcode> words = chain(p, 32766);
  ASSERT_EQ(words.size(), 0xFFFEu);
  EXPECT_EQ(far_words(words), 0u);
  EXPECT_EQ(words[0xFFFE - 4], 0x617AFFFC);
  EXPECT_EQ(run(words, std::string(32766, 'q')), 1u);
  EXPECT_EQ(run(words, std::string(32765, 'q')), 0u);
}

TEST(Encoder, FarWordsFromTheFirstPassIndex) {
  // One word more (a tail on the last state) needs the second pass: every
  // edge to a state whose first-pass index is 0x7FFF or more gets a FAR word.
  Probe p;
  State* start = p.add();
  State* s = start;
  for (int i = 0; i < 32766; ++i) {
    State* t = p.add();
    Probe::edge(s, 'a', 'z', t);
    s = t;
  }
  s->accept = 1;
  s->tails = {0};
  std::vector<Opcode> words = p.encode();
  // States 0..16382 keep two words; states 16383..32765 have three.
  ASSERT_EQ(words.size(), 16383u * 2 + 16383u * 3 + 3);
  EXPECT_EQ(far_words(words), 16383u);
  EXPECT_EQ(words[32764], 0x617A7FFE);  // state 16382 -> first-pass index 32766
  EXPECT_EQ(words[32766], 0x617AFFFE);  // state 16383 -> first-pass index 32768
  EXPECT_EQ(words[32767], 0xFF008001);
  EXPECT_EQ(run(words, std::string(32766, 'k')), 1u);
  EXPECT_EQ(run(words, std::string(32765, 'k')), 0u);
}

TEST(Encoder, FarWordEvenWhenTheFinalIndexFits) {
  // State 0 -> state X whose first-pass index is 0x7FFF; X's final index
  // is 0x8000 and would fit, but the rule decides by the first pass.
  Probe p;
  State* s = p.add();
  for (int i = 0; i < 32765; ++i)
    p.add();  // one HALT word each, at 2..32766
  State* x = p.add();
  Probe::edge(s, 'a', 'a', x);
  for (int i = 0; i < 32768; ++i)
    p.add();  // enough to pass 0xFFFE words
  std::vector<Opcode> words = p.encode();
  EXPECT_EQ(x->first_index, 0x7FFFu);
  EXPECT_EQ(x->index, 0x8000u);
  EXPECT_EQ(words[0], 0x6161FFFE);
  EXPECT_EQ(words[1], 0xFF008000);
  EXPECT_EQ(words[2], 0x00FFFFFF);
}

TEST(Encoder, EdgesBackNeverFar) {
  // [a-z]{40000} has 23,617 FAR words; an edge from the last state back to
  // the start keeps its 16-bit index.
  Probe p;
  std::vector<Opcode> words = chain(p, 40000, true);
  ASSERT_EQ(words.size(), 103619u + 1);
  EXPECT_EQ(far_words(words), 23617u);
  EXPECT_EQ(words[words.size() - 2], 0x30300000);
  EXPECT_EQ(run(words, std::string(40000, 'z')), 1u);
  EXPECT_EQ(run(words, std::string(40000, 'z') + "0" + std::string(40000, 'y')), 1u);
  EXPECT_EQ(run(words, std::string(40000, 'z') + "0" + std::string(39999, 'y')), 0u);
}

// Whole compilations of small regexes against tables derived by hand from
// the parser, the move computation and the DFA construction: lookahead
// marks, lazy repetition, negative patterns, meta edges (anchors, word
// boundaries, indentation), merging and halt edges placed by their lo.
TEST(Encoder, CompiledTables) {
  struct Case {
    const char* regex;
    std::vector<Opcode> words;
  };
  const Case cases[] = {
      // 'a' at 0, then the state with the lookahead head, then the state
      // where b and the lookahead end.
      {"a(?=b)",
       {0x61610002, 0x00FFFFFF, 0xFB000000, 0x62620005, 0x00FFFFFF, 0xFE000001, 0xFC000000,
        0x00FFFFFF}},
      // Lookaheads are numbered across the alternatives: 0, 1, 2.
      {"x(?=a)|y(?=b)|z(?=c)",
       {0x7A7A000A, 0x79790007, 0x78780004, 0x00FFFFFF, 0xFB000000, 0x6161000D, 0x00FFFFFF,
        0xFB000001, 0x62620010, 0x00FFFFFF, 0xFB000002, 0x63630013, 0x00FFFFFF, 0xFE000001,
        0xFC000000, 0x00FFFFFF, 0xFE000002, 0xFC000001, 0x00FFFFFF, 0xFE000003, 0xFC000002,
        0x00FFFFFF}},
      // The first 'b' after 'a' ends the lazy repeat: its state has no
      // edges. [11..255] was merged over the 'b' edge; the halt edge for
      // '\n' stands where its lo puts it, below that edge.
      {"a.*?b",
       {0x61610002, 0x00FFFFFF, 0x62620006, 0x0BFF0008, 0x0AFFFFFF, 0x00090008, 0xFE000001,
        0x00FFFFFF, 0x62620006, 0x0BFF0008, 0x0AFFFFFF, 0x00090008}},
      // The trie's "a" (rule 2) shares the state after 'a' with the
      // negative pattern, whose end writes REDO.
      {"(?^ab)|a",
       {0x61610002, 0x00FFFFFF, 0xFE000002, 0x62620005, 0x00FFFFFF, 0xFD000000, 0x00FFFFFF}},
      // A leading anchor is linked behind its sequence and tested last.
      {"^ab",
       {0x61610002, 0x00FFFFFF, 0x62620004, 0x00FFFFFF, 0x09000006, 0x00FFFFFF, 0xFE000001,
        0x00FFFFFF}},
      {"a$", {0x61610002, 0x00FFFFFF, 0x0A000004, 0x00FFFFFF, 0xFE000001, 0x00FFFFFF}},
      {"(?m)a$", {0x61610002, 0x00FFFFFF, 0x08000004, 0x00FFFFFF, 0xFE000001, 0x00FFFFFF}},
      {"a\\>", {0x61610002, 0x00FFFFFF, 0x06000004, 0x00FFFFFF, 0xFE000001, 0x00FFFFFF}},
      // \b in the middle: one edge on the run BWE..EWE, two words.
      {"x\\b",
       {0x78780002, 0x00FFFFFF, 0x05000005, 0x06000005, 0x00FFFFFF, 0xFE000001, 0x00FFFFFF}},
      {"\\ia", {0x0C000002, 0x00FFFFFF, 0x61610004, 0x00FFFFFF, 0xFE000001, 0x00FFFFFF}},
      // The state behind EOB holds the accept of rule 1 as well as rule 2's
      // and takes the lower.
      {"a|a$",
       {0x61610002, 0x00FFFFFF, 0xFE000001, 0x0A000005, 0x00FFFFFF, 0xFE000001, 0x00FFFFFF}},
      // The state behind NWE (at 4) moves on b, which the test left to it.
      {"a\\Bb",
       {0x61610002, 0x00FFFFFF, 0x02000004, 0x00FFFFFF, 0x62620006, 0x00FFFFFF, 0xFE000001,
        0x00FFFFFF}},
      // Two ranges with a gap: the halt edge for the gap stands between.
      {"[\\x00-\\x09\\x14-\\x1e]",
       {0x141E0003, 0x0AFFFFFF, 0x00090003, 0xFE000001, 0x00FFFFFF}},
      // The trie takes 'q' out of [a-z]; merging joins [a-p] and [r-z]
      // again across it.
      {"[a-z]x|qy",
       {0x71710003, 0x617A0006, 0x00FFFFFF, 0x79790008, 0x7878000A, 0x00FFFFFF, 0x7878000A,
        0x00FFFFFF, 0xFE000002, 0x00FFFFFF, 0xFE000001, 0x00FFFFFF}},
      // c leads to the trie, and [a-d] was once merged over it.
      {"[abd]z|cz",
       {0x63630003, 0x61640005, 0x00FFFFFF, 0x7A7A0007, 0x00FFFFFF, 0x7A7A0009, 0x00FFFFFF,
        0xFE000002, 0x00FFFFFF, 0xFE000001, 0x00FFFFFF}},
  };
  for (const Case& c : cases) {
    Pattern p(c.regex, "r");
    EXPECT_EQ(std::vector<Opcode>(p.code, p.code + p.code_size), c.words) << c.regex;
  }
}

TEST(Encoder, LargeCompiledTable) {
  // [a-z]{40000}: every edge to a state whose first-pass index is 0x7FFF or
  // more carries a FAR word.
  Pattern p("[a-z]{40000}");
  std::vector<Opcode> words(p.code, p.code + p.code_size);
  ASSERT_EQ(words.size(), 103619u);
  EXPECT_EQ(far_words(words), 23617u);
  EXPECT_EQ(words[32766], 0x617AFFFE);
  EXPECT_EQ(words[32767], 0xFF008001);
  EXPECT_EQ(run(words, std::string(40000, 'm')), 1u);
  EXPECT_EQ(run(words, std::string(39999, 'm')), 0u);
}

// The limit on the table size, in both sizing passes. A meta run far wider
// than the real meta symbols counts one word per symbol, which reaches the
// limit with a few hundred states; nothing is written or allocated, since
// the sizing throws first.
void expect_limit(Probe& p, const char* what) {
  p.regex = "a{9999}";
  try {
    p.encode();
    ADD_FAILURE() << what << ": no error";
  } catch (const tarnik::regex_error& e) {
    EXPECT_EQ(e.code, tarnik::regex_error::exceeds_limits) << what;
    EXPECT_EQ(e.pos, 7u) << what;
  }
  EXPECT_EQ(p.code, hand_dfa::halt_table()) << what;
  EXPECT_EQ(p.code_size, 0u) << what;
}

TEST(Encoder, TableSizeLimit) {
  {
    // 256 runs of 0xFEFF words and their halt words: 0xFF0000 words.
    Probe p;
    for (int i = 0; i < 256; ++i)
      Probe::edge(p.add(), 0x101, 0xFFFF, nullptr);
    expect_limit(p, "first pass");
  }
  {
    // 200 such states fit in the first pass; the FAR words of the second
    // pass, one per meta word to the state ahead, pass the limit.
    Probe p;
    State* s = p.add();
    for (int i = 0; i < 200; ++i) {
      State* t = p.add();
      Probe::edge(s, 0x101, 0xFFFF, t);
      s = t;
    }
    expect_limit(p, "second pass");
  }
}

TEST(Encoder, RandomDfasKeepEveryTransition) {
  // Merging stretches edges over others and the encoder adds halt edges;
  // every byte must still lead where the DFA's own edges lead, with and
  // without FAR words.
  std::mt19937 rng(1221);
  for (int round = 0; round < 60; ++round) {
    Probe p;
    bool large = round % 20 == 19;
    int n = large ? 20000 : 2 + static_cast<int>(rng() % 8);
    std::vector<State*> s;
    for (int i = 0; i < n; ++i)
      s.push_back(p.add());
    std::vector<std::vector<State*>> expected(n, std::vector<State*>(256, nullptr));
    for (int i = 0; i < n; ++i) {
      if (rng() % 3 == 0)
        s[i]->accept = 1 + rng() % 5;
      // Disjoint runs with gaps; targets from a few states, so that equal
      // targets meet often; in the large DFAs also far ahead and behind.
      for (unsigned lo = rng() % 4; lo < 256;) {
        unsigned hi = std::min(255u, lo + static_cast<unsigned>(rng() % (large ? 80 : 12)));
        State* t = s[large ? rng() % n : rng() % std::min(n, 3)];
        if (rng() % 5 != 0) {
          Probe::edge(s[i], lo, hi, t);
          for (unsigned c = lo; c <= hi; ++c)
            expected[i][c] = t;
        }
        lo = hi + 1 + (rng() % 3 == 0 ? rng() % 3 : 0);
      }
      if (rng() % 4 == 0)
        Probe::edge(s[i], Pattern::BOL, Pattern::EOL, s[rng() % n]);
    }
    std::vector<Opcode> words = p.encode();
    if (large) {
      EXPECT_GT(far_words(words), 0u);
    }
    for (int i = 0; i < n; ++i) {
      // Every byte of the small DFAs; every fifth of the large ones.
      for (unsigned c = 0; c < 256; c += large ? 5 : 1) {
        long want = expected[i][c] == nullptr ? -1 : long(expected[i][c]->index);
        ASSERT_EQ(hand_dfa::step(words, s[i]->index, c), want) << "round " << round << " state " << i
                                                     << " byte " << c;
      }
    }
  }
}

}  // namespace
