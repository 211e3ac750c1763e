// find over compiled regexes against a brute-force search: small random
// regexes (bytes, classes, groups, alternations and quantifiers over an
// alphabet with bytes from 0x80 up and 0xFF), each top-level alternative a
// rule, evaluated by a set-of-ends interpreter of the regex tree: every
// start position in turn, the longest match there, the lowest rule of the
// longest, empty matches passed over. The input is fed whole and in reads
// of 1 to 17 bytes. Rules that all begin with one looped byte class make a
// start state that loops to itself, where find slides its start past the
// bytes of the loop; those run over every short input, so that attempts
// end at the end of the input in every state. A table of regexes beyond
// the interpreter's reach (anchors, boundaries) holds the matches that
// Python's re gives.
#include <gtest/gtest.h>

#include <bitset>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "matcher_fixture.h"
#include "tarnik/matcher"

using namespace testing_matcher;

namespace {

struct Node {
  enum Kind { Bytes, Cat, Alt, Star, Plus, Opt, Rep } kind = Bytes;
  std::bitset<256> bytes;  // for Bytes
  int lo = 0, hi = 0;      // for Rep
  std::vector<Node> kids;
  std::string text;
};

typedef std::set<size_t> Ends;

Ends ends_of(const Node& n, const std::string& s, size_t from);

Ends ends_of_set(const Node& n, const std::string& s, const Ends& from) {
  Ends out;
  for (size_t p : from) {
    Ends e = ends_of(n, s, p);
    out.insert(e.begin(), e.end());
  }
  return out;
}

// Every end position of a match of n that starts at `from`.
Ends ends_of(const Node& n, const std::string& s, size_t from) {
  switch (n.kind) {
    case Node::Bytes:
      if (from < s.size() && n.bytes[static_cast<unsigned char>(s[from])]) return {from + 1};
      return {};
    case Node::Cat: {
      Ends at = {from};
      for (const Node& k : n.kids) at = ends_of_set(k, s, at);
      return at;
    }
    case Node::Alt: {
      Ends out;
      for (const Node& k : n.kids) {
        Ends e = ends_of(k, s, from);
        out.insert(e.begin(), e.end());
      }
      return out;
    }
    case Node::Opt: {
      Ends out = ends_of(n.kids[0], s, from);
      out.insert(from);
      return out;
    }
    case Node::Star:
    case Node::Plus: {
      Ends out, frontier = ends_of(n.kids[0], s, from);
      if (n.kind == Node::Star) out.insert(from);
      while (!frontier.empty()) {
        Ends next;
        for (size_t p : frontier)
          if (out.insert(p).second) {
            Ends e = ends_of(n.kids[0], s, p);
            next.insert(e.begin(), e.end());
          }
        frontier.swap(next);
      }
      return out;
    }
    case Node::Rep: {
      Ends out, at = {from};
      for (int i = 0; i <= n.hi; ++i) {
        if (i >= n.lo) out.insert(at.begin(), at.end());
        at = ends_of_set(n.kids[0], s, at);
      }
      return out;
    }
  }
  return {};
}

class Generator {
 public:
  explicit Generator(unsigned seed) : rng_(seed) {}

  // A regex of 1 to 3 rules; a caseless one (under "(?i)") matches each
  // letter in both cases.
  Node rules(bool caseless = false) {
    caseless_ = caseless;
    Node top;
    top.kind = Node::Alt;
    for (size_t n = 1 + pick(3); n > 0; --n) top.kids.push_back(sequence(2));
    top.text = caseless ? "(?i)" : "";
    for (size_t i = 0; i < top.kids.size(); ++i) top.text += (i ? "|" : "") + top.kids[i].text;
    return top;
  }

  // 1 to 3 rules, each X*Y with the same byte class X: the state after X
  // is the start state again.
  Node looped_rules() {
    caseless_ = false;
    const Node loop = bytes();
    Node top;
    top.kind = Node::Alt;
    for (size_t n = 1 + pick(3); n > 0; --n) {
      Node star;
      star.kind = Node::Star;
      star.kids.push_back(loop);
      Node rule = sequence(2);
      rule.kids.insert(rule.kids.begin(), star);
      rule.text = loop.text + "*" + rule.text;
      top.kids.push_back(rule);
    }
    for (size_t i = 0; i < top.kids.size(); ++i) top.text += (i ? "|" : "") + top.kids[i].text;
    return top;
  }

 private:
  size_t pick(size_t n) { return static_cast<size_t>(rng_() % n); }

  Node sequence(int depth) {
    Node cat;
    cat.kind = Node::Cat;
    for (size_t n = 1 + pick(3); n > 0; --n) {
      cat.kids.push_back(quantified(depth));
      cat.text += cat.kids.back().text;
    }
    return cat;
  }

  Node quantified(int depth) {
    Node atom = depth > 0 && pick(5) == 0 ? group(depth - 1) : bytes();
    const size_t q = pick(9);
    if (q >= 5) return atom;
    Node n;
    n.kids.push_back(atom);
    static const Node::Kind kinds[] = {Node::Star, Node::Plus, Node::Opt, Node::Rep, Node::Rep};
    static const char* const marks[] = {"*", "+", "?", "{1,2}", "{2}"};
    n.kind = kinds[q];
    n.lo = q == 3 ? 1 : 2;
    n.hi = 2;
    n.text = atom.text + marks[q];
    return n;
  }

  Node group(int depth) {
    Node alt;
    alt.kind = Node::Alt;
    for (size_t n = 1 + pick(2); n > 0; --n) alt.kids.push_back(sequence(depth));
    alt.text = "(";
    for (size_t i = 0; i < alt.kids.size(); ++i) alt.text += (i ? "|" : "") + alt.kids[i].text;
    alt.text += ")";
    return alt;
  }

  Node bytes() {
    struct Choice {
      const char* text;
      const char* members;
      size_t count;
      bool negated;
    };
    static const Choice choices[] = {
        {"a", "a", 1, false},          {"b", "b", 1, false},     {"c", "c", 1, false},
        {"\\x80", "\x80", 1, false},   {"\\xff", "\xff", 1, false}, {"[ab]", "ab", 2, false},
        {"[a\\xff]", "a\xff", 2, false}, {"[^a]", "a", 1, true},  {"\\n", "\n", 1, false},
        {"[\\x80-\\xff]", nullptr, 0, false}, {".", "\n", 1, true},
    };
    const Choice& c = choices[pick(sizeof choices / sizeof choices[0])];
    Node n;
    n.text = c.text;
    if (c.members == nullptr) {
      for (int b = 0x80; b <= 0xFF; ++b) n.bytes.set(b);
      return n;
    }
    for (size_t i = 0; i < c.count; ++i) {
      const unsigned char b = static_cast<unsigned char>(c.members[i]);
      n.bytes.set(b);
      if (caseless_ && b >= 'a' && b <= 'z') n.bytes.set(b - 'a' + 'A');
    }
    if (c.negated) n.bytes.flip();
    return n;
  }

  std::mt19937 rng_;
  bool caseless_ = false;
};

// The longest match of any rule at each start; the lowest rule of the
// longest.
std::vector<Found> brute_force(const Node& top, const std::string& in) {
  return brute_search(in.size(), [&](size_t at) {
    size_t best = 0, rule = 0;
    for (size_t r = 0; r < top.kids.size(); ++r) {
      Ends e = ends_of(top.kids[r], in, at);
      if (!e.empty() && *e.rbegin() - at > best) {
        best = *e.rbegin() - at;
        rule = r + 1;
      }
    }
    return std::make_pair(rule, best);
  });
}

TEST(FindDifferential, RandomRegexesAgainstBruteForce) {
  Generator gen(2024);
  std::mt19937 rng(77);
  const char alphabet[] = {'a', 'b', 'c', '\n', '\x80', '\xFF', 'A', 'B', 'C'};
  for (int round = 0; round < 600; ++round) {
    const bool caseless = round % 4 == 3;
    Node top = gen.rules(caseless);
    tarnik::Pattern pattern(top.text, "r");
    for (int input = 0; input < 4; ++input) {
      std::string in;
      const size_t letters = input == 0 ? 3 : caseless ? 9 : 6;
      for (size_t n = rng() % (input == 3 ? 200 : 60); n > 0; --n) in += alphabet[rng() % letters];
      const std::string want = describe(brute_force(top, in));
      for (size_t k = 0; k <= 17; k += (k < 5 ? 1 : 4)) {
        for (bool bitap_only : {false, true}) {
          ChunkedMatcher m(&pattern, tarnik::Input(in), k == 0 ? in.size() + 1 : k, nullptr, bitap_only);
          ASSERT_EQ(want, describe(find_all(m)))
              << "regex " << top.text << " input " << testing::PrintToString(in) << " read size " << k
              << " prefix " << pattern.prefix_len << " depth " << pattern.min_len << " bitap only "
              << bitap_only;
        }
      }
    }
  }
}

// Every input of up to five bytes over a, b, c and a newline, whole and in
// reads of one and two bytes: an attempt whose start slid past the loop's
// bytes and then read to the end of the input has tried no start after
// the slid one, and find must go on from there.
TEST(FindDifferential, StartStateLoopsOverEveryShortInput) {
  Generator gen(99);
  const char alphabet[] = {'a', 'b', 'c', '\n'};
  std::vector<std::string> inputs = {""};
  for (size_t from = 0; inputs.back().size() < 5;) {
    const size_t to = inputs.size();
    for (; from < to; ++from)
      for (char c : alphabet) inputs.push_back(inputs[from] + c);
  }
  for (int round = 0; round < 250; ++round) {
    Node top = gen.looped_rules();
    tarnik::Pattern pattern(top.text, "r");
    // One matcher for all inputs: a fresh one per input would spend the
    // time on its buffer.
    ChunkedMatcher m(&pattern, tarnik::Input(), 1);
    for (const std::string& in : inputs) {
      const std::string want = describe(brute_force(top, in));
      for (size_t k : {in.size() + 1, size_t(1), size_t(2)}) {
        m.chunk = k;
        m.set_input(tarnik::Input(in));
        ASSERT_EQ(want, describe(find_all(m)))
            << "regex " << top.text << " input " << testing::PrintToString(in) << " read size " << k;
      }
    }
  }
}

// Matches as Python's re finds them (re.finditer; "\\<" written there as
// "(?<!\\w)(?=\\w)", with re.ASCII): each attempt here slides or tests a
// boundary and then reads to the end of the input, and the match lies
// after its start.
TEST(FindDifferential, AttemptsThatReadToTheEnd) {
  const struct {
    const char* regex;
    const char* in;
    const char* want;
  } cases[] = {
      {"(?m)^\\s*\\}", "int f() {\n  x;\n}\n", "(1@15+1)"},
      {"(?m)^\\s*abc", " abc\n abc\n", "(1@0+4)(1@5+4)"},
      {"(?m)^\\s*abc", " abc\n abc", "(1@0+4)(1@5+4)"},
      {"\\<\\s*x", "a\nx", "(1@2+1)"},
      {"\\<\\s*x", "ax \nx", "(1@4+1)"},
      {"x*(c|a.*b)", "xac", "(1@2+1)"},
      {"x*(c|a.*b)", "xxaxcx", "(1@3+2)"},
      {"[^a]*(c|a.*b)", "bacc", "(1@2+2)"},
  };
  for (const auto& c : cases) {
    tarnik::Pattern pattern(c.regex, "r");
    const std::string in = c.in;
    for (size_t k : {in.size() + 1, size_t(1), size_t(3)}) {
      ChunkedMatcher m(&pattern, tarnik::Input(in), k);
      EXPECT_EQ(c.want, describe(find_all(m)))
          << c.regex << " on " << testing::PrintToString(in) << " read size " << k;
    }
  }
}

// Long inputs: attempts far apart in one call, and more positions than the
// find's record of failed attempts has slots.
TEST(FindDifferential, LongInputs) {
  Generator gen(31);
  std::mt19937 rng(5);
  const char alphabet[] = {'a', 'b', 'c', '\n', '\x80', '\xFF'};
  for (int round = 0; round < 40; ++round) {
    Node top = gen.rules();
    tarnik::Pattern pattern(top.text, "r");
    std::string in;
    for (size_t n = 5000 + rng() % 15000; n > 0; --n) in += alphabet[rng() % (round % 2 ? 3 : 6)];
    const std::string want = describe(brute_force(top, in));
    for (size_t k : {size_t(0), size_t(7)}) {
      ChunkedMatcher m(&pattern, tarnik::Input(in), k == 0 ? in.size() + 1 : k);
      ASSERT_EQ(want, describe(find_all(m))) << "regex " << top.text << " read size " << k;
    }
  }
}

}  // namespace

// Runs that fail far on: every "z" starts a run that goes to the end of the
// input, so the later runs of the call stop only by meeting the record of
// an earlier one, across many more positions than the record has slots.
TEST(FindDifferential, RunsThatFailFarOn) {
  std::string body;
  for (int i = 0; i < 3000; ++i) body += "z" + std::string(40, 'a');
  const struct {
    const char* regex;
    std::string in;
    std::string want;
  } cases[] = {
      {"z.+y", body, ""},
      {"z.+y", body + "y", "(1@0+" + std::to_string(body.size() + 1) + ")"},
      {"z[a]+y|z.+q", body + "zay", "(1@" + std::to_string(body.size()) + "+3)"},
      {"za*z.+y", body + "y", "(1@0+" + std::to_string(body.size() + 1) + ")"},
  };
  for (const auto& c : cases) {
    tarnik::Pattern pattern(c.regex, "r");
    for (size_t k : {size_t(0), size_t(7), size_t(5000)}) {
      ChunkedMatcher m(&pattern, tarnik::Input(c.in), k == 0 ? c.in.size() + 1 : k);
      EXPECT_EQ(c.want, describe(find_all(m))) << c.regex << " read size " << k;
    }
  }
}
