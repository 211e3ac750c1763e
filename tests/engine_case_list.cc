// Writes the regex of each case whose generated function the engine
// differential test compiles in, one file DIR/fn<i>.re each, for tarnikc to
// turn into functions at build time.
//   engine_case_list DIR
#include <cstdio>
#include <string>

#include "engine_cases.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: engine_case_list DIR\n");
    return 2;
  }
  for (int i = 0; i < engine_cases::function_case_count; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "/fn%d.re", i);
    const std::string path = argv[1] + std::string(name);
    FILE* out = std::fopen(path.c_str(), "wb");
    if (out == nullptr) {
      std::perror(path.c_str());
      return 1;
    }
    const std::string regex = engine_cases::function_case(i).regex;
    const bool ok = std::fwrite(regex.data(), 1, regex.size(), out) == regex.size();
    if (std::fclose(out) != 0 || !ok) {
      std::perror(path.c_str());
      return 1;
    }
  }
  return 0;
}
