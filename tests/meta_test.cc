// Meta tests and indentation: each word-boundary, line and buffer test at
// chosen places (with option W), and a small indentation lexer over
// assembled tables: stops added and removed, dedents pending and reported
// one empty match at a time, tab sizes, UND, negative matches, and
// save_stops / restore_stops.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "matcher_fixture.h"
#include "tarnik/matcher"

using namespace testing_matcher;
using tarnik::Input;
using tarnik::Matcher;
using tarnik::Pattern;

namespace {

// One meta edge from the start state to an accepting state: method 3
// returns 1 exactly when the test holds at the current position.
bool holds_at(int meta, const std::string& in, size_t offset, const char* opts, size_t chunk = 0) {
  std::vector<State> s(2);
  s[0].metas = {{meta, 1}};
  s[1].take = 1;
  TablePattern p(s);
  ChunkedMatcher m(p.get(), Input(in), chunk == 0 ? in.size() + 1 : chunk, opts);
  for (size_t i = 0; i < offset; ++i) m.next_char();
  size_t rule = m.match(Matcher::match_method);
  EXPECT_EQ(0u, m.length);
  return rule == 1;
}

struct MetaCase {
  int meta;
  const char* in;
  size_t offset;
  const char* opts;
  bool holds;
};

TEST(MetaTests, EachTestAtItsPlaces) {
  const MetaCase cases[] = {
      {Pattern::BOB, "ab", 0, "", true},       {Pattern::BOB, "ab", 1, "", false},
      {Pattern::EOB, "ab", 2, "", true},       {Pattern::EOB, "ab", 1, "", false},
      {Pattern::BOL, "a\nb", 0, "", true},     {Pattern::BOL, "a\nb", 2, "", true},
      {Pattern::BOL, "a\nb", 1, "", false},    {Pattern::EOL, "a\nb", 1, "", true},
      {Pattern::EOL, "a\r\nb", 1, "", true},   {Pattern::EOL, "a\rb", 1, "", false},
      {Pattern::EOL, "a\r", 1, "", false},     {Pattern::EOL, "a", 1, "", true},
      {Pattern::EOL, "ab", 1, "", false},      {Pattern::NWB, "ab", 1, "", true},
      {Pattern::NWB, " a", 1, "", false},      {Pattern::NWB, "  ", 1, "", true},
      {Pattern::NWE, "_a", 1, "", true},       {Pattern::NWE, "a\x80", 1, "", false},
      {Pattern::BWB, " a", 1, "", true},       {Pattern::BWB, "ab", 1, "", false},
      {Pattern::BWB, "  ", 1, "", false},      {Pattern::BWB, "  ", 1, "W", true},
      {Pattern::BWB, "a", 0, "", true},        {Pattern::EWB, "a ", 1, "", true},
      {Pattern::EWB, "ab", 1, "", false},      {Pattern::EWB, "a", 1, "", true},
      {Pattern::BWE, " a", 1, "", true},       {Pattern::BWE, "a", 0, "", true},
      {Pattern::BWE, "\x80" "a", 1, "", true}, {Pattern::BWE, "9a", 1, "", false},
      {Pattern::EWE, "a ", 1, "", true},       {Pattern::EWE, "a", 1, "", true},
      {Pattern::EWE, "  ", 1, "", false},      {Pattern::EWE, "  ", 1, "W", true},
      {Pattern::EWE, "Z\xFF", 1, "", true},    {Pattern::EWE, "ZZ", 1, "", false},
  };
  for (const MetaCase& c : cases) {
    EXPECT_EQ(c.holds, holds_at(c.meta, c.in, c.offset, c.opts))
        << Pattern::meta_name(c.meta) << " in \"" << c.in << "\" at " << c.offset << " " << c.opts;
  }
}

// "\r\n" split across two reads: the test reads the '\n' it needs.
TEST(MetaTests, EolReadsTheByteAfterACarriageReturn) {
  EXPECT_TRUE(holds_at(Pattern::EOL, "a\r\nb", 1, "", 2));
  EXPECT_FALSE(holds_at(Pattern::EOL, "a\rxb", 1, "", 2));
}

TEST(MetaTests, AfterAnEmptyMatchAtTheStartBobNoLongerHolds) {
  for (int meta : {Pattern::BOB, Pattern::BOL}) {
    std::vector<State> s(2);
    s[0].metas = {{meta, 1}};
    s[1].take = 1;
    TablePattern p(s);
    Matcher m(p.get(), Input("x"));
    EXPECT_EQ(1u, m.match(Matcher::match_method));
    EXPECT_EQ('\n', m.previous);
    EXPECT_EQ(meta == Pattern::BOL ? 1u : 0u, m.match(Matcher::match_method));
  }
}

// A word test after the match text: "a\b" as rule 1.
TEST(MetaTests, EndOfWordAfterTheText) {
  std::vector<State> s(3);
  s[0].edges = {{'a', 'a', 1}};
  s[1].metas = {{Pattern::EWE, 2}};
  s[2].take = 1;
  TablePattern p(s);
  const struct {
    const char* in;
    size_t rule;
  } cases[] = {{"a b", 1}, {"a", 1}, {"ab", 0}, {"a_", 0}, {"a\xC3", 1}};
  for (const auto& c : cases) {
    Matcher m(p.get(), Input(c.in));
    EXPECT_EQ(c.rule, m.scan()) << c.in;
    if (c.rule != 0) {
      EXPECT_EQ(1u, m.length) << c.in;
      EXPECT_EQ(1u, m.position) << c.in;
    }
  }
}

// A small indentation lexer:
//   rule 1: leading blanks that indent (IND), rule 2: a dedent (DED),
//   rule 3: [a-z]+, rule 4: "\n", rule 5 (optional): blanks undone by UND.
std::vector<State> indent_lexer(bool und = false, bool negative_indent = false) {
  std::vector<State> s(7);
  const std::vector<MetaEdge> metas = und ? std::vector<MetaEdge>{{Pattern::DED, 3}, {Pattern::IND, 2}, {Pattern::UND, 6}}
                                          : std::vector<MetaEdge>{{Pattern::DED, 3}, {Pattern::IND, 2}};
  s[0].metas = metas;
  s[0].edges = {{'\t', '\t', 1}, {' ', ' ', 1}, {'a', 'z', 4}, {'\n', '\n', 5}};
  s[1].metas = metas;
  s[1].edges = {{'\t', '\t', 1}, {' ', ' ', 1}};
  if (negative_indent)
    s[2].redo = true;
  else
    s[2].take = 1;
  s[3].take = 2;
  s[4].take = 3;
  s[4].edges = {{'a', 'z', 4}};
  s[5].take = 4;
  s[6].take = 5;
  return s;
}

std::string lex(Matcher& m) {
  std::string out;
  for (int guard = 0; guard < 200; ++guard) {
    size_t rule = m.scan();
    if (rule == 0) {
      if (m.next_char() == -1) break;
      out += "? ";
      continue;
    }
    std::string t(m.text, m.length);
    if (t == "\n") t = "NL";
    out += std::to_string(rule) + ":" + t + " ";
  }
  return out;
}

// Scans up to and including the first token of `rule` (with `text` when
// given): the stops as that token left them.
std::string stops_of(const Matcher& m);
std::string stops_after(Matcher& m, size_t rule, const char* text = nullptr) {
  for (int guard = 0; guard < 200; ++guard) {
    size_t got = m.scan();
    if (got == rule && (text == nullptr || std::string(m.text, m.length) == text)) break;
    if (got == 0 && m.next_char() == -1) return "end";
  }
  return stops_of(m);
}

std::string stops_of(const Matcher& m) {
  std::string s;
  for (size_t col : m.stops) s += std::to_string(col) + " ";
  return s;
}

TEST(Indentation, StopsAndDedents) {
  TablePattern p(indent_lexer());
  {
    Matcher m(p.get(), Input("a\n    b\n        c\n    d\ne\n"));
    EXPECT_EQ("3:a 4:NL 1:     3:b 4:NL 1:         3:c 4:NL 2:     3:d 4:NL 2: 3:e 4:NL ", lex(m));
    EXPECT_TRUE(m.stops.empty());
  }
  {
    // Back to column 0 from two stops: two empty dedents.
    Matcher m(p.get(), Input("a\n    b\n        c\nd\n"));
    EXPECT_EQ("3:a 4:NL 1:     3:b 4:NL 1:         3:c 4:NL 2: 2: 3:d 4:NL ", lex(m));
    EXPECT_EQ(0u, m.pending_dedents);
  }
  {
    // The end of the input after a newline dedents to column 0.
    Matcher m(p.get(), Input("a\n    b\n"));
    EXPECT_EQ("3:a 4:NL 1:     3:b 4:NL 2: ", lex(m));
  }
  {
    // A dedent to a column between two stops moves the inner stop there.
    Matcher m(p.get(), Input("a\n    b\n        c\n      d\n"));
    EXPECT_EQ("6 ", stops_after(m, 2));
  }
}

TEST(Indentation, TabSizes) {
  TablePattern p(indent_lexer());
  const struct {
    const char* opts;
    const char* in;
    const char* stops;
  } cases[] = {
      {"", "x\n\ty\n", "8 "},          {"", "x\n   \ty\n", "8 "},
      {"", "x\n\t\ty\n", "16 "},       {"T=4", "x\n\t\ty\n", "8 "},
      {"T=4", "x\n  \ty\n", "4 "},     {"T0", "x\n  \ty\n", ""},
      {"T=2", "x\n \t y\n", "3 "},
  };
  for (const auto& c : cases) {
    Matcher m(p.get(), Input(c.in), c.opts);
    EXPECT_EQ(c.stops, stops_after(m, 1)) << c.opts << " " << c.in;
  }
}

TEST(Indentation, IndentAtColumnZeroDoesNotHold) {
  TablePattern p(indent_lexer());
  Matcher m(p.get(), Input("x\n"));
  EXPECT_EQ("3:x 4:NL ", lex(m));
  EXPECT_TRUE(m.stops.empty());
}

TEST(Indentation, UndoneIndentAddsNoStop) {
  TablePattern p(indent_lexer(true));
  Matcher m(p.get(), Input("x\n    y\n"));
  EXPECT_EQ("3:x 4:NL 5:     3:y 4:NL ", lex(m));
  EXPECT_TRUE(m.stops.empty());
}

TEST(Indentation, NegativeMatchKeepsTheStops) {
  TablePattern p(indent_lexer(false, true));
  Matcher m(p.get(), Input("x\n    y\n"));
  EXPECT_EQ("3:x 4:NL 3:y 4:NL ", lex(m));
  EXPECT_TRUE(m.stops.empty());
}

// Split restarts a run for the pending dedents where the indentation was
// measured: in a run of a growing piece that is where the run began, so
// every piece stays inside the input. Rule 2 is empty, so split stops at
// every place; the dedent pending at the last line end once sent the piece
// there one byte past the input.
TEST(Indentation, SplitPiecesStayInsideTheInput) {
  const Pattern p("^[ ]*\\i|");
  const struct {
    const char* in;
    const char* want;  // offset+length of each piece
  } cases[] = {
      {"a\n  b\n \n", "0+0 0+1 1+1 2+1 3+1 4+1 5+1 6+1 7+1 8+0 "},
      {"a\n  b\n", "0+0 0+1 1+1 2+1 3+1 4+1 5+1 6+0 "},
      {"\n    x\n  y\n\n", "0+0 0+1 1+1 2+1 3+1 4+1 5+1 6+1 7+1 8+1 9+1 10+1 11+1 12+0 "},
  };
  for (const auto& c : cases) {
    const std::string in = c.in;
    Matcher m(&p, Input(in));
    std::string got;
    for (int guard = 0; guard < 100 && m.split() != 0; ++guard) {
      const size_t at = static_cast<size_t>(m.text - m.buffer);
      EXPECT_LE(at + m.length, in.size()) << c.in;
      got += std::to_string(at) + "+" + std::to_string(m.length) + " ";
    }
    EXPECT_EQ(c.want, got) << c.in;
  }
}

TEST(Indentation, SaveAndRestoreStops) {
  TablePattern p(indent_lexer());
  Matcher m(p.get(), Input("x\n    y\n        z\n"));
  m.stops = {2, 3};
  m.save_stops();
  EXPECT_TRUE(m.stops.empty());
  m.save_stops();
  m.stops = {9};
  m.restore_stops();
  EXPECT_TRUE(m.stops.empty());
  EXPECT_EQ("4 8 ", stops_after(m, 3, "z"));
  m.restore_stops();
  EXPECT_EQ("2 3 ", stops_of(m));
  m.restore_stops();  // nothing saved any more
  EXPECT_EQ("2 3 ", stops_of(m));
}

TEST(Indentation, ResetClearsStopsButNotTheSavedOnes) {
  TablePattern p(indent_lexer());
  Matcher m(p.get(), Input("x"));
  m.stops = {4};
  m.pending_dedents = 2;
  m.save_stops();
  m.stops = {8};
  m.reset(nullptr);
  EXPECT_TRUE(m.stops.empty());
  EXPECT_EQ(0u, m.pending_dedents);
  ASSERT_EQ(1u, m.stop_stack.size());
  m.restore_stops();
  EXPECT_EQ("4 ", stops_of(m));
}

}  // namespace

namespace {

// What a scan with two pending dedents gives, call by call, until the
// input ends (at most `calls` calls).
std::string dedent_transcript(const char* regex, const char* input, int calls) {
  tarnik::Pattern p(regex);
  Matcher m(&p, Input(input));
  m.pending_dedents = 2;
  std::string out;
  for (int k = 0; k < calls; ++k) {
    size_t r = m.scan();
    out += std::to_string(r) + "@" + std::to_string(m.text - m.buffer) + "+" + std::to_string(m.length) + " ";
    if (r == 0 && m.next_char() == -1) return out;
  }
  return out + "...";
}

// A DED edge back to its own state: each run takes the jump for a pending
// dedent once, so the scan ends, as it does without the star.
TEST(Indentation, StarredDedentEnds) {
  EXPECT_EQ(dedent_transcript("\\jx|y", "y", 10), dedent_transcript("\\j*x|y", "y", 10));
  EXPECT_EQ("1@0+0 1@0+0 2@0+1 0@1+0 ", dedent_transcript("\\j*|y", "y", 10));
}

}  // namespace
