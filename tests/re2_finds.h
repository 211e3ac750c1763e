// find's rule as RE2 gives it, for the tests of word tests: the leftmost
// start with a non-empty match, the longest there (by brute force, or by
// RE2's leftmost-longest search for long inputs), the next search where it
// ended. Without RE2 both give nothing and NEEDS_RE2 skips the test.
#pragma once
#include <gtest/gtest.h>

#ifdef TARNIK_HAVE_RE2
#include <re2/re2.h>
#endif

#include <string>
#include <vector>

#include "matcher_fixture.h"

namespace testing_matcher {

#ifdef TARNIK_HAVE_RE2
// find's rule by brute force: the leftmost start with a non-empty match,
// the longest there, the next search where it ended. RE2 sees the whole
// input as context, so \b at a candidate's ends looks at the bytes around.
inline std::string brute_force(const std::string& regex, const std::string& in) {
  RE2::Options o;
  o.set_encoding(RE2::Options::EncodingLatin1);
  o.set_log_errors(false);
  const RE2 re(regex, o);
  EXPECT_TRUE(re.ok()) << regex << ": " << re.error();
  std::vector<Found> out;
  const size_t n = in.size();
  for (size_t s = 0; s < n;) {
    size_t e = n + 1;
    while (--e > s && !re.Match(in, s, e, RE2::ANCHOR_BOTH, nullptr, 0)) {
    }
    if (e == s) {
      ++s;
      continue;
    }
    out.push_back({1, s, e - s});
    s = e;
  }
  return describe(out);
}

// The same by RE2's leftmost-longest search, for regexes that match no
// empty text, fast enough for long inputs.
inline std::string leftmost_longest(const std::string& regex, const std::string& in) {
  RE2::Options o;
  o.set_encoding(RE2::Options::EncodingLatin1);
  o.set_longest_match(true);
  o.set_log_errors(false);
  const RE2 re(regex, o);
  EXPECT_TRUE(re.ok()) << regex << ": " << re.error();
  std::vector<Found> out;
  re2::StringPiece m;
  for (size_t s = 0; s < in.size() && re.Match(in, s, in.size(), RE2::UNANCHORED, &m, 1);) {
    const size_t at = static_cast<size_t>(m.data() - in.data());
    out.push_back({1, at, m.size()});
    s = at + m.size();
  }
  return describe(out);
}
#define NEEDS_RE2()
#else
inline std::string leftmost_longest(const std::string&, const std::string&) { return {}; }
inline std::string brute_force(const std::string&, const std::string&) { return {}; }
#define NEEDS_RE2() GTEST_SKIP() << "RE2 is not linked in this build"
#endif

}  // namespace testing_matcher
