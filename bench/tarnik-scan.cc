// Scan throughput, as a lexer drives the matcher: tarnik-scan REGEX FILE
// reads FILE into memory, compiles REGEX (one alternative per token kind)
// and tokenizes the in-memory copy with scan, passing over one byte where
// no rule matches, five times. Prints "<tokens> <best ms> <MB/s>".
#include <chrono>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <iterator>
#include <vector>

#include "tarnik/matcher"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: tarnik-scan REGEX FILE\n";
    return 2;
  }
  std::ifstream file(argv[2], std::ios::binary);
  if (!file) {
    std::cerr << "tarnik-scan: cannot open " << argv[2] << "\n";
    return 2;
  }
  std::vector<char> text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  const size_t size = text.size();
  text.push_back('\0');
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
