// Runs the built uniflip program (under the emulator of a cross build) on an
// input file and collects its standard output, standard error and status.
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

namespace uniflip_test {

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

// The process id keeps tests that run at the same time (ctest -j, several
// builds) out of each other's files.
inline std::string temp_path(const std::string& name) {
  return testing::TempDir() + "uniflip_" + std::to_string(getpid()) + "_" + name;
}

inline std::string program() {
  std::string emulator = TARNIK_EMULATOR;
  std::string cmd = emulator.empty() ? "" : quote(emulator) + " ";
  return cmd + quote(std::string(TARNIK_BINARY_DIR) + "/tools/uniflip/uniflip");
}

// Runs uniflip with args; standard input is a file holding input, and
// standard output goes where `output` says (a shell redirection).
inline Result run(const std::vector<std::string>& args, const std::string& input,
                  const std::string& output = "") {
  const std::string in = temp_path("in"), out = temp_path("out"), err = temp_path("err");
  spit(in, input);
  std::string cmd = program();
  for (const std::string& a : args) cmd += " " + quote(a);
  cmd += " < " + quote(in) + (output.empty() ? " > " + quote(out) : " " + output) + " 2> " + quote(err);
  std::remove(out.c_str());
  int raw = std::system(cmd.c_str());
  Result r;
  r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  r.out = slurp(out);
  r.err = slurp(err);
  return r;
}

}  // namespace uniflip_test
