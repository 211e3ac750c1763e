// The parser's results for whole regexes: start set, follow map, modifier
// and lookahead maps, the trie of plain-string alternatives and alt_ends,
// for alternatives, sequences, leading anchors, groups, lookahead, negative
// patterns, comments, literal strings, modifier scopes and free spacing; and
// the alternative queries over parsed regexes. Small generated regexes are
// run as position automata straight from the parse and checked against
// std::regex.
#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "parser_probe.h"

namespace {

using parser_probe::Probe;
using parser_probe::show;
using tarnik::Pattern;

struct Row {
  const char* regex;
  const char* options;
  const char* start;
  const char* follow;
  const char* trie;
  const char* ends;
  const char* errors;
};

// Locations are byte indexes into the regex as written here (one backslash
// in the regex is "\\" in the C string).
const Row rows[] = {
    // Plain-string alternatives go into the trie and nowhere else.
    {"abc|de", "", "", "", "abc=1 de=2", "3 6", ""},
    {"abc|abc", "", "", "", "abc=1", "3 7", ""},
    {"a.c|de", "", "0", "0>1; 1>2; 2>#1", "de=2", "3 6", ""},
    {"ABC", "i", "", "", "abc=1", "3", ""},
    {"a\\|b", "", "", "", "a|b=1", "4", ""},
    {"\\Qa|b\\E", "", "", "", "a|b=1", "7", ""},
    {"\\Qab", "", "", "", "ab=1", "4", ""},
    {"a\\Eb", "", "", "", "ab=1", "4", ""},
    {"a\\tb\\.", "", "", "", "a\\x09b.=1", "6", ""},
    {"}]", "", "", "", "}]=1", "2", ""},
    // Escaped capitals are folded too under option i.
    {"\\Zoo|[a-z]x", "i", "5", "5>10; 10>#2", "zoo=1", "4 11", ""},
    // Option q or x: every alternative is parsed.
    {"ab", "q", "0", "0>1; 1>#1", "", "2", ""},
    {"ab", "x", "0", "0>1; 1>#1", "", "2", ""},
    // An empty alternative in the middle is nullable (and reported).
    {"a||b", "", "#2", "", "a=1 b=3", "1 2 4", "4@2"},
    {"", "", "#1", "", "", "0", ""},
    // Leading anchors are linked behind their sequence.
    {"^ab", "", "1", "0>#1; 1>2; 2>0a", "", "3", ""},
    {"^", "", "0", "0>#1", "", "1", ""},
    {"\\Ab", "", "2", "0>#1; 2>0a", "", "3", ""},
    {"\\bx", "", "2", "0>#1; 2>0a", "", "3", ""},
    {"x\\b", "", "0", "0>1; 1>#1", "", "3", ""},
    {"a^b", "", "0", "0>1; 1>2; 2>#1", "", "3", ""},
    {"^\\<a", "", "3", "0>1a; 1>#1; 3>0a", "", "4", ""},
    {"\\B\\>x", "", "4", "0>2a; 2>#1; 4>0a", "", "5", ""},
    {"x\\<\\>", "", "0", "0>1; 1>3; 3>#1", "", "5", ""},
    {"(^a|\\bb)c", "", "2 6", "1>8; 2>1a; 4>8; 6>4a; 8>#1", "", "9", ""},
    {"(a|^)b", "", "1 3", "1>5; 3>5; 5>#1", "", "6", ""},
    {"a.|^", "", "0 3", "0>1; 1>#1; 3>#2", "", "2 4", ""},
    // Groups.
    {"(ab)c", "", "1", "1>2; 2>4; 4>#1", "", "5", ""},
    {"x(a|)", "", "0", "0>2 #1; 2>#1", "", "5", ""},
    {"(?:a|b)c", "", "3 5", "3>7; 5>7; 7>#1", "", "8", ""},
    // An empty leading alternative closed by ")" leaves the ")" to its group.
    {"(a|)b", "", "1 4", "1>4; 4>#1", "", "5", "4@3"},
    {"()a", "", "2", "2>#1", "", "3", "4@1"},
    {"a)b", "", "0", "0>#1", "", "1", "0@1"},
    {"(a", "", "1", "1>#1", "", "2", "0@2"},
    // Lookahead, negative patterns and comments.
    {"(?=a)", "", "0 3", "3>4t #1; 4>#1", "", "5", ""},
    {"x(?=a)", "", "0", "0>1 4; 4>5t #1; 5>#1", "", "6", ""},
    {"(?^ab)", "", "3n", "3>4; 4>#1", "", "6", ""},
    {"(?#c)x", "", "5", "5>#1", "", "6", ""},
    {"(?#c", "", "#1", "", "", "4", "0@4"},
    // Literal strings.
    {"x*\\Qa.b\\E", "", "4 0g", "0>4 0g; 4>5; 5>6; 6>#1", "", "9", ""},
    {"a.\\Q\\Eb", "", "0", "0>1; 1>6; 6>#1", "", "7", ""},
    {"x.\\Qab", "", "0", "0>1; 1>4; 4>5; 5>#1", "", "6", "3@6"},
    {"\"a\\\"b\"", "q", "1", "1>3; 3>4; 4>#1", "", "6", ""},
    {"\"\\\"b\"", "q", "2", "2>3; 3>#1", "", "5", ""},
    {"\"a\\nb\"", "q", "1", "1>2; 2>3; 3>4; 4>#1", "", "6", ""},
    {"\"ab", "q", "1", "1>2; 2>#1", "", "3", "3@3"},
    // Global and scoped modifiers.
    {"(?i)abc", "", "", "", "abc=1", "7", ""},
    {"(?i:abc)", "", "4", "4>5; 5>6; 6>#1", "", "8", ""},
    {"(?i1)x", "", "", "", "x=1", "6", "12@3"},
    {"x(?i)A|b", "", "0", "0>5 7; 5>#1; 7>#1", "", "8", ""},
    {"x(?)ab", "", "0", "0>#1", "", "6", "12@3 12@4 12@5"},
    // Free spacing.
    {"a b #c\n|d", "x", "0 8", "0>2; 2>#1; 8>#2", "", "7 9", ""},
    {"(?-x: a)", "x", "5", "5>6; 6>#1", "", "8", ""},
    {"(?x) ^ a", "", "7", "5>#1; 7>5a", "", "8", ""},
};

TEST(Parser, ResultsOfWholeRegexes) {
  for (const Row& row : rows) {
    std::string text = row.regex;
    Probe p(text, row.options);
    p.parse();
    SCOPED_TRACE("regex \"" + text + "\" options \"" + row.options + "\"");
    EXPECT_EQ(show(p.start), row.start);
    EXPECT_EQ(show(p.follow), row.follow);
    EXPECT_EQ(show(p.trie), row.trie);
    EXPECT_EQ(show(p.alt_ends), row.ends);
    EXPECT_EQ(show(p.errors), row.errors);
  }
}

TEST(Parser, NulByteEndsTheRegex) {
  Probe p(std::string("ab\0c|d", 6));
  p.parse();
  EXPECT_EQ(show(p.trie), "ab=1");
  EXPECT_EQ(show(p.alt_ends), "2");
  EXPECT_TRUE(p.errors.empty());
}

TEST(Parser, BytesAreUnsigned) {
  // "é" in UTF-8 is C3 A9: two positions whose bytes read as 195 and 169
  // on either sign of char.
  Probe p("\xC3\xA9.");
  p.parse();
  EXPECT_EQ(show(p.follow), "0>1; 1>2; 2>#1");
  EXPECT_EQ(p.char_at(0), 0xC3);
  EXPECT_EQ(p.char_at(1), 0xA9);
  EXPECT_EQ(p.char_at(3), 0);
  Probe plain("\xC3\xA9|x", "i");
  plain.parse();
  EXPECT_EQ(show(plain.trie), "x=2 \\xC3\\xA9=1");
}

struct MapRow {
  const char* regex;
  const char* options;
  const char* map;  // the modifier map, or the lookahead map
};

template <size_t N>
void check_maps(const MapRow (&rows)[N], bool modifiers) {
  for (const MapRow& row : rows) {
    Probe p(row.regex, row.options);
    p.parse();
    EXPECT_EQ(modifiers ? show(p.modifiers, true) : show(p.lookahead, false), row.map)
        << row.regex;
  }
}

TEST(Parser, ModifierScopes) {
  const MapRow rows[] = {
      {"abc", "ims", "i:0-2; m:0-2; s:0-2"},
      {"(?i:abc)", "", "i:3-7"},
      {"(?i-m:a)x", "", "M:5-7; i:3-7"},
      // The innermost scope decides.
      {"(?i)a(?-i:b)c", "", "I:9-11; i:0-8 12"},
      {"(?-i:a(?i:b)c)", "i", "I:4-8 12-13; i:0-3 9-11"},
      // An invalid "I" acts like "-i".
      {"(?I:x)a", "i", "I:3-5; i:0-2 6"},
      {"x(?s)y|z", "", "s:4-8"},
      {"(?m)^a", "", "m:0-5"},
      // Quoted stretches are recorded under "q"; the letters q and x are not.
      {"x*\\Qa(\\E", "", "q:4-5"},
      {"(?q:\"a\")", "", "q:5"},
      // An empty regex has no location to cover.
      {"", "ims", ""},
  };
  check_maps(rows, true);
}

TEST(Parser, ModifierCoversAskTheInnermostScope) {
  Probe p("(?i)a(?-i:b)c");
  p.parse();
  Pattern::ModifierMap& m = p.modifiers;
  EXPECT_TRUE(p.modifier_covers('i', m, 4));
  EXPECT_FALSE(p.modifier_covers('i', m, 10));
  EXPECT_TRUE(p.modifier_covers('i', m, 12));
  EXPECT_FALSE(p.modifier_covers('s', m, 4));
}

TEST(Parser, GlobalModifiersSetTheOptions) {
  Probe p("(?imsx)a");
  p.parse();
  EXPECT_TRUE(p.options.i && p.options.m && p.options.s && p.options.x);
  Probe off("(?-i)a", "i");
  off.parse();
  EXPECT_FALSE(off.options.i);
  EXPECT_EQ(show(off.modifiers, true), "");
  // Not a global group: a letter run not closed by ")".
  Probe group("(?i:a)b");
  group.parse();
  EXPECT_FALSE(group.options.i);
}

TEST(Parser, LookaheadRangesPerAlternative) {
  const MapRow rows[] = {
      {"(?=a)", "", "1:0-4"},
      {"(?=a(?=b))", "", "1:4-8"},
      {"x(?=a)|y(?=b)|z(?=c)", "", "1:1-5; 2:8-12; 3:15-19"},
      // Groups that follow each other directly merge into one range.
      {"x(?=a)(?=b)", "", "1:1-10"},
      {"ab|c.", "", "2:"},
  };
  check_maps(rows, false);
}

TEST(Parser, AlternativeQueriesOnParsedRegexes) {
  struct {
    const char* regex;
    size_t count;
    const char* texts[4];
  } cases[] = {
      {"ab|cd|ef", 3, {"ab", "cd", "ef", ""}},
      {"(?i)ab|cd", 2, {"(?i)ab", "cd", "", ""}},
      {"a.|(b|c)|\\Qx|y\\E", 3, {"a.", "(b|c)", "\\Qx|y\\E", ""}},
      {"x(?i)a|b", 1, {"x(?i)a|b", "", "", ""}},
      {"a)b|c", 1, {"a", "", "", ""}},
      {"a||", 3, {"a", "", "", ""}},
  };
  for (const auto& c : cases) {
    Probe p(c.regex);
    p.parse();
    SCOPED_TRACE(c.regex);
    EXPECT_EQ(p.alternative_count(), c.count);
    EXPECT_EQ(p.alternative_text(0), c.regex);
    for (unsigned n = 1; n <= 4; ++n)
      EXPECT_EQ(p.alternative_text(n), c.texts[n - 1]) << n;
  }
}

TEST(Parser, CompilationRoadFillsAltEnds) {
  Pattern p("ab|c.d|ef");
  EXPECT_EQ(p.alternative_count(), 3u);
  EXPECT_EQ(p.alternative_text(2), "c.d");
  EXPECT_GE(p.parse_ms, 0.0f);
}

TEST(Parser, PlainAlternativesOfAKeywordList) {
  std::string text;
  for (int k = 0; k < 500; ++k)
    text += (k > 0 ? "|w" : "w") + std::to_string(k);
  Probe p(text);
  p.parse();
  EXPECT_EQ(p.alternative_count(), 500u);
  EXPECT_TRUE(p.start.empty());
  EXPECT_TRUE(p.follow.empty());
  // Every keyword reaches its own accept number.
  for (int k = 0; k < 500; ++k) {
    std::string word = "w" + std::to_string(k);
    const Pattern::StringTrie::Node* node = p.trie.root;
    for (char c : word)
      node = node->child[static_cast<unsigned char>(c)];
    ASSERT_NE(node, nullptr) << word;
    EXPECT_EQ(node->accept, k + 1) << word;
    EXPECT_EQ(p.alternative_text(k + 1), word);
  }
}

// Does the parse of p accept all of s? The trie holds the plain-string
// alternatives; the rest is a position automaton over the start set and
// the follow map, each position matching what its text says.
bool accepts(Probe& p, const std::string& s) {
  const Pattern::StringTrie::Node* node = p.trie.root;
  for (size_t i = 0; node != nullptr && i < s.size(); ++i)
    node = node->child[static_cast<unsigned char>(s[i])];
  if (node != nullptr && node->accept != 0)
    return true;
  Pattern::PosSet current = p.start;
  for (char ch : s) {
    Pattern::PosSet next;
    for (const Pattern::Pos& q : current) {
      if (q.is_accept())
        continue;
      uint32_t loc = q.location();
      Pattern::SymbolSet symbols;
      if (p.char_at(loc) == '[')
        p.bracket_set(loc + 1, symbols, p.modifiers);
      else if (p.char_at(loc) == '.')
        symbols.insert(0, 255);
      else if (p.escaped_char(loc) != 0)
        p.read_escape(loc, &symbols);
      else
        symbols.insert(static_cast<uint16_t>(p.char_at(loc)));
      auto entry = p.follow.find(q.base());
      if (symbols.has(static_cast<unsigned char>(ch)) && entry != p.follow.end())
        next.insert(entry->second.begin(), entry->second.end());
    }
    current.swap(next);
  }
  for (const Pattern::Pos& q : current)
    if (q.is_accept())
      return true;
  return false;
}

// Regexes over a and b with groups, alternatives, brackets, escapes and
// every greedy quantifier, from a fixed seed.
struct RegexGenerator {
  uint32_t state = 12345;
  int pick(int n) {
    state = state * 1103515245u + 12345u;
    return static_cast<int>((state >> 16) % static_cast<uint32_t>(n));
  }
  std::string atom(int depth) {
    static const char* const atoms[] = {"a",  "b", ".", "[ab]", "[^a]",
                                        "a",  "b", "\\x62", "[a-b]"};
    if (depth > 0 && pick(3) == 0)
      return "(" + alternation(depth - 1) + ")";
    return atoms[pick(9)];
  }
  std::string sequence(int depth) {
    static const char* const quantifiers[] = {"", "", "", "*", "+", "?", "{2}", "{0,2}",
                                              "{1,2}", "{2,}"};
    std::string s;
    for (int k = pick(3); k >= 0; --k)
      s += atom(depth) + quantifiers[pick(10)];
    return s;
  }
  std::string alternation(int depth) {
    std::string s = sequence(depth);
    for (int k = pick(3); k > 0; --k)
      s += "|" + sequence(depth);
    return s;
  }
};

TEST(Parser, PositionAutomatonAgreesWithStdRegex) {
  std::vector<std::string> strings = {""};
  for (size_t i = 0; strings[i].size() < 4; ++i)
    for (char c : {'a', 'b'})
      strings.push_back(strings[i] + c);
  RegexGenerator gen;
  for (int k = 0; k < 1200; ++k) {
    std::string regex = gen.alternation(2);
    // Long ones with nested repeats make std::regex backtrack for seconds.
    if (regex.size() > 40)
      continue;
    std::regex standard(regex, std::regex::ECMAScript);
    Probe p(regex);
    p.parse();
    ASSERT_TRUE(p.errors.empty()) << regex;
    for (const std::string& s : strings)
      ASSERT_EQ(accepts(p, s), std::regex_match(s, standard)) << regex << " on \"" << s << "\"";
  }
}

}  // namespace
