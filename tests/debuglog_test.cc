// The debug-log writer: the exact header format, the source file's base name,
// and which stream the first call opens (standard error for names beginning
// with '.' and for files that cannot be opened; later names are ignored).
// Log files go to a temporary directory that is removed afterwards.
#include "tarnik/debuglog.h"

#include <gtest/gtest.h>

#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

using tarnik::detail::write_debug_header;

// Gives write_debug_header a memory stream and returns exactly the bytes it wrote. The buffer is
// allocated by open_memstream and belongs to the caller, so it is freed here after the copy.
std::string header(const struct tm& t, long usec, const char* path, int line) {
  char* buf = nullptr;
  size_t len = 0;
  FILE* out = open_memstream(&buf, &len);
  write_debug_header(out, t, usec, path, line);
  // Closing flushes the stream and brings buf and len up to date; neither can be relied on before
  // that.
  fclose(out);
  std::string s(buf, len);
  free(buf);
  return s;
}

// Takes calendar values as people write them; struct tm counts years from 1900 and months from 0,
// so July 2021 is stored as 121 and 6.
struct tm at(int year, int month, int day, int hour, int min, int sec) {
  struct tm t = {};
  t.tm_year = year - 1900;
  t.tm_mon = month - 1;
  t.tm_mday = day;
  t.tm_hour = hour;
  t.tm_min = min;
  t.tm_sec = sec;
  return t;
}

// After the newline and the stamp, the base name is right-aligned and cut to 14 characters, then
// the line number is padded on the right to 5. A longer number is not cut: 123456 keeps all six
// digits. A path ending in a slash leaves an empty name, so 14 spaces.
TEST(DebugLog, HeaderFormat) {
  struct Case {
    struct tm time;
    long usec;
    const char* path;
    int line;
    const char* want;
  } cases[] = {
      {at(2021, 7, 4, 9, 5, 3), 42, "a/b/scanner.src", 42, "\n210704/090503.000042   scanner.src:42   "},
      {at(2000, 1, 1, 0, 0, 0), 0, "x.cc", 1, "\n000101/000000.000000          x.cc:1    "},
      {at(1999, 12, 31, 23, 59, 59), 999999, "a_very_long_file_name.src", 123456,
       "\n991231/235959.999999a_very_long_fi:123456"},
      {at(2026, 12, 21, 16, 30, 0), 7, "dir/", 0, "\n261221/163000.000007              :0    "},
      {at(2026, 2, 3, 4, 5, 6), 100, "/abs/path/lexer.cc", -3, "\n260203/040506.000100      lexer.cc:-3   "},
  };
  for (const Case& c : cases)
    EXPECT_EQ(header(c.time, c.usec, c.path, c.line), c.want) << c.path;
}

// Each test starts with no log open, as a program does, and closes what
// the writer opened so later tests start over.
class DebugLogFile : public ::testing::Test {
 protected:
  void SetUp() override {
    // An empty TMPDIR counts as unset, otherwise the directory would be made in the root.
    const char* tmp = getenv("TMPDIR");
    std::string base = std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/debuglog_test.XXXXXX";
    // mkdtemp replaces the X characters in place, so it needs a writable copy ending in NUL.
    std::vector<char> name(base.begin(), base.end());
    name.push_back('\0');
    ASSERT_NE(mkdtemp(name.data()), nullptr);
    dir_ = name.data();
    TARNIK_DBGFD_ = nullptr;
  }
  void TearDown() override {
    // Standard error is shared with the test framework and must stay open.
    if (TARNIK_DBGFD_ != nullptr && TARNIK_DBGFD_ != stderr)
      fclose(TARNIK_DBGFD_);
    TARNIK_DBGFD_ = nullptr;
    for (const std::string& f : created_)
      unlink(f.c_str());
    // rmdir removes only an empty directory, so every file a test makes there must have been named
    // through path().
    rmdir(dir_.c_str());
  }
  // Registers the name for TearDown without creating the file; unlinking one that never came to
  // exist fails harmlessly.
  std::string path(const char* name) {
    std::string p = dir_ + "/" + name;
    created_.push_back(p);
    return p;
  }
  static std::string contents(const std::string& p) {
    std::ifstream in(p);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  static bool exists(const std::string& p) {
    struct stat st;
    return stat(p.c_str(), &st) == 0;
  }

  std::string dir_;
  std::vector<std::string> created_;
};

TEST_F(DebugLogFile, AppendsToNamedFileWithCurrentTime) {
  // The stamp is read back with timegm, which assumes UTC, so local time has to be UTC as well.
  setenv("TZ", "UTC0", 1);
  tzset();
  std::string log = path("debug.log");
  {
    // The temporary stream closes at the end of this statement, so the text is in the file before
    // the log opens it. It has no newline: the one at offset 7 comes from the header.
    std::ofstream(log) << "earlier";
  }
  struct timeval before, after;
  gettimeofday(&before, nullptr);
  TARNIK_DBGOUT_(log.c_str(), "src/lib/matcher.cc", 77);
  gettimeofday(&after, nullptr);
  ASSERT_NE(TARNIK_DBGFD_, nullptr);
  ASSERT_NE(TARNIK_DBGFD_, stderr);
  fputs("message", TARNIK_DBGFD_);
  fflush(TARNIK_DBGFD_);

  std::string text = contents(log);
  const std::string tail = "    matcher.cc:77   message";
  ASSERT_EQ(text.size(), strlen("earlier") + 21 + tail.size()) << text;
  EXPECT_EQ(text.substr(0, 8), "earlier\n");
  EXPECT_EQ(text.substr(text.size() - tail.size()), tail);
  // The stamp lies between the times taken around the call.
  struct tm t = {};
  long usec = 0;
  ASSERT_NE(strptime(text.c_str() + 8, "%y%m%d/%H%M%S", &t), nullptr) << text;
  ASSERT_EQ(text[21], '.');
  // The six digits start at offset 22, and the padding before matcher.cc ends the number. Base 10
  // is explicit because leading zeros would otherwise mean octal.
  usec = strtol(text.c_str() + 22, nullptr, 10);
  long long stamp = static_cast<long long>(timegm(&t)) * 1000000 + usec;
  EXPECT_LE(static_cast<long long>(before.tv_sec) * 1000000 + before.tv_usec, stamp);
  EXPECT_GE(static_cast<long long>(after.tv_sec) * 1000000 + after.tv_usec, stamp);
}

TEST_F(DebugLogFile, LaterNamesAreIgnored) {
  std::string first = path("first.log");
  std::string second = path("second.log");
  TARNIK_DBGOUT_(first.c_str(), "a.cc", 1);
  FILE* opened = TARNIK_DBGFD_;
  TARNIK_DBGOUT_(second.c_str(), "b.cc", 2);
  TARNIK_DBGOUT_(".", "c.cc", 3);
  EXPECT_EQ(TARNIK_DBGFD_, opened);
  fflush(TARNIK_DBGFD_);
  EXPECT_FALSE(exists(second));
  std::string text = contents(first);
  // The newline matched here is the one that opens the next header; the third header has none
  // after it.
  EXPECT_NE(text.find("a.cc:1    \n"), std::string::npos) << text;
  EXPECT_NE(text.find("b.cc:2    \n"), std::string::npos) << text;
  EXPECT_NE(text.find("c.cc:3    "), std::string::npos) << text;
}

TEST_F(DebugLogFile, DotNamesAndUnopenableFilesGoToStandardError) {
  struct Case {
    std::string log;
  } cases[] = {
      {"./debug.log"},
      {"."},
      {".hidden"},
      {dir_ + "/no/such/dir/debug.log"},
      {dir_},  // a directory cannot be opened for appending
  };
  // The working directory may already hold such a file, so only a change counts.
  const bool had_local_log = exists("debug.log");
  for (const Case& c : cases) {
    // Makes each name the first one the writer sees; otherwise the stream from the previous round
    // would be kept.
    TARNIK_DBGFD_ = nullptr;
    testing::internal::CaptureStderr();
    TARNIK_DBGOUT_(c.log.c_str(), "scan.cc", 5);
    fflush(stderr);
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(TARNIK_DBGFD_, stderr) << c.log;
    // Stamp with its newline, name, colon and line number make 41 bytes, so any extra message
    // about the failed open would show up here.
    EXPECT_EQ(err.size(), 21u + 14 + 1 + 5) << c.log;
    EXPECT_NE(err.find("       scan.cc:5    "), std::string::npos) << c.log;
  }
  // "./debug.log" names the working directory: nothing may be made there.
  EXPECT_EQ(exists("debug.log"), had_local_log);
  EXPECT_FALSE(exists(dir_ + "/no"));
}

}  // namespace
