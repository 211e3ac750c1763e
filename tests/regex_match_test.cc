// The matcher over compiled regex text: a table of regexes, matcher options,
// inputs and the tokens each method gives, covering word boundaries, line
// and buffer anchors, lookahead, negative patterns with and without option
// A, empty matches, option W, and an indentation lexer in the style of a
// Python scanner.
#include <gtest/gtest.h>

#include <string>

#include "tarnik/matcher"

namespace {

std::string visible(const std::string& t) {
  std::string out;
  for (char c : t) out += c == '\n' ? std::string("\\n") : std::string(1, c);
  return out;
}

// "rule@offset:text" for each match, by method; scan passes over one byte
// where nothing matches.
std::string run(const char* regex, const char* opts, const std::string& in, int method) {
  tarnik::Pattern pattern(regex, "r");
  tarnik::Matcher m(&pattern, tarnik::Input(in), opts);
  std::string out;
  for (int guard = 0; guard < 100; ++guard) {
    size_t rule = m.match(method);
    if (rule == 0) {
      if (method != tarnik::Matcher::scan_method || m.next_char() == -1) break;
      continue;
    }
    std::string r = rule == tarnik::AbstractMatcher::negative_match ? "neg"
                    : rule == tarnik::AbstractMatcher::split_end   ? "end"
                                                                     : std::to_string(rule);
    out += r + "@" + std::to_string(m.text - m.buffer) + ":" + visible(std::string(m.text, m.length)) + " ";
    if (method == tarnik::Matcher::match_method) break;
  }
  return out;
}

struct Case {
  const char* regex;
  const char* opts;
  const char* in;
  int method;
  const char* want;
};

const int scan = 0, find = 1, split = 2, anchored = 3;

template <size_t N>
void check(const Case (&cases)[N]) {
  for (const Case& c : cases) {
    EXPECT_EQ(c.want, run(c.regex, c.opts, c.in, c.method))
        << c.regex << " [" << c.opts << "] on \"" << visible(c.in) << "\" method " << c.method;
  }
}

TEST(RegexMatch, Table) {
  const Case cases[] = {
      {"[a-z]+|[0-9]+|\\s+", "", "ab 12\n", scan, "1@0:ab 3@2:  2@3:12 3@5:\\n "},
      {"\\bcat\\b", "", "cat concat cat.", find, "1@0:cat 1@11:cat "},
      {"\\<ab", "", "cab ab", find, "1@4:ab "},
      {"ab\\>", "", "abc ab", find, "1@4:ab "},
      {"\\Bat", "", "at cat", find, "1@4:at "},
      {"^ab", "", "ab\nab", find, "1@0:ab "},
      {"(?m)^ab", "", "ab\nab", find, "1@0:ab 1@3:ab "},
      {"ab$", "", "ab\nab", find, "1@3:ab "},
      {"(?m)ab$", "", "ab\nab\r\nabc", find, "1@0:ab 1@3:ab "},
      {"ab(?=c)", "", "abd abc", find, "1@4:ab "},
      {"(?^x+)|a", "", "xxa", scan, "2@2:a "},
      {"(?^x+)|a", "A", "xxa", scan, "neg@0:xx 2@2:a "},
      {"(?^x+)|a", "", "xxaxa", find, "2@2:a 2@4:a "},
      {"a*", "", "b", anchored, "1@0: "},
      {"a*", "", "baa", find, "1@1:aa "},
      {"a*", "N", "ba", find, "1@0: 1@1:a "},
      {",", "", "a,b", split, "1@0:a end@2:b "},
      {"\\b\\.", "", "a . b", find, ""},
      {"\\b\\.", "W", "a . b", find, "1@2:. "},
      {"\\Aab|b\\z", "", "abab", find, "1@0:ab 2@3:b "},
      {"\\xff+|\\x80", "", "a\xff\xff\x80", find, "1@1:\xff\xff 2@3:\x80 "},
  };
  check(cases);
}

// Tests in the middle of a match, after at least one byte: the bytes after
// a test that holds go on from the state behind it, several tests of one
// state may hold together, and the lowest rule wins where a test and a
// byte end rules at one place.
TEST(RegexMatch, TestsInMidMatch) {
  const Case cases[] = {
      {"(?m)a\\n^b", "", "a\nb", scan, "1@0:a\\nb "},
      {"(?m)(?:^a)", "", "a", scan, "1@0:a "},
      {"(?m)(^a)", "", "a", scan, "1@0:a "},
      {"(?m)(?:^a)", "", "ba", find, ""},
      {"(?m)a\\n^b|a\\nc", "", "a\nc\na\nb", find, "2@0:a\\nc 1@4:a\\nb "},
      {"(?m)a\\n^b|a\\nbc", "", "a\nbc", scan, "2@0:a\\nbc "},
      // ^ after a byte holds only after a newline.
      {"(?m)^a|b^c", "", "a\nbc xbc", find, "1@0:a "},
      {"(?m)b^c|^b", "", "xb\nbc", find, "2@3:b "},
      {"a\\Bb", "", "ab a b", find, "1@0:ab "},
      {"a\\Bb|a b", "", "a b", find, "2@0:a b "},
      {"a\\b b", "", "ab a b", find, "1@3:a b "},
      {"a\\bb", "", "ab", find, ""},
      {"\\bfoo\\b", "", "a foo foobar xfoo foo", find, "1@2:foo 1@18:foo "},
      {"\\bab\\b|a", "", "ab abc a", find, "1@0:ab 2@3:a 2@7:a "},
      {" \\<b", "", " a b", find, "1@2: b "},
      {"a\\< ", "", "a  ", find, ""},
      {"a\\> ", "", "ab a ", find, "1@3:a  "},
      {"x\\b(?:y| )", "", "xy x ", find, "1@3:x  "},
      // The lowest rule that ends at a place wins, by a test or a byte.
      {"a|a$", "", "a", scan, "1@0:a "},
      {"a$|a", "", "a", scan, "1@0:a "},
      {"(?m)a$|a\\n", "", "a\na", scan, "2@0:a\\n 1@2:a "},
      {"a\\b|a\\z|a", "", "a", scan, "1@0:a "},
      {"a\\z|a\\b", "", "a", scan, "1@0:a "},
      // Tests under ? and *.
      {"(?m)x(?:\\n^)?y", "", "xy\nx\ny", find, "1@0:xy 1@3:x\\ny "},
      {"(?m)x(?:\\n^)?y", "", "zx\ny", find, "1@1:x\\ny "},
      {"(?m)x(?:$\\n)*y", "", "x\n\ny", find, "1@0:x\\n\\ny "},
      {"(?: \\b\\w)+", "", " a b  c", find, "1@0: a b 1@5: c "},
      {"a\\b?b", "", "ab", find, "1@0:ab "},
      // EOL on '\r' holds only before '\n'.
      {"(?m)a$\\nb", "", "a\nb ab", find, "1@0:a\\nb "},
      {"(?m)a$(?:\\n|b)", "", "ab a\n", find, "1@3:a\\n "},
      {"(?m)a$\\r\\nb", "", "a\r\nb", find, "1@0:a\r\\nb "},
      {"(?m)a$\\r", "", "a\rb a\r\n", find, "1@4:a\r "},
      {"(?m)\\nb$\\b\\n", "", "x\nb\n", find, "1@1:\\nb\\n "},
  };
  check(cases);
}

// Rules in the style of a Python scanner: blanks at a line start, line
// ends, INDENT, DEDENT at a line start and a pending DEDENT, skipped blanks
// between tokens, and names. The pending dedents are reported by rule 5:
// they are taken without reading, where the line-start test of rule 4
// cannot hold. Blanks at a line start that neither indent nor dedent are
// matched by rule 1 and by the negative rule 6 alike, in one state, where
// the negative pattern wins: they are skipped.
TEST(RegexMatch, IndentationLexer) {
  const char* rules =
      "(?m)^[ \\t]*"    // 1
      "|\\n"            // 2
      "|^[ \\t]+\\i"    // 3 INDENT
      "|^[ \\t]*\\j"    // 4 DEDENT
      "|\\j"            // 5 DEDENT
      "|(?^[ \\t]+)"    // 6 skipped
      "|[a-z]+";        // 7
  const struct {
    const char* in;
    const char* want;
  } cases[] = {
      {"a\n  b\n", "7@0:a 2@1:\\n 3@2:   7@4:b 2@5:\\n 5@6: "},
      {"a\n  b\n    c\nd\n",
       "7@0:a 2@1:\\n 3@2:   7@4:b 2@5:\\n 3@6:     7@10:c 2@11:\\n 5@12: 5@12: 7@12:d 2@13:\\n "},
      {"a\n  b c\n  d\n", "7@0:a 2@1:\\n 3@2:   7@4:b 7@6:c 2@7:\\n 7@10:d 2@11:\\n 5@12: "},
      {"a\n\tb\n", "7@0:a 2@1:\\n 3@2:\t 7@3:b 2@4:\\n 5@5: "},
  };
  for (const auto& c : cases) EXPECT_EQ(c.want, run(rules, "", c.in, scan)) << visible(c.in);
}

// Repeated tests whose every turn holds: the matcher neither loops nor
// loses the bytes after them.
TEST(RegexMatch, RepeatedTestsEnd) {
  const Case cases[] = {
      {"(^)+z", "", "z", find, "1@0:z "},
      {"(\\b)+z", "", "z", find, "1@0:z "},
      {"(^|$)+z", "", "z", find, "1@0:z "},
      {"(^)+z", "", "z", scan, "1@0:z "},
      {"(^)+z", "", "z", anchored, "1@0:z "},
      {"(?m)(^)+z", "", "z\nz", find, "1@0:z 1@2:z "},
      {"(^)+z", "", "zz", find, "1@0:z "},
      // Six tests in a row, all holding at one place.
      {"h\\b\\b\\b\\b\\b\\b i", "", "h i", find, "1@0:h i "},
      // Tests beside string alternatives.
      {"(?m)^a.*|abcd", "", "abcd\nxabcd", find, "1@0:abcd 2@6:abcd "},
      {"(?m)^.*x|abcdef", "", "abcdef\nzzabcdef\nabx", find, "2@0:abcdef 2@9:abcdef 1@16:abx "},
      {"(?m)a.*^bc|bcd", "", "bcd abc\nbcd", find, "2@0:bcd 2@8:bcd "},
      // Long bounded runs of one test.
      {"(?m)(^){40}z", "", "z\nz", find, "1@0:z 1@2:z "},
      {"x(\\b){60}", "", "xx x", find, "1@1:x 1@3:x "},
      {"x\\B{300}y", "", "xy xy", find, "1@0:xy 1@3:xy "},
  };
  check(cases);
}

}  // namespace
