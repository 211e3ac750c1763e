// Shared by the benchmark drivers: a file read whole into memory, with one
// byte more at the end for the NUL that an in-place matcher buffer keeps
// room for.
#pragma once
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <iterator>
#include <vector>

inline std::vector<char> read_text(const char* program, const char* path) {
  std::ifstream file(path, std::ios::binary);
  if (!file) {
    std::cerr << program << ": cannot open " << path << "\n";
    std::exit(2);
  }
  std::vector<char> text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  text.push_back('\0');
  return text;
}
