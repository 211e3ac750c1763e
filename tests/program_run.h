// Runs one of the built example programs as a process (under the emulator
// on a cross build), with standard input from a file, and collects its
// standard output, standard error and exit status. Temporary files carry
// the process id, since test programs run in parallel.
#pragma once
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace program_run {

struct Result {
  std::string out;
  std::string err;
  int status = -1;
};

inline std::string quote(const std::string& s) {
  std::string q = "'";
  for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

inline std::string slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

inline void spit(const std::string& path, const std::string& data) {
  std::ofstream(path, std::ios::binary) << data;
}

inline std::string temp_path(const std::string& name) {
  return testing::TempDir() + name + std::to_string(getpid());
}

inline std::string binary(const std::string& name) {
  return std::string(TARNIK_BINARY_DIR) + "/examples/" + name + "/" + name;
}

inline bool built(const std::string& name) { return access(binary(name).c_str(), X_OK) == 0; }

// Where standard output goes: "" to a file read back as Result::out,
// `both` to that file with standard error (so Result::out holds the two as
// they were written), or anywhere a shell redirection says ("> /dev/full",
// ">&-").
const std::string both = "2>&1";

// Runs a shell command line with standard input from the file `in_path`.
inline Result run_command(const std::string& command, const std::string& in_path,
                          const std::string& output = "") {
  const std::string out = temp_path("program_out"), err = temp_path("program_err");
  std::string line = command + " < " + quote(in_path) + " 2> " + quote(err);
  line += output.empty() || output == both ? " > " + quote(out) : " " + output;
  if (output == both) line += " 2>&1";
  std::remove(out.c_str());
  int raw = std::system(line.c_str());
  Result r;
  r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  r.out = slurp(out);
  r.err = slurp(err);
  std::remove(out.c_str());
  std::remove(err.c_str());
  return r;
}

// The command line that starts the program `name`.
inline std::string command_for(const std::string& name) {
  std::string emulator = TARNIK_EMULATOR;
  return (emulator.empty() ? "" : quote(emulator) + " ") + quote(binary(name));
}

// The program `name` with `args` on standard input holding `input`, its
// standard output going where `output` says (see run_command).
inline Result run(const std::string& name, const std::string& input,
                  const std::vector<std::string>& args = {}, const std::string& output = "") {
  const std::string in = temp_path(name + "_in");
  spit(in, input);
  std::string command = command_for(name);
  for (const std::string& a : args) command += " " + quote(a);
  Result r = run_command(command, in, output);
  std::remove(in.c_str());
  return r;
}

// True when python3 runs here.
inline bool have_python() {
  static const bool have = std::system("python3 -c '' > /dev/null 2>&1") == 0;
  return have;
}

// Runs a generator script of the source tree into a fresh directory and
// compares each named output with its committed copy beside the script.
// Skips when python3 or the Unicode database the generators read is missing.
inline void expect_generated_current(const std::string& script,
                                     const std::vector<std::string>& outputs) {
  if (!have_python()) GTEST_SKIP() << "python3 not found";
  if (access("/usr/share/unicode/DerivedAge.txt", R_OK) != 0)
    GTEST_SKIP() << "no Unicode database in /usr/share/unicode";
  std::string dir = temp_path("generated_") + "_" + std::to_string(outputs.size());
  std::string source = std::string(TARNIK_SOURCE_DIR) + "/" + script;
  Result r = run_command("mkdir -p " + quote(dir) + " && python3 " + quote(source) + " " +
                             quote(dir),
                         "/dev/null");
  ASSERT_EQ(r.status, 0) << r.err;
  std::string here = source.substr(0, source.rfind('/') + 1);
  for (const std::string& name : outputs) {
    EXPECT_TRUE(slurp(dir + "/" + name) == slurp(here + name))
        << here << name << " differs from what " << script << " writes now";
    std::remove((dir + "/" + name).c_str());
  }
  rmdir(dir.c_str());
}

}  // namespace program_run
