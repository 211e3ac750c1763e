// libFuzzer target: regex text and option strings compiled with option r
// off and on, and the tables checked (regex_check.h).
#include "regex_check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  return tarnik_fuzz::finish("fuzz_regex", tarnik_fuzz::check_regex(data, size));
}
