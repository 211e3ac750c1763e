// The scan over byte rows against the interpreter: the same tokens, fields
// and input positions for tables of byte edges and accepts, with reads of a
// few bytes at a time (refills inside a token), a table past the row limit
// (states that keep running through the interpreter), and patterns swapped
// between scans of one matcher.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "matcher_fixture.h"
#include "tarnik/matcher"

namespace {

// A matcher that never scans over byte rows: every call takes the
// interpreter's way.
class Interpreted : public testing_matcher::ChunkedMatcher {
 public:
  using ChunkedMatcher::ChunkedMatcher;
  size_t match(int method) override {
    rows_for = nullptr;
    return ChunkedMatcher::match(method);
  }
};

// Every scan until the input ends, one line per call: result, text offset,
// length, position, current and previous; an unmatched byte is consumed
// with next_char as a scanner does.
std::string scan_all(tarnik::Matcher& m) {
  std::string out;
  for (int guard = 0; guard < 200000; ++guard) {
    size_t rule = m.match(tarnik::Matcher::scan_method);
    out += std::to_string(rule) + "@" + std::to_string(m.shifted_total + (m.text - m.buffer)) + "+" +
           std::to_string(m.length) + " p" + std::to_string(m.position) + " c" + std::to_string(m.current) +
           " v" + std::to_string(m.previous) + "\n";
    if (rule == 0 && m.next_char() == -1) break;
  }
  return out;
}

std::string random_text(std::mt19937& rng, size_t n, const std::string& alphabet) {
  std::string s;
  for (size_t i = 0; i < n; ++i) s += alphabet[rng() % alphabet.size()];
  return s;
}

TEST(ByteRows, ScanAgreesWithTheInterpreter) {
  const char* regexes[] = {
      "(?m)((?:\\r?\\n))|((?:[^\\x09\\x0a\\x0d\\x20])+)|(.)",
      "[a-z]+|[0-9]+|\\s",
      "ab|abc|b+c?|c",
      "a*",  // the start state accepts: empty matches are not returned
      "x(yz)*|xy",
      "[\\x80-\\xff]+|\\xff\\x00",
      "abcdefgh|abcd|[^a]",
  };
  const std::string alphabet = "abcxyz09 \t\r\n\x80\xff";
  std::mt19937 rng(7);
  for (const char* regex : regexes) {
    tarnik::Pattern pattern(regex, "r");
    for (int round = 0; round < 20; ++round) {
      const std::string in = random_text(rng, 1 + rng() % 300, alphabet);
      const size_t chunk = 1 + rng() % 9;
      testing_matcher::ChunkedMatcher rows(&pattern, tarnik::Input(in), chunk);
      Interpreted interp(&pattern, tarnik::Input(in), chunk);
      EXPECT_EQ(scan_all(interp), scan_all(rows)) << regex << " on \"" << in << "\", reads of " << chunk;
    }
  }
}

// 2^13 states: the rows stop at their limit and the states beyond it are
// interpreted in the middle of a scan.
TEST(ByteRows, PastTheRowLimit) {
  tarnik::Pattern pattern("(a|b)*a(a|b){12}|c", "r");
  std::mt19937 rng(11);
  for (int round = 0; round < 3; ++round) {
    const std::string in = random_text(rng, 60000, "aab") + "c";
    testing_matcher::ChunkedMatcher rows(&pattern, tarnik::Input(in), 4096);
    Interpreted interp(&pattern, tarnik::Input(in), 4096);
    EXPECT_EQ(scan_all(interp), scan_all(rows)) << "round " << round;
  }
}

// One matcher, two patterns installed in turn before each scan, as the
// scanners with two start conditions do; and a copy made mid-input.
TEST(ByteRows, PatternsSwappedBetweenScans) {
  tarnik::Pattern words("[a-z]+|.", "r");
  tarnik::Pattern digits("[0-9]+|[a-z]|.", "r");
  std::mt19937 rng(3);
  const std::string in = random_text(rng, 5000, "ab12 ");
  auto run = [&](tarnik::Matcher& m) {
    std::string out;
    for (int i = 0; i < 100000; ++i) {
      m.set_pattern(i % 3 == 0 ? digits : words);
      size_t rule = m.match(tarnik::Matcher::scan_method);
      out += std::to_string(rule) + ":" + std::string(m.text, m.length) + " ";
      if (rule == 0 && m.next_char() == -1) break;
    }
    return out;
  };
  testing_matcher::ChunkedMatcher rows(&words, tarnik::Input(in), 100);
  Interpreted interp(&words, tarnik::Input(in), 100);
  EXPECT_EQ(run(interp), run(rows));
  // The copy has the search data of the pattern but no rows yet; it reads
  // on where the first matcher's one read of 100 bytes stopped.
  testing_matcher::ChunkedMatcher first(&words, tarnik::Input(in), 100);
  first.match(tarnik::Matcher::scan_method);
  std::unique_ptr<tarnik::Matcher> copy(first.clone());
  const std::string rest = in.substr(100);
  Interpreted fresh(&words, tarnik::Input(rest), 1 << 20);
  EXPECT_EQ(run(fresh), run(*copy));
}

}  // namespace
