// find's paths for line patterns and required literals (the jump of its
// start to the excluded byte before the literal's next occurrence, the jump
// to the next line start where every match begins at one, and attempts
// over rows for tables of line tests) against three answers: RE2 by brute
// force, find without those paths, and the derivation's own claim.
// Regexes are hand-picked shapes (whole lines under (?m), a word class
// before a literal, a quoted string) and random ones of a literal between
// two parts, with and without the line anchors; inputs hold "\n" and
// "\r\n" and are fed whole and in reads of 1, 3 and 100 bytes.
//
// The brute force: for each start s, the longest end e for which RE2 fully
// matches the regex body on the bytes s .. e, with "^" holding at s after a
// "\n" or at the input start and "$" holding at e before "\n", before
// "\r\n", or at the end (this library's line end, which RE2's multi-line
// "$" is not: it misses "\r\n"). Anchors stand only first and last, so
// that the body alone decides the rest. find's rule on those answers: the
// leftmost start with a non-empty match, the longest there, and the next
// search where it ended.
#include <gtest/gtest.h>

#ifdef TARNIK_HAVE_RE2
#include <re2/re2.h>
#endif

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "matcher_fixture.h"
#include "required_literal.h"
#include "tarnik/matcher"

using namespace testing_matcher;

namespace {

// A matcher of limited reads whose find may go without the literal jump.
class LiteralMatcher : public ChunkedMatcher {
 public:
  LiteralMatcher(const tarnik::Pattern* p, const std::string& in, size_t chunk, bool jumps,
                 const char* options = nullptr)
      : ChunkedMatcher(p, tarnik::Input(in), chunk, options) {
    line_paths = jumps;
  }
  bool literal_used() {
    select_required_literal();
    return required.on;
  }
  // Lines passed over unattempted, their first byte failing at once.
  size_t idle_passes() const { return line_rows.idle_passes; }
  // Whether the search for such lines tests the byte after each "\n".
  bool opener_class_search() const { return line_rows.opener_lines; }
};

struct Shape {
  bool bol, eol;     // "(?m)^" first, "$" last
  std::string body;  // in the syntax of both engines
  std::string regex() const { return std::string(bol || eol ? "(?m)" : "") + (bol ? "^" : "") + body + (eol ? "$" : ""); }
};

#ifdef TARNIK_HAVE_RE2
std::vector<Found> brute_force(const Shape& shape, const std::string& in) {
  RE2::Options o;
  o.set_encoding(RE2::Options::EncodingLatin1);
  o.set_log_errors(false);
  const RE2 body(shape.body, o);
  EXPECT_TRUE(body.ok()) << shape.body << ": " << body.error();
  const size_t n = in.size();
  const auto line_end = [&](size_t e) {
    return e == n || in[e] == '\n' || (in[e] == '\r' && e + 1 < n && in[e + 1] == '\n');
  };
  std::vector<Found> out;
  for (size_t s = 0; s < n;) {
    size_t longest = 0;
    bool any = false;
    if (!shape.bol || s == 0 || in[s - 1] == '\n') {
      for (size_t e = n + 1; e-- > s + 1;) {
        if (shape.eol && !line_end(e)) continue;
        if (RE2::FullMatch(re2::StringPiece(in.data() + s, e - s), body)) {
          longest = e;
          any = true;
          break;
        }
      }
    }
    if (!any) {
      ++s;
      continue;
    }
    out.push_back({1, s, longest - s});
    s = longest;
  }
  return out;
}
#else
std::vector<Found> brute_force(const Shape&, const std::string&) { return {}; }
#endif

// Without RE2 (the cross build) the tests against it have nothing to compare.
#ifdef TARNIK_HAVE_RE2
#define NEEDS_RE2()
#else
#define NEEDS_RE2() GTEST_SKIP() << "RE2 is not linked in this build"
#endif

std::vector<Found> tarnik_finds(const tarnik::Pattern& p, const std::string& in, size_t chunk, bool jumps,
                                const char* options = nullptr, size_t* idle_passes = nullptr) {
  LiteralMatcher m(&p, in, chunk, jumps, options);
  std::vector<Found> found = find_all(m, 10000);
  if (idle_passes != nullptr) *idle_passes += m.idle_passes();
  return found;
}

const size_t reads[] = {1, 3, 100, 1 << 20};

// The shapes the jump is for, and some it must leave alone.
const Shape hand_picked[] = {
    {true, true, ".*Holmes.*"},
    {true, true, "[^\\n]*Watson[^\\n]*"},
    {true, true, "[A-Z ]+"},
    {true, true, "\\s*"},
    {true, false, "CHAPTER.*"},
    {false, false, "[a-z]+ Holmes [a-z]+"},
    {false, false, "\\w+@\\w+\\.com"},
    {false, false, "\"[^\"]*Holmes[^\"]*\""},
    {false, false, "\\w+\\s+Holmes"},
    {false, false, "[a-z]+ton"},
    {false, false, "(?:Holmes|Watson) [a-z]+"},
    {false, true, "[a-z]*Holmes"},
    {true, false, "[^ ]*lmes"},
    {false, false, "HolHolmes"},
    {false, false, "(?:[a-z]*ab)+c"},
    {true, true, ".*"},
    {true, true, "(?:ab|b)*"},
    {false, true, "[a-z]+"},
    {true, false, "[a-z]+\\s"},
};

const char* const hand_inputs[] = {
    "",
    "Holmes",
    "Mr Holmes said\nand Watson\r\nHolmes\r\n\n\"a Holmes b\" x",
    "x@y.com a@bb.com\r\nc@d.co\nq@r.com",
    "CHAPTER I\r\nCHAPTER II\nTHE END\r\n  \r\n\n\t\n",
    "HolHolHolmes HolmesHolmes\nHolmeHolmes \"\"Holmes\"",
    "\"Holmes\nHolmes\" \"x Holmes\r\n\" abc abc ab abcab c",
    "one two Holmes three\nfour Holmes\r\nHolmes five six\n",
    "Watson\nWatson\r\n\r\nWatsonWatson\n x Watson y",
    "ababc xabc abababc\nab\r\nc",
};

std::string line(const std::vector<Found>& f) { return describe(f); }

TEST(RequiredLiteral, HandPickedShapesAgainstBruteForce) {
  NEEDS_RE2();
  for (const Shape& shape : hand_picked) {
    const tarnik::Pattern p(shape.regex(), nullptr);
    for (const char* text : hand_inputs) {
      const std::string in(text);
      const std::string want = line(brute_force(shape, in));
      for (size_t chunk : reads)
        EXPECT_EQ(line(tarnik_finds(p, in, chunk, true)), want)
            << "regex " << shape.regex() << " input \"" << in << "\" reads " << chunk;
    }
  }
}

TEST(RequiredLiteral, DerivedWhereExpected) {
  struct Row {
    const char* regex;
    const char* within;  // the literal lies inside it; null: none derived
    int excluded;        // -1: any
    bool first;
  };
  const Row rows[] = {
      {"(?m)^.*Holmes.*$", "Holmes", '\n', false},
      {"(?m)^[^\\n]*Watson[^\\n]*$", "Watson", '\n', false},
      {"\"[^\"]*Holmes[^\"]*\"", "Holmes", '"', true},
      {"[a-z]+ Holmes [a-z]+", " Holmes ", -1, false},
      {"\\w+@\\w+\\.com", ".com", ' ', false},  // "@" qualifies too
      {"Holmes|Watson", nullptr, 0, false},
      {"(?m)^.*$", nullptr, 0, false},
      {"(?:Holmes)?x", nullptr, 0, false},
      {"x*", nullptr, 0, false},
      {"(?m)^\\s*$", nullptr, 0, false},
      // the excluded byte would stand inside the literal's run-up
      {"(?s).*Holmes", nullptr, 0, false},
  };
  for (const Row& r : rows) {
    const tarnik::Pattern p(r.regex, nullptr);
    tarnik::Matcher::LiteralFactor f;
    const bool got = tarnik::derive_required_literal(p.code, p.code_size, f);
    const std::string lit(f.bytes.begin(), f.bytes.end());
    if (r.within == nullptr) {
      EXPECT_FALSE(got) << r.regex << " gave \"" << lit << "\"";
      continue;
    }
    ASSERT_TRUE(got) << r.regex;
    EXPECT_NE(std::string(r.within).find(lit), std::string::npos) << r.regex << " gave \"" << lit << "\"";
    if (r.excluded >= 0) {
      EXPECT_EQ(f.excluded, r.excluded) << r.regex;
    }
    EXPECT_EQ(f.excluded_first, r.first) << r.regex;
  }
}

// Random regexes: a part, a literal, a part, as a whole line or not; and
// random inputs of the bytes they read, "\n", "\r\n" and quotes.
Shape random_shape(std::mt19937& rng) {
  static const char* const before[] = {"", ".*", "[^\\n]*", "[a-z ]*", "\\w+", "[ab]+", "x*",
                                       "[^ ]*", "(?:a|x)", "\"[^\"]*", "[a-z]+ ", "b?"};
  static const char* const literal[] = {"ab", "aba", "b", "xab", "a b", "abab", "bb", "\"a"};
  static const char* const after[] = {"", ".*", "[^\\n]*", "\\w*", "[ab]*", "x", "(?:b|xx)?",
                                      "[^\"]*\"", " [a-z]+", "a*"};
  const auto pick = [&](const auto& list) {
    return std::string(list[std::uniform_int_distribution<size_t>(0, std::size(list) - 1)(rng)]);
  };
  Shape s;
  const int form = std::uniform_int_distribution<int>(0, 4)(rng);
  s.bol = form == 0 || form == 1;
  s.eol = form == 0 || form == 2;
  s.body = pick(before) + pick(literal) + pick(after);
  if (form == 4) s.body = "(?:" + s.body + "|" + pick(literal) + "x)";  // two literals
  return s;
}

std::string random_input(std::mt19937& rng, size_t max_len) {
  static const char* const pieces[] = {"a", "b", "x", " ", "\n", "\r\n", "\"", "ab", "ba", "\r", "y"};
  std::string in;
  const size_t len = std::uniform_int_distribution<size_t>(0, max_len)(rng);
  while (in.size() < len) in += pieces[std::uniform_int_distribution<size_t>(0, std::size(pieces) - 1)(rng)];
  return in;
}

TEST(RequiredLiteral, RandomShapesAgainstBruteForce) {
  NEEDS_RE2();
  std::mt19937 rng(20261231);
  int used = 0, failures = 0;
  for (int i = 0; i < 300 && failures < 12; ++i) {
    const Shape shape = random_shape(rng);
    const tarnik::Pattern p(shape.regex(), nullptr);
    {
      LiteralMatcher probe(&p, "", 1, true);
      used += probe.literal_used();
    }
    for (int k = 0; k < 12; ++k) {
      const std::string in = random_input(rng, 40);
      const std::string want = line(brute_force(shape, in));
      for (size_t chunk : reads) {
        const std::string got = line(tarnik_finds(p, in, chunk, true));
        if (got != want) ++failures;
        EXPECT_EQ(got, want) << "regex " << shape.regex() << " input \"" << in << "\" reads " << chunk;
      }
    }
  }
  // Most shapes hold a literal that the derivation finds.
  EXPECT_GT(used, 100);
}

// Inputs long enough for many reads and for refills inside the search: the
// same finds with and without the jump.
TEST(RequiredLiteral, LongInputsAsWithoutJumps) {
  std::mt19937 rng(7);
  std::vector<Shape> shapes(std::begin(hand_picked), std::end(hand_picked));
  for (int i = 0; i < 40; ++i) shapes.push_back(random_shape(rng));
  for (const Shape& shape : shapes) {
    const tarnik::Pattern p(shape.regex(), nullptr);
    std::string in;
    while (in.size() < 6000) {
      in += random_input(rng, 60);
      in += std::uniform_int_distribution<int>(0, 1)(rng) ? "\n" : "\r\n";
      if (std::uniform_int_distribution<int>(0, 9)(rng) == 0) in += "Mr Holmes and \"Watson Holmes\" a@b.com\n";
    }
    const std::string want = line(tarnik_finds(p, in, 1 << 20, false));
    for (size_t chunk : reads)
      EXPECT_EQ(line(tarnik_finds(p, in, chunk, true)), want) << "regex " << shape.regex() << " reads " << chunk;
  }
}

// A stretch longer than the search keeps without the excluded byte, with
// and without the literal after it: the attempts take over there.
TEST(RequiredLiteral, LongStretchWithoutTheExcludedByte) {
  const tarnik::Pattern p("\\w+@\\w+\\.com", nullptr);
  for (const char* tail : {" x@y.com a@b.com", " x@y.co", "@q.com z"}) {
    const std::string in = std::string((1 << 20) + 4096, 'w') + tail;
    const std::string want = line(tarnik_finds(p, in, 1 << 22, false));
    for (size_t chunk : {size_t(100), size_t(65536), size_t(1) << 22})
      EXPECT_EQ(line(tarnik_finds(p, in, chunk, true)), want) << "tail \"" << tail << "\" reads " << chunk;
  }
}

// Empty matches (option N), negative patterns reported (A), the word
// option (W), lookahead, word and buffer tests beside the line tests: the
// same finds with and without the new paths.
TEST(RequiredLiteral, OptionsAndOtherTestsAsWithoutJumps) {
  const char* const regexes[] = {
      "(?m)^$", "(?m)^\\s*$", "(?m)^.*$", "(?m)^", "(?m)$", "(?m)^ab|^b", "(?m)^(?:ab)*$",
      "\\bab\\b", "ab(?=x)", "(?m)^ab(?=x)", "(?m)^a*b", "\\Aab.*", "(?m)ab$", "x*ab",
      "\\<ab", "(?m)^.*ab|x", "(?m)(?:^|x)ab", "(?m)^(?:a|b)*ab(?:a|b)*$", "(?m)^\\s+ab", "(?m)^(?=ab)a"};
  const char* const options[] = {nullptr, "N", "A", "W"};
  std::mt19937 rng(5);
  for (const char* re : regexes) {
    const tarnik::Pattern p(re, nullptr);
    for (int k = 0; k < 40; ++k) {
      const std::string in = random_input(rng, 40);
      for (const char* o : options) {
        const std::string want = line(tarnik_finds(p, in, 1 << 20, false, o));
        for (size_t chunk : {size_t(1), size_t(3), size_t(1) << 20})
          EXPECT_EQ(line(tarnik_finds(p, in, chunk, true, o)), want)
              << "regex " << re << " input \"" << in << "\" options " << (o ? o : "-") << " reads " << chunk;
      }
    }
  }
}

// What the derivation claims, on every match of random regexes: the match
// holds the literal, and the excluded byte stands nowhere before the
// literal's first occurrence but, when allowed, at the match start.
TEST(RequiredLiteral, EveryMatchHoldsTheLiteral) {
  std::mt19937 rng(99);
  for (int i = 0; i < 300; ++i) {
    const Shape shape = random_shape(rng);
    const tarnik::Pattern p(shape.regex(), nullptr);
    tarnik::Matcher::LiteralFactor f;
    if (!tarnik::derive_required_literal(p.code, p.code_size, f)) continue;
    const std::string lit(f.bytes.begin(), f.bytes.end());
    for (int k = 0; k < 12; ++k) {
      const std::string in = random_input(rng, 60);
      for (const Found& m : tarnik_finds(p, in, 1 << 20, false)) {
        const std::string text = in.substr(m.offset, m.length);
        const size_t at = text.find(lit);
        ASSERT_NE(at, std::string::npos) << shape.regex() << " literal \"" << lit << "\" match \"" << text << "\"";
        const size_t b = text.find(static_cast<char>(f.excluded), f.excluded_first ? 1 : 0);
        EXPECT_TRUE(b == std::string::npos || b >= at)
            << shape.regex() << " excluded " << int(f.excluded) << " match \"" << text << "\"";
      }
    }
  }
}

// Whole-line shapes whose lines are passed over by their first byte when
// it fails at once: lines ended by "\n", "\r\n" and a lone "\r", empty
// ones, the input ending inside a line and at a line start, a "\r" or a
// "\t" that begins a match, NUL inside a line or ending its loop, fed in
// reads of 1, 3 and 100 bytes. Against
// RE2 by brute force, and under options N, A and W against find without
// the line paths; each shape passes over some line.
TEST(RequiredLiteral, IdleLinesAgainstBruteForce) {
  NEEDS_RE2();
  const Shape shapes[] = {
      {true, true, "[A-Z ]+"},  {true, true, "\\s*"},   {true, false, "[AB]+"},
      {true, true, "[AB]*"},    {true, true, "\\r?A+"}, {true, false, "[\\rA]+"},
      {true, true, "(?:A|B )+"}, {true, true, " *A.*"},  {true, true, "\\t?[AB ]*"},
      {true, false, "[AB][^\\x00\\n]*"}, {true, true, "[^\\x00]*"},
  };
  const char* const hand[] = {
      "A\nb\r\nAB\n\n\r\n\rA\n a\nA",
      "a\nb\nc\nAB",
      "a\nb\nc\n",
      "x\rA\r\n\tAB \n\r\r\nb\n",
      "bbbbbbbbbbbbbbbbbbbb\nbbbbbbbbbbbbbbbbbbbbbbbb\nA B\r\nbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb\n",
  };
  static const std::string pieces[] = {"A", "B", " ", "a", "\n", "\r\n", "\r", "\t", "bb", "\n\n", std::string(1, '\0')};
  std::mt19937 rng(1231);
  const char* const options[] = {"N", "A", "W"};
  for (const Shape& shape : shapes) {
    const tarnik::Pattern p(shape.regex(), nullptr);
    std::vector<std::string> inputs(std::begin(hand), std::end(hand));
    for (int k = 0; k < 60; ++k) {
      std::string in;
      const size_t len = std::uniform_int_distribution<size_t>(0, 70)(rng);
      while (in.size() < len) in += pieces[std::uniform_int_distribution<size_t>(0, std::size(pieces) - 1)(rng)];
      inputs.push_back(in);
    }
    size_t passes = 0;
    for (const std::string& in : inputs) {
      const std::string want = line(brute_force(shape, in));
      for (size_t chunk : reads)
        EXPECT_EQ(line(tarnik_finds(p, in, chunk, true, nullptr, &passes)), want)
            << "regex " << shape.regex() << " input \"" << in << "\" reads " << chunk;
      for (const char* o : options) {
        const std::string plain = line(tarnik_finds(p, in, 1 << 20, false, o));
        for (size_t chunk : reads)
          EXPECT_EQ(line(tarnik_finds(p, in, chunk, true, o, &passes)), plain)
              << "regex " << shape.regex() << " input \"" << in << "\" options " << o << " reads " << chunk;
      }
    }
    EXPECT_GT(passes, 0u) << shape.regex();
  }
}

// Text of some kilobytes as a book has it, so that the line start search
// makes whole steps of many bytes: lines of words ended by "\r\n" or "\n",
// a fifth of them blank, some of spaces alone, some in capitals or opened
// by a control byte, runs of blank lines; the text ending inside a line,
// after a blank line, after spaces, or in a "\r". Against RE2 by brute
// force, whole and in reads of 1, 3 and 100 bytes.
std::string book_text(std::mt19937& rng, const char* end_of_line, const char* end_of_text) {
  static const char* const words[] = {"the", "Holmes", "said", "and", "a", "CHAPTER", "I", "watson", "of", "it."};
  // Control bytes first on a line lie between the ranges of "\s".
  static const char* const odd_lines[] = {"",           "",        "",         "  ", "\t", " \t ", "CHAPTER IV",
                                          "THE END",    " indented line", "\x1b[1mbold", "\x14x"};
  const auto pick = [&](size_t n) { return std::uniform_int_distribution<size_t>(0, n - 1)(rng); };
  std::string in;
  while (in.size() < 3000) {
    if (pick(3) == 0) {
      in += odd_lines[pick(std::size(odd_lines))];
    } else {
      for (size_t w = 0, n = 1 + pick(12); w < n; ++w) in += std::string(w ? " " : "") + words[pick(std::size(words))];
    }
    in += end_of_line;
  }
  return in + end_of_text;
}

TEST(RequiredLiteral, BookLinesAgainstBruteForce) {
  NEEDS_RE2();
  // A literal prefix's search takes the place of the line walk.
  const struct {
    Shape shape;
    bool passes_lines;
  } rows[] = {
      {{true, true, "\\s*"}, true},     {{true, true, "[A-Z ]+"}, true}, {{true, false, "CHAPTER.*"}, false},
      {{true, true, ".*"}, true},        {{true, true, " *"}, true},
  };
  const char* const ends_of_text[] = {"", "last words", "\r\n\r\n", "\n\n", "   ", "\r", "\r\n  "};
  std::mt19937 rng(3112);
  for (const auto& row : rows) {
    const Shape& shape = row.shape;
    const tarnik::Pattern p(shape.regex(), nullptr);
    size_t passes = 0;
    for (const char* eol : {"\r\n", "\n"}) {
      for (const char* last : ends_of_text) {
        const std::string in = book_text(rng, eol, last);
        const std::string want = line(brute_force(shape, in));
        for (size_t chunk : reads)
          EXPECT_EQ(line(tarnik_finds(p, in, chunk, true, nullptr, &passes)), want)
              << "regex " << shape.regex() << " input \"" << in << "\" reads " << chunk;
      }
    }
    EXPECT_EQ(passes > 0, row.passes_lines) << shape.regex();
  }
}

// Long inputs where most lines may begin a match, and where few do: the
// search for a line start drops its class test in the first and keeps it
// in the second, and finds what find without the line paths finds, whole
// and in reads of 100 bytes.
TEST(RequiredLiteral, DenseAndSparseLinesAsWithoutLinePaths) {
  struct Row {
    const char* regex;
    const char* line;  // repeated, with a line that matches now and then
    bool class_search_stays;
  };
  const Row rows[] = {
      {"(?m)^\\w+$", "word and more words\r\n", false},
      {"(?m)^[A-Z ]+$", "lower case words\n", true},
      {"(?m)^\\s*$", "text and more text\n", true},
  };
  for (const Row& r : rows) {
    const tarnik::Pattern p(r.regex, nullptr);
    std::string in;
    for (int i = 0; i < 3000; ++i) in += i % 37 == 0 ? "MATCH\r\n  x\n" : r.line;
    const std::string want = line(tarnik_finds(p, in, 1 << 22, false));
    for (size_t chunk : {size_t(100), size_t(1) << 22}) {
      LiteralMatcher m(&p, in, chunk, true);
      EXPECT_EQ(line(find_all(m, 100000)), want) << r.regex << " reads " << chunk;
      EXPECT_EQ(m.opener_class_search(), r.class_search_stays) << r.regex << " reads " << chunk;
    }
  }
}

}  // namespace
