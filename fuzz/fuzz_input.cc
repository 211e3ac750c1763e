// libFuzzer target: tarnik::Input over fuzzed bytes, every encoding code and
// the byte-order-mark path, read in fuzzed request sizes (input_check.h).
#include <cstdio>
#include <cstdlib>

#include "input_check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string failed = tarnik_fuzz::check_input(data, size);
  if (!failed.empty()) {
    std::fprintf(stderr, "fuzz_input: %s\n", failed.c_str());
    std::abort();
  }
  return 0;
}
