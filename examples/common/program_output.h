// How the lexer programs end their output. A message to standard error
// follows a flush of standard output, so that the two stay in order when
// both go to one file; and a program whose output could not be written in
// full says so and exits with status 1, as uniflip does, instead of passing
// for a success.
#pragma once

#include <cstdio>
#include <iostream>

namespace program_output {

// Writes out what the output stream and stdout still hold.
inline void flush() {
  std::cout.flush();
  std::fflush(stdout);
}

// The exit status of a program whose work is done: 0, or 1 after the
// "Cannot write" line when standard output failed at any point.
inline int finish() {
  std::cout.flush();
  bool failed = std::fflush(stdout) != 0;
  if (failed || std::ferror(stdout) || !std::cout) {
    std::perror("Cannot write");
    return 1;
  }
  return 0;
}

}  // namespace program_output
