// find's filter of prefix candidates followed by a word byte, for tables
// where every match ends a word right after its literal prefix: which
// tables the derivation takes, and finds against RE2 on inputs made to put
// the prefix before word bytes, other bytes and the input's end, fed whole
// and in reads of 1, 3 and 100 bytes, for regexes that take the filter and
// for near ones that must not.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "matcher_fixture.h"
#include "re2_finds.h"
#include "required_literal.h"
#include "tarnik/matcher"

using namespace testing_matcher;

namespace {

bool word_ends(const char* regex) {
  const tarnik::Pattern p(regex, nullptr);
  return tarnik::derive_word_ends(p.code, p.code_size, p.prefix, p.prefix_len);
}

struct Derived {
  const char* regex;
  bool word_end;
};

// The filter is sound only where no match can go on with a word byte or
// end right after the prefix.
const Derived derived[] = {
    {"\\bthe\\b", true},          {"\\bin\\b", true},        {"the\\b", true},
    {"\\bthe\\>", true},          {"(?m)the$", true},        {"the\\b|the!", true},
    {"\\bthe\\b\\s+\\w+", true},  {"the(?: |\\.)", true},    {"\\bthe\\b|\\bthe\\.", true},
    {"\\bthe", false},            {"\\bthe\\w*", false},     {"\\bthe|then", false},
    {"\\bthe\\B", false},         {"the", false},            {"the\\b|there", false},
    {"\\bthe\\b|\\bthem", false}, {"the\\b|the", false},     {"the(?=n)", false},
    {"the\\B|the\\b", false},
    // No match at all: BWE never holds after a word byte.
    {"the\\<", true},
};

TEST(WordEnds, DerivedFromTheTable) {
  for (const Derived& d : derived) EXPECT_EQ(word_ends(d.regex), d.word_end) << d.regex;
}


std::string spans_of(const tarnik::Pattern& p, const std::string& in, size_t chunk) {
  ChunkedMatcher m(&p, tarnik::Input(in), chunk);
  std::vector<Found> found = find_all(m, 100000);
  for (Found& one : found) one.rule = 1;
  return describe(found);
}

// In the syntax of both engines. Those that take the filter come first.
const char* const regexes[] = {
    "\\bthe\\b", "\\bin\\b",   "the\\b",  "\\bthe\\b\\s+\\w+", "\\bthe\\b|\\bthe\\.", "the(?: |\\.)",
    "\\bthe",    "\\bthe\\w*", "\\bthe|then", "(?i)\\bthe\\b",   "\\bthe\\B",           "the\\b|there",
};
constexpr size_t filtered = 6;

// The prefix before word bytes of each kind, blanks, punctuation, bytes
// above 0x7F, "\n", and at the input's end, at the start and inside words.
const char* const inputs[] = {
    "the",
    "then",
    "the there then the_ the9 theZ the. the the\n",
    "in into bin in_ in9 in in\xE9 in\x80 in",
    "othe the.the,the the  the the. the x",
    "The THE tHe the-the the\tthe\r\nthe",
    "then the",
    "xthe the",
    "the\xFFthe",
    "in",
};

const size_t reads[] = {1, 3, 100, 1 << 20};

TEST(WordEnds, FindsAgainstRe2) {
  NEEDS_RE2();
  for (size_t r = 0; r < std::size(regexes); ++r) {
    EXPECT_EQ(word_ends(regexes[r]), r < filtered) << regexes[r];
    const tarnik::Pattern p(regexes[r], nullptr);
    for (const char* text : inputs) {
      const std::string in(text);
      const std::string want = brute_force(regexes[r], in);
      for (size_t chunk : reads)
        EXPECT_EQ(spans_of(p, in, chunk), want) << "regex " << regexes[r] << " input \"" << in << "\" reads " << chunk;
    }
  }
}

// Long inputs, where the candidates come from the vector steps of the
// prefix search and a read ends anywhere, right after a prefix too.
TEST(WordEnds, LongInputsAgainstRe2) {
  NEEDS_RE2();
  std::mt19937 rng(11);
  static const char* const pieces[] = {"the ", "then ", "there", "the", "in", "into ", " ", "\n", ".",
                                       "_",    "9",     "\xE9",  "x",   "bin", "The ", "theme, "};
  std::string in;
  while (in.size() < 5000) in += pieces[std::uniform_int_distribution<size_t>(0, std::size(pieces) - 1)(rng)];
  for (const char* regex : regexes) {
    const tarnik::Pattern p(regex, nullptr);
    const std::string want = leftmost_longest(regex, in);
    for (size_t chunk : {size_t(1), size_t(3), size_t(100), size_t(4099), size_t(1) << 20})
      EXPECT_EQ(spans_of(p, in, chunk), want) << "regex " << regex << " reads " << chunk;
  }
}

// A copy, made or assigned after a find, keeps the filter with the rest of
// the search data, and finds what a copy without the filter finds.
class WordEndProbe : public ChunkedMatcher {
 public:
  using ChunkedMatcher::ChunkedMatcher;
  bool word_end() const { return prefix_word_end; }
  void drop_word_end() { prefix_word_end = false; }
};

TEST(WordEnds, CopiesKeepTheFilter) {
  const tarnik::Pattern p("\\bthe\\b", nullptr);
  const std::string in = "the then there the, othe the_ the";
  for (size_t chunk : reads) {
    WordEndProbe a(&p, tarnik::Input(in), chunk);
    ASSERT_NE(a.find(), 0u);
    ASSERT_TRUE(a.word_end());
    WordEndProbe made(a);
    WordEndProbe assigned(nullptr, tarnik::Input(), chunk);
    assigned = a;
    WordEndProbe without(a);
    without.drop_word_end();
    const std::string want = describe(find_all(without));
    // A copy reads on from where the original's input stands: in short
    // reads, from before the other matches.
    if (chunk < in.size()) {
      EXPECT_NE(want, "");
    }
    for (WordEndProbe* copy : {&made, &assigned}) {
      EXPECT_TRUE(copy->word_end());
      EXPECT_EQ(describe(find_all(*copy)), want) << "reads " << chunk;
    }
  }
}

}  // namespace
