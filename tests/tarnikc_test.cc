// The tarnikc tool as a build runs it: the file it writes equals what the
// same compilation writes at run time, the regex can come from a file, the
// option arguments are joined with ';', and the exit status tells a build
// when an output could not be written. As a command-line tool: help on
// request, status 2 for arguments it cannot use, status 1 for an output
// name that no export would write.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tarnik/pattern"
#include "temp_dir.h"

namespace {

class Tarnikc : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = make_temp_dir("tarnikc");
    ASSERT_FALSE(dir.empty());
  }
  void TearDown() override {
    for (const char* f : {"/t.h", "/u.h", "/re", "/out", "/stdout"})
      std::remove((dir + f).c_str());
    std::remove(dir.c_str());
  }
  // Runs tarnikc with the arguments (already quoted for the shell), its
  // standard output to `out` and its errors to dir/out; the exit status.
  int run(const std::string& args, const std::string& out = "") {
    std::string emulator = TARNIK_EMULATOR;
    std::string command = (emulator.empty() ? "" : emulator + " ") + TARNIK_BINARY_DIR +
                          "/tools/tarnikc/tarnikc " + args +
                          (out.empty() ? " >" + dir + "/out 2>&1" : " >" + out + " 2>" + dir + "/out");
    int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  // What the run-time compilation writes for the same regex and options.
  std::string expected(const std::string& regex, const std::string& options) {
    std::string path = dir + "/u.h";
    tarnik::Pattern p(regex, (options + ";f=" + path).c_str());
    return read_file(path);
  }

  std::string dir;
};

TEST_F(Tarnikc, WritesWhatTheCompilationWrites) {
  ASSERT_EQ(run("'[a-c]x|y' p n=Lexer 'z=ns::inner' f=" + dir + "/t.h"), 0)
      << read_file(dir + "/out");
  EXPECT_EQ(read_file(dir + "/t.h"), expected("[a-c]x|y", "p;n=Lexer;z=ns::inner"));
  EXPECT_NE(read_file(dir + "/t.h").find("tarnik_code_Lexer"), std::string::npos);
}

TEST_F(Tarnikc, ReadsTheRegexFromAFile) {
  // One final line feed is dropped; the line feed inside stays.
  std::ofstream(dir + "/re") << "a|b\nc\n";
  ASSERT_EQ(run("-f " + dir + "/re p f=" + dir + "/t.h"), 0) << read_file(dir + "/out");
  EXPECT_EQ(read_file(dir + "/t.h"), expected("a|b\nc", "p"));
}

TEST_F(Tarnikc, FailsWhenAnOutputCannotBeWritten) {
  EXPECT_EQ(run("a f=" + dir + "/missing/t.h"), 1);
  EXPECT_NE(read_file(dir + "/out").find("cannot write"), std::string::npos);
  EXPECT_EQ(run("a f=stdout.h", "/dev/full"), 1);
  EXPECT_EQ(run("-f " + dir + "/no-such-file f=" + dir + "/t.h"), 1);
}

TEST_F(Tarnikc, CommandLine) {
  struct Case {
    const char* args;
    int status;
    const char* out;  // in standard output
    const char* err;  // in standard error
  };
  const Case cases[] = {
      {"-h", 0, "usage: tarnikc", ""},
      {"--help", 0, "usage: tarnikc", ""},
      {"a p --help", 0, "usage: tarnikc", ""},
      {"", 2, "", "no regex given"},
      {"-f", 2, "", "-f needs a file name"},
      {"-x a", 2, "", "unknown flag -x"},
      {"a -p", 2, "", "unknown flag -p"},
      {"a f=x.cpp", 1, "", "x.cpp: not a kind of output"},
      {"a n=x.txt", 1, "", "x.txt: not a kind of output"},
      {"a f=.h", 1, "", ".h: not a kind of output"},
      {"a f=stdout.txt", 1, "", "stdout.txt: not a kind of output"},
      {"-- -h f=stdout.h", 0, "tarnik_code_FSM[", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args);
    EXPECT_EQ(run(c.args, dir + "/stdout"), c.status);
    std::string out = read_file(dir + "/stdout"), err = read_file(dir + "/out");
    EXPECT_NE(out.find(c.out), std::string::npos) << out;
    EXPECT_NE(err.find(c.err), std::string::npos) << err;
    if (c.status != 0) {
      EXPECT_EQ(out, "");
    }
    if (c.status == 2) {
      EXPECT_NE(err.find("usage: tarnikc"), std::string::npos);
    }
  }
}

TEST_F(Tarnikc, AnUnknownOutputKindStopsBeforeAnyOutput) {
  EXPECT_EQ(run("a f=" + dir + "/t.h f=" + dir + "/x.cpp"), 1);
  EXPECT_FALSE(std::ifstream(dir + "/t.h").good());
}

TEST_F(Tarnikc, ARegexAfterDoubleDashMayBeginWithADash) {
  ASSERT_EQ(run("-- -a- p f=" + dir + "/t.h"), 0) << read_file(dir + "/out");
  EXPECT_EQ(read_file(dir + "/t.h"), expected("-a-", "p"));
}

TEST_F(Tarnikc, ThrownRegexErrorsFail) {
  EXPECT_EQ(run("'a)' r f=" + dir + "/t.h"), 1);
  EXPECT_NE(read_file(dir + "/out").find("error in regex at position"), std::string::npos);
}

}  // namespace
