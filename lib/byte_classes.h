// What the vector filters of find know about bytes: how common each byte
// is in ordinary text (lower is rarer; only the order matters), the two
// rarest bytes of a literal and whether a third should join them, and the
// small byte classes they test sixteen at a time, one or two ranges or one
// letter in both cases, made from a set of bytes.
#pragma once
#include <cstddef>
#include <cstdint>

namespace tarnik {
namespace byte_classes {

struct ByteFrequency {
  uint8_t value[256];
  constexpr ByteFrequency() : value() {
    struct Run {
      int lo, hi, v;
    };
    const Run runs[] = {
        {0x09, 0x09, 59}, {0x0A, 0x0A, 4},  {0x0D, 0x0D, 4},  {0x20, 0x20, 59},
        {0x21, 0x22, 56}, {0x23, 0x24, 1},  {0x25, 0x26, 2},  {0x27, 0x29, 56},
        {0x2A, 0x2B, 2},  {0x2C, 0x2E, 56}, {0x2F, 0x2F, 2},  {0x30, 0x39, 3},
        {0x3A, 0x3F, 56}, {0x40, 0x40, 2},  {0x5B, 0x5B, 56}, {0x5C, 0x5C, 1},
        {0x5D, 0x5D, 56}, {0x5E, 0x5E, 2},  {0x5F, 0x5F, 56}, {0x60, 0x60, 1},
        {0x7B, 0x7B, 56}, {0x7C, 0x7C, 2},  {0x7D, 0x7D, 56}, {0x7E, 0x7E, 2},
        {0x80, 0x8F, 39}, {0x90, 0xAF, 37}, {0xB0, 0xBF, 36}, {0xC2, 0xDF, 5},
        {0xE0, 0xE0, 38}, {0xE1, 0xEC, 46}, {0xED, 0xED, 38}, {0xEE, 0xEF, 46},
        {0xF0, 0xF0, 59},
    };
    for (const Run& r : runs)
      for (int b = r.lo; b <= r.hi; ++b) value[b] = static_cast<uint8_t>(r.v);
    const uint8_t upper[26] = {29, 12, 20, 22, 31, 16, 15, 24, 27, 9,  10, 21, 18,
                               26, 28, 13, 7,  23, 25, 30, 19, 11, 17, 8,  14, 6};
    const uint8_t lower[26] = {55, 38, 46, 48, 58, 42, 41, 50, 53, 35, 36, 47, 44,
                               52, 54, 39, 33, 49, 51, 57, 45, 37, 43, 34, 40, 32};
    for (int i = 0; i < 26; ++i) {
      value['A' + i] = upper[i];
      value['a' + i] = lower[i];
    }
  }
};

inline constexpr ByteFrequency frequency;

// Letters, digits and '_'; bytes from 0x80 up, 0x101 and -1 are not.
inline bool is_word(int c) {
  const int b = c & 0xFF;
  return (b >= '0' && b <= '9') || (b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z') || c == '_';
}

// Bytes at least this common (the lower-case letters and the commonest
// punctuation) stand together in text often enough that a pair of them
// filters little.
constexpr uint8_t common_byte = 32;

// The offsets of the two rarest bytes of the n bytes at s (both 0 when n
// is 1), the earlier first among equals.
inline void rarest_pair(const unsigned char* s, size_t n, uint16_t& r1, uint16_t& r2) {
  r1 = 0;
  r2 = n < 2 ? 0 : 1;
  for (uint16_t i = 1; i < n; ++i) {
    const uint8_t f = frequency.value[s[i]];
    if (f < frequency.value[s[r1]]) {
      r2 = r1;
      r1 = i;
    } else if (f < frequency.value[s[r2]]) {
      r2 = i;
    }
  }
}

// Whether the n bytes at s, the rarest at r1, are filtered on a third of
// them: where the two rarest are common letters (`ton`, `the`), which still
// stand together every few dozen bytes of text; a third test costs more
// than it filters where one of them is rare.
inline bool wants_third(const unsigned char* s, size_t n, uint16_t r1) {
  return n >= 3 && frequency.value[s[r1]] >= common_byte;
}

// The offset of the rarest of the n bytes at s other than those at r1 and
// r2 (n >= 3), the earliest among equals.
inline uint16_t rarest_other(const unsigned char* s, size_t n, uint16_t r1, uint16_t r2) {
  uint16_t r3 = 0;
  while (r3 == r1 || r3 == r2) ++r3;
  for (uint16_t i = r3 + 1; i < n; ++i)
    if (i != r1 && i != r2 && frequency.value[s[i]] < frequency.value[s[r3]]) r3 = i;
  return r3;
}

// The class of the bytes b with in(b) into k (its lo, span and folded),
// and in score the sum of their frequencies plus one each; false when they
// are none or form more ranges than k has room for. A class of fewer
// ranges repeats its last one.
template <class Class, class In>
bool class_of(In in, Class& k, unsigned& score) {
  constexpr int room = sizeof k.lo;
  int ranges = 0;
  score = 0;
  k.folded = 0;
  for (int b = 0; b < 256 && ranges <= room; ++b) {
    if (!in(b)) continue;
    score += frequency.value[b] + 1u;
    if (ranges > 0 && b == k.lo[ranges - 1] + k.span[ranges - 1] + 1) {
      ++k.span[ranges - 1];
    } else if (++ranges <= room) {
      k.lo[ranges - 1] = static_cast<uint8_t>(b);
      k.span[ranges - 1] = 0;
    }
  }
  if (ranges == 0 || ranges > room) return false;
  for (int r = ranges; r < room; ++r) {
    k.lo[r] = k.lo[ranges - 1];
    k.span[r] = k.span[ranges - 1];
  }
  if (ranges == 2 && k.span[0] == 0 && k.span[1] == 0 && (k.lo[0] ^ k.lo[1]) == 0x20 &&
      (k.lo[1] | 0x20) >= 'a' && (k.lo[1] | 0x20) <= 'z')
    k.folded = static_cast<uint8_t>(k.lo[1] | 0x20);
  return true;
}

// A class worth a vector search: class_of, and rare enough. The summed
// frequency keeps out classes of many bytes; no byte of the commonest
// (blanks, 'e', 't', most signs) keeps out the few that alone stand at every
// few bytes, where nearly every step finds a candidate.
constexpr unsigned most_common = 700;

template <class Class, class In>
bool rare_class_of(In in, Class& k, unsigned& score) {
  constexpr uint8_t common_byte = 56;
  for (int b = 0; b < 256; ++b)
    if (in(b) && frequency.value[b] >= common_byte) return false;
  return class_of(in, k, score) && score <= most_common;
}

}  // namespace byte_classes
}  // namespace tarnik
