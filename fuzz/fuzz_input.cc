// libFuzzer target: tarnik::Input over fuzzed bytes, every encoding code and
// the byte-order-mark path, read in fuzzed request sizes (input_check.h).
#include "input_check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  return tarnik_fuzz::finish("fuzz_input", tarnik_fuzz::check_input(data, size));
}
