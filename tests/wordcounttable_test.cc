// Tests of the wordcounttable program, run as a process: hand-derived counts
// for the edge cases of its three rules (Unicode 13.0 words of letters,
// digits and punctuation), and a model of the rules in Python (its
// unicodedata categories, a strict UTF-8 decoder and the longest-match
// choice between a word and one character) on random and real inputs,
// beside wordcount, which agrees on lines and bytes always and on words
// wherever the input has no characters outside words and separators.
#include <cstdio>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "program_run.h"

namespace {

using program_run::Result;

std::string counts(long long lines, long long words, long long chars) {
  char line[80];
  snprintf(line, sizeof line, "%8lld %7lld %7lld\n", lines, words, chars);
  return line;
}

class WordcounttableTest : public testing::Test {
 protected:
  void SetUp() override {
    if (!program_run::built("wordcounttable")) GTEST_SKIP() << "wordcounttable not built";
  }
};

TEST(WordcounttableRules, CommittedRegexIsWhatTheGeneratorWrites) {
  program_run::expect_generated_current("examples/wordcounttable/make_rules.py", {"rules.re"});
}

TEST_F(WordcounttableTest, EdgeCases) {
  struct Case {
    const char* what;
    std::string input;
    std::string expected;
  } cases[] = {
      {"empty input", "", counts(0, 0, 0)},
      {"a symbol splits a word", "a+b", counts(0, 2, 3)},
      {"punctuation belongs to the word", "word, word.", counts(0, 2, 11)},
      {"all ASCII punctuation is one word", "!\"#%&'()*,-./:;?@[\\]_{}", counts(0, 1, 23)},
      {"ASCII symbols and controls are no word", "$+<=>^`|~\f\v\x01\x7f", counts(0, 0, 13)},
      {"UTF-8 letters", "h\xc3\xa9llo w\xc3\xb6rld", counts(0, 2, 13)},
      {"CJK and katakana", "\xe6\x97\xa5\xe6\x9c\xac \xe3\x83\x86\xe3\x82\xb9", counts(0, 2, 13)},
      {"a four-byte letter (U+1D400)", "\xf0\x9d\x90\x80x", counts(0, 1, 5)},
      {"a combining accent (Mn) splits", "e\xcc\x81" "e", counts(0, 2, 4)},
      {"an accent after the last letter", "a\xcc\x81", counts(0, 1, 3)},
      {"no-break space separates", "a\xc2\xa0" "b", counts(0, 2, 4)},
      {"a letter-like number (Nl) is no word", "\xe2\x85\xab", counts(0, 0, 3)},
      {"an emoji (So) is no word", "x\xf0\x9f\x98\x80y", counts(0, 2, 6)},
      {"a letter new in Unicode 14.0 is no word", "\xe0\xa1\xb0", counts(0, 0, 3)},
      {"a lone continuation byte", "\x80", counts(0, 0, 1)},
      {"a run of continuation bytes is one token", "\x80\xbf\x80 a", counts(0, 1, 5)},
      {"a one-letter word before stray bytes", "a\x80\x80", counts(0, 0, 3)},
      {"a two-letter word before stray bytes", "ab\x80", counts(0, 1, 3)},
      {"an overlong form is no letter", "a\xc0\x80" "b", counts(0, 2, 4)},
      {"an encoded surrogate is no letter", "\xed\xa0\x80", counts(0, 0, 3)},
      {"a truncated letter", "\xe6\x97 x", counts(0, 1, 4)},
      {"CR LF is one line end", "\r\n", counts(1, 0, 2)},
      {"a lone CR separates", "a\rb", counts(0, 2, 3)},
      {"a last line without LF", "one two", counts(0, 2, 7)},
      {"lines", "a\n\nb c\r\n", counts(3, 3, 8)},
  };
  for (const Case& c : cases) {
    Result r = program_run::run("wordcounttable", c.input);
    EXPECT_EQ(r.out, c.expected) << c.what;
    EXPECT_EQ(r.status, 0) << c.what;
    EXPECT_EQ(r.err, "") << c.what;
  }
}

// The rules, byte by byte: a line end; the longest run of whole, shortest-
// form UTF-8 characters whose category is a letter, a decimal digit or
// punctuation; else one byte other than LF with the continuation bytes after
// it. A word wins over the one-character rule at equal length. Prints
// "lines words chars" per file named on the command line.
constexpr const char kModel[] = R"py(
import sys, unicodedata
WORD = {"Lu", "Ll", "Lt", "Lm", "Lo", "Nd", "Pc", "Pd", "Ps", "Pe", "Pi", "Pf", "Po"}
def char_at(d, i):
    b = d[i]
    n = 1 if b < 0x80 else 2 if 0xC2 <= b <= 0xDF else 3 if 0xE0 <= b <= 0xEF else 4 if 0xF0 <= b <= 0xF4 else 0
    if n == 0:
        return None, 0
    try:
        return d[i:i + n].decode("utf-8"), n
    except UnicodeDecodeError:
        return None, 0
def count(d):
    lines = words = i = 0
    while i < len(d):
        if d[i] == 0x0A or d[i:i + 2] == b"\r\n":
            lines += 1
            i += 1 if d[i] == 0x0A else 2
            continue
        j = i
        while j < len(d):
            ch, n = char_at(d, j)
            if ch is None or unicodedata.category(ch) not in WORD:
                break
            j += n
        k = i + 1
        while k < len(d) and 0x80 <= d[k] <= 0xBF:
            k += 1
        if j > i and j >= k:
            words += 1
            i = j
        else:
            i = k
    return lines, words, len(d)
for name in sys.argv[1:]:
    print("%8d%8d%8d" % count(open(name, "rb").read()))
)py";

// The model's count line for each file, in order.
std::vector<std::string> model_counts(const std::vector<std::string>& files) {
  const std::string script = program_run::temp_path("wordcounttable_model.py");
  program_run::spit(script, kModel);
  std::string command = "python3 " + program_run::quote(script);
  for (const std::string& f : files) command += " " + program_run::quote(f);
  Result r = program_run::run_command(command, "/dev/null");
  std::remove(script.c_str());
  EXPECT_EQ(r.status, 0) << r.err;
  std::vector<std::string> lines;
  std::istringstream in(r.out);
  for (std::string line; std::getline(in, line);) lines.push_back(line + "\n");
  EXPECT_EQ(lines.size(), files.size());
  lines.resize(files.size());
  return lines;
}

// wordcount's words: runs of bytes other than tab, LF, CR and space.
long long separated_words(const std::string& bytes) {
  long long words = 0;
  bool in_word = false;
  for (char ch : bytes) {
    bool separator = ch == '\t' || ch == '\n' || ch == '\r' || ch == ' ';
    if (!separator && !in_word) ++words;
    in_word = !separator;
  }
  return words;
}

// wordcounttable against the model, and against wordcount: the same lines
// and bytes, and the words of wordcount's own rule.
void compare_on_file(const std::string& path, const std::string& bytes, const std::string& model,
                     bool same_words) {
  Result table = program_run::run_command(program_run::command_for("wordcounttable"), path);
  EXPECT_EQ(table.out, model) << path;
  if (!program_run::built("wordcount")) return;
  Result wc = program_run::run_command(program_run::command_for("wordcount"), path);
  long long lines = -1, words = -1, chars = -1, wc_lines = -2, wc_words = -2, wc_chars = -2;
  std::istringstream(table.out) >> lines >> words >> chars;
  std::istringstream(wc.out) >> wc_lines >> wc_words >> wc_chars;
  EXPECT_EQ(wc_lines, lines) << path;
  EXPECT_EQ(wc_chars, chars) << path;
  EXPECT_EQ(wc_words, separated_words(bytes)) << path;
  if (same_words) {
    EXPECT_EQ(wc.out, table.out) << path;
  }
}

// Random texts of whole characters of every kind the rules tell apart, and
// of broken UTF-8. None of the characters is newer than Unicode 13.0, where
// the model's database and the table's agree.
TEST_F(WordcounttableTest, RandomInputsAgainstModelAndWordcount) {
  if (!program_run::have_python()) GTEST_SKIP() << "python3 not found";
  const std::vector<std::string> word = {
      "a", "Z", "7", "_", "!", "#", "%", "(", ",", ".", ";", "?", "@", "]", "{", "-",
      "\xc3\xa9", "\xc3\x9f", "\xd0\x96", "\xd7\xa9", "\xe6\x97\xa5", "\xd9\xa3", "\xc2\xab",
      "\xe2\x80\x94", "\xf0\x9d\x90\x80", "\xe3\x80\x88"};
  const std::vector<std::string> separator = {" ", "\t", "\n", "\r\n", "\r"};
  const std::vector<std::string> other = {
      "$", "+", "<", "=", "^", "`", "|", "~", "\f", "\v", "\x01", "\x7f",
      "\xcc\x81", "\xe2\x82\xac", "\xf0\x9f\x98\x80", "\xe2\x85\xab", "\xc2\xbd", "\xc2\xa0",
      "\xe2\x80\x8b", "\xcd\xb8"};
  const std::vector<std::string> broken = {"\x80", "\xbf\xbf", "\xc0\x80", "\xed\xa0\x80",
                                           "\xf8", "\xe6\x97", "\xff", "\xf4\x90\x80\x80"};
  std::mt19937 rng(20261221);
  std::vector<std::string> files, inputs;
  std::vector<bool> same_words;
  // The last input is larger than the matcher's first buffer, so that
  // tokens straddle its refills.
  for (int n = 0; n <= 40; ++n) {
    bool plain = n % 4 == 0 && n != 40;  // words and separators only
    std::string text;
    int pieces = n == 40 ? 400000 : static_cast<int>(rng() % 300);
    for (int i = 0; i < pieces; ++i) {
      unsigned kind = rng() % 10;
      const std::vector<std::string>& from =
          kind < 5 ? word : kind < 7 || plain ? separator : kind < 9 ? other : broken;
      text += from[rng() % from.size()];
    }
    files.push_back(program_run::temp_path("wordcounttable_random" + std::to_string(n) + "_"));
    program_run::spit(files.back(), text);
    inputs.push_back(text);
    same_words.push_back(plain);
  }
  std::vector<std::string> model = model_counts(files);
  for (size_t i = 0; i < files.size(); ++i) {
    compare_on_file(files[i], inputs[i], model[i], same_words[i]);
    std::remove(files[i].c_str());
  }
}

// Real text of this machine: Python sources with non-ASCII letters,
// symbols and punctuation, and a licence in plain ASCII.
TEST_F(WordcounttableTest, RealFilesAgainstModelAndWordcount) {
  if (!program_run::have_python()) GTEST_SKIP() << "python3 not found";
  Result where = program_run::run_command(
      "python3 -c 'import sysconfig; print(sysconfig.get_paths()[\"stdlib\"])'", "/dev/null");
  std::string lib = where.out.substr(0, where.out.find('\n'));
  std::vector<std::string> files;
  for (const char* name : {"fractions.py", "statistics.py", "re/_casefix.py", "shlex.py",
                           "pydoc_data/topics.py", "encodings/koi8_t.py"}) {
    std::string path = lib + "/" + name;
    if (access(path.c_str(), R_OK) == 0) files.push_back(path);
  }
  if (access("/usr/share/common-licenses/GPL-3", R_OK) == 0)
    files.push_back("/usr/share/common-licenses/GPL-3");
  if (files.empty()) GTEST_SKIP() << "no real text files found";
  std::vector<std::string> model = model_counts(files);
  for (size_t i = 0; i < files.size(); ++i)
    compare_on_file(files[i], program_run::slurp(files[i]), model[i], false);
}

}  // namespace
