// Scan throughput, as a lexer drives the matcher: tarnik-scan REGEX FILE
// reads FILE into memory, compiles REGEX (one alternative per token kind)
// and tokenizes the in-memory copy with scan, passing over one byte where
// no rule matches, five times. Prints "<tokens> <best ms> <MB/s>".
#include <chrono>
#include <cstdio>
#include <iostream>
#include <vector>

#include "bench_text.h"
#include "tarnik/matcher"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: tarnik-scan REGEX FILE\n";
    return 2;
  }
  std::vector<char> text = read_text("tarnik-scan", argv[2]);
  const size_t size = text.size() - 1;
  tarnik::Pattern pattern(argv[1], nullptr);
  long tokens = 0;
  double best = 1e30;
  for (int round = 0; round < 5; ++round) {
    auto start = std::chrono::steady_clock::now();
    tarnik::Matcher m(&pattern);
    m.adopt_buffer(text.data(), text.size());
    long n = 0;
    for (;;) {
      if (m.scan() != 0) {
        ++n;
      } else if (m.next_char() == -1) {
        break;
      }
    }
    double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    if (ms < best) best = ms;
    tokens = n;
  }
  std::printf("%ld %.2f %.0f\n", tokens, best, size / 1e3 / best);
  return 0;
}
