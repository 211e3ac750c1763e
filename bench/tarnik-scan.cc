// Scan throughput, as a lexer drives the matcher: tarnik-scan REGEX FILE
// reads FILE into memory, compiles REGEX (one alternative per token kind)
// and tokenizes the in-memory copy with scan, passing over one byte where
// no rule matches, five times. Prints "<tokens> <best ms> <MB/s>".
#include <iostream>
#include <vector>

#include "bench_text.h"
#include "timed_rounds.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: tarnik-scan REGEX FILE\n";
    return 2;
  }
  std::vector<char> text = read_text("tarnik-scan", argv[2]);
  const tarnik::Pattern pattern(argv[1], nullptr);
  print_timed_rounds(pattern, text, count_tokens);
  return 0;
}
