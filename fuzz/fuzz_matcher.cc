// libFuzzer target: a pattern from fuzzed regex text run with every
// method over fuzzed input fed four ways (matcher_check.h).
#include "matcher_check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  return tarnik_fuzz::finish("fuzz_matcher", tarnik_fuzz::check_matcher(data, size));
}
