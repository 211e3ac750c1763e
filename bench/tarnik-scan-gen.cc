// Scan throughput of a generated function: tarnik-scan-gen FILE tokenizes an
// in-memory copy of FILE with the C-token rules of bench/clex.regex, which
// tarnikc turned into C++ code at build time (option o), passing over one
// byte where no rule matches, five times. Prints "<tokens> <best ms> <MB/s>",
// as tarnik-scan does for the same rules compiled at run time.
#include <chrono>
#include <cstdio>
#include <iostream>
#include <vector>

#include "bench_text.h"
#include "tarnik/matcher"

namespace bench_fsm {
void tarnik_code_clex(tarnik::Matcher&);
extern const tarnik::Pattern::Pred tarnik_pred_clex[];
}  // namespace bench_fsm

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: tarnik-scan-gen FILE\n";
    return 2;
  }
  std::vector<char> text = read_text("tarnik-scan-gen", argv[1]);
  const size_t size = text.size() - 1;
  const tarnik::Pattern pattern(bench_fsm::tarnik_code_clex, bench_fsm::tarnik_pred_clex);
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
