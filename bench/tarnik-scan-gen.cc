// Scan throughput of a generated function: tarnik-scan-gen FILE tokenizes an
// in-memory copy of FILE with the C-token rules of bench/clex.regex, which
// tarnikc turned into C++ code at build time (option o), passing over one
// byte where no rule matches, five times. Prints "<tokens> <best ms> <MB/s>",
// as tarnik-scan does for the same rules compiled at run time.
#include <iostream>
#include <vector>

#include "bench_text.h"
#include "timed_rounds.h"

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
  const tarnik::Pattern pattern(bench_fsm::tarnik_code_clex, bench_fsm::tarnik_pred_clex);
  print_timed_rounds(pattern, text, count_tokens);
  return 0;
}
