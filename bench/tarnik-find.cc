// Find throughput: tarnik-find REGEX FILE reads FILE into memory, compiles
// REGEX, and counts the non-overlapping matches that find returns over the
// in-memory copy, five times. Prints "<count> <best ms> <MB/s>"; compiling
// and reading the file are outside the timed part.
#include <chrono>
#include <cstdio>
#include <iostream>
#include <vector>

#include "bench_text.h"
#include "tarnik/matcher"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: tarnik-find REGEX FILE\n";
    return 2;
  }
  std::vector<char> text = read_text("tarnik-find", argv[2]);
  const size_t size = text.size() - 1;
  tarnik::Pattern pattern(argv[1], nullptr);
  long count = 0;
  double best = 1e30;
  for (int round = 0; round < 5; ++round) {
    auto start = std::chrono::steady_clock::now();
    tarnik::Matcher m(&pattern);
    m.adopt_buffer(text.data(), text.size());
    long n = 0;
    while (m.find() != 0) ++n;
    double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    if (ms < best) best = ms;
    count = n;
  }
  std::printf("%ld %.2f %.0f\n", count, best, size / 1e3 / best);
  return 0;
}
