// Names of the meta symbols, as the exports print them and as the hooks of
// generated code are named.
#include "tarnik/pattern"

namespace tarnik {

const char* Pattern::meta_name(int code) {
  // Indexed by code - 0x100; entry 0 is no symbol.
  static const char* const names[] = {
      "",    "NWB", "NWE", "BWB", "EWB", "BWE", "EWE",
      "BOL", "EOL", "BOB", "EOB", "UND", "IND", "DED",
  };
  if (code <= 0x100 || code > DED)
    return "";
  return names[code - 0x100];
}

}  // namespace tarnik
