// What the fuzz checks share: a reader that takes control bytes off the
// front of a fuzzer input (zeros once it is used up, so every input is
// valid), and a small generator of request sizes seeded from those bytes.
// The checks are header-only so that the fuzz targets and the regression
// test run the very same code over an input.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace tarnik_fuzz {

class FuzzBytes {
 public:
  FuzzBytes(const uint8_t* data, size_t size) : data_(data), size_(size) {}

  uint8_t byte() { return at_ < size_ ? data_[at_++] : 0; }
  uint16_t word() { return static_cast<uint16_t>(byte() | (byte() << 8)); }
  // Up to n bytes, fewer when the input ends first.
  std::string bytes(size_t n) {
    size_t k = n < size_ - at_ ? n : size_ - at_;
    std::string s(reinterpret_cast<const char*>(data_ + at_), k);
    at_ += k;
    return s;
  }
  std::string rest() { return bytes(size_ - at_); }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t at_ = 0;
};

// Request sizes for reading an input in pieces: mostly 1 to 8 bytes, so
// that characters straddle the ends of requests, now and then larger.
class Sizes {
 public:
  Sizes(uint16_t seed, uint8_t spread) : state_(seed * 2654435761u + 1), spread_(spread) {}

  size_t next() {
    state_ ^= state_ << 13;
    state_ ^= state_ >> 17;
    state_ ^= state_ << 5;
    uint32_t r = state_ >> 8;
    switch (spread_ % 4) {
      case 0: return 1;
      case 1: return 1 + r % 8;
      case 2: return 1 + r % 64;
      default: return (r & 7) == 0 ? 1 + r % 4096 : 1 + r % 6;
    }
  }

 private:
  uint32_t state_;
  uint8_t spread_;
};

// A failed check: the message, for the fuzz target to abort on and the
// regression test to print.
inline std::string failure(const std::string& what, const std::string& detail = "") {
  return detail.empty() ? what : what + ": " + detail;
}

inline std::string hex(const std::string& s, size_t max = 64) {
  static const char digits[] = "0123456789abcdef";
  std::string out;
  for (size_t i = 0; i < s.size() && i < max; ++i) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    out += digits[c >> 4];
    out += digits[c & 15];
  }
  if (s.size() > max) out += "...";
  return out;
}

// The end of a fuzz target's run over one input: a failed check aborts, so
// that libFuzzer keeps the input.
inline int finish(const char* target, const std::string& failed) {
  if (failed.empty()) return 0;
  std::fprintf(stderr, "%s: %s\n", target, failed.c_str());
  std::abort();
}

}  // namespace tarnik_fuzz
