// Tests of the pyscan program, run as a process: hand-derived token lines
// for the edge cases of its rules (indentation, brackets, numbers, strings,
// operators, errors), its command line and input decoding, and the ends of
// lines and of the input against Python's own tokenize module, mapped onto
// pyscan's classes by tests/pyscan_tokenize.py (which also runs pyscan over
// every installed Python source, as a test of its own).
#include <cstdio>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "program_run.h"

namespace {

using program_run::Result;

// Tests declared with TEST_F on this fixture need the built program. The one plain TEST below does
// not use it and so still runs when pyscan is absent.
class PyscanTest : public testing::Test {
 protected:
  void SetUp() override {
    // GTEST_SKIP in SetUp keeps the test body from running, so a build without pyscan reports
    // skipped tests instead of a failure for each case.
    if (!program_run::built("pyscan")) GTEST_SKIP() << "pyscan not built";
  }
};

std::string error_line(int line, int column) {
  return "Error: invalid input at line " + std::to_string(line) + " column " +
         std::to_string(column) + "\n";
}

// Both outputs are compared whole, so padding and the final line feed matter. A token line holds
// the class name padded to ten characters, a blank and the token's text; NEWLINE, INDENT and
// DEDENT stand alone without padding. An empty err means that nothing may be written to standard
// error.
struct Case {
  const char* what;
  std::string input;
  std::string out;
  std::string err;
};

// Runs the program once per case. The checks are EXPECT, not ASSERT, so one failing case does not
// hide the ones after it, and the label in each message tells them apart.
void expect_cases(const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    Result r = program_run::run("pyscan", c.input);
    EXPECT_EQ(r.out, c.out) << c.what;
    EXPECT_EQ(r.err, c.err) << c.what;
    // Invalid input does not change the exit status: the cases that expect an error line pass
    // through here too and must still end with 0.
    EXPECT_EQ(r.status, 0) << c.what;
  }
}

TEST(PyscanRules, CommittedRegexesAreWhatTheGeneratorWrites) {
  program_run::expect_generated_current("examples/pyscan/make_rules.py",
                                        {"rules0.re", "rules1.re"});
}

TEST_F(PyscanTest, IndentationAndBrackets) {
  // A line end inside brackets gives no NEWLINE, and the next line's column is not compared with
  // the indentation stops. In "if a:\n    f(1,\n2)\n    b\nc\n" the 2 at column 0 causes no
  // DEDENT, and b at column 4 still matches the stop set by f. Leaving two blocks at once gives
  // one DEDENT for each: with stops at 2 and 4, d at column 0 prints two. Blank and comment-only
  // lines give nothing, whatever their indentation.
  expect_cases({
      {"empty input", "", "", ""},
      {"a line break inside brackets", "x = (1,\n     2)\n",
       "IDENTIFIER x\nDELIMITER  =\nDELIMITER  (\nINTEGER    1\nDELIMITER  ,\nINTEGER    2\n"
       "DELIMITER  )\nNEWLINE\n",
       ""},
      {"indent and dedent", "if a:\n    b\nc\n",
       "KEYWORD    if\nIDENTIFIER a\nDELIMITER  :\nNEWLINE\nINDENT\nIDENTIFIER b\nNEWLINE\n"
       "DEDENT\nIDENTIFIER c\nNEWLINE\n",
       ""},
      {"two dedents at once", "if a:\n  if b:\n    c\nd\n",
       "KEYWORD    if\nIDENTIFIER a\nDELIMITER  :\nNEWLINE\nINDENT\nKEYWORD    if\n"
       "IDENTIFIER b\nDELIMITER  :\nNEWLINE\nINDENT\nIDENTIFIER c\nNEWLINE\nDEDENT\nDEDENT\n"
       "IDENTIFIER d\nNEWLINE\n",
       ""},
      {"stops saved over brackets come back", "if a:\n    f(1,\n2)\n    b\nc\n",
       "KEYWORD    if\nIDENTIFIER a\nDELIMITER  :\nNEWLINE\nINDENT\nIDENTIFIER f\nDELIMITER  (\n"
       "INTEGER    1\nDELIMITER  ,\nINTEGER    2\nDELIMITER  )\nNEWLINE\nIDENTIFIER b\nNEWLINE\n"
       "DEDENT\nIDENTIFIER c\nNEWLINE\n",
       ""},
      {"nested brackets of any kind", "f(a[1], {2})\n",
       "IDENTIFIER f\nDELIMITER  (\nIDENTIFIER a\nDELIMITER  [\nINTEGER    1\nDELIMITER  ]\n"
       "DELIMITER  ,\nDELIMITER  {\nINTEGER    2\nDELIMITER  }\nDELIMITER  )\nNEWLINE\n",
       ""},
      {"brackets are not matched by kind", "(1]\n",
       "DELIMITER  (\nINTEGER    1\nDELIMITER  ]\nNEWLINE\n", ""},
      {"comment and blank lines at a line start", "# c\n\n   \n\t# d\nx\n",
       "IDENTIFIER x\nNEWLINE\n", ""},
      {"a comment after a token ends the line", "x # c\ny\n",
       "IDENTIFIER x\nNEWLINE\nIDENTIFIER y\nNEWLINE\n", ""},
      {"a comment inside brackets", "(a, # c\n b)\n",
       "DELIMITER  (\nIDENTIFIER a\nDELIMITER  ,\nIDENTIFIER b\nDELIMITER  )\nNEWLINE\n", ""},
      {"a backslash continuation", "x = 1 + \\\n    2\n",
       "IDENTIFIER x\nDELIMITER  =\nINTEGER    1\nOPERATOR   +\nINTEGER    2\nNEWLINE\n", ""},
      {"CR LF line ends", "if a:\r\n  b\r\n",
       "KEYWORD    if\nIDENTIFIER a\nDELIMITER  :\nNEWLINE\nINDENT\nIDENTIFIER b\nNEWLINE\n"
       "DEDENT\n",
       ""},
      {"input ending inside brackets", "(1\n", "DELIMITER  (\nINTEGER    1\n", ""},
      {"a lone CR is white space inside brackets", "(a\rb)\n",
       "DELIMITER  (\nIDENTIFIER a\nIDENTIFIER b\nDELIMITER  )\nNEWLINE\n", ""},
  });
}

TEST_F(PyscanTest, Tokens) {
  // Where no rule takes the whole text, the scan takes a shorter token and goes on from there.
  // 0777 splits into 0 and 777, while 0777j is one IMAG; "0x|" gives 0, x and |. In "'''a''''" the
  // long string covers columns 0 to 6, and the quote left at column 7 opens a string that never
  // closes, hence the error there.
  expect_cases({
      {"keywords and identifiers", "if ifx _x __init__ None async\n",
       "KEYWORD    if\nIDENTIFIER ifx\nIDENTIFIER _x\nIDENTIFIER __init__\nKEYWORD    None\n"
       "IDENTIFIER async\nNEWLINE\n",
       ""},
      {"an identifier continues with U+2118", "x\xe2\x84\x98 \xc3\xa9t\xc3\xa9\n",
       "IDENTIFIER x\xe2\x84\x98\nIDENTIFIER \xc3\xa9t\xc3\xa9\nNEWLINE\n", ""},
      {"numbers", "1e5 1e+5 1.5j 1e5j 0777j 0x1F 1. .5 0b101 0o17 00 7J\n",
       "FLOAT      1e5\nFLOAT      1e+5\nIMAG       1.5j\nIMAG       1e5j\nIMAG       0777j\n"
       "INTEGER    0x1F\nFLOAT      1.\nFLOAT      .5\nINTEGER    0b101\nINTEGER    0o17\n"
       "INTEGER    00\nIMAG       7J\nNEWLINE\n",
       ""},
      {"no INTEGER 0x", "0x|\n", "INTEGER    0\nIDENTIFIER x\nOPERATOR   |\nNEWLINE\n", ""},
      {"numbers the rules split", "0777 1_000 0x1j\n",
       "INTEGER    0\nINTEGER    777\nINTEGER    1\nIDENTIFIER _000\nINTEGER    0x1\n"
       "IDENTIFIER j\nNEWLINE\n",
       ""},
      {"operators and delimiters", "**= ** -> ... := != ~ @ //= >>= <<\n",
       "DELIMITER  **=\nOPERATOR   **\nDELIMITER  ->\nDELIMITER  .\nDELIMITER  .\nDELIMITER  .\n"
       "DELIMITER  :\nDELIMITER  =\nOPERATOR   !=\nOPERATOR   ~\nDELIMITER  @\nDELIMITER  //=\n"
       "DELIMITER  >>=\nOPERATOR   <<\nNEWLINE\n",
       ""},
      {"string prefixes", "f\"x\" rf'y' U'u' Rb\"z\" BR'w' rb'v' b\"\"\n",
       "STRING     f\"x\"\nSTRING     rf'y'\nSTRING     U'u'\nBYTES      Rb\"z\"\n"
       "BYTES      BR'w'\nBYTES      rb'v'\nBYTES      b\"\"\nNEWLINE\n",
       ""},
      {"ur is no prefix", "ur'x'\n", "IDENTIFIER ur\nSTRING     'x'\nNEWLINE\n", ""},
      {"escapes and a backslash line end inside a string", "'a\\'b' 'c\\\nd'\n",
       "STRING     'a\\'b'\nSTRING     'c\\\nd'\nNEWLINE\n", ""},
      {"a long string holds line ends and quotes", "\"\"\"a\n\"b\"\\\"\"\"\"\n",
       "STRING     \"\"\"a\n\"b\"\\\"\"\"\"\nNEWLINE\n", ""},
      {"a long string ends at the first three quotes", "'''a''''\n",
       "STRING     '''a'''\n", error_line(1, 7)},
      {"non-ASCII only in long bytes", "b'''\xc3\xa9''' b'\xc3\xa9'\n",
       "BYTES      b'''\xc3\xa9'''\nIDENTIFIER b\nSTRING     '\xc3\xa9'\nNEWLINE\n", ""},
  });
}

TEST_F(PyscanTest, ErrorsStopTheScan) {
  // Tokens before the error stay printed, but nothing follows them: no NEWLINE, no DEDENT and no
  // token of a later line. Columns are traced by hand: in "\tx = $" the tab moves to 8, so x is at
  // 8, = at 10 and $ at 12. In the case with two accented letters the $ is at column 3, although
  // five bytes stand before it.
  expect_cases({
      {"a closing bracket at depth 0", ")x\n", "", error_line(1, 0)},
      {"a dollar after two blanks", "a = 1  $", "IDENTIFIER a\nDELIMITER  =\nINTEGER    1\n",
       error_line(1, 7)},
      {"later lines", "x\ny\n$\nz\n", "IDENTIFIER x\nNEWLINE\nIDENTIFIER y\nNEWLINE\n",
       error_line(3, 0)},
      {"tabs advance to multiples of 8", "if a:\n\tx = $\n",
       "KEYWORD    if\nIDENTIFIER a\nDELIMITER  :\nNEWLINE\nINDENT\nIDENTIFIER x\nDELIMITER  =\n",
       error_line(2, 12)},
      {"UTF-8 characters are one column each", "\xc3\xa9\xc3\xa9 $\n",
       "IDENTIFIER \xc3\xa9\xc3\xa9\n", error_line(1, 3)},
      {"a raw line feed ends no short bytes", "b'a\n", "IDENTIFIER b\n", error_line(1, 1)},
      {"a lone CR outside brackets", "a\rb\n", "IDENTIFIER a\n", error_line(1, 1)},
      {"broken UTF-8 in a comment", "x # \xff\n", "IDENTIFIER x\n", error_line(1, 2)},
      {"broken UTF-8 in a string", "'\xc3'\n", "", error_line(1, 0)},
  });
}

TEST_F(PyscanTest, CommandLineAndEncodings) {
  // The accented letter makes the encodings differ: it is two bytes in UTF-8 and a single 16-bit
  // unit in UTF-16. The expected output is UTF-8 for every form of the input.
  const std::string source = "def f(x):\n    return '\xc3\xa9'\n";
  const std::string expected =
      "KEYWORD    def\nIDENTIFIER f\nDELIMITER  (\nIDENTIFIER x\nDELIMITER  )\nDELIMITER  :\n"
      "NEWLINE\nINDENT\nKEYWORD    return\nSTRING     '\xc3\xa9'\nNEWLINE\nDEDENT\n";
  Result from_stdin = program_run::run("pyscan", source);
  // The source ends indented: the dedent comes with the end of the input.
  ASSERT_EQ(from_stdin.out, expected);

  // A named file is read instead of standard input.
  const std::string path = program_run::temp_path("pyscan_source");
  program_run::spit(path, source);
  // Standard input holds a different program here, so reading it by mistake would print IDENTIFIER
  // x and fail the comparison.
  Result from_file = program_run::run("pyscan", "x\n", {path});
  EXPECT_EQ(from_file.out, expected);
  EXPECT_EQ(from_file.status, 0);

  // UTF-16 with a byte-order mark, little- and big-endian, from a file and
  // from standard input, is tokenized like its UTF-8 form.
  std::string le = "\xff\xfe", be = "\xfe\xff";
  // Pairing each byte with a zero byte is correct UTF-16 for ASCII only, which is why the loop
  // stops before the accented letter. Looping over a std::string rather than the literal leaves
  // out the literal's terminating zero.
  for (unsigned char c : std::string("def f(x):\n    return '"))
    le += std::string{static_cast<char>(c), '\0'}, be += std::string{'\0', static_cast<char>(c)};
  // The explicit length is needed because the text contains zero bytes, at which construction from
  // a plain literal would stop. Six bytes make three units: the letter E9, the closing quote and
  // the line feed.
  le += std::string("\xe9\0'\0\n\0", 6);
  be += std::string("\0\xe9\0'\0\n", 6);
  // A UTF-8 byte-order mark is dropped.
  for (const std::string& encoded : {le, be, "\xef\xbb\xbf" + source}) {
    program_run::spit(path, encoded);
    // Standard input is empty in this run, so the tokens can only come from the named file.
    EXPECT_EQ(program_run::run("pyscan", "", {path}).out, expected);
    EXPECT_EQ(program_run::run("pyscan", encoded).out, expected);
  }
  // The checks that follow the writing of the file are EXPECT and do not leave the test, so this
  // removal is reached even when they fail.
  std::remove(path.c_str());

  // The directory does not exist either, so the open fails. Unlike invalid input, this ends with
  // status 1.
  Result missing = program_run::run("pyscan", "", {"/nonexistent/dir/x.py"});
  EXPECT_EQ(missing.status, 1);
  EXPECT_EQ(missing.out, "");
  // Searching backwards from position 0 can match only at the start, so this is a prefix test; the
  // rest of the message is left open.
  EXPECT_EQ(missing.err.rfind("Cannot open file for reading: ", 0), 0u) << missing.err;
}

// Line ends, continuations and the end of the input, where tokenize gives
// the expected lines: each source is written to a file, the mapping script
// derives pyscan's lines from tokenize's tokens, and pyscan must print them.
TEST_F(PyscanTest, LineEndsAndEndOfInputAsTokenizeGivesThem) {
  // The expected lines come from a Python script, so this test needs the interpreter as well as
  // the program that SetUp looks for.
  if (!program_run::have_python()) GTEST_SKIP() << "python3 not found";
  // No expected output is stored, unlike in Case: it is computed for each source when the test
  // runs.
  const struct {
    const char* what;
    std::string source;
  } cases[] = {
      {"a continuation inside brackets", "x = (1 +\\\n 2)\n"},
      {"a continuation before a closing bracket", "(1 \\\n)\n"},
      {"a CR LF continuation inside nested brackets", "f(a, [\\\r\n b])\r\n"},
      {"no final line end", "x = 1"},
      {"no final line end, indented", "if a:\n    b"},
      {"no final line end, two levels deep", "if a:\n  if b:\n    c"},
      {"no final line end after brackets over lines", "if a:\n    f(1,\n2)"},
      {"trailing blanks on the last line", "x\n  "},
      {"trailing blanks deeper than the block", "if a:\n    b\n        "},
      {"trailing blanks shallower than the block", "if a:\n  if b:\n    c\n  "},
      {"a continuation onto column 0", "if a:\n    b = 1 + \\\n2\n    c\n"},
      {"a continuation onto a shallower column", "if a:\n    b = 1 + \\\n  2\n    c\nd\n"},
      {"continuations over three lines", "if a:\n  b = \\\n1 + \\\n    2\nc\n"},
      {"a continuation, then brackets over lines", "if a:\n    b = \\\n(1,\n2)\n    c\n"},
      {"a continuation onto column 0 on the last line", "if a:\n    b = \\\n2"},
      {"a final comment without a line end", "x # c"},
      {"a final comment line without a line end", "x\n# c"},
      {"a final indented comment line without a line end", "if a:\n    b\n    # c"},
      {"a character no rule takes", "if a:\n\tx = $\n"},
      {"an unclosed string", "x = 1\ny = 'ab\n"},
  };
  const std::string script = std::string(TARNIK_SOURCE_DIR) + "/tests/pyscan_tokenize.py";
  const std::string path = program_run::temp_path("pyscan_case.py");
  for (const auto& c : cases) {
    program_run::spit(path, c.source);
    Result expected = program_run::run_command(
        "python3 " + program_run::quote(script) + " expect " + program_run::quote(path),
        "/dev/null");
    // Without a successful script run there is nothing to compare with, so the test ends here and
    // shows the script's own error text.
    ASSERT_EQ(expected.status, 0) << c.what << ": " << expected.err;
    // The script prints both expected streams in one output: the part before this marker line is
    // pyscan's standard output, the part after it its standard error.
    const size_t split = expected.out.find("--- stderr\n");
    // This must come before the substr calls: adding 11 to npos would wrap around to 10 and cut
    // the text at a meaningless place.
    ASSERT_NE(split, std::string::npos) << c.what;
    Result r = program_run::run("pyscan", "", {path});
    EXPECT_EQ(r.out, expected.out.substr(0, split)) << c.what;
    // 11 is the length of the marker including its line feed, so the two numbers must change
    // together.
    EXPECT_EQ(r.err, expected.out.substr(split + 11)) << c.what;
    // This holds as well for the last two sources, a character no rule takes and an unclosed
    // string.
    EXPECT_EQ(r.status, 0) << c.what;
  }
  std::remove(path.c_str());
}

}  // namespace
