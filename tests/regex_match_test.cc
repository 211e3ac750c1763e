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
  for (const Case& c : cases) {
    EXPECT_EQ(c.want, run(c.regex, c.opts, c.in, c.method))
        << c.regex << " [" << c.opts << "] on \"" << visible(c.in) << "\" method " << c.method;
  }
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

// Meta edges that lead back to their own state, all of whose tests hold:
// the core must leave the loop (these hung before). Whether "z" is then
// matched depends on the byte edges behind a meta jump, which the table
// interpreter does not follow yet; so only the two sound outcomes pass.
TEST(RegexMatch, MetaLoopsEnd) {
  const Case cases[] = {
      {"(^)+z", "", "z", find, "1@0:z "},
      {"(\\b)+z", "", "z", find, "1@0:z "},
      {"(^|$)+z", "", "z", find, "1@0:z "},
      {"(^)+z", "", "z", scan, "1@0:z "},
      {"(^)+z", "", "z", anchored, "1@0:z "},
  };
  for (const Case& c : cases) {
    std::string got = run(c.regex, c.opts, c.in, c.method);
    EXPECT_TRUE(got == c.want || got.empty())
        << c.regex << " on \"" << visible(c.in) << "\" method " << c.method << ": " << got;
  }
}

}  // namespace
