// Find throughput: tarnik-find REGEX FILE reads FILE into memory, compiles
// REGEX, and counts the non-overlapping matches that find returns over the
// in-memory copy, five times. Prints "<count> <best ms> <MB/s>"; compiling
// and reading the file are outside the timed part.
#include <iostream>
#include <vector>

#include "bench_text.h"
#include "timed_rounds.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: tarnik-find REGEX FILE\n";
    return 2;
  }
  std::vector<char> text = read_text("tarnik-find", argv[2]);
  const tarnik::Pattern pattern(argv[1], nullptr);
  print_timed_rounds(pattern, text, [](tarnik::Matcher& m) {
    long n = 0;
    while (m.find() != 0) ++n;
    return n;
  });
  return 0;
}
