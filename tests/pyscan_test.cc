// Tests of the pyscan program, run as a process: hand-derived token lines
// for the edge cases of its rules (indentation, brackets, numbers, strings,
// operators, errors), its command line and input decoding, and the
// tokens of the standard library's Python sources against Python's own
// tokenize module, mapped onto pyscan's classes where the two mean the same.
#include <unistd.h>

#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "program_run.h"

namespace {

using program_run::Result;

// Feeds source text to the pyscan process and compares the output, the error text and the exit
// status with expected ones. The table tests hand lists of Case to expect_cases, which starts one
// process per case; the last test takes its expected text from a Python script whose rows refer
// back to the file list by index. SetUp skips the tests of this class when the program is missing.
// The generator check is a plain TEST, since it needs python3 and not the built program.
class PyscanTest : public testing::Test {
 protected:
  void SetUp() override {
    // GTEST_SKIP in SetUp keeps the test body from running, so the tests of this class need no
    // check of their own for the program.
    if (!program_run::built("pyscan")) GTEST_SKIP() << "pyscan not built";
  }
};

// Lines count from 1 and columns from 0: a dollar that opens the third line is error_line(3, 0).
// The line end is part of the text, because standard error is compared whole.
std::string error_line(int line, int column) {
  return "Error: invalid input at line " + std::to_string(line) + " column " +
         std::to_string(column) + "\n";
}

// One input with the whole standard output and standard error it must give. The tables fill the
// fields by position, so their order matters. `what` is shown only when a check fails.
struct Case {
  const char* what;
  std::string input;
  std::string out;
  std::string err;
};

// Uses EXPECT and not ASSERT, so one failing case doesn't hide the ones after it.
void expect_cases(const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    Result r = program_run::run("pyscan", c.input);
    EXPECT_EQ(r.out, c.out) << c.what;
    EXPECT_EQ(r.err, c.err) << c.what;
    // The status is 0 for error cases as well: pyscan reports invalid input through standard error
    // alone. Status 1 is seen for a file that can't be opened.
    EXPECT_EQ(r.status, 0) << c.what;
  }
}

TEST(PyscanRules, CommittedRegexesAreWhatTheGeneratorWrites) {
  // The script path is relative to the source tree, and the output names are relative to the
  // script's own directory. A skip or a failed ASSERT in the helper returns from the helper only,
  // so a step added after this call would still run.
  program_run::expect_generated_current("examples/pyscan/make_rules.py",
                                        {"rules0.re", "rules1.re"});
}

// Covers when NEWLINE, INDENT and DEDENT appear. Blank and comment lines give no token, and a line
// end inside brackets gives no NEWLINE, so "(1\n" ends after INTEGER. Input that ends while
// indented still gets its DEDENT, as the CR LF case shows.
TEST_F(PyscanTest, IndentationAndBrackets) {
  // In the case about saved stops, the line "2)" starts at column 0 inside the brackets and gives
  // no DEDENT. The next line, again at column 4, gives no INDENT, so the stop at 4 has outlived
  // the brackets; only "c" closes it.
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

// Each class name is padded to 10 characters and followed by a blank, then the token text as it
// stands. A string holding a line end therefore spans several output lines.
TEST_F(PyscanTest, Tokens) {
  // Text that no single rule covers falls apart into shorter tokens instead of failing: "0777"
  // gives 0 and 777, while "0777j" is one IMAG. In "'''a''''" the string takes columns 0 to 6, and
  // the quote left over at column 7 starts no token, hence the error there.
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

// Tokens before the error are still printed, and nothing follows it: no NEWLINE, and no DEDENT
// even when the scan stops in an indented block.
TEST_F(PyscanTest, ErrorsStopTheScan) {
  // The column is that of the start of the text that fits no rule, not of the bad byte: a broken
  // byte inside a comment is reported at the "#". With a tab, "\tx = $" puts x at column 8, "=" at
  // 10 and the dollar at 12.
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
      {"a continuation inside brackets", "(1 \\\n)\n", "DELIMITER  (\nINTEGER    1\n",
       error_line(1, 3)},
      {"broken UTF-8 in a comment", "x # \xff\n", "IDENTIFIER x\n", error_line(1, 2)},
      {"broken UTF-8 in a string", "'\xc3'\n", "", error_line(1, 0)},
      {"a final comment without a line end", "x # c", "IDENTIFIER x\n", error_line(1, 2)},
  });
}

TEST_F(PyscanTest, CommandLineAndEncodings) {
  // The one non-ASCII character, U+00E9, makes the encodings below differ in more than zero bytes:
  // it is C3 A9 in UTF-8 and the single unit 00E9 in UTF-16.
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
  // Standard input holds a different program here, so reading it by mistake would give IDENTIFIER
  // x and fail the comparison.
  Result from_file = program_run::run("pyscan", "x\n", {path});
  EXPECT_EQ(from_file.out, expected);
  EXPECT_EQ(from_file.status, 0);

  // UTF-16 with a byte-order mark, little- and big-endian, from a file and
  // from standard input, is tokenized like its UTF-8 form.
  std::string le = "\xff\xfe", be = "\xfe\xff";
  // Widens the ASCII part by pairing each byte with a zero byte, after it for little-endian and
  // before it for big-endian. The braces matter: they build a string of two characters, while
  // parentheses would mean a count and a fill character.
  for (unsigned char c : std::string("def f(x):\n    return '"))
    le += std::string{static_cast<char>(c), '\0'}, be += std::string{'\0', static_cast<char>(c)};
  // The length 6 is needed because the literal holds zero bytes; without it the string would end
  // at the first one. The six bytes are three units: U+00E9, the closing quote and the line feed.
  le += std::string("\xe9\0'\0\n\0", 6);
  be += std::string("\0\xe9\0'\0\n", 6);
  // A UTF-8 byte-order mark is dropped.
  for (const std::string& encoded : {le, be, "\xef\xbb\xbf" + source}) {
    program_run::spit(path, encoded);
    // The expected text is the same UTF-8 for each encoding, so the tokens must come out as UTF-8
    // whatever the input was.
    EXPECT_EQ(program_run::run("pyscan", "", {path}).out, expected);
    EXPECT_EQ(program_run::run("pyscan", encoded).out, expected);
  }
  std::remove(path.c_str());

  Result missing = program_run::run("pyscan", "", {"/nonexistent/dir/x.py"});
  EXPECT_EQ(missing.status, 1);
  EXPECT_EQ(missing.out, "");
  // rfind with position 0 can match only at the start, so this tests the prefix and leaves the
  // rest of the message open.
  EXPECT_EQ(missing.err.rfind("Cannot open file for reading: ", 0), 0u) << missing.err;
}

// Writes, for each source file named after the output prefix, the lines
// pyscan should print (<prefix><i>) and its standard error (<prefix><i>.err),
// from Python's tokenize: NAME, NUMBER, STRING and OP tokens take pyscan's
// classes by its keyword, operator and delimiter lists and its number and
// string forms; NEWLINE, INDENT and DEDENT stay; NL, COMMENT, ENCODING and
// ENDMARKER have no line in pyscan. Where the two deliberately differ:
// ":=" and "..." are one OP token to Python and several delimiters to
// pyscan; a backslash continuation inside brackets is the error rule to
// pyscan, so the expected output stops there with its error line; numbers
// with underscores are split by pyscan's rules, so such files are skipped;
// async and await are keywords to Python, identifiers to pyscan (both NAME
// to tokenize). Prints "<i> OK" or "<i> SKIP <why>" per file.
constexpr const char kExpected[] = R"py(
import io, sys, tokenize
KEYWORDS = set("False None True and as assert break class continue def del elif else except "
               "finally for from global if import in is lambda nonlocal not or pass raise return "
               "try while with yield".split())
OPERATORS = set("+ - * / % & | ^ ~ < > ** // << >> <= >= == !=".split())
SPLIT = {":=": [":", "="], "...": [".", ".", "."]}

def number_label(t):
    if t[-1] in "jJ": return "IMAG       "
    if t[:2].lower() in ("0x", "0o", "0b"): return "INTEGER    "
    if any(c in t for c in ".eE"): return "FLOAT      "
    return "INTEGER    "

def column(line, col):
    c = 0
    for ch in line[:col]:
        c = (c // 8 + 1) * 8 if ch == "\t" else c + 1
    return c

def expect(path):
    data = open(path, "rb").read()
    lines = data.decode("utf-8").splitlines(True)
    out, err, depth, last_end = [], "", 0, None
    for tok in tokenize.tokenize(io.BytesIO(data).readline):
        k, s = tok.type, tok.string
        if depth > 0 and last_end is not None and tok.start[0] > last_end[0]:
            rest = lines[last_end[0] - 1][last_end[1]:]
            at = rest.find("\\")
            if at >= 0 and rest.rstrip("\r\n").endswith("\\") and "#" not in rest[:at]:
                err = "Error: invalid input at line %d column %d\n" % (
                    last_end[0], column(lines[last_end[0] - 1], last_end[1] + at))
                break
        if k not in (tokenize.NL, tokenize.COMMENT):
            last_end = tok.end
        if k in (tokenize.ENCODING, tokenize.ENDMARKER, tokenize.NL, tokenize.COMMENT):
            continue
        if k == tokenize.NEWLINE: out.append("NEWLINE")
        elif k == tokenize.INDENT: out.append("INDENT")
        elif k == tokenize.DEDENT: out.append("DEDENT")
        elif k == tokenize.NAME:
            out.append(("KEYWORD    " if s in KEYWORDS else "IDENTIFIER ") + s)
        elif k == tokenize.NUMBER:
            if "_" in s: return None, None, "number with underscores " + s
            out.append(number_label(s) + s)
        elif k == tokenize.STRING:
            prefix = s[:s.find(s[-1])]
            out.append(("BYTES      " if "b" in prefix.lower() else "STRING     ") + s)
        elif k == tokenize.OP:
            depth += s in "([{"
            depth -= s in ")]}"
            for p in SPLIT.get(s, [s]):
                out.append(("OPERATOR   " if p in OPERATORS else "DELIMITER  ") + p)
        else:
            return None, None, "token %s %r" % (tokenize.tok_name[k], s)
    return out, err, None

prefix = sys.argv[1]
for i, path in enumerate(sys.argv[2:]):
    try:
        out, err, why = expect(path)
    except (SyntaxError, UnicodeDecodeError, tokenize.TokenError) as e:
        out, why = None, "tokenize: %s" % e
    if out is None:
        print(i, "SKIP", why)
        continue
    with open("%s%d" % (prefix, i), "w", encoding="utf-8", newline="\n") as f:
        f.write("".join(line + "\n" for line in out))
    with open("%s%d.err" % (prefix, i), "w", encoding="utf-8", newline="\n") as f:
        f.write(err)
    print(i, "OK")
)py";

// Every Python source of the standard library but its test suites (which
// hold deliberately broken code), written by no one here: pyscan's token
// lines against those derived from tokenize.
TEST_F(PyscanTest, StandardLibraryAgainstPythonTokenize) {
  if (!program_run::have_python()) GTEST_SKIP() << "python3 not found";
  // The Python code stands in single quotes for the shell, so it may use only double quotes
  // itself. Sorting gives the files a stable order.
  Result found = program_run::run_command(
      "python3 -c 'import glob, re, sysconfig; "
      "names = glob.glob(sysconfig.get_paths()[\"stdlib\"] + \"/**/*.py\", recursive=True); "
      "print(\"\\n\".join(sorted(n for n in names "
      "if not re.search(\"/(test|tests|idle_test|site-packages|dist-packages)/\", n))))'",
      "/dev/null");
  std::vector<std::string> files;
  std::istringstream names(found.out);
  // With no names found, print still writes one empty line, which must not become a file name.
  for (std::string name; std::getline(names, name);)
    if (!name.empty()) files.push_back(name);
  // Also covers a failed listing: its status isn't checked, but it leaves too few names to go on.
  if (files.size() < 20) GTEST_SKIP() << "too few Python sources found";

  const std::string script = program_run::temp_path("pyscan_expected.py");
  // The last "_" keeps the process id apart from the file index. Without it, process 12 with file
  // 34 and process 123 with file 4 would share the name ending in 1234.
  const std::string prefix = program_run::temp_path("pyscan_expected_") + "_";
  program_run::spit(script, kExpected);
  std::string command = "python3 " + program_run::quote(script) + " " + program_run::quote(prefix);
  // The script numbers its arguments after the prefix from 0, so they must be in the order of
  // `files` for index i to mean files[i].
  for (const std::string& f : files) command += " " + program_run::quote(f);
  Result status = program_run::run_command(command, "/dev/null");
  // Files that tokenize rejects become SKIP rows, so a nonzero status means that the script itself
  // failed.
  ASSERT_EQ(status.status, 0) << status.err;

  size_t compared = 0, stopped = 0;
  std::istringstream rows(status.out);
  std::string skipped;
  for (std::string row; std::getline(rows, row);) {
    std::istringstream fields(row);
    size_t i;
    std::string verdict;
    fields >> i >> verdict;
    // Guards the uses of files[i] below against a row with an index out of range.
    ASSERT_LT(i, files.size());
    if (verdict != "OK") {
      // Keeps what follows the word SKIP, with its blank: "3 SKIP number with underscores 1_0"
      // adds the file name, a colon and " number with underscores 1_0". The list is shown if too
      // few files are compared.
      skipped += files[i] + ":" + row.substr(row.find("SKIP") + 4) + "\n";
      // The script writes no output files for a skipped source, so there is nothing to remove.
      continue;
    }
    // Must be built like the script's "%s%d" names.
    const std::string expected = prefix + std::to_string(i);
    Result r = program_run::run_command(program_run::command_for("pyscan") + " " +
                                            program_run::quote(files[i]),
                                        "/dev/null");
    std::string want = program_run::slurp(expected), want_err = program_run::slurp(expected + ".err");
    if (r.out != want) {
      // The first line that differs, rather than two whole token lists.
      std::istringstream a(want), b(r.out);
      std::string la, lb;
      // Counts from 1 and grows with each equal pair of lines, so if the first lines agree and the
      // second ones don't, it ends at 2.
      size_t line = 1;
      while (std::getline(a, la) && std::getline(b, lb) && la == lb) ++line;
      ADD_FAILURE() << files[i] << ": token line " << line << ": tokenize gives \"" << la
                    << "\", pyscan \"" << lb << "\"";
    }
    // Empty unless the script stopped at a backslash continuation inside brackets; then pyscan
    // must report the same line and column.
    EXPECT_EQ(r.err, want_err) << files[i];
    EXPECT_EQ(r.status, 0) << files[i];
    // Counts files that were run, whether or not they matched; mismatches have already been
    // recorded as failures.
    ++compared;
    // Adds 1 when an error line was expected, since the bool converts to 0 or 1.
    stopped += !want_err.empty();
    std::remove(expected.c_str());
    std::remove((expected + ".err").c_str());
  }
  std::remove(script.c_str());
  // Keeps the test from passing when most files were skipped. Multiplying before dividing matters
  // in integer arithmetic: 25 files need 225 / 10 = 22 compared, while 9 / 10 alone would be 0.
  EXPECT_GE(compared, files.size() * 9 / 10) << "skipped:\n" << skipped;
  // Recorded properties go into the XML report of the test run, where the coverage of a passing
  // run can be read.
  RecordProperty("compared", static_cast<int>(compared));
  RecordProperty("stopped_at_continuation_in_brackets", static_cast<int>(stopped));
}

}  // namespace
