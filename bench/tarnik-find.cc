// Find throughput: tarnik-find REGEX FILE reads FILE into memory, compiles
// REGEX, and counts the non-overlapping matches that find returns over the
// in-memory copy, five times. Prints "<count> <best ms> <MB/s>"; compiling
// and reading the file are outside the timed part.
#include <chrono>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <iterator>
#include <vector>

#include "tarnik/matcher"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: tarnik-find REGEX FILE\n";
    return 2;
  }
  std::ifstream file(argv[2], std::ios::binary);
  if (!file) {
    std::cerr << "tarnik-find: cannot open " << argv[2] << "\n";
    return 2;
  }
  std::vector<char> text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  const size_t size = text.size();
  text.push_back('\0');  // the byte an in-place buffer keeps for the NUL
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
