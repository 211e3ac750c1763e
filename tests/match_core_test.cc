// The match core over assembled tables: longest match and lowest rule,
// empty matches, lookahead, negative patterns with and without option A,
// split pieces, FAR words; and find against a brute-force search over
// random literal sets and inputs (bytes from 0x80 up included), whole and
// fed in reads of 1 to 17 bytes, with and without predict data.
#include <gtest/gtest.h>

#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "matcher_fixture.h"
#include "tarnik/matcher"

using namespace testing_matcher;
using tarnik::AbstractMatcher;
using tarnik::Input;
using tarnik::Matcher;

namespace {

struct Token {
  size_t rule;
  std::string text;
};

std::vector<Token> scan_all(Matcher& m) {
  std::vector<Token> out;
  for (int guard = 0; guard < 1000; ++guard) {
    size_t rule = m.scan();
    if (rule == 0) {
      if (m.at_end && m.position >= m.end) break;
      out.push_back({0, std::string(1, static_cast<char>(m.next_char()))});
      continue;
    }
    out.push_back({rule, std::string(m.text, m.length)});
  }
  return out;
}

std::string show(const std::vector<Token>& v) {
  std::string s;
  for (const Token& t : v) s += std::to_string(t.rule) + ":" + t.text + " ";
  return s;
}

TEST(MatchCore, ScanTakesTheLongestMatch) {
  TablePattern p(trie_states({"a", "ab", "abc", "b"}));
  Matcher m(p.get(), Input("abcabxb"));
  EXPECT_EQ("3:abc 2:ab 0:x 4:b ", show(scan_all(m)));
  EXPECT_TRUE(m.at_end);
}

TEST(MatchCore, ScanWithoutMatchStaysPut) {
  TablePattern p(trie_states({"ab"}));
  Matcher m(p.get(), Input("xab"));
  EXPECT_EQ(0u, m.scan());
  EXPECT_EQ(0u, m.current);
  EXPECT_EQ(0u, m.position);
  EXPECT_EQ('\n', m.previous);  // the byte before offset 0
  EXPECT_EQ('x', m.next_char());
  EXPECT_EQ(1u, m.scan());
  EXPECT_EQ("ab", std::string(m.text, m.length));
}

TEST(MatchCore, FarWordsRunLikeNearOnes) {
  std::vector<std::string> words = {"ab", "abc", "bca", "c"};
  TablePattern near(trie_states(words)), far(trie_states(words), true);
  ASSERT_GT(far.code.size(), near.code.size());
  Matcher a(near.get(), Input("abcabcaxc")), b(far.get(), Input("abcabcaxc"));
  EXPECT_EQ(show(scan_all(a)), show(scan_all(b)));
}

// "a*" as rule 1: the start state accepts.
std::vector<State> a_star() {
  std::vector<State> s(1);
  s[0].take = 1;
  s[0].edges = {{'a', 'a', 0}};
  return s;
}

TEST(MatchCore, EmptyMatchesOnlyForMethodThree) {
  TablePattern p(a_star());
  Matcher m(p.get(), Input("b"));
  EXPECT_EQ(0u, m.scan());
  EXPECT_EQ(1u, m.match(Matcher::match_method));
  EXPECT_EQ(0u, m.length);
  EXPECT_EQ('\n', m.previous);  // not no_previous any more
  Matcher e(p.get(), Input(""));
  EXPECT_EQ(0u, e.scan());
  EXPECT_TRUE(e.at_end);
  EXPECT_EQ(1u, e.match(Matcher::match_method));
}

TEST(MatchCore, FindSkipsEmptyMatchesUnlessOptionN) {
  TablePattern p(a_star());
  Matcher m(p.get(), Input("xaay"));
  EXPECT_EQ(1u, m.find());
  EXPECT_EQ("aa", std::string(m.text, m.length));
  EXPECT_EQ(0u, m.find());

  Matcher n(p.get(), Input("xa"), "N");
  EXPECT_EQ(1u, n.find());
  EXPECT_EQ(0u, n.length);  // the empty match before 'x'
  EXPECT_EQ(1u, n.find());
  EXPECT_EQ("a", std::string(n.text, n.length));
}

// "ab(?=c)": HEAD after two bytes, TAKE and TAIL after the third.
TEST(MatchCore, LookaheadEndsTheMatchWhereItBegan) {
  std::vector<State> s(4);
  s[0].edges = {{'a', 'a', 1}};
  s[1].edges = {{'b', 'b', 2}};
  s[2].heads = {0};
  s[2].edges = {{'c', 'c', 3}};
  s[3].take = 1;
  s[3].tails = {0};
  TablePattern p(s);
  Matcher m(p.get(), Input("abcabcabd"));
  EXPECT_EQ(1u, m.scan());
  EXPECT_EQ("ab", std::string(m.text, m.length));
  EXPECT_EQ(2u, m.position);
  EXPECT_EQ(1u, m.find());
  EXPECT_EQ(3u, static_cast<size_t>(m.text - m.buffer));
  EXPECT_EQ(0u, m.find());  // the last "ab" has no 'c' after it
}

// A lookahead that begins in a state reached by a test (a boundary, a line
// end, an indentation) begins before the character that the test read. The
// expected tokens are those of Python's re with each test written as it
// holds there (\i as the first indent), leftmost rule at equal length.
TEST(MatchCore, LookaheadThatBeginsBehindATest) {
  const struct {
    const char* regex;
    const char* input;
    const char* tokens;
  } cases[] = {
      {"ab\\b(?=[ ]x)|[a-z]+|[ ]", "ab x abx", "1:ab 3:  2:x 3:  2:abx "},
      {"q\\B(?=q)|q", "qq q", "1:q 2:q 0:  2:q "},
      {"(?m)^[ \\t]+\\i(?=x)|[a-z]+|\\n|[ ]", "a\n  x\n", "2:a 3:\n 1:   2:x 3:\n "},
      {"(?m)x$(?=\\n)|[a-z]+|\\n", "ax\nx", "2:ax 3:\n 2:x "},
  };
  for (const auto& c : cases) {
    tarnik::Pattern pattern(c.regex, "r");
    Matcher m(&pattern, Input(c.input));
    EXPECT_EQ(c.tokens, show(scan_all(m))) << c.regex << " on \"" << c.input << "\"";
  }
}

// Rule 1 "a", and a negative pattern "x+" that is skipped, or reported
// under option A.
std::vector<State> negative_x() {
  std::vector<State> s(3);
  s[0].edges = {{'a', 'a', 1}, {'x', 'x', 2}};
  s[1].take = 1;
  s[2].redo = true;
  s[2].edges = {{'x', 'x', 2}};
  return s;
}

TEST(MatchCore, NegativePatterns) {
  TablePattern p(negative_x());
  Matcher m(p.get(), Input("xxa"));
  EXPECT_EQ(1u, m.scan());
  EXPECT_EQ("a", std::string(m.text, m.length));

  Matcher a(p.get(), Input("xxa"), "A");
  EXPECT_EQ(AbstractMatcher::negative_match, a.scan());
  EXPECT_EQ("xx", std::string(a.text, a.length));
  EXPECT_EQ(1u, a.scan());

  Matcher f(p.get(), Input("yxxya"));
  EXPECT_EQ(1u, f.find());
  EXPECT_EQ(4u, static_cast<size_t>(f.text - f.buffer));

  Matcher three(p.get(), Input("xxa"));
  EXPECT_EQ(0u, three.match(Matcher::match_method));
  EXPECT_EQ(2u, three.position);  // passed over
}

// A start state that accepts a negative pattern: the empty negative match
// is 0 without option A, like every other negative match.
TEST(MatchCore, EmptyNegativeMatch) {
  std::vector<State> s(2);
  s[0].redo = true;
  s[0].edges = {{'a', 'a', 1}};
  s[1].take = 1;
  TablePattern p(s);
  Matcher m(p.get(), Input("b"));
  EXPECT_EQ(0u, m.match(Matcher::match_method));
  EXPECT_EQ(0u, m.accepted);
  Matcher a(p.get(), Input("b"), "A");
  EXPECT_EQ(AbstractMatcher::negative_match, a.match(Matcher::match_method));
  Matcher end(p.get(), Input(""));
  EXPECT_EQ(0u, end.match(Matcher::match_method));
}

TEST(MatchCore, SplitPieces) {
  TablePattern comma(trie_states({","}));
  struct Case {
    const char* in;
    std::vector<std::pair<size_t, std::string>> pieces;
  };
  const size_t last = AbstractMatcher::split_end;
  const Case cases[] = {
      {"a,b", {{1, "a"}, {last, "b"}, {0, ""}}},
      {"", {{last, ""}, {0, ""}}},
      {",", {{1, ""}, {last, ""}, {0, ""}}},
      {"ab,,c,", {{1, "ab"}, {1, ""}, {1, "c"}, {last, ""}, {0, ""}}},
  };
  for (const Case& c : cases) {
    Matcher m(comma.get(), Input(c.in));
    for (const auto& piece : c.pieces) {
      EXPECT_EQ(piece.first, m.split()) << c.in;
      if (piece.first != 0) {
        EXPECT_EQ(piece.second, std::string(m.text, m.length)) << c.in;
      }
    }
  }
}

// A negative match is no separator: without option A its text belongs to
// the piece and no separator starts inside it (the pieces are those of
// Python's re splitting at the commas that "[^"]*"|, finds); with option A
// split returns it as 0x7FFFFFFF. Fed whole and a byte at a time.
TEST(MatchCore, SplitPassesOverNegativeMatches) {
  const tarnik::Pattern quoted("(?^\"[^\"]*\")|,", "r");
  struct Case {
    const char* options;
    const char* in;
    std::vector<std::pair<size_t, std::string>> pieces;
  };
  const size_t last = AbstractMatcher::split_end;
  const size_t negative = AbstractMatcher::negative_match;
  const Case cases[] = {
      {"", "a,\"b,c\",d", {{2, "a"}, {2, "\"b,c\""}, {last, "d"}, {0, ""}}},
      {"", "\"x,y\"", {{last, "\"x,y\""}, {0, ""}}},
      {"", "a,\"b", {{2, "a"}, {last, "\"b"}, {0, ""}}},
      {"", "\"\",", {{2, "\"\""}, {last, ""}, {0, ""}}},
      {"", ",\"a,b\"", {{2, ""}, {last, "\"a,b\""}, {0, ""}}},
      {"A", "a,\"b,c\",d", {{2, "a"}, {negative, ""}, {2, ""}, {last, "d"}, {0, ""}}},
  };
  for (const Case& c : cases) {
    for (size_t k : {size_t(1000), size_t(1)}) {
      ChunkedMatcher m(&quoted, Input(c.in), k, c.options);
      for (const auto& piece : c.pieces) {
        ASSERT_EQ(piece.first, m.split()) << c.in << " options " << c.options << " read size " << k;
        if (piece.first != 0) {
          EXPECT_EQ(piece.second, std::string(m.text, m.length)) << c.in << " read size " << k;
        }
      }
    }
  }
}

// The byte after meta jumps: stepped from the last state reached; where
// that halts, from the state before it, back to the state where the tests
// began. Hand-made tables, whose states behind a test need not hold the
// edges of the state before. After 'a': state 1 moves on x and tests BOL
// (to 2); 2 moves on y and tests BOB (to 3); 3 moves on z.
std::vector<State> meta_chain() {
  std::vector<State> s(7);
  s[0].edges = {{'a', 'a', 1}};
  s[1].metas = {{tarnik::Pattern::BOL, 2}};
  s[1].edges = {{'x', 'x', 4}};
  s[2].metas = {{tarnik::Pattern::BOB, 3}};
  s[2].edges = {{'y', 'y', 5}};
  s[3].edges = {{'z', 'z', 6}};
  s[4].take = 1;
  s[5].take = 2;
  s[6].take = 3;
  return s;
}

TEST(MatchCore, BytesAfterMetaJumpsGoOnFromTheLastStateReached) {
  TablePattern p(meta_chain());
  const struct {
    const char* in;
    const char* want;
  } cases[] = {
      {"az", "3:az "},                   // both tests hold: the edge of 3
      {"ay", "2:ay "},                   // 3 halts on y, 2 takes it
      {"ax", "1:ax "},                   // 3 and 2 halt, 1 takes it
      {"aw", "0:a 0:w "},                // none does
      {"a\naz\nay", "0:a 0:\n 0:a 0:z 0:\n 2:ay "},  // BOL without BOB: 2 is last
      {" ax ay", "0:  1:ax 0:  0:a 0:y "},            // no test holds: 1's own edges
  };
  for (const auto& c : cases) {
    Matcher m(p.get(), Input(c.in));
    EXPECT_EQ(c.want, show(scan_all(m))) << c.in;
  }
}

// A loop of meta edges that all hold (1 and 2 test BOL and lead to each
// other) ends, and the byte after it goes on from either state's edges.
TEST(MatchCore, BytesAfterALoopOfMetaJumps) {
  std::vector<State> s(5);
  s[0].edges = {{'a', 'a', 1}};
  s[1].metas = {{tarnik::Pattern::BOL, 2}};
  s[1].edges = {{'x', 'x', 3}};
  s[2].metas = {{tarnik::Pattern::BOL, 1}};
  s[2].edges = {{'y', 'y', 4}};
  s[3].take = 1;
  s[4].take = 2;
  TablePattern p(s);
  for (const char* in : {"ax", "ay"}) {
    Matcher m(p.get(), Input(in));
    EXPECT_EQ(in[1] == 'x' ? 1u : 2u, m.scan()) << in;
    EXPECT_EQ(2u, m.length) << in;
  }
}

TEST(MatchCore, HeldByteComesBackAtTheNextMatch) {
  TablePattern p(trie_states({"ab", "c"}));
  Matcher m(p.get(), Input("abc"));
  EXPECT_EQ(1u, m.scan());
  EXPECT_STREQ("ab", m.terminated_text());
  EXPECT_EQ(2u, m.scan());
  EXPECT_EQ("c", std::string(m.text, m.length));
}

// A match after a line longer than line_keep: shifts drop most of the line
// and the line count stays right.
TEST(MatchCore, FindAfterAVeryLongLine) {
  TablePattern p(trie_states({"needle"}));
  predict_from_states(trie_states({"needle"}), *p);
  std::string in = "one\ntwo\n" + std::string(0x50000, 'n') + "needle\nneedle";
  for (size_t block : {size_t(0), size_t(4096), size_t(7)}) {
    Matcher m(p.get(), Input(in));
    m.block = block;
    ASSERT_EQ(1u, m.find());
    EXPECT_EQ(8u + 0x50000, m.shifted_total + static_cast<size_t>(m.text - m.buffer));
    EXPECT_EQ(3u, m.line_number());
    ASSERT_EQ(1u, m.find());
    EXPECT_EQ(4u, m.line_number());
    EXPECT_EQ(0u, m.find());
  }
}

// Random literal sets over bytes that include 0x80 and 0xFF, against the
// brute-force search, fed whole and in reads of 1 to 17 bytes.
TEST(MatchCoreDifferential, FindAgainstBruteForce) {
  std::mt19937 rng(12345);
  const char alphabet[] = {'a', 'b', 'c', '\n', '\x80', '\xFF', '\0'};
  auto pick = [&](size_t n) { return static_cast<size_t>(rng() % n); };
  for (int round = 0; round < 400; ++round) {
    std::vector<std::string> words(1 + pick(4));
    const std::string common(pick(3), alphabet[pick(7)]);
    for (std::string& w : words) {
      w = round % 2 ? common : "";
      for (size_t n = 1 + pick(6); n > 0; --n) w += alphabet[pick(round % 3 ? 3 : 7)];
    }
    std::string in;
    for (size_t n = pick(80); n > 0; --n) in += alphabet[pick(round % 3 ? 3 : 7)];
    if (pick(2)) in += words[pick(words.size())];
    const std::vector<Found> want = brute_find(words, in);
    std::vector<State> states = trie_states(words);
    TablePattern plain(states), predicted(states, round % 5 == 0);
    predict_from_states(states, *predicted);
    for (TablePattern* p : {&plain, &predicted}) {
      for (size_t k = 0; k <= 17; ++k) {
        for (bool bitap_only : {false, true}) {
          ChunkedMatcher m(p->get(), Input(in), k == 0 ? in.size() + 1 : k, nullptr, bitap_only);
          std::vector<Found> got = find_all(m);
          ASSERT_EQ(describe(want), describe(got))
              << "round " << round << " read size " << k << " prefix " << p->get()->prefix_len
              << " depth " << p->get()->min_len << " bitap only " << bitap_only;
        }
      }
    }
  }
}

// A stream that hands out at most k bytes per underflow.
class TrickleBuf : public std::streambuf {
 public:
  TrickleBuf(const std::string& data, size_t k) : data_(data), k_(k) {}

 protected:
  int_type underflow() override {
    if (pos_ >= data_.size()) return traits_type::eof();
    size_t n = std::min(k_, data_.size() - pos_);
    char* p = const_cast<char*>(data_.data()) + pos_;
    setg(p, p, p + n);
    pos_ += n;
    return traits_type::to_int_type(*p);
  }

 private:
  const std::string& data_;
  size_t k_;
  size_t pos_ = 0;
};

TEST(MatchCoreDifferential, StreamInputInTrickles) {
  std::vector<std::string> words = {"the", "then", "he", "\xFF\x80"};
  std::string in;
  for (int i = 0; i < 300; ++i) in += i % 7 ? "then the\xFF" : "\x80hen\n";
  const std::vector<Found> want = brute_find(words, in);
  TablePattern p(trie_states(words));
  predict_from_states(trie_states(words), *p);
  for (size_t k = 1; k <= 17; ++k) {
    TrickleBuf buf(in, k);
    std::istream is(&buf);
    Matcher m(p.get(), Input(is));
    m.block = k;
    ASSERT_EQ(describe(want), describe(find_all(m))) << k;
  }
}

}  // namespace
