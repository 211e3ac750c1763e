// Tests of the wordcount and wordcountflex programs, run as processes: the
// output format and the edge cases of the three rules, the two programs
// against each other and against a direct count on random bytes, and
// against `LC_ALL=C wc -l -w -c` on real text files of this machine.
#include <stdlib.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "../examples/wordcount/rules.h"

namespace {

namespace fs = std::filesystem;

struct Counts {
  long long lines = 0, words = 0, chars = 0;
  bool operator==(const Counts& o) const {
    return lines == o.lines && words == o.words && chars == o.chars;
  }
};

std::ostream& operator<<(std::ostream& os, const Counts& c) {
  return os << c.lines << " " << c.words << " " << c.chars;
}

// The line the programs print for the counts.
std::string format(const Counts& c) {
  char line[80];
  snprintf(line, sizeof line, "%8lld %7lld %7lld\n", c.lines, c.words, c.chars);
  return line;
}

std::string program(const char* name) {
  return std::string(TARNIK_BINARY_DIR) + "/examples/" + name + "/" + name;
}

std::string slurp(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::ostringstream s;
  s << f.rdbuf();
  return s.str();
}

std::string shell_quoted(const std::string& path) { return "'" + path + "'"; }

// A directory of this test program's own, so that builds testing at the
// same time do not share files; removed at exit.
const std::string& scratch_dir() {
  static const struct Scratch {
    Scratch() {
      std::string pattern = testing::TempDir() + "wordcount_test.XXXXXX";
      path = mkdtemp(&pattern[0]) != nullptr ? pattern + "/" : testing::TempDir();
      owned = path != testing::TempDir();
    }
    ~Scratch() {
      std::error_code ec;
      if (owned) fs::remove_all(path, ec);
    }
    std::string path;
    bool owned = false;
  } scratch;
  return scratch.path;
}

// Runs a command line with standard input from `in_path`; gives its
// standard output and sets `status` to its exit status.
std::string run(const std::string& command, const std::string& in_path, int* status = nullptr) {
  std::string out_path = scratch_dir() + "out";
  std::string line = command + " < " + shell_quoted(in_path) + " > " + shell_quoted(out_path);
  int rc = std::system(line.c_str());
  if (status != nullptr) *status = WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
  return slurp(out_path);
}

// Runs one of our programs, under the emulator on a cross build.
std::string run_program(const char* name, const std::string& in_path, int* status = nullptr) {
  std::string emulator = TARNIK_EMULATOR;
  std::string command = (emulator.empty() ? "" : emulator + " ") + shell_quoted(program(name));
  return run(command, in_path, status);
}

std::string write_input(const std::string& bytes) {
  std::string path = scratch_dir() + "in";
  std::ofstream(path, std::ios::binary) << bytes;
  return path;
}

// The counts by their definition: LF bytes; runs of bytes other than tab,
// LF, CR and space; bytes.
Counts direct_count(const std::string& bytes) {
  Counts c;
  bool in_word = false;
  for (char ch : bytes) {
    unsigned char b = static_cast<unsigned char>(ch);
    bool separator = b == '\t' || b == '\n' || b == '\r' || b == ' ';
    if (b == '\n') ++c.lines;
    if (!separator && !in_word) ++c.words;
    in_word = !separator;
  }
  c.chars = static_cast<long long>(bytes.size());
  return c;
}

class WordcountPrograms : public testing::Test {
 protected:
  void SetUp() override {
    for (const char* name : {"wordcount", "wordcountflex"})
      if (!fs::exists(program(name))) GTEST_SKIP() << program(name) << " not built";
  }

  // Both programs on `bytes`: exit status 0, the same output; returns it.
  std::string both(const std::string& bytes) {
    std::string in = write_input(bytes);
    int status_wc = -1, status_flex = -1;
    std::string out = run_program("wordcount", in, &status_wc);
    EXPECT_EQ(status_wc, 0);
    EXPECT_EQ(run_program("wordcountflex", in, &status_flex), out);
    EXPECT_EQ(status_flex, 0);
    return out;
  }
};

TEST_F(WordcountPrograms, EdgeCases) {
  struct Case {
    std::string input;
    Counts expected;
  } cases[] = {
      {"", {0, 0, 0}},
      {"a b\n", {1, 2, 4}},
      {"abc def", {0, 2, 7}},  // a last line without LF is no line
      {"\r\n", {1, 0, 2}},
      {"a\rb", {0, 2, 3}},  // a lone CR separates words
      {"\r\r\n", {1, 0, 3}},
      {"a\xC3\xA9", {0, 1, 3}},  // bytes, not characters
      {"\f", {0, 1, 1}},         // form feed and vertical tab are word bytes
      {"\v\v x", {0, 2, 4}},
      {std::string("a\0b", 3), {0, 1, 3}},
      {"\t \t", {0, 0, 3}},
      {"\n\n\n", {3, 0, 3}},
      {" x\ty\r\nz\n", {2, 3, 8}},
      {"\xFF\xFE", {0, 1, 2}},           // no byte-order mark: passed through
      {"\xEF\xBB\xBF" "ab", {0, 1, 2}},  // a UTF-8 byte-order mark is not input
      {std::string("\xFF\xFE" "a\0 \0b\0", 8), {0, 2, 3}},  // UTF-16LE, read as UTF-8
      {std::string(0x90000, 'w'), {0, 1, 0x90000}},  // one word past the first buffer
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.input.substr(0, 20)));
    EXPECT_EQ(both(c.input), format(c.expected));
  }
}

TEST_F(WordcountPrograms, RandomBytesAgreeWithEachOtherAndTheDirectCount) {
  // Separators and line ends often, so that every rule and CR LF split
  // across reads turn up.
  const std::string alphabet = std::string("ab \t\n\r\r\f\v\0\x80\xC3\xFF", 13);
  std::mt19937 random(20261221);
  for (int round = 0; round < 40; ++round) {
    size_t size = round < 36 ? random() % 300 : 0x80000 + random() % 0x60000;
    std::string bytes(size, ' ');
    for (char& b : bytes)
      b = random() % 4 == 0 ? static_cast<char>(random()) : alphabet[random() % alphabet.size()];
    SCOPED_TRACE("round " + std::to_string(round) + ", " + std::to_string(size) + " bytes");
    std::string out = both(bytes);
    // A leading 00, EF, FE or FF may be read as a byte-order mark.
    unsigned char first = bytes.empty() ? 0x20 : static_cast<unsigned char>(bytes[0]);
    if (first != 0x00 && first != 0xEF && first != 0xFE && first != 0xFF) {
      EXPECT_EQ(out, format(direct_count(bytes)));
    }
  }
}

// The counters are 64-bit: counts past the range of int go on and print in
// the same format, wider numbers taking the room they need with a blank
// before them.
TEST(WordcountRules, CountsPastTheRangeOfIntKeepGoing) {
  struct {
    int64_t chars = 0x7FFFFFF0, words = 0x7FFFFFFF, lines = 5;
  } counters;
  wordcount::count(counters, 2, 0x7FFFFFFF);  // a word of nearly 2 GiB
  wordcount::count(counters, 1, 2);
  wordcount::count(counters, 3, 1);
  std::ostringstream out;
  wordcount::print(out, counters);
  EXPECT_EQ(out.str(), "       6 2147483648 4294967282\n");
}

// ---- against wc on real files

// The counts of `LC_ALL=C wc -l -w -c` on a file.
Counts wc_counts(const std::string& path) {
  std::string out = run("LC_ALL=C wc -l -w -c", path);
  Counts c;
  std::istringstream(out) >> c.lines >> c.words >> c.chars;
  return c;
}

// Text files that no one here wrote: the shared sample texts, the Python
// standard library, licences and documentation under /usr/share, and some
// large files there (larger than the matcher's first buffer).
std::vector<std::string> real_files() {
  std::vector<std::string> files;
  auto add_dir = [&files](const fs::path& dir, const std::string& extension, size_t most) {
    std::error_code ec;
    if (!fs::is_directory(dir, ec)) return;
    std::vector<std::string> found;
    for (const auto& entry : fs::directory_iterator(dir, ec))
      if (entry.is_regular_file(ec) && (extension.empty() || entry.path().extension() == extension))
        found.push_back(entry.path().string());
    std::sort(found.begin(), found.end());
    if (found.size() > most) found.resize(most);
    files.insert(files.end(), found.begin(), found.end());
  };
  add_dir(fs::path(TARNIK_SOURCE_DIR) / ".." / "shared" / "bench" / "data", "", 100);
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator("/usr/lib", ec))
    if (entry.path().filename().string().rfind("python3.", 0) == 0) add_dir(entry.path(), ".py", 400);
  add_dir("/usr/share/common-licenses", "", 100);
  add_dir("/usr/share/vim/vim90/doc", ".txt", 30);
  for (const char* big : {"/usr/share/perl/5.36.0/Unicode/Collate/allkeys.txt",
                          "/usr/share/xml/iso-codes/iso_639-3.xml",
                          "/usr/share/mime/packages/freedesktop.org.xml"})
    if (fs::is_regular_file(big, ec)) files.push_back(big);
  return files;
}

// wc counts a run of non-blank bytes as a word only when it holds a byte
// that is printable in the C locale; ours counts every run.
bool every_word_printable(const std::string& bytes) {
  bool in_word = false, printable = false;
  for (char ch : bytes) {
    unsigned char b = static_cast<unsigned char>(ch);
    if (b == '\t' || b == '\n' || b == '\r' || b == ' ') {
      if (in_word && !printable) return false;
      in_word = printable = false;
    } else {
      in_word = true;
      printable = printable || (b > 0x20 && b < 0x7F);
    }
  }
  return !in_word || printable;
}

// Counts of eight digits and more: each program prints the numbers that wc
// prints, as three fields apart, each still right-aligned in 8 columns.
TEST_F(WordcountPrograms, WideCountsStayApartAsInWc) {
  struct Case {
    const char* what;
    std::string input;
  } cases[] = {
      {"8-digit bytes", std::string(10000000, 'a')},
      {"8-digit lines first", std::string(10000000, '\n')},
      {"every count 8 digits", [] {
         std::string s;
         for (int i = 0; i < 10000000; ++i) s += "a\n";
         return s;
       }()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string in = write_input(c.input);
    Counts theirs = wc_counts(in);
    for (const char* name : {"wordcount", "wordcountflex", "wordcounttable"}) {
      if (!fs::exists(program(name))) continue;
      SCOPED_TRACE(name);
      int status = -1;
      std::string out = run_program(name, in, &status);
      EXPECT_EQ(status, 0);
      std::istringstream fields(out);
      std::vector<std::string> ours{std::istream_iterator<std::string>(fields), {}};
      EXPECT_EQ(ours, (std::vector<std::string>{std::to_string(theirs.lines), std::to_string(theirs.words),
                                                std::to_string(theirs.chars)}));
      EXPECT_EQ(out, format(theirs));
    }
  }
}

TEST_F(WordcountPrograms, CountsEqualWcOnRealFiles) {
  std::vector<std::string> files = real_files();
  if (files.empty()) GTEST_SKIP() << "no text files found";
  size_t compared = 0, large = 0, words_compared = 0;
  for (const std::string& path : files) {
    std::string bytes = slurp(path);
    // Form feed and vertical tab are blanks to wc and word bytes to us; a
    // byte-order mark is not input to us.
    if (bytes.empty() || bytes.find_first_of("\f\v") != std::string::npos) continue;
    unsigned char first = static_cast<unsigned char>(bytes[0]);
    if (first == 0x00 || first == 0xEF || first == 0xFE || first == 0xFF) continue;
    SCOPED_TRACE(path);
    Counts ours;
    std::istringstream(run_program("wordcount", path)) >> ours.lines >> ours.words >> ours.chars;
    Counts theirs = wc_counts(path);
    EXPECT_EQ(ours.lines, theirs.lines);
    EXPECT_EQ(ours.chars, theirs.chars);
    if (every_word_printable(bytes)) {
      EXPECT_EQ(ours.words, theirs.words);
      ++words_compared;
    } else {
      EXPECT_EQ(ours, direct_count(bytes));
    }
    ++compared;
    if (bytes.size() > 0x80000) ++large;
  }
  EXPECT_GT(compared, 0u);
  std::cout << compared << " files compared with wc (" << words_compared
            << " also by words), " << large << " larger than the first buffer\n";
}

}  // namespace
