// Regex errors: the message texts, the three-line layout with its excerpt and
// arrow, the UTF-8 column walk, and report_error under options w and r.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "tarnik/error.h"
#include "tarnik/pattern"

namespace {

using tarnik::Pattern;
using tarnik::regex_error;

std::string spaces(size_t n) { return std::string(n, ' '); }

TEST(RegexError, MessageTexts) {
  // The index in this list is the error code, so the order is part of the check: entry 10,
  // "invalid repeat", must be what code 10 prints. A new code needs its text at the matching place
  // and a higher loop bound below.
  const char* const texts[] = {
      "mismatched ( )",
      "mismatched { }",
      "mismatched [ ]",
      "mismatched quotation",
      "empty expression",
      "empty character class",
      "invalid character class",
      "invalid character class range",
      "invalid escape",
      "invalid anchor or boundary",
      "invalid repeat",
      "invalid quantifier",
      "invalid modifier",
      "invalid collating element",
      "invalid backreference",
      "invalid syntax",
      "exceeds length limit",
      "exceeds complexity limits",
      "undefined name",
  };
  for (int code = 0; code <= 18; ++code) {
    // With an empty regex the column is 0 and the excerpt line is empty, which leaves two newlines
    // in a row before the arrow.
    regex_error e(code, "", 0);
    EXPECT_EQ(e.what(), std::string("error in regex at position 0\n\n\\___") + texts[code] + "\n")
        << code;
    EXPECT_EQ(e.code, code);
  }
  // Other tests here pass 17 as a bare number, so the named constants are pinned to their values.
  EXPECT_EQ(regex_error::exceeds_limits, 17);
  EXPECT_EQ(regex_error::undefined_name, 18);
}

// W is the column of the arrow and L the length of the error text. The text goes left of the arrow
// once W reaches L + 4, the room needed for the text and "___/". "invalid escape" has 14 bytes:
// column 18 fits it with no padding, column 17 puts it on the right, and column 30 leaves 30 - 14
// - 4 = 12 spaces.
TEST(RegexError, Layout) {
  std::string ascii60(60, 'a');
  struct Case {
    const char* what;
    int code;
    std::string regex;
    size_t pos;
    // The position printed in the first line is clamped to the text that is shown: 10 in "abc"
    // prints as 3, and 4 in "ab\0cd" prints as 2, because the text ends at the NUL.
    std::string want;
  } cases[] = {
      {"empty regex", 0, "", 0, "error in regex at position 0\n\n\\___mismatched ( )\n"},
      {"short column: arrow then text", 0, "abcde(fgh", 5,
       "error in regex at position 5\nabcde(fgh\n" + spaces(5) + "\\___mismatched ( )\n"},
      {"wide column: text then arrow", 8, ascii60, 30,
       "error in regex at position 30\n" + ascii60 + "\n" + spaces(12) + "invalid escape___/\n"},
      {"W = L + 4", 8, ascii60, 18,
       "error in regex at position 18\n" + ascii60 + "\ninvalid escape___/\n"},
      {"W = L + 3", 8, ascii60, 17,
       "error in regex at position 17\n" + ascii60 + "\n" + spaces(17) + "\\___invalid escape\n"},
      {"past the end shows the length", 4, "abc", 10,
       "error in regex at position 3\nabc\n   \\___empty expression\n"},
      {"at the end", 4, "abc", 3, "error in regex at position 3\nabc\n   \\___empty expression\n"},
      {"C-string: the text ends at a NUL", 1, std::string("ab\0cd", 5), 4,
       "error in regex at position 2\nab\n  \\___mismatched { }\n"},
  };
  for (const Case& c : cases) {
    regex_error e(c.code, c.regex, c.pos);
    EXPECT_EQ(e.what(), c.want) << c.what;
    EXPECT_EQ(e.pos, c.pos) << c.what;  // as given, not clamped
  }
}

// The three lines of a message.
struct Lines {
  std::string head, excerpt, arrow;
};

// Cuts a message at its first two newlines and drops the closing one. The check on the third
// newline fails if the message has more or fewer than three lines, since the pieces would then be
// meaningless. For "h\ne\na\n", a is 1 and b is 3, which gives "h", "e" and "a".
Lines split(const std::string& m) {
  size_t a = m.find('\n');
  size_t b = m.find('\n', a + 1);
  EXPECT_EQ(m.back(), '\n');
  EXPECT_EQ(m.find('\n', b + 1), m.size() - 1);
  return {m.substr(0, a), m.substr(a + 1, b - a - 1), m.substr(b + 1, m.size() - b - 2)};
}

// Printable ASCII from '!' to 'z', repeating after 90 bytes. That is longer than the 79-byte
// excerpt, so a window shifted by less than 90 bytes gives a different string and a wrong start is
// noticed. There is no NUL or newline in it to end the text or upset split().
std::string numbered(size_t n) {
  std::string s;
  for (size_t k = 0; k < n; ++k)
    s += static_cast<char>('!' + k % 90);
  return s;
}

TEST(RegexError, ExcerptWindow) {
  std::string text = numbered(200);
  // The window starts at 0 for positions below 40. From there on the rows fit the position rounded
  // down to a multiple of 40, less 20: 79 gives 40 - 20 = 20 and 80 gives 80 - 20 = 60. The column
  // thus stays within 20 to 59. Position 500 is first clamped to the length 200, which gives start
  // 180 and column 20.
  struct Case {
    size_t pos, start, length, column;
  } cases[] = {
      {0, 0, 79, 0},     {39, 0, 79, 39},    {40, 20, 79, 20},   {45, 20, 79, 25},
      {79, 20, 79, 59},  {80, 60, 79, 20},   {199, 140, 60, 59}, {500, 180, 20, 20},
  };
  for (const auto& c : cases) {
    Lines l = split(regex_error::format_message("x", text.c_str(), c.pos));
    EXPECT_EQ(l.excerpt, text.substr(c.start, c.length)) << c.pos;
    // "x" is one byte: columns from 5 up put the text left of the arrow.
    std::string arrow = c.column >= 5 ? spaces(c.column - 5) + "x___/" : spaces(c.column) + "\\___x";
    EXPECT_EQ(l.arrow, arrow) << c.pos;
  }
}

TEST(RegexError, ExcerptStartsAtACharacter) {
  // Bytes 19 and 20 hold "é": the window start 20 is a continuation byte.
  std::string text = std::string(19, 'a') + "\xC3\xA9" + std::string(39, 'b');
  // Position 40 is the smallest whose window does not start at 0, so it is the first that can land
  // inside a character.
  Lines l = split(regex_error::format_message("m", text.c_str(), 40));
  EXPECT_EQ(l.head, "error in regex at position 40");
  EXPECT_EQ(l.excerpt, text.substr(19));
  // Column 21 in bytes from byte 19: "é" and 19 more characters.
  EXPECT_EQ(l.arrow, spaces(15) + "m___/");

  // Three continuation bytes to go back over.
  std::string four = std::string(17, 'a') + "\xF0\x90\x80\x80" + std::string(30, 'b');
  // The four-byte character fills bytes 17 to 20, so a window start of 20 is its last byte and the
  // excerpt must step back to 17.
  l = split(regex_error::format_message("m", four.c_str(), 41));
  EXPECT_EQ(l.excerpt, four.substr(17));
  // From byte 17 to 41: one character of four bytes, then 20 bytes.
  EXPECT_EQ(l.arrow, spaces(21 - 5) + "m___/");
}

TEST(RegexError, WideCharactersShiftTheArrow) {
  // U+1F600 counts two columns, U+4E00 one.
  EXPECT_EQ(split(regex_error::format_message("m", "\xF0\x9F\x98\x80x", 4)).arrow, "  \\___m");
  EXPECT_EQ(split(regex_error::format_message("m", "\xE4\xB8\x80x", 3)).arrow, " \\___m");
  std::string grin;
  for (int k = 0; k < 4; ++k)
    grin += "\xF0\x9F\x98\x80";
  // Sixteen bytes make eight columns here, so the text has room on the left with 8 - 5 = 3 spaces.
  // Counting bytes would give 11.
  EXPECT_EQ(split(regex_error::format_message("m", (grin + "(").c_str(), 16)).arrow,
            spaces(8 - 5) + "m___/");
}

// The excerpt is at most 79 bytes, and a character the budget cuts ends it.
TEST(RegexError, ExcerptCut) {
  // The character starts at byte 77, where only two of the 79 bytes are left. A wide character
  // that does not fit contributes its lead byte alone, so the excerpt has 78 bytes, not 79.
  std::string text = std::string(77, 'a') + "\xF0\x9F\x98\x80" + "tail";
  Lines l = split(regex_error::format_message("m", text.c_str(), 0));
  EXPECT_EQ(l.excerpt, std::string(77, 'a') + "\xF0");
  std::string two = std::string(78, 'a') + "\xC3\xA9";
  l = split(regex_error::format_message("m", two.c_str(), 0));
  EXPECT_EQ(l.excerpt, std::string(78, 'a') + "\xC3");
}

// Both walks take the same text and budget and must agree on where they stop. A lead byte takes
// the continuation bytes after it, even too many, as one character, but a wide one takes just four
// bytes: the row with 0xF8 counts 2 columns for four bytes and 1 for the fifth. A wide character
// cut by the budget counts one byte and one column. Literals such as "\x80" "a" are split because
// the hex escape would otherwise swallow the 'a'.
TEST(Utf8Walk, Table) {
  struct Case {
    const char* what;
    std::string text;
    size_t budget;
    size_t bytes;
    size_t columns;
  } cases[] = {
      {"empty", "", 5, 0, 0},
      {"budget ends", "abc", 2, 2, 2},
      {"stops at NUL", std::string("a\0b", 3), 3, 1, 1},
      {"two-byte char", "\xC3\xA9x", 3, 3, 2},
      {"two-byte char cut", "\xC3\xA9", 1, 1, 1},
      {"U+4E00", "\xE4\xB8\x80", 3, 3, 1},
      {"U+1F18D is narrow", "\xF0\x9F\x86\x8D", 4, 4, 1},
      {"U+1F18E is wide", "\xF0\x9F\x86\x8E", 4, 4, 2},
      {"third byte above 0x86", "\xF0\x9F\x87\x80", 4, 4, 2},
      {"second byte above 0x9F", "\xF0\xA0\x80\x80", 4, 4, 2},
      {"U+10000 is narrow", "\xF0\x90\x80\x80", 4, 4, 1},
      {"U+1F600 then a", "\xF0\x9F\x98\x80" "a", 9, 5, 3},
      {"wide with too little budget", "\xF0\x9F\x98\x80", 3, 1, 1},
      {"wide after ascii, cut", "ab\xF0\x9F\x98\x80", 4, 3, 3},
      {"wide after ascii", "ab\xF0\x9F\x98\x80", 6, 6, 4},
      {"lead above 0xF0, then a stray continuation", "\xF8\x88\x80\x80\x80", 5, 5, 3},
      {"wide lead before a NUL", std::string("\xF5\x80\0z", 4), 8, 2, 2},
      {"0xF0 and NUL: narrow", std::string("\xF0\x9F\0z", 4), 8, 2, 1},
      {"stray continuation bytes", "\x80\x80" "a", 3, 3, 2},
      {"continuations run on", "\xC3\x80\x80\x80x", 5, 5, 2},
      {"zero budget", "abc", 0, 0, 0},
  };
  for (const Case& c : cases) {
    const char* s = c.text.c_str();
    EXPECT_EQ(static_cast<size_t>(tarnik::utf8_advance(s, c.budget) - s), c.bytes) << c.what;
    EXPECT_EQ(tarnik::utf8_columns(s, c.budget), c.columns) << c.what;
  }
}

TEST(RegexError, SizeToString) {
  EXPECT_EQ(tarnik::size_to_string(0), "0");
  // The largest 32-bit value and the largest size_t show that no digits are lost at either width.
  EXPECT_EQ(tarnik::size_to_string(4294967295u), "4294967295");
  EXPECT_EQ(tarnik::size_to_string(SIZE_MAX), std::to_string(SIZE_MAX));
}

TEST(RegexError, IsARuntimeErrorAndCopies) {
  regex_error e(regex_error::invalid_repeat, "a{2,1}", 5);
  regex_error copy(e);
  EXPECT_EQ(copy.code, 10);
  EXPECT_EQ(copy.pos, 5u);
  EXPECT_STREQ(copy.what(), e.what());
  const std::runtime_error& base = e;
  // The first 29 bytes are the whole first line with its newline, read through the base class.
  EXPECT_EQ(std::string(base.what()).substr(0, 29), "error in regex at position 5\n");
}

// A finished one-word table lets the patterns below be built without compiling a regex, so the
// only errors are those the tests report themselves.
const Pattern::Opcode halt_table[] = {0x00FFFFFF};

struct Reporter : Pattern {
  // The regex and the options are set by hand after the base constructor, since report_error takes
  // the text of its message and its behaviour from them.
  Reporter(bool w, bool r) : Pattern(halt_table) {
    regex = "abcde(fgh";
    options.w = w;
    options.r = r;
  }
};

TEST(ReportError, EchoAndThrowMatrix) {
  const std::string message = regex_error(0, "abcde(fgh", 5).what();
  const std::string limits = regex_error(17, "abcde(fgh", 2).what();
  for (int w = 0; w < 2; ++w) {
    for (int r = 0; r < 2; ++r) {
      // Code 0 obeys option r, while 17, exceeds_limits, is thrown whatever r says.
      for (int code : {0, 17}) {
        SCOPED_TRACE("w=" + std::to_string(w) + " r=" + std::to_string(r) +
                     " code=" + std::to_string(code));
        size_t pos = code == 0 ? 5 : 2;
        Reporter p(w, r);
        bool thrown = false;
        // Capturing starts before the call and is read after the catch, so an echo written ahead
        // of the throw is seen too.
        testing::internal::CaptureStderr();
        try {
          p.report_error(code, pos);
        } catch (const regex_error& e) {
          thrown = true;
          EXPECT_EQ(e.code, code);
          EXPECT_EQ(e.pos, pos);
          EXPECT_EQ(e.what(), code == 0 ? message : limits);
        }
        std::string echoed = testing::internal::GetCapturedStderr();
        EXPECT_EQ(thrown, r == 1 || code == 17);
        // The echo depends on w alone: with both options off, code 17 is still thrown but prints
        // nothing.
        EXPECT_EQ(echoed, w ? (code == 0 ? message : limits) : "");
      }
    }
  }
}

// Without r, every error is echoed in the order reported and the caller
// goes on.
TEST(ReportError, SeveralErrorsEchoedInOrder) {
  Reporter p(true, false);
  testing::internal::CaptureStderr();
  p.report_error(regex_error::mismatched_parens, 5);
  p.report_error(regex_error::invalid_escape, 1);
  std::string echoed = testing::internal::GetCapturedStderr();
  // The first message is made a std::string so that + joins text; two const char pointers cannot
  // be added.
  EXPECT_EQ(echoed, std::string(regex_error(0, p.regex, 5).what()) + regex_error(8, p.regex, 1).what());
}

// A derived pattern can take over the reporting.
struct Collector : Pattern {
  Collector() : Pattern(halt_table) {}
  // Records the error and returns, so even code 17, which the base class throws, lets the caller
  // go on.
  void report_error(int code, size_t pos) override { seen.push_back({code, pos}); }
  std::vector<std::pair<int, size_t>> seen;
};

TEST(ReportError, IsVirtual) {
  Collector c;
  // The call goes through a base reference, so it reaches the collector only by virtual dispatch.
  Pattern& p = c;
  p.report_error(17, 3);
  ASSERT_EQ(c.seen.size(), 1u);
  EXPECT_EQ(c.seen[0].first, 17);
}

// Through the compilation road: "(?yz)a" has two invalid modifiers, at 2
// and 3.
TEST(ReportError, DuringCompilation) {
  const std::string first = regex_error(12, "(?yz)a", 2).what();
  const std::string second = regex_error(12, "(?yz)a", 3).what();

  testing::internal::CaptureStderr();
  // With neither w nor r both errors pass silently, and the compilation still yields a table.
  Pattern quiet("(?yz)a");
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  EXPECT_GT(quiet.code_size, 0u);

  // w alone: every error echoed in order, and the pattern still compiles.
  testing::internal::CaptureStderr();
  Pattern echoed("(?yz)a", "w");
  EXPECT_EQ(testing::internal::GetCapturedStderr(), first + second);
  EXPECT_GT(echoed.code_size, 0u);

  // r: the first error leaves the constructor; with w it is echoed first.
  for (const char* opts : {"r", "wr"}) {
    SCOPED_TRACE(opts);
    testing::internal::CaptureStderr();
    try {
      Pattern thrown("(?yz)a", opts);
      // Reached only if the constructor returns, which would otherwise let the test pass without
      // checking anything.
      ADD_FAILURE() << "no error thrown";
    } catch (const regex_error& e) {
      EXPECT_EQ(e.code, regex_error::invalid_modifier);
      EXPECT_EQ(e.pos, 2u);
      EXPECT_EQ(e.what(), first);
    }
    // Under "wr" just the first message is echoed: the throw at position 2 ends the compilation
    // before position 3 is reported.
    EXPECT_EQ(testing::internal::GetCapturedStderr(), opts[0] == 'w' ? first : "");
  }
}

}  // namespace
