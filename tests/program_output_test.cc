// The nine lexer programs when their output cannot be written (a full disk,
// a closed standard output) or their input cannot be read (a directory):
// each ends with the line and exit status that uniflip gives for the same
// failure, never with status 0. And a program that writes an error message
// writes it after the output before it when both streams share one file.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "program_run.h"
#include "uniflip_run.h"

namespace {

using program_run::Result;

std::string repeated(const std::string& s, int times) {
  std::string r;
  for (int i = 0; i < times; ++i) r += s;
  return r;
}

struct Program {
  const char* name;
  std::vector<std::string> inputs;  // each one gives some output
  std::string error_input;          // one that gives an error message, or ""
};

// Small inputs, and large ones whose output fills many stdio buffers, so
// that a write fails in the middle of the run as well as at the end.
const std::vector<Program>& programs() {
  static const std::string xml = "<a><b/><c>t</c></a>\n", python = "x = (1, 'a')\nif x:\n    y\n";
  static const std::vector<Program> table = {
      {"wordcount", {"a b\n"}, ""},
      {"wordcountflex", {"a b\n"}, ""},
      {"wordcounttable", {"a b\n"}, ""},
      {"wordlist", {""}, ""},
      {"xmlnest", {xml, repeated(xml, 20000)}, xml + "<d>\xFF"},
      {"xmlnestraw", {xml, repeated(xml, 20000)}, ""},
      {"xmltags", {xml, repeated(xml, 20000)}, ""},
      {"xmltidy", {xml, repeated(xml, 20000)}, xml + "<d>\xFF"},
      {"pyscan", {python, repeated(python, 5000)}, python + ")"},
  };
  return table;
}

class ProgramOutput : public testing::Test {
 protected:
  void SetUp() override {
    for (const Program& p : programs())
      if (!program_run::built(p.name)) GTEST_SKIP() << p.name << " not built";
  }
};

TEST_F(ProgramOutput, FailedWritesEndLikeUniflip) {
  for (const char* output : {"> /dev/full", ">&-"}) {
    const uniflip_test::Result reference = uniflip_test::run({}, "A", output);
    ASSERT_EQ(reference.status, 1) << output;
    ASSERT_NE(reference.err, "") << output;
    for (const Program& p : programs()) {
      std::vector<std::string> inputs = p.inputs;
      if (!p.error_input.empty()) inputs.push_back(p.error_input);
      for (const std::string& input : inputs) {
        SCOPED_TRACE(std::string(p.name) + " " + output + ", input " + input.substr(0, 30));
        const Result written = program_run::run(p.name, input);
        ASSERT_NE(written.out, "");
        const Result failed = program_run::run(p.name, input, {}, output);
        EXPECT_EQ(failed.status, reference.status);
        // Any message of the program's own comes first.
        EXPECT_EQ(failed.err, written.err + reference.err);
      }
    }
  }
}

TEST_F(ProgramOutput, MessagesFollowTheOutputBeforeThem) {
  for (const Program& p : programs()) {
    if (p.error_input.empty()) continue;
    SCOPED_TRACE(p.name);
    const Result apart = program_run::run(p.name, p.error_input);
    ASSERT_NE(apart.out, "");
    ASSERT_NE(apart.err, "");
    const Result shared = program_run::run(p.name, p.error_input, {}, program_run::both);
    EXPECT_EQ(shared.status, apart.status);
    EXPECT_EQ(shared.out, apart.out + apart.err);
  }
}

// pyscan reads the file it is given, or standard input; a directory in
// either place opens but cannot be read.
TEST_F(ProgramOutput, PyscanOnADirectoryFailsLikeUniflip) {
  const struct {
    std::vector<std::string> args;
    const char* stdin_path;
  } cases[] = {
      {{"/"}, "/dev/null"},
      {{}, "/"},
      {{"/nonexistent/file"}, "/dev/null"},
  };
  for (const auto& c : cases) {
    std::string args;
    for (const std::string& a : c.args) args += " " + program_run::quote(a);
    SCOPED_TRACE(args + " < " + c.stdin_path);
    const Result theirs = program_run::run_command(uniflip_test::program() + args, c.stdin_path);
    ASSERT_EQ(theirs.status, 1);
    const Result ours = program_run::run_command(program_run::command_for("pyscan") + args, c.stdin_path);
    EXPECT_EQ(ours.status, theirs.status);
    EXPECT_EQ(ours.err, theirs.err);
    EXPECT_EQ(ours.out, "");
  }
}

}  // namespace
