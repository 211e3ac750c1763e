// Predict-match analysis on DFA states built by hand: the literal prefix and
// the one-string flag, the predict depth, and the three tables against
// values derived by hand, plus random small DFAs checked against a
// path-by-path walk that follows every byte string instead of key sets.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>

#include "hand_dfa.h"

namespace {

using hand_dfa::Dfa;
using hand_dfa::Pattern;
using hand_dfa::State;

std::string prefix_of(const Dfa& d) {
  return std::string(reinterpret_cast<const char*>(d.prefix), d.prefix_len);
}

TEST(Predict, Hash) {
  EXPECT_EQ(Pattern::predict_hash(0x1FF, 0x41), 0xFB9);
  EXPECT_EQ(Pattern::predict_hash(0xFFF, 0x00), 0xFF8);
  EXPECT_EQ(Pattern::hash_key(0xFB9), 0x1B9);
}

TEST(Predict, OneStringPrefix) {
  // "abc"
  Dfa d;
  d.string(d.add(), "abc")->accept = 1;
  d.analyze_prefix(d.first);
  EXPECT_EQ(prefix_of(d), "abc");
  EXPECT_TRUE(d.one_string);
  EXPECT_EQ(d.min_len, 0u);
}

TEST(Predict, AcceptingStartState) {
  Dfa d;
  d.add()->accept = 1;
  d.analyze_prefix(d.first);
  EXPECT_EQ(d.prefix_len, 0u);
  EXPECT_TRUE(d.one_string);
  EXPECT_EQ(d.min_len, 0u);
}

TEST(Predict, PrefixEndsAtAcceptingStateWithEdges) {
  // "abc|abcd"
  Dfa d;
  State* abc = d.string(d.add(), "abc");
  abc->accept = 1;
  d.string(abc, "d")->accept = 2;
  d.analyze_prefix(d.first);
  EXPECT_EQ(prefix_of(d), "abc");
  EXPECT_FALSE(d.one_string);
  EXPECT_EQ(d.min_len, 0u);
}

TEST(Predict, OneStringNeedsPlainRuleOne) {
  // Each walk ends at an accepting state without edges, but the matcher
  // could not report it as rule 1 from the prefix alone.
  struct Case {
    const char* what;
    void (*mark)(State* mid, State* end);
  };
  const Case cases[] = {
      {"foo(?=bar): head and tail on the way",
       [](State* mid, State* end) {
         mid->heads.insert(0);
         end->tails.insert(0);
       }},
      {"(?^abc): negative pattern", [](State*, State* end) { end->redo = true; }},
      {"[^\\x00-\\xff]|abc: rule 2", [](State*, State* end) { end->accept = 2; }},
      {"(?^foobar)|foobar: the negative pattern wins",
       [](State*, State* end) {
         end->redo = true;
         end->accept = 1;
       }},
  };
  for (const Case& c : cases) {
    Dfa d;
    State* mid = d.string(d.add(), "foo");
    State* end = d.string(mid, "bar");
    end->accept = 1;
    c.mark(mid, end);
    d.analyze_prefix(d.first);
    EXPECT_EQ(prefix_of(d), "foobar") << c.what;
    EXPECT_FALSE(d.one_string) << c.what;
    EXPECT_EQ(d.min_len, 0u) << c.what;
  }
}

TEST(Predict, TwoEndingsAfterThePrefix) {
  // "abc|abd": level 0 sees 'c' and 'd' lead to accepting states without
  // edges.
  Dfa d;
  State* ab = d.string(d.add(), "ab");
  d.string(ab, "c")->accept = 1;
  d.string(ab, "d")->accept = 2;
  d.analyze_prefix(d.first);
  EXPECT_EQ(prefix_of(d), "ab");
  EXPECT_FALSE(d.one_string);
  EXPECT_EQ(d.min_len, 1u);
  for (int c = 0; c < 256; ++c) {
    bool end = c == 'c' || c == 'd';
    EXPECT_EQ(d.bitap[c], end ? 0 : 1) << c;
    EXPECT_EQ(d.hash_bits[c], end ? 0xFE : 0xFF) << c;
    EXPECT_EQ(d.hash_pairs[c], end ? 0x3F : 0xFF) << c;
  }
}

TEST(Predict, MetaEdges) {
  {
    // "^ab": the start state has only the BOB edge.
    Dfa d;
    State* s = d.add();
    State* t = d.add();
    Dfa::edge(s, Pattern::BOB, Pattern::BOB, t);
    d.string(t, "ab")->accept = 1;
    d.analyze_prefix(d.first);
    EXPECT_EQ(d.prefix_len, 0u);
    EXPECT_FALSE(d.one_string);
    EXPECT_EQ(d.min_len, 0u);
  }
  {
    // A meta edge after byte edges at level 0 still means no predict data.
    Dfa d;
    State* s = d.add();
    State* t = d.add();
    Dfa::edge(s, 'a', 'b', t);
    Dfa::edge(s, Pattern::BOL, Pattern::BOL, t);
    d.string(t, "x")->accept = 1;
    d.analyze_prefix(d.first);
    EXPECT_EQ(d.min_len, 0u);
  }
  {
    // "a\>|bcdefghij": the target of 'a' only tests a word end, so it is
    // not followed and the prediction may stop after 'a'; 'b' goes on.
    Dfa d;
    State* s = d.add();
    State* t = d.add();
    State* u = d.add();
    u->accept = 1;
    Dfa::edge(s, 'a', 'a', t);
    Dfa::edge(t, Pattern::EWE, Pattern::EWE, u);
    d.string(d.string(s, "b"), "cdefghij")->accept = 2;
    d.analyze_prefix(d.first);
    EXPECT_EQ(d.min_len, 1u);
    EXPECT_EQ(d.hash_pairs['a'], 0x3F);
    EXPECT_EQ(d.hash_pairs['b'], 0xBF);
  }
}

// "x[0-9]{n}"
void x_digits(Dfa& d, int n) {
  State* s = d.string(d.add(), "x");
  for (int i = 0; i < n; ++i) {
    State* t = d.add();
    Dfa::edge(s, '0', '9', t);
    s = t;
  }
  s->accept = 1;
}

TEST(Predict, DigitsAfterThePrefix) {
  // "x[0-9]{3}": the third digit reaches the accepting state at level 2.
  Dfa d;
  x_digits(d, 3);
  d.analyze_prefix(d.first);
  EXPECT_EQ(prefix_of(d), "x");
  EXPECT_EQ(d.min_len, 3u);
  EXPECT_EQ(d.bitap['5'], 0x00);
  EXPECT_EQ(d.bitap['a'], 0x07);
  uint16_t h0 = '1';
  uint16_t h1 = Pattern::predict_hash(h0, '2');
  uint16_t h2 = Pattern::predict_hash(Pattern::hash_key(h1), '3');
  EXPECT_EQ(d.hash_bits[h0], 0xFE);
  EXPECT_EQ(d.hash_bits[h1], 0xFD);
  EXPECT_EQ(d.hash_bits[h2], 0xFB);
  EXPECT_EQ(d.hash_pairs[h0], 0xBF);
  EXPECT_EQ(d.hash_pairs[h1], 0xEF);
  EXPECT_EQ(d.hash_pairs[h2], 0xF3);
}

TEST(Predict, DepthIsCappedAtEight) {
  // "x[0-9]{10}"
  Dfa d;
  x_digits(d, 10);
  d.analyze_prefix(d.first);
  EXPECT_EQ(d.min_len, 8u);
  EXPECT_EQ(d.bitap['0'], 0x00);
  EXPECT_EQ(d.bitap['a'], 0xFF);
}

TEST(Predict, LongLiteral) {
  // A literal of 300 bytes: 255 form the prefix; the predict tables start at
  // the state after byte 255 and see the next eight bytes.
  std::string text;
  for (int i = 0; i < 300; ++i)
    text += static_cast<char>('a' + i % 26);
  Dfa d;
  d.string(d.add(), text)->accept = 1;
  d.analyze_prefix(d.first);
  EXPECT_EQ(prefix_of(d), text.substr(0, 255));
  EXPECT_FALSE(d.one_string);
  EXPECT_EQ(d.min_len, 8u);
  for (int k = 0; k < 8; ++k) {
    unsigned char c = static_cast<unsigned char>(text[255 + k]);
    EXPECT_EQ(d.bitap[c] & (1 << k), 0) << k;
  }
  EXPECT_EQ(d.bitap['v'], 0xFE);  // level 0 only
  EXPECT_EQ(d.bitap['d'], 0xFF);  // not among the eight bytes
}

// The tables by another road: every byte string from q, one at a time, with
// the predict depth found first by a breadth-first search for the nearest
// place where the prediction may stop.
struct Reference {
  uint8_t bitap[256];
  uint8_t hash_bits[4096];
  uint8_t hash_pairs[4096];
  size_t min_len = 8;

  static bool meta_edge(const State* t) {
    return !t->edges.empty() && Pattern::is_meta_symbol(t->edges.rbegin()->first);
  }
  static bool stops(const State* t) { return t == nullptr || t->accept != 0 || meta_edge(t); }
  static bool followed(const State* t) {
    if (t == nullptr || t->edges.empty())
      return t != nullptr && t->accept == 0;
    return t->accept != 0 || !Pattern::is_meta_symbol(t->edges.begin()->first);
  }

  explicit Reference(const State* q) {
    std::memset(bitap, 0xFF, sizeof bitap);
    std::memset(hash_bits, 0xFF, sizeof hash_bits);
    std::memset(hash_pairs, 0xFF, sizeof hash_pairs);
    std::vector<const State*> level{q};
    for (size_t k = 0; k < 8 && min_len == 8; ++k) {
      std::vector<const State*> next;
      for (const State* s : level)
        for (const auto& e : s->edges) {
          if (Pattern::is_meta_symbol(e.first))
            break;
          const State* t = k == 7 ? nullptr : e.second.second;
          if (stops(t))
            min_len = std::min(min_len, k + 1);
          if (followed(t))
            next.push_back(t);
        }
      level.swap(next);
    }
    walk(q, 0, 0);
    for (int c = 0; c < 256; ++c)
      bitap[c] &= static_cast<uint8_t>((1u << min_len) - 1);
  }

  void walk(const State* s, size_t k, uint16_t h) {
    for (const auto& e : s->edges) {
      if (Pattern::is_meta_symbol(e.first))
        return;
      const State* t = k == 7 ? nullptr : e.second.second;
      bool stop = stops(t);
      if (k >= 4 && k > min_len)
        continue;
      for (unsigned c = e.first; c <= e.second.first; ++c) {
        uint16_t hk = k == 0 ? static_cast<uint16_t>(c) : ((h << 3) ^ c) & 0xFFF;
        if (k <= min_len)
          bitap[c] &= static_cast<uint8_t>(~(1u << k));
        hash_bits[hk] &= static_cast<uint8_t>(~(1u << k));
        if (k < 4) {
          if (k == 3 || stop)
            hash_pairs[hk] &= static_cast<uint8_t>(~(1u << (7 - 2 * k)));
          hash_pairs[hk] &= static_cast<uint8_t>(~(1u << (6 - 2 * k)));
        }
        if (followed(t))
          walk(t, k + 1, hk);
      }
    }
  }
};

TEST(Predict, RandomDfasAgainstEveryByteString) {
  std::mt19937 rng(20261221);
  for (int round = 0; round < 300; ++round) {
    Dfa d;
    int n = 2 + static_cast<int>(rng() % 6);
    std::vector<State*> s;
    for (int i = 0; i < n; ++i)
      s.push_back(d.add());
    // Three byte values per DFA keep the number of byte strings small; some
    // edges are two-byte ranges.
    unsigned base = rng() % 250;
    for (int i = 0; i < n; ++i) {
      if (i > 0 && rng() % 4 == 0)
        s[i]->accept = 1 + rng() % 3;
      for (unsigned c = base; c < base + 6; c += 2)
        if (rng() % 3 != 0)
          Dfa::edge(s[i], c, c + (rng() % 4 == 0), s[rng() % n]);
      if (i > 0 && rng() % 8 == 0)
        Dfa::edge(s[i], Pattern::EOL, Pattern::EOL, s[rng() % n]);
    }
    // Two edges from the start state, so there is no prefix.
    Dfa::edge(s[0], base, base, s[1]);
    Dfa::edge(s[0], base + 2, base + 2, s[n - 1]);
    s[0]->accept = 0;
    d.analyze_prefix(d.first);
    ASSERT_EQ(d.prefix_len, 0u);
    Reference r(d.first);
    ASSERT_EQ(d.min_len, r.min_len) << "round " << round;
    EXPECT_EQ(std::memcmp(d.bitap, r.bitap, 256), 0) << "round " << round;
    EXPECT_EQ(std::memcmp(d.hash_bits, r.hash_bits, 4096), 0) << "round " << round;
    EXPECT_EQ(std::memcmp(d.hash_pairs, r.hash_pairs, 4096), 0) << "round " << round;
  }
}

// Whole compilations: the prefix, the one-string flag and the depth as the
// analysis sees the DFA that the parser and the construction make.
TEST(Predict, CompiledPatterns) {
  struct Case {
    const char* regex;
    const char* prefix;
    bool one_string;
    size_t min_len;
  };
  const Case cases[] = {
      {"abc", "abc", true, 0},
      {"abc|abcd", "abc", false, 0},
      {"abc|abd", "ab", false, 1},
      {"x[0-9]{3}", "x", false, 3},
      {"x[0-9]{10}", "x", false, 8},
      {"a.*?b", "a", false, 1},
      // The anchor is linked behind the sequence, so the prefix comes first
      // and the BOB edge ends it.
      {"^ab", "ab", false, 0},
      {"\\ia", "", false, 0},
      // Not one-string patterns: a lookahead, a negative pattern, rule 2.
      {"foo(?=bar)", "foobar", false, 0},
      {"a(?=b)", "ab", false, 0},
      {"(?^abc)", "abc", false, 0},
      {"(?^ab)|ab", "ab", false, 0},
      {"[^\\x00-\\xff]|abc", "abc", false, 0},
  };
  for (const Case& c : cases) {
    Pattern p(c.regex, "r");
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(p.prefix), p.prefix_len), c.prefix)
        << c.regex;
    EXPECT_EQ(p.one_string, c.one_string) << c.regex;
    EXPECT_EQ(p.min_len, c.min_len) << c.regex;
  }
}

// A small random regex over the bytes a, b and c.
std::string random_regex(std::mt19937& rng, int depth) {
  switch (depth <= 0 ? rng() % 3 : rng() % 9) {
    case 0: return std::string(1, static_cast<char>('a' + rng() % 3));
    case 1: return rng() % 2 ? "[ab]" : "[a-c]";
    case 2: return "b";
    case 3: return random_regex(rng, depth - 1) + random_regex(rng, depth - 1);
    case 4: return random_regex(rng, depth - 1) + random_regex(rng, depth - 1) +
                   random_regex(rng, depth - 1);
    case 5: return "(" + random_regex(rng, depth - 1) + "|" + random_regex(rng, depth - 1) + ")";
    case 6: return "(" + random_regex(rng, depth - 1) + ")" + "*+?"[rng() % 3];
    case 7: return "(" + random_regex(rng, depth - 1) + "){" + std::to_string(rng() % 3) + "," +
                   std::to_string(2 + rng() % 2) + "}";
    default: return "(" + random_regex(rng, depth - 1) + ")*?";
  }
}

// The predict data may rule out only what no match can be: every string
// over a, b and c (up to a length) that the compiled table accepts begins
// with the prefix, is long enough, and finds its bytes and hashes marked
// possible at every level the tables cover.
struct Soundness {
  const Pattern& p;
  std::vector<Pattern::Opcode> words;
  size_t limit;
  size_t checked = 0;

  void walk(uint32_t at, std::string& s) {
    if (words[at] >> 24 == 0xFE)
      check(s);
    if (s.size() == limit)
      return;
    for (char c = 'a'; c <= 'c'; ++c) {
      long next = hand_dfa::step(words, at, static_cast<unsigned char>(c));
      ASSERT_NE(next, -2);
      if (next < 0)
        continue;
      s.push_back(c);
      walk(static_cast<uint32_t>(next), s);
      s.pop_back();
    }
  }

  void check(const std::string& s) {
    ++checked;
    std::string prefix(reinterpret_cast<const char*>(p.prefix), p.prefix_len);
    ASSERT_EQ(s.compare(0, prefix.size(), prefix), 0) << s;
    ASSERT_GE(s.size(), prefix.size() + p.min_len) << s;
    if (p.one_string) {
      ASSERT_EQ(s, prefix);
    }
    uint16_t h = 0;
    for (size_t k = 0; k < p.min_len && prefix.size() + k < s.size(); ++k) {
      unsigned char c = static_cast<unsigned char>(s[prefix.size() + k]);
      h = k == 0 ? c : Pattern::predict_hash(h, c);
      ASSERT_EQ(p.bitap[c] & (1 << k), 0) << s << " level " << k;
      ASSERT_EQ(p.hash_bits[h] & (1 << k), 0) << s << " level " << k;
      if (k < 4) {
        ASSERT_EQ(p.hash_pairs[h] & (1 << (6 - 2 * k)), 0) << s << " level " << k;
        // A match that ends right after this level may stop the prediction.
        if (prefix.size() + k + 1 == s.size()) {
          ASSERT_EQ(p.hash_pairs[h] & (1 << (7 - 2 * k)), 0) << s << " level " << k;
        }
      }
    }
  }
};

TEST(Predict, RandomRegexesNeverRuleOutAMatch) {
  std::mt19937 rng(1812);
  size_t checked = 0;
  for (int round = 0; round < 300; ++round) {
    // A literal before gives a prefix, a byte after makes an empty match
    // rarer.
    std::string regex = std::string(round % 3 == 0 ? "ab" : "") + random_regex(rng, 4) +
                        (round % 2 == 0 ? "c" : "");
    Pattern p(regex, "r");
    Soundness sound{p, std::vector<Pattern::Opcode>(p.code, p.code + p.code_size),
                    p.prefix_len + 9};
    std::string s;
    sound.walk(0, s);
    ASSERT_FALSE(HasFatalFailure()) << regex;
    checked += sound.checked;
  }
  EXPECT_GT(checked, 1000u);
}

}  // namespace
