// The vector step of the prefix search against its scalar twin, at every
// offset of a heap block of exactly the bytes loaded, so that a sanitizer
// build sees a load past the end.
#include <gtest/gtest.h>

#include <memory>
#include <random>

#include "simd.h"

namespace {

TEST(Simd, VectorMatchesScalarAtEveryOffset) {
  std::mt19937 rng(99);
  for (size_t size = 16; size < 80; ++size) {
    std::unique_ptr<char[]> block(new char[size]);
    for (size_t i = 0; i < size; ++i) block[i] = "ab\x80\xFF"[rng() % 4];
    const char pairs[][2] = {{'a', 'b'}, {'\x80', '\xFF'}, {'a', 'a'}, {'\xFF', 'x'}};
    for (const auto& pair : pairs) {
      for (size_t off1 = 0; off1 + 16 <= size; ++off1) {
        for (size_t gap = 0; gap < 4 && off1 + gap + 16 <= size; ++gap) {
          const char* a = block.get() + off1;
          const char* b = a + gap;
          ASSERT_EQ(tarnik::simd::pair_mask_scalar(a, b, pair[0], pair[1]),
                    tarnik::simd::pair_mask_vector(a, b, pair[0], pair[1]))
              << size << " " << off1 << " " << gap;
          ASSERT_EQ(tarnik::simd::pair_mask_scalar(a, b, pair[0], pair[1]),
                    tarnik::simd::pair_mask(a, b, pair[0], pair[1]));
        }
      }
    }
  }
}

TEST(Simd, MaskBitsAreLanes) {
  char a[16], b[16];
  for (int i = 0; i < 16; ++i) {
    a[i] = (i % 3 == 0) ? 'x' : 'y';
    b[i] = (i % 2 == 0) ? 'z' : 'w';
  }
  uint32_t want = 0;
  for (int i = 0; i < 16; ++i)
    if (i % 3 == 0 && i % 2 == 0) want |= 1u << i;
  EXPECT_EQ(want, tarnik::simd::pair_mask_vector(a, b, 'x', 'z'));
  EXPECT_EQ(want, tarnik::simd::pair_mask_scalar(a, b, 'x', 'z'));
}

}  // namespace
