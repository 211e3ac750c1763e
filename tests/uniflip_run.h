// Runs the built uniflip program (under the emulator of a cross build) on an
// input, on top of the shared program runner; its output may also go where
// a shell redirection says (a full disk, a closed descriptor).
#pragma once
#include "program_run.h"

namespace uniflip_test {

using program_run::quote;
using program_run::Result;
using program_run::slurp;
using program_run::spit;

inline std::string temp_path(const std::string& name) { return program_run::temp_path("uniflip_" + name); }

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
  std::remove(in.c_str());
  std::remove(out.c_str());
  std::remove(err.c_str());
  return r;
}

}  // namespace uniflip_test
