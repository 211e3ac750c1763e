// Anchors and boundaries wherever they stand: leading anchors inside groups
// with a tail after the group, boundaries at the end of a repeated group,
// anchors under ? and *, and line-start tests in the middle of a match,
// which look at the byte before them. The expected finds are RE2's and
// Python's answers; where RE2 is built in, a table row is also checked
// against it, and random regexes of anchors, boundaries, letters, spaces and
// newlines are compared with RE2's leftmost-longest matches.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "tarnik/matcher"

#ifdef TARNIK_HAVE_RE2
#include <re2/re2.h>
#endif

namespace {

std::string visible(const std::string& s) {
  std::string out;
  for (char c : s) out += c == '\n' ? std::string("\\n") : std::string(1, c);
  return out;
}

// Every non-empty match of a find, as "text@start ".
std::string tarnik_finds(const std::string& regex, const std::string& in) {
  const tarnik::Pattern p(regex, "r");
  tarnik::Matcher m(&p, tarnik::Input(in), "");
  std::string out;
  for (size_t guard = 0; guard <= in.size() && m.match(tarnik::Matcher::find_method) != 0; ++guard)
    out += visible(std::string(m.text, m.length)) + "@" + std::to_string(m.text - m.buffer) + " ";
  return out;
}

#ifdef TARNIK_HAVE_RE2
// The same from RE2 with leftmost-longest matching: at each place the
// longest match of the earliest start; an empty one moves on a byte, as
// find passes over empty matches.
bool re2_finds(const std::string& regex, const std::string& in, std::string& out) {
  RE2::Options o;
  o.set_longest_match(true);
  o.set_log_errors(false);
  const RE2 re(regex, o);
  if (!re.ok()) return false;
  out.clear();
  size_t s = 0;
  re2::StringPiece m;
  while (s <= in.size() && re.Match(in, s, in.size(), RE2::UNANCHORED, &m, 1)) {
    const size_t at = static_cast<size_t>(m.data() - in.data());
    if (m.empty()) {
      s = at + 1;
      continue;
    }
    out += visible(std::string(m.data(), m.size())) + "@" + std::to_string(at) + " ";
    s = at + m.size();
  }
  return true;
}
#endif

TEST(Anchors, FindsAsTheReferenceEnginesDo) {
  const struct {
    const char* regex;
    const char* in;
    const char* want;
  } cases[] = {
      // A leading anchor inside a group keeps the tail after the group.
      {"(\\bthe|a)\\w*", "theory", "theory@0 "},
      {"(?m)(^#|;).*", "# comment", "# comment@0 "},
      {"(\\bMr|Dr)\\.?", "Mr. Holmes", "Mr.@0 "},
      {"(^b|c)x*", "bxx", "bxx@0 "},
      {"(^b|c)x*", "cxbx", "cx@0 "},
      {"(?m)(^b|c)x*", "a\nbx", "bx@2 "},
      // A boundary at the end of a repeated group.
      {"(a\\B)+", "aaa", "aa@0 "},
      {"(?:-\\B)+", "---", "---@0 "},
      {"(\\ba)+", "aa", "a@0 "},
      {"(^a)*", "aa", "a@0 "},
      // Anchors under ? and *.
      {"(?m)^?b", "b\nab b", "b@0 b@3 b@5 "},
      {"(?m)(^?)b", "b\nab b", "b@0 b@3 b@5 "},
      {"(?m)(^)*b", "ab", "b@1 "},
      {"\\b?x", "ax x", "x@1 x@3 "},
      // A line-start test after a byte looks at that byte.
      {"(?m)a\\n^b", "xa\nb", "a\\nb@1 "},
      {"(?m)x^a", "xa", ""},
      {"c^", "cc", ""},
      {"(?m)a$\\n?^b", "a\nb ab", "a\\nb@0 "},
      {"(?m)(^a|b)^c", "ac bc", ""},
      {"(?m)a\\b^b", "a\nb", ""},
      {"(?m)(\\n^a)+", "\na\na\nb", "\\na\\na@0 "},
      {"(?m)x*^a", "xa\na", "a@3 "},
      {"(?m)x(?:\\n^)?y", "zx\ny", "x\\ny@1 "},
      {"a\\Ab|\\Aa", "ab", "a@0 "},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(tarnik_finds(c.regex, c.in), c.want) << c.regex << " on \"" << visible(c.in) << "\"";
#ifdef TARNIK_HAVE_RE2
    std::string reference;
    ASSERT_TRUE(re2_finds(c.regex, c.in, reference)) << c.regex;
    EXPECT_EQ(reference, c.want) << "RE2: " << c.regex << " on \"" << visible(c.in) << "\"";
#endif
  }
}

#ifdef TARNIK_HAVE_RE2
// Small random regexes: letters, spaces and newlines with ^, $, \A, \z, \b
// and \B anywhere, in groups, alternations and under ?, *, + and counts,
// with and without (?m). Inputs hold no '\r', where the line-end tests of
// the two engines differ.
std::string random_regex(std::mt19937& rng, int depth) {
  static const char* const atoms[] = {"a", "b", " ", "\\n", "^", "$", "\\A", "\\z", "\\b", "\\B", "."};
  static const char* const marks[] = {"?", "*", "+", "{2}", "{0,2}"};
  const unsigned pick = depth <= 0 ? rng() % 3 : rng() % 7;
  switch (pick) {
    case 0: case 1: case 2: return atoms[rng() % 11];
    case 3: case 4: return random_regex(rng, depth - 1) + random_regex(rng, depth - 1);
    case 5: return "(" + random_regex(rng, depth - 1) + "|" + random_regex(rng, depth - 1) + ")";
    default: return "(" + random_regex(rng, depth - 1) + ")" + marks[rng() % 5];
  }
}

TEST(Anchors, FindsAsRe2OnRandomRegexes) {
  std::mt19937 rng(1109);
  for (int round = 0; round < 1500; ++round) {
    const std::string regex = (rng() % 2 ? "(?m)" : "") + random_regex(rng, 4);
    for (int k = 0; k < 8; ++k) {
      std::string in;
      for (size_t i = rng() % 10; i > 0; --i) in += "ab \n"[rng() % 4];
      std::string want;
      ASSERT_TRUE(re2_finds(regex, in, want)) << regex;
      ASSERT_EQ(tarnik_finds(regex, in), want) << regex << " on \"" << visible(in) << "\"";
    }
  }
}
#else
TEST(Anchors, FindsAsRe2OnRandomRegexes) { GTEST_SKIP() << "RE2 is not installed for this target"; }
#endif

}  // namespace
