// Atoms as the move computation reads them: every escape form with the
// value and bytes it yields and how far it reaches, bracket lists with
// ranges, named classes, complements, case folding and option b; the class
// table against the C library's own classification; and the parser's view
// of the same text (one position per escape or list, ending where the
// readers end).
#include <gtest/gtest.h>

#include <cctype>
#include <string>

#include "parser_probe.h"

namespace {

using parser_probe::Probe;
using parser_probe::show;
using tarnik::Pattern;

const char* const ALPHA = "41-5A 61-7A";

struct EscapeRow {
  const char* text;
  const char* options;
  int value;
  const char* set;
  uint32_t end;
  const char* errors;
};

const int CLASS = 0x108;

const EscapeRow escapes[] = {
    {"\\_", "", '_', "5F", 2, ""},
    {"\\x41", "", 0x41, "41", 4, ""},
    {"\\x{41}", "", 0x41, "41", 6, ""},
    {"\\u{41}", "", 0x41, "41", 6, ""},
    {"\\x4", "", 4, "04", 3, ""},
    {"\\x{}", "", 0, "00", 4, ""},
    {"\\x{123}", "", 0x12, "12", 5, "8@5"},
    {"\\x{4142}", "", 0x41, "41", 5, "8@5"},
    {"\\x", "", CLASS, "30-39 41-46 61-66", 2, ""},
    {"\\xg", "", CLASS, "30-39 41-46 61-66", 2, ""},
    {"\\u", "", CLASS, "41-5A", 2, ""},
    {"\\0", "", 0, "00", 2, ""},
    {"\\0101", "", 65, "41", 5, ""},
    {"\\0377", "", 255, "FF", 5, ""},
    {"\\0400", "", 32, "20", 4, ""},
    {"\\07x", "", 7, "07", 3, ""},
    {"\\08", "", 0, "00", 2, ""},
    {"\\cA", "", 1, "01", 3, ""},
    {"\\ca", "", 1, "01", 3, ""},
    {"\\c[", "", 27, "1B", 3, ""},
    {"\\c", "", 0, "00", 2, ""},
    {"\\e", "", 27, "1B", 2, ""},
    {"\\N", "", CLASS, "00-09 0B-FF", 2, ""},
    {"\\a", "", 7, "07", 2, ""},
    {"\\b", "", 8, "08", 2, ""},
    {"\\t", "", 9, "09", 2, ""},
    {"\\n", "", 10, "0A", 2, ""},
    {"\\v", "", 11, "0B", 2, ""},
    {"\\f", "", 12, "0C", 2, ""},
    {"\\r", "", 13, "0D", 2, ""},
    {"\\d", "", CLASS, "30-39", 2, ""},
    {"\\D", "", CLASS, "00-2F 3A-FF", 2, ""},
    {"\\s", "", CLASS, "09-0D 20", 2, ""},
    {"\\S", "", CLASS, "00-08 0E-1F 21-FF", 2, ""},
    {"\\h", "", CLASS, "09 20", 2, ""},
    {"\\H", "", CLASS, "00-08 0A-1F 21-FF", 2, ""},
    {"\\w", "", CLASS, "30-39 41-5A 5F 61-7A", 2, ""},
    {"\\W", "", CLASS, "00-2F 3A-40 5B-5E 60 7B-FF", 2, ""},
    {"\\l", "", CLASS, "61-7A", 2, ""},
    {"\\L", "", CLASS, "00-60 7B-FF", 2, ""},
    {"\\U", "", CLASS, "00-40 5B-FF", 2, ""},
    {"\\X", "", CLASS, "00-2F 3A-40 47-60 67-FF", 2, ""},
    {"\\p{Alpha}", "", CLASS, ALPHA, 9, ""},
    {"\\P{Alpha}", "", CLASS, "00-40 5B-60 7B-FF", 9, ""},
    {"\\p{ASCII}", "", CLASS, "00-7F", 9, ""},
    {"\\p{Foo}", "", CLASS, "", 7, "6@3"},
    {"\\P{Foo}", "", CLASS, "00-FF", 7, "6@3"},
    // The name is matched as a prefix; the escape still reaches the "}".
    {"\\p{Alphabet}", "", CLASS, ALPHA, 12, "8@8"},
    // No "}": the escape stops at the end of the regex.
    {"\\p{Foo", "", CLASS, "", 6, "6@3 8@6"},
    {"\\p{Alpha", "", CLASS, ALPHA, 8, "8@8"},
    {"\\p", "", 'p', "70", 2, ""},
    {"\\pq", "", 'p', "70", 2, ""},
    // Anchors and indentation tests are bytes to this reader.
    {"\\z", "", 'z', "7A", 2, ""},
    {"\\<", "", '<', "3C", 2, ""},
    {"\\A", "", 'A', "41", 2, ""},
    // The escape character as the last byte stands for itself.
    {"\\", "", '\\', "5C", 1, "8@0"},
    {"#d", "e=#", CLASS, "30-39", 2, ""},
    {"i\\", "ei", '\\', "5C", 2, ""},
};

TEST(Atoms, EscapeValuesSetsAndExtents) {
  for (const EscapeRow& row : escapes) {
    Probe p(row.text, row.options);
    Pattern::SymbolSet set;
    uint32_t loc = 0;
    int value = p.read_escape(loc, &set);
    SCOPED_TRACE(row.text);
    EXPECT_EQ(value, row.value);
    EXPECT_EQ(show(set), row.set);
    EXPECT_EQ(loc, row.end);
    EXPECT_EQ(show(p.errors), row.errors);
  }
}

TEST(Atoms, ClassEscapesAddOnlyTheComplement) {
  Probe p("\\D");
  Pattern::SymbolSet set;
  set.insert('5').insert(Pattern::BOL);
  uint32_t loc = 0;
  p.read_escape(loc, &set);
  EXPECT_EQ(show(set), "00-2F 35 3A-FF 107");
}

struct BracketRow {
  const char* regex;
  const char* options;
  const char* set;
  const char* errors;
};

const BracketRow brackets[] = {
    {"[5\\D]", "", "00-2F 35 3A-FF", ""},
    {"[\\Sa]", "", "00-08 0E-1F 21-FF", ""},
    {"[a\\S]", "", "00-08 0E-1F 21-FF", ""},
    {"[]a]", "", "5D 61", ""},
    {"[^]a]", "", "00-5C 5E-60 62-FF", ""},
    {"[a-]", "", "2D 61", ""},
    {"[-a]", "", "2D 61", ""},
    {"[a-c-e]", "", "2D 61-63 65", ""},
    {"[z-a]", "", "7A", "7@3"},
    {"[^a-z]", "", "00-60 7B-FF", ""},
    {"[a-c]", "i", "41-43 61-63", ""},
    {"[A]", "i", "41 61", ""},
    {"[Z-a]", "i", "41 5A-61 7A", ""},
    {"(?i:[k])[k]", "", "4B 6B", ""},
    {"[[:alpha:]_]", "", "41-5A 5F 61-7A", ""},
    {"[[:ascii:]]", "", "", "6@1"},
    {"[[:ASCII:]]", "", "00-7F", ""},
    {"[[:d:]]", "", "30-39", ""},
    {"[[:n:]]", "", "0A", ""},
    {"[[:digit:]x]", "", "30-39 78", ""},
    {"[[:word:]]", "", "30-39 41-5A 5F 61-7A", ""},
    {"[\\n]", "b", "5C 6E", ""},
    {"[\\n]", "", "0A", ""},
    {"[\\]]", "", "5D", ""},
    {"[\\x41-\\x43]", "", "41-43", ""},
    {"[a-\\d]", "", "30-39 61", ""},
    {"[\\x80-\\xff]", "", "80-FF", ""},
    {"[\x80-\xff]", "", "80-FF", ""},
    {"[\xC3\xA9]", "", "A9 C3", ""},
    // One escape extent for the list's end and its reader.
    {"[\\c]x]", "", "1D 78", ""},
    {"[\\p{]}]", "", "", "6@4"},
    {"[\\x{4142}]", "", "32 34 41 7D", "8@6"},
    {"[\\p{Alphabet}]", "", ALPHA, "8@9"},
    {"[#d]", "e=#", "30-39", ""},
};

TEST(Atoms, BracketLists) {
  for (const BracketRow& row : brackets) {
    Probe p(row.regex, row.options);
    p.parse();
    p.errors.clear();
    // The list is the first "[" of the regex.
    uint32_t open = static_cast<uint32_t>(std::string(row.regex).find('['));
    Pattern::SymbolSet set;
    p.bracket_set(open + 1, set, p.modifiers);
    SCOPED_TRACE(row.regex);
    EXPECT_EQ(show(set), row.set);
    EXPECT_EQ(show(p.errors), row.errors);
  }
}

// Positions and parse errors of the same texts: an escape or a bracket list
// is one position, and the parse goes on where its reader stops.
struct ParseRow {
  const char* regex;
  const char* options;
  const char* follow;
  const char* errors;
};

const ParseRow parses[] = {
    {"\\p{Foo}x", "", "0>7; 7>#1", ""},
    {"\\p{Foo", "", "0>#1", "8@6"},
    {"\\x{123}", "", "0>5; 5>#1", "8@5 1@6"},
    {"a\\", "", "0>1; 1>#1", "8@1"},
    {"\\", "", "0>#1", "8@0"},
    {"[\\c]x]y", "", "0>6; 6>#1", ""},
    {"[\\p{]}]y", "", "0>7; 7>#1", ""},
    {"[[:alpha:]]]", "", "0>11; 11>#1", ""},
    {"[]]x", "", "0>3; 3>#1", ""},
    {"[a", "", "0>#1", "2@2"},
    {"[\\", "", "0>#1", "2@2"},
    {"[]", "", "0>#1", "2@2"},
    {"[\\]x", "b", "0>3; 3>#1", ""},
    {"\\d\\Q", "", "0>#1", "3@4"},
    // Without an escape character a backslash is a plain byte.
    {"\\d.", "e=;", "0>1; 1>2; 2>#1", ""},
};

TEST(Atoms, ParsedPositionsEndWhereTheReadersEnd) {
  for (const ParseRow& row : parses) {
    Probe p(row.regex, row.options);
    p.parse();
    SCOPED_TRACE(row.regex);
    EXPECT_EQ(show(p.follow), row.follow);
    EXPECT_EQ(show(p.errors), row.errors);
  }
}

// The class table against the C library's classification in the C locale.
TEST(Atoms, ClassTableAgreesWithCtype) {
  int (*const predicates[14])(int) = {
      [](int c) { return c < 0x80 ? 1 : 0; },
      isspace, isxdigit, iscntrl, isprint, isalnum, isalpha, isblank, isdigit, isgraph,
      islower, ispunct, isupper,
      [](int c) { return isalnum(c) || c == '_' ? 1 : 0; },
  };
  for (size_t k = 0; k < 14; ++k) {
    Pattern::SymbolSet set;
    Probe::add_class(k, set);
    for (int c = 0; c < 320; ++c)
      EXPECT_EQ(set.has(static_cast<uint16_t>(c)), c < 256 && predicates[k](c) != 0)
          << "class " << k << " byte " << c;
  }
}

TEST(Atoms, TextReaders) {
  Probe p("ab\\Qc|d", "");
  EXPECT_EQ(p.escaped_char(2), 'Q');
  EXPECT_EQ(p.escaped_char(1), 0);
  EXPECT_EQ(p.escaped_char_in(2, "QE"), 'Q');
  EXPECT_EQ(p.escaped_char_in(2, "E"), 0);
  EXPECT_EQ(p.find_char_from(0, '|'), 5u);
  EXPECT_EQ(p.find_char_from(6, '|'), static_cast<size_t>(-1));
  EXPECT_EQ(p.find_char_from(60, 'a'), static_cast<size_t>(-1));
  EXPECT_TRUE(p.text_matches_at(2, "\\Q"));
  EXPECT_FALSE(p.text_matches_at(6, "dd"));
  EXPECT_EQ(p.char_at(7), 0);
  // The escape character at the end has nothing after it.
  Probe end("a\\");
  EXPECT_EQ(end.escaped_char(1), 0);
  EXPECT_EQ(end.escaped_char_in(1, "ABb<>"), 0);
}

}  // namespace
