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
// standard output goes where `output` says (program_run::run_command).
inline Result run(const std::vector<std::string>& args, const std::string& input,
                  const std::string& output = "") {
  const std::string in = temp_path("in");
  spit(in, input);
  std::string cmd = program();
  for (const std::string& a : args) cmd += " " + quote(a);
  Result r = program_run::run_command(cmd, in, output);
  std::remove(in.c_str());
  return r;
}

}  // namespace uniflip_test
