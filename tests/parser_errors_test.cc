// Regex errors of the parser and of the escape and bracket readers: every
// code at its position, all of them echoed in order under option w while
// parsing goes on, the first one thrown under option r, the exact message
// text, the length limit (code 16) and the complexity limits (code 17),
// which throw whatever the options.
#include <gtest/gtest.h>

#include <string>

#include "parser_probe.h"

namespace {

using parser_probe::Probe;
using parser_probe::show;
using tarnik::Pattern;
using tarnik::regex_error;

// One regex with the errors its parse reports, written as show() prints them: "code@position",
// separated by spaces, in the order found. An error noticed only at the end of the text has the
// regex length as its position, as in "(a" with 0@2. The options leave out w and r, which the
// tests append themselves.
struct Row {
  const char* regex;
  const char* options;
  const char* errors;
};

const Row rows[] = {
    {"a)", "", "0@1"},
    {"(a", "", "0@2"},
    {"(?#c", "", "0@4"},
    {"(?:a|b", "", "0@6"},
    {"a.}", "", "1@2"},
    {"x.[ab", "", "2@5"},
    {"x.\\Qab", "", "3@6"},
    {"x\"ab", "q", "3@4"},
    {"a||b", "", "4@2"},
    {"|a", "", "4@0"},
    {"*a", "", "4@0"},
    {"(*)", "", "4@1"},
    {"(a|+)", "", "4@3"},
    {"()", "", "4@1"},
    {")", "", "4@0 0@0"},
    {"\\x{4142}", "", "8@5 1@7"},
    {"\\p{Foo", "", "8@6"},
    {"a\\", "", "8@1"},
    {"a{3,1}", "", "10@5"},
    {"a{1,2", "", "10@5"},
    {"a{x}", "", "10@2 1@3"},
    {"(?i1)x", "", "12@3"},
    {"x(?)ab", "", "12@3 12@4 12@5"},
    {"(?I:x)", "", "12@2"},
    {"x(?", "", "12@3"},
    // Several errors, in the order they are found.
    {"a.}(?%:b)\\x{123}[z", "", "1@2 12@5 8@14 1@15 2@18"},
};

// Builds the text expected on stderr from a second parse without w or r, which records the errors
// but neither echoes nor throws. Each recorded pair is formatted by regex_error and the messages
// are joined without a separator.
std::string messages(const Row& row) {
  std::string all;
  Probe p(row.regex, row.options);
  p.parse();
  for (const auto& e : p.errors)
    all += regex_error(e.first, row.regex, e.second).what();
  return all;
}

TEST(ParserErrors, AllEchoedInOrderUnderW) {
  for (const Row& row : rows) {
    Probe p(row.regex, (std::string(row.options) + "w").c_str());
    testing::internal::CaptureStderr();
    p.parse();
    // This ends the capture, so the parse inside messages() below adds nothing to the text being
    // compared.
    std::string echoed = testing::internal::GetCapturedStderr();
    SCOPED_TRACE(row.regex);
    EXPECT_EQ(show(p.errors), row.errors);
    EXPECT_EQ(echoed, messages(row));
  }
}

TEST(ParserErrors, NothingEchoedWithoutW) {
  Probe p("a.}(?%:b)\\x{123}[z");
  testing::internal::CaptureStderr();
  p.parse();
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  // The errors are still recorded, because the probe's report_error stores each pair before it
  // calls the base class.
  EXPECT_EQ(p.errors.size(), 5u);
}

TEST(ParserErrors, FirstThrownUnderR) {
  for (const Row& row : rows) {
    Probe p(row.regex, (std::string(row.options) + "r").c_str());
    SCOPED_TRACE(row.regex);
    try {
      p.parse();
      ADD_FAILURE() << "no error";
    } catch (const regex_error& e) {
      // The pair is stored before the base class throws, so exactly one error is present when the
      // exception arrives here.
      ASSERT_EQ(p.errors.size(), 1u);
      EXPECT_EQ(e.code, p.errors[0].first);
      EXPECT_EQ(e.pos, p.errors[0].second);
      std::string all = row.errors;
      // Cuts the expected list at its first space, so "4@0 0@0" becomes "4@0". With a single entry
      // find returns npos and substr keeps the whole string.
      EXPECT_EQ(show(p.errors), all.substr(0, all.find(' ')));
    }
  }
}

TEST(ParserErrors, CompilationRoadThrowsTheFirstUnderR) {
  try {
    Pattern p("ab|c(d", "r");
    FAIL() << "no error";
  } catch (const regex_error& e) {
    EXPECT_EQ(e.code, regex_error::mismatched_parens);
    // The open group is noticed only at the end of the six-byte regex, so the position is 6 and
    // not that of the parenthesis.
    EXPECT_EQ(e.pos, 6u);
    EXPECT_STREQ(e.what(), "error in regex at position 6\nab|c(d\n      \\___mismatched ( )\n");
  }
}

TEST(ParserErrors, MessageText) {
  struct {
    std::string regex;
    // The label stands right of the mark for the short regexes and left of it for the long one.
    // There, 13 spaces, 14 characters of label and three underscores put the slash in column 30,
    // leaning towards position 31.
    std::string message;
  } cases[] = {
      {"a)", "error in regex at position 1\na)\n \\___mismatched ( )\n"},
      {"x.[ab", "error in regex at position 5\nx.[ab\n     \\___mismatched [ ]\n"},
      {"a{3,1}", "error in regex at position 5\na{3,1}\n     \\___invalid repeat\n"},
      {std::string(30, 'a') + ".}",
       "error in regex at position 31\n" + std::string(30, 'a') + ".}\n" + std::string(13, ' ') +
           "mismatched { }___/\n"},
  };
  for (const auto& c : cases) {
    Probe p(c.regex, "r");
    try {
      p.parse();
      ADD_FAILURE() << c.regex << ": no error";
    } catch (const regex_error& e) {
      EXPECT_EQ(std::string(e.what()), c.message) << c.regex;
    }
  }
}

// Codes 6, 7 and 8 of the readers, as the move computation meets them.
TEST(ParserErrors, ReaderErrorsUnderWAndR) {
  struct {
    const char* regex;
    bool bracket;
    const char* errors;
  } cases[] = {
      {"[z-a]", true, "7@3"},
      {"[[:foo:]]", true, "6@1"},
      {"[\\p{Foo}\\x{123}]", true, "6@4 8@13"},
      {"\\p{Foo}", false, "6@3"},
      {"\\p{Alphabet}", false, "8@8"},
      {"\\x{123}", false, "8@5"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.regex);
    for (const char* opts : {"w", "r"}) {
      Probe p(c.regex, opts);
      Pattern::SymbolSet set;
      testing::internal::CaptureStderr();
      try {
        if (c.bracket) {
          // Reading starts at 1, just after the opening bracket. No parse has run, so the modifier
          // map is still empty.
          p.bracket_set(1, set, p.modifiers);
        } else {
          uint32_t loc = 0;
          p.read_escape(loc, &set);
        }
        // Reached only when the reader returns normally, which must happen under w alone; the
        // handler below makes the opposite check for r. Together they fail the run that takes the
        // wrong path.
        EXPECT_EQ(opts[0], 'w');
        EXPECT_EQ(show(p.errors), c.errors);
      } catch (const regex_error& e) {
        EXPECT_EQ(opts[0], 'r');
        EXPECT_EQ(e.code, p.errors.at(0).first);
        EXPECT_EQ(p.errors.size(), 1u);
      }
      std::string echoed = testing::internal::GetCapturedStderr();
      if (opts[0] == 'w')
        EXPECT_NE(echoed.find("error in regex at position"), std::string::npos);
      else
        EXPECT_EQ(echoed, "");
    }
  }
}

TEST(ParserErrors, LengthLimitThrowsDirectly) {
  Probe p("abc", "w");
  testing::internal::CaptureStderr();
  try {
    // The length is passed apart from the text, so the limit can be tested without a string of 4
    // GiB. 0x100000000 is one past the largest accepted length, 0xFFFFFFFF.
    p.check_regex_length(p.regex, 0x100000000ull);
    ADD_FAILURE() << "no error";
  } catch (const regex_error& e) {
    EXPECT_EQ(e.code, regex_error::exceeds_length);
    EXPECT_EQ(e.pos, 0xFFFFFFFFu);
    EXPECT_NE(std::string(e.what()).find("exceeds length limit"), std::string::npos);
  }
  // Not reported through report_error, so not echoed.
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  EXPECT_TRUE(p.errors.empty());
  EXPECT_NO_THROW(p.check_regex_length(p.regex, 0xFFFFFFFFull));
}

TEST(ParserErrors, ComplexityLimitsAreEchoedAndThrown) {
  // The middle case has no large count of its own, but its nested repeats multiply to 300 * 300 =
  // 90000 copies.
  const char* cases[] = {"a{70000}", "(a{300}){300}", "a{1,70000}"};
  for (const char* regex : cases) {
    Probe p(regex, "w");
    testing::internal::CaptureStderr();
    EXPECT_THROW(p.parse(), regex_error) << regex;
    std::string echoed = testing::internal::GetCapturedStderr();
    EXPECT_NE(echoed.find("exceeds complexity limits"), std::string::npos) << regex;
    // Unlike the length limit, this error passes through report_error, so it is both recorded and
    // echoed before the throw.
    ASSERT_EQ(p.errors.size(), 1u);
    EXPECT_EQ(p.errors[0].first, regex_error::exceeds_limits);
  }
}

}  // namespace
