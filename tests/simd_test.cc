// The vector steps of the search ahead and the row scan against their
// scalar twins, at every
// offset of a heap block of exactly the bytes loaded, so that a sanitizer
// build sees a load past the end.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <random>
#include <vector>

#include "simd.h"

namespace {

// Fills heap blocks with pseudo-random bytes from fixed seeds and puts the same question to the
// scalar and the vector form of a step, for a pointer a and a second pointer zero to four bytes
// further on. The loop bounds keep the later load inside the block, and at the largest offset it
// ends exactly on the last byte. These comparisons show agreement only; the last test works out
// its mask by hand, which catches a mistake both forms share.
TEST(Simd, VectorMatchesScalarAtEveryOffset) {
  std::mt19937 rng(99);
  for (size_t size = 16; size < 80; ++size) {
    std::unique_ptr<char[]> block(new char[size]);
    for (size_t i = 0; i < size; ++i) block[i] = "ab\x80\xFF"[rng() % 4];
    // The block never holds 'x', so the last pair can match nowhere. With gap 0 both pointers read
    // the same byte, and only 'a','a' can match.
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

TEST(Simd, FourStepsMatchScalarAtEveryOffset) {
  std::mt19937 rng(17);
  for (size_t size = 64; size < 140; size += 3) {
    std::unique_ptr<char[]> block(new char[size]);
    // Few pairs, so that many 64-byte stretches hold none.
    for (size_t i = 0; i < size; ++i) block[i] = rng() % 23 ? 'c' : "ab\x80\xFF"[rng() % 4];
    for (size_t off = 0; off + 64 <= size; ++off) {
      for (size_t gap = 0; gap < 4 && off + gap + 64 <= size; ++gap) {
        const char* a = block.get() + off;
        ASSERT_EQ(tarnik::simd::pair_any64_scalar(a, a + gap, 'a', 'b'),
                  tarnik::simd::pair_any64_vector(a, a + gap, 'a', 'b'))
            << size << " " << off << " " << gap;
        ASSERT_EQ(tarnik::simd::pair_any64_scalar(a, a + gap, '\x80', '\xFF'),
                  tarnik::simd::pair_any64(a, a + gap, '\x80', '\xFF'));
        ASSERT_EQ(tarnik::simd::pair_mask64_scalar(a, a + gap, 'a', 'b'),
                  tarnik::simd::pair_mask64_vector(a, a + gap, 'a', 'b'))
            << size << " " << off << " " << gap;
        ASSERT_EQ(tarnik::simd::pair_mask64_scalar(a, a + gap, '\x80', '\xFF'),
                  tarnik::simd::pair_mask64(a, a + gap, '\x80', '\xFF'));
      }
    }
  }
}

// The prefix steps of each kind: two or three filter bytes, and nothing,
// a newline or no letter before.
using PrefixMask = uint64_t (*)(const char*, const char*, const char*, const char*, char, char, char);
struct PrefixKernel {
  tarnik::simd::Before before;
  bool third;
  PrefixMask scalar, vector, chosen;
};

template <tarnik::simd::Before B, bool Third>
PrefixKernel kernel() {
  return {B, Third, tarnik::simd::prefix_mask64_scalar<B, Third>, tarnik::simd::prefix_mask64_vector<B, Third>,
          tarnik::simd::prefix_mask64<B, Third>};
}

const PrefixKernel prefix_kernels[] = {
    kernel<tarnik::simd::any_before, false>(),  kernel<tarnik::simd::any_before, true>(),
    kernel<tarnik::simd::line_before, false>(), kernel<tarnik::simd::line_before, true>(),
    kernel<tarnik::simd::letter_before, false>(), kernel<tarnik::simd::letter_before, true>(),
};

// Each kind against its scalar twin at every offset of exact blocks, with
// the offsets of the filter bytes in any order and bytes above 0x7F, and
// every kind of byte before (newline, blank, letters of both cases, digit,
// '_', '@' and '[' beside the letters, 0x80, 0xE1, 0xFF): candidates few,
// so that most steps find none, or many, so that the four masks join.
TEST(Simd, PrefixStepsMatchScalarAtEveryOffset) {
  std::mt19937 rng(41);
  const char alphabet[] = "the\n Z9_@[\x80\xE1\xFF";
  const size_t gaps[][3] = {{0, 1, 2}, {1, 0, 2}, {2, 0, 1}, {0, 2, 5}, {3, 1, 0}};
  const char filters[][3] = {{'t', 'h', 'e'}, {'\x80', 't', '\xFF'}, {'e', 'e', 't'}};
  for (int dense = 0; dense < 2; ++dense) {
    for (size_t size = 65; size < 150; size += 3) {
      std::unique_ptr<char[]> block(new char[size]);
      for (size_t i = 0; i < size; ++i)
        block[i] = dense || rng() % 9 == 0 ? alphabet[rng() % (sizeof alphabet - 1)] : 'c';
      for (size_t off = 1; off + 64 <= size; ++off) {
        for (const auto& g : gaps) {
          if (off + std::max({g[0], g[1], g[2]}) + 64 > size) continue;
          const char* s = block.get() + off;
          for (const auto& f : filters) {
            for (const PrefixKernel& k : prefix_kernels) {
              const uint64_t want = k.scalar(s + g[0], s + g[1], s + g[2], s - 1, f[0], f[1], f[2]);
              ASSERT_EQ(want, k.vector(s + g[0], s + g[1], s + g[2], s - 1, f[0], f[1], f[2]))
                  << dense << " " << size << " " << off << " " << k.before << k.third;
              ASSERT_EQ(want, k.chosen(s + g[0], s + g[1], s + g[2], s - 1, f[0], f[1], f[2]));
            }
          }
        }
      }
    }
  }
}

// One candidate at each lane, alone or beside one at the last lane, in a
// block that ends with the last step's load, behind each kind of byte: its
// bit is set exactly where the kind's test lets that byte through.
TEST(Simd, PrefixStepsHaveEachLaneBehindEachByte) {
  const struct {
    char byte;
    bool newline, letter;
  } befores[] = {
      {'\n', true, false}, {' ', false, false},  {'a', false, true},    {'z', false, true},
      {'A', false, true},  {'Z', false, true},   {'0', false, false},   {'9', false, false},
      {'_', false, false}, {'@', false, false},  {'[', false, false},   {'`', false, false},
      {'{', false, false}, {'/', false, false},  {':', false, false},   {'\x80', false, false},
      {'\xC1', false, false}, {'\xE1', false, false}, {'\xFF', false, false}, {'\0', false, false},
  };
  const size_t gap = 3;  // the filter bytes at 0, 3 and 1
  for (const PrefixKernel& k : prefix_kernels) {
    for (const auto& before : befores) {
      for (size_t lane = 0; lane < 64; ++lane) {
        for (bool with_last : {false, true}) {
          if (with_last && lane + gap + 1 >= 63) continue;  // the two would overlap
          const size_t size = 1 + 64 + gap;
          std::unique_ptr<char[]> block(new char[size]);
          for (size_t i = 0; i < size; ++i) block[i] = i % 2 ? '\x7F' : '-';
          const bool through = k.before == tarnik::simd::any_before ||
                               (k.before == tarnik::simd::line_before ? before.newline : !before.letter);
          uint64_t want = 0;
          for (size_t at : {lane, with_last ? size_t(63) : lane}) {
            block[at] = before.byte;
            block[1 + at] = '\xFF';
            block[1 + at + gap] = 'h';
            block[1 + at + 1] = '\x80';
            if (through) want |= uint64_t(1) << at;
          }
          const char* s = block.get() + 1;
          EXPECT_EQ(want, k.vector(s, s + gap, s + 1, s - 1, '\xFF', 'h', '\x80'))
              << lane << " " << before.byte << " " << k.before << k.third << with_last;
          EXPECT_EQ(want, k.scalar(s, s + gap, s + 1, s - 1, '\xFF', 'h', '\x80'));
        }
      }
    }
  }
}

// One pair at each of the 64 lanes, alone and beside one at the last lane,
// in a block that ends with the second load: each lane has its own bit, and
// bytes above 0x7F (negative as a signed char) compare as bytes.
TEST(Simd, FourStepMaskHasEachLane) {
  const char pairs[][2] = {{'a', 'b'}, {'\x80', '\xFF'}, {'\xFF', '\x80'}};
  for (const auto& pair : pairs) {
    for (size_t gap : {1, 4, 8}) {
      for (size_t lane = 0; lane < 64; ++lane) {
        for (bool with_last : {false, true}) {
          if (with_last && lane + gap == 63) continue;  // the two pairs would overlap
          const size_t size = 64 + gap;
          std::unique_ptr<char[]> block(new char[size]);
          for (size_t i = 0; i < size; ++i) block[i] = i % 2 ? '\x7F' : '\0';
          uint64_t want = 0;
          for (size_t at : {lane, with_last ? size_t(63) : lane}) {
            block[at] = pair[0];
            block[at + gap] = pair[1];
            want |= uint64_t(1) << at;
          }
          const char* a = block.get();
          EXPECT_EQ(want, tarnik::simd::pair_mask64_vector(a, a + gap, pair[0], pair[1]))
              << lane << " " << gap << " " << with_last;
          EXPECT_EQ(want, tarnik::simd::pair_mask64_scalar(a, a + gap, pair[0], pair[1]));
          EXPECT_TRUE(tarnik::simd::pair_any64_vector(a, a + gap, pair[0], pair[1])) << lane << " " << gap;
        }
      }
    }
  }
}

// Four bytes to look for besides NUL, among them NUL again and bytes above 0x7F, whose sign
// differs between the two targets' char.
TEST(Simd, StopBytesMatchScalarAtEveryOffset) {
  std::mt19937 rng(23);
  const uint32_t sets[] = {0x2A000000u, 0x0A2A0000u, 0xFF800A00u, 0x22225C0Au, 0x200D0A09u, 0};
  for (size_t size = 16; size < 60; ++size) {
    std::unique_ptr<char[]> block(new char[size]);
    for (size_t i = 0; i < size; ++i) block[i] = rng() % 5 ? 'c' : "\x00*\n\"\x80\xFF"[rng() % 6];
    for (uint32_t bytes : sets) {
      uint8_t splat[64];
      tarnik::simd::splat_stops(bytes, splat);
      for (size_t off = 0; off + 16 <= size; ++off) {
        const char* p = block.get() + off;
        ASSERT_EQ(tarnik::simd::stop_mask_scalar(p, splat), tarnik::simd::stop_mask_vector(p, splat))
            << size << " " << off << " " << bytes;
        ASSERT_EQ(tarnik::simd::stop_mask_scalar(p, splat), tarnik::simd::stop_mask(p, splat));
      }
    }
  }
}

struct Class {
  uint8_t lo[2];
  uint8_t span[2];
  uint8_t folded;
};

// The bytes that begin an attempt have room for four ranges.
struct Class4 {
  uint8_t lo[4];
  uint8_t span[4];
  uint8_t folded;
};

// The searches over every length the callers give, the class bytes near
// the start, in the middle and at the last lanes of a step; sparse blocks
// take the steps of 64 and 32 bytes, dense ones find at once.
TEST(Simd, ClassSearchesMatchScalarAtEveryOffset) {
  std::mt19937 rng(5);
  const Class classes[] = {
      {{'s', 'S'}, {0, 0}, 0},      {{'A', 'A'}, {25, 25}, 0}, {{0x80, 0xF0}, {0x7F, 0}, 0},
      {{0, 0}, {0, 0}, 0},          {{0xFF, 'a'}, {0, 1}, 0},  {{0, 0}, {255, 255}, 0},
      {{'S', 's'}, {0, 0}, 's'},    {{'K', 'k'}, {0, 0}, 'k'},
  };
  const Class4 wide[] = {
      {{'A', 'S', 'Z', 0x80}, {1, 0, 0, 0x7F}, 0},  {{'A', 'K', 'a', 'k'}, {0, 0, 0, 0}, 0},
      {{0, '[', 'a', 'a'}, {0, 0, 1, 1}, 0},          {{'k', 'k', 'k', 'k'}, {0, 0, 0, 0}, 0},
      {{'K', 'k', 'k', 'k'}, {0, 0, 0, 0}, 'k'},
  };
  // Byte pairs for the searches that test the byte after: every pair of
  // the block's bytes, none, and a few (the capital S with small letters
  // and bytes above 0x7F, 0x80 with NUL).
  std::vector<std::vector<uint64_t>> pair_sets(3, std::vector<uint64_t>(1024, 0));
  auto set_pair = [&pair_sets](size_t k, unsigned a, unsigned b) {
    pair_sets[k][(a << 8 | b) >> 6] |= uint64_t(1) << ((a << 8 | b) & 63);
  };
  for (unsigned a = 0; a < 256; ++a)
    for (unsigned b = 0; b < 256; ++b) set_pair(0, a, b);
  for (unsigned b : {unsigned('a'), unsigned('b'), unsigned('k'), 0x80u, 0xFFu}) set_pair(2, 'S', b);
  set_pair(2, 0x80, 0);
  set_pair(2, 'Z', 'Z');
  for (size_t size = 16; size < 220; size += size < 60 ? 1 : 7) {
    std::unique_ptr<char[]> block(new char[size]);
    const unsigned sparse = size < 60 ? 1 : size < 120 ? 9 : 97;
    for (size_t i = 0; i < size; ++i)
      block[i] = rng() % sparse ? 'q' : "sSAZab\x80\xFF\0[kK"[rng() % 12];
    for (const Class& ka : classes) {
      for (size_t off = 0; off + 16 <= size; ++off) {
        const char* a = block.get() + off;
        ASSERT_EQ(tarnik::simd::one_class_find_scalar(a, size - off, ka),
                  tarnik::simd::one_class_find_vector(a, size - off, ka))
            << size << " " << off;
        for (const Class4& k4 : wide) {
          ASSERT_EQ(tarnik::simd::one_class_find_scalar(a, size - off, k4),
                    tarnik::simd::one_class_find_vector(a, size - off, k4))
              << size << " " << off;
          // The byte after reaches the block's last one.
          for (const auto& pairs : pair_sets)
            ASSERT_EQ(tarnik::simd::one_class_pairs_find_scalar(a, size - off - 1, k4, pairs.data()),
                      tarnik::simd::one_class_pairs_find_vector(a, size - off - 1, k4, pairs.data()))
                << size << " " << off;
        }
        for (const Class& kb : classes) {
          for (size_t gap = 0; gap < 5 && off + gap + 16 <= size; ++gap) {
            const size_t n = size - off - gap;
            ASSERT_EQ(tarnik::simd::class_pair_find_scalar(a, a + gap, n, ka, kb),
                      tarnik::simd::class_pair_find_vector(a, a + gap, n, ka, kb))
                << size << " " << off << " " << gap;
          }
        }
      }
    }
  }
}

// A few strings, two bytes of each at offsets up to three, among them
// bytes above 0x7F, over exact-size blocks where each string stands at
// every offset or not at all.
TEST(Simd, LeadStringsMatchScalarAtEveryOffset) {
  struct Leads {
    int count;
    uint8_t off[8][2];
    const char* bytes[8];
  };
  const Leads sets[] = {
      {3, {{0, 2}, {1, 0}, {0, 1}}, {"te", "na", "of"}},
      {3, {{0, 1}, {0, 1}, {0, 1}}, {"te", "na", "of"}},  // one load a step for all
      {5, {{0, 1}, {0, 1}, {0, 1}, {0, 1}, {0, 2}}, {"te", "na", "of", "\xFF" "a", "ab"}},
      {2, {{1, 2}, {1, 2}}, {"en", "ao"}},
      {1, {{3, 0}}, {"\xFFx"}},
      {8, {{0, 1}, {0, 1}, {1, 2}, {2, 3}, {0, 3}, {1, 3}, {2, 0}, {3, 1}}, {"ab", "ba", "\x80" "a", "cd", "dc", "a\x80", "bb", "ca"}},
  };
  std::mt19937 rng(53);
  for (const Leads& set : sets) {
    alignas(16) uint8_t bytes[8][2][16];
    for (int k = 0; k < set.count; ++k)
      for (int j = 0; j < 2; ++j)
        for (int i = 0; i < 16; ++i) bytes[k][j][i] = static_cast<uint8_t>(set.bytes[k][j]);
    for (size_t size = 19; size < 90; size += 3) {
      std::unique_ptr<char[]> block(new char[size]);
      for (size_t i = 0; i < size; ++i) block[i] = rng() % 4 ? 'z' : "tenaofx\xFF\x80" "abcd"[rng() % 13];
      for (size_t off = 0; off + 19 <= size; ++off) {
        const char* p = block.get() + off;
        const size_t n = size - off - 3;  // the loads reach three bytes on
        ASSERT_EQ(tarnik::simd::leads_find_scalar(p, n, set.off, bytes, set.count),
                  tarnik::simd::leads_find_vector(p, n, set.off, bytes, set.count))
            << set.count << " " << size << " " << off;
      }
    }
  }
}

// Lane i must set bit i. Both conditions hold for multiples of 6, so bits 0, 6 and 12 give 0x1041.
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
