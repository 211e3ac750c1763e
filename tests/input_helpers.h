// Helpers of the input tests: files made from byte strings, hex forms of
// byte strings for readable failures, and reading an input to its end in
// requests of one size while checking that every request but the last is
// filled completely.
#pragma once
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "tarnik/input.h"

namespace input_test {

// Bytes from a hex text such as "FF FE 41 00".
inline std::string bytes(const char* hex) {
  std::string out;
  for (const char* p = hex; *p != '\0';) {
    if (*p == ' ') {
      ++p;
      continue;
    }
    out += static_cast<char>(std::stoi(std::string(p, 2), nullptr, 16));
    p += 2;
  }
  return out;
}

inline std::string hex(const std::string& s) {
  std::string out;
  char cell[4];
  for (unsigned char c : s) {
    std::snprintf(cell, sizeof cell, out.empty() ? "%02X" : " %02X", c);
    out += cell;
  }
  return out;
}

// A temporary file holding data, positioned at its start.
inline FILE* file_of(const std::string& data) {
  FILE* f = std::tmpfile();
  if (f == nullptr) return nullptr;
  std::fwrite(data.data(), 1, data.size(), f);
  std::rewind(f);
  return f;
}

// Reads the input to its end with requests of n bytes. Every request before
// the last short one must be full, and nothing may come after a short one.
inline std::string read_all(tarnik::Input& in, size_t n) {
  std::vector<char> block(n);
  std::string out;
  bool ended = false;
  for (int guard = 0; guard < 1000000; ++guard) {
    size_t r = in.get(block.data(), n);
    if (ended) {
      EXPECT_EQ(r, 0u) << "bytes after a short request, n = " << n;
      if (r == 0) break;
    }
    out.append(block.data(), r);
    if (r == 0) break;
    if (r < n) ended = true;
  }
  return out;
}

}  // namespace input_test
