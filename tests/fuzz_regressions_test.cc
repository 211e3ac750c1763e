// Runs the saved fuzz inputs (fuzz/regressions/<target>/, the findings of
// the fuzz targets) and the seed corpora (fuzz/corpus/<target>/) through the
// same checks as the fuzz targets, so that a fixed finding stays fixed and
// the checks run in every build, the sanitizer and AArch64 ones included.
#include <dirent.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "../fuzz/input_check.h"
#include "../fuzz/matcher_check.h"
#include "../fuzz/regex_check.h"

namespace {

std::vector<std::string> files_in(const std::string& dir) {
  std::vector<std::string> names;
  if (DIR* d = opendir(dir.c_str())) {
    while (dirent* e = readdir(d))
      if (e->d_name[0] != '.') names.push_back(dir + "/" + e->d_name);
    closedir(d);
  }
  std::sort(names.begin(), names.end());
  return names;
}

std::string read_file(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

typedef std::string (*Check)(const uint8_t*, size_t);

struct Target {
  const char* name;
  Check check;
  size_t least;  // seeds at least, so that a moved directory does not pass unseen
};

const Target targets[] = {
    {"fuzz_input", tarnik_fuzz::check_input, 5},
    {"fuzz_regex", tarnik_fuzz::check_regex, 5},
    {"fuzz_matcher", tarnik_fuzz::check_matcher, 5},
};

void run_all(const std::string& dir, const Target& t, size_t least) {
  std::vector<std::string> files = files_in(dir);
  EXPECT_GE(files.size(), least) << dir;
  for (const std::string& path : files) {
    std::string data = read_file(path);
    EXPECT_EQ("", t.check(reinterpret_cast<const uint8_t*>(data.data()), data.size())) << path;
  }
}

TEST(FuzzRegressions, SavedFindingsPass) {
  for (const Target& t : targets) run_all(std::string(TARNIK_SOURCE_DIR) + "/fuzz/regressions/" + t.name, t, 0);
}

// The compiler checks leave out regexes with repeat counts from 256 to
// 65535, whose DFAs are slow to build by design.
TEST(FuzzRegressions, LargeRepeatCountsAreLeftOut) {
  const struct {
    const char* regex;
    bool left_out;
  } cases[] = {
      {"a{255}", false}, {"a{256}", true},     {"a{1,300}", true}, {"a{300,}", true},
      {"a{65535}", true}, {"a{65536}", false}, {"a{2,25}b{99}", false}, {"x{}{", false},
      {"[{]999", false},  {"{0000300}", true},
  };
  for (const auto& c : cases) EXPECT_EQ(c.left_out, tarnik_fuzz::large_repeat(c.regex)) << c.regex;
}

TEST(FuzzRegressions, SeedCorporaPass) {
  for (const Target& t : targets) run_all(std::string(TARNIK_SOURCE_DIR) + "/fuzz/corpus/" + t.name, t, t.least);
}

}  // namespace
