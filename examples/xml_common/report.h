// Output of the XML lexers: indented tag lines, the balance summary and the
// invalid-encoding message. Lines go to standard output through stdio.
#pragma once

#include <cstddef>
#include <cstdio>

#include "program_output.h"

namespace xml {

// `level` blanks, the `size` bytes of `text` and a newline. A negative
// level gives its magnitude in blanks, as a left-justified printf field
// does. The bytes are written by count, so a NUL among them is kept.
inline void print_indented(int level, const char* text, size_t size) {
  std::printf("%*s", level, "");
  std::fwrite(text, 1, size, stdout);
  std::putchar('\n');
}

inline void print_summary(int level) {
  std::printf("Tags are %sbalanced\n", level == 0 ? "" : "im");
}

// After the lines before it, also when both streams go to one file.
inline void report_invalid_encoding() {
  program_output::flush();
  std::fwrite("Invalid XML encoding\n", 1, 21, stderr);
}

}  // namespace xml
