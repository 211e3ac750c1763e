// The vector steps of the line attempts (a line start's search, a loop's
// end through a line) against their scalar twins, at every offset and
// length of a heap block of exactly the bytes given, so that a sanitizer
// build sees a load past the end.
#include <gtest/gtest.h>

#include <memory>
#include <random>

#include "line_ends.h"

namespace {

using tarnik::line_ends::class_end_find;
using tarnik::line_ends::class_end_find_scalar;
using tarnik::line_ends::newline_mask;
using tarnik::line_ends::newline_mask_scalar;
using tarnik::line_ends::opener_line_find;
using tarnik::line_ends::opener_line_find_scalar;
using tarnik::line_ends::opener_line_span;
using tarnik::line_ends::two_stop_find;
using tarnik::line_ends::two_stop_find_scalar;

// As the matcher keeps the bytes a line's match may begin with.
struct Class {
  uint8_t lo[4];
  uint8_t span[4];
  uint8_t folded;
  uint8_t splat[8][16];
};

// Classes of one to four ranges.
Class ranges_class(std::initializer_list<std::pair<uint8_t, uint8_t>> ranges) {
  Class k = {};
  size_t r = 0;
  for (const auto& lo_hi : ranges) {
    k.lo[r] = lo_hi.first;
    k.span[r] = static_cast<uint8_t>(lo_hi.second - lo_hi.first);
    ++r;
  }
  const size_t used = r;
  for (; used > 0 && r < sizeof k.lo; ++r) {
    k.lo[r] = k.lo[used - 1];
    k.span[r] = k.span[used - 1];
  }
  tarnik::line_ends::set_splats(k);
  return k;
}

TEST(LineEnds, NewlineMaskAsScalar) {
  std::mt19937 rng(3);
  for (int round = 0; round < 2000; ++round) {
    std::unique_ptr<char[]> block(new char[16]);
    for (size_t i = 0; i < 16; ++i) block[i] = "\n\ra\x8A\xFF"[rng() % 5];
    ASSERT_EQ(newline_mask(block.get()), newline_mask_scalar(block.get())) << round;
  }
}

TEST(LineEnds, TwoStopFindAsScalar) {
  const uint32_t pairs[] = {'\n' | '\r' << 8, '\n' | '\n' << 8, '\n' << 8, 0xFF | 'a' << 8};
  std::mt19937 rng(5);
  for (size_t size = 0; size < 120; ++size) {
    std::unique_ptr<char[]> block(new char[size + 1]);
    for (size_t i = 0; i < size; ++i) block[i] = rng() % 12 != 0 ? 'b' : "\n\r\0\xFF" "a"[rng() % 5];
    for (uint32_t pair : pairs) {
      uint8_t two[64];
      tarnik::simd::splat_stops(pair, two);
      for (size_t off = 0; off <= size; ++off)
        ASSERT_EQ(two_stop_find(block.get() + off, size - off, two),
                  two_stop_find_scalar(block.get() + off, size - off, two))
            << size << " " << off;
    }
  }
}

// The line start search, and the end of a loop on a class's bytes.
TEST(LineEnds, ClassSearchesAsScalar) {
  const Class classes[] = {
      ranges_class({{'A', 'Z'}, {' ', ' '}}),
      ranges_class({{'\t', '\r'}, {' ', ' '}}),
      ranges_class({{0x80, 0xFF}}),
      ranges_class({{0, 9}, {11, 0x40}, {'a', 'a'}, {0xF0, 0xFF}}),
      ranges_class({{'\n', '\n'}, {'x', 'x'}, {'\r', '\r'}}),
      ranges_class({{'0', '9'}, {'A', 'Z'}, {'_', '_'}, {'a', 'z'}}),
      // The ends of the byte range, where a signed compare would wrap.
      ranges_class({{0, 0xFF}}),
      ranges_class({{0, 0}, {0xFF, 0xFF}}),
      ranges_class({{0x7F, 0x80}}),
  };
  std::mt19937 rng(11);
  for (size_t size = 0; size < 300; size += 1 + size / 40) {
    std::unique_ptr<char[]> block(new char[size + 1]);
    for (int round = 0; round < 20; ++round) {
      // Mostly plain bytes, so that many steps find nothing.
      for (size_t i = 0; i < size; ++i) block[i] = rng() % 8 != 0 ? 'b' : "\nAa \r\t\x90\xFF\x7F\x80\x00"[rng() % 11];
      for (const Class& k : classes) {
        for (size_t off = 0; off <= size && off < 70; ++off) {
          const size_t n = size - off;
          const size_t want = opener_line_find_scalar(block.get() + off, n, k);
          ASSERT_EQ(opener_line_find(block.get() + off, n, k, tarnik::simd::kind_of(k)), want) << size << " " << off;
          ASSERT_EQ(class_end_find(block.get() + off, n, k, tarnik::simd::kind_of(k)),
                    class_end_find_scalar(block.get() + off, n, k))
              << size << " " << off;
          ASSERT_LE(want, opener_line_span(n));
          if (want < opener_line_span(n)) {
            ASSERT_EQ(block[off + want], '\n');
          }
        }
      }
    }
  }
}

}  // namespace
