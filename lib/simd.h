// The 16-byte vector step of the prefix search: for sixteen candidate
// positions at once, which have the two filter bytes of the prefix in their
// places. SSE2 on x86-64, Advanced SIMD on AArch64, and a scalar twin that
// gives the same mask everywhere; building with TARNIK_SCALAR selects the
// twin, and the tests compare the two.
#pragma once
#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#define TARNIK_HAVE_VECTOR 1
#elif defined(__aarch64__) && defined(__ARM_NEON)
#include <arm_neon.h>
#define TARNIK_HAVE_VECTOR 1
#endif

namespace tarnik {
namespace simd {

// Bit i set when a[i] == x and b[i] == y, for i = 0 .. 15.
inline uint32_t pair_mask_scalar(const char* a, const char* b, char x, char y) {
  uint32_t mask = 0;
  for (int i = 0; i < 16; ++i)
    mask |= static_cast<uint32_t>(a[i] == x && b[i] == y) << i;
  return mask;
}

#if defined(TARNIK_HAVE_VECTOR) && defined(__SSE2__)
inline uint32_t pair_mask_vector(const char* a, const char* b, char x, char y) {
  __m128i va = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a));
  __m128i vb = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b));
  __m128i both = _mm_and_si128(_mm_cmpeq_epi8(va, _mm_set1_epi8(x)),
                               _mm_cmpeq_epi8(vb, _mm_set1_epi8(y)));
  return static_cast<uint32_t>(_mm_movemask_epi8(both));
}
#elif defined(TARNIK_HAVE_VECTOR)
inline uint32_t pair_mask_vector(const char* a, const char* b, char x, char y) {
  uint8x16_t va = vld1q_u8(reinterpret_cast<const uint8_t*>(a));
  uint8x16_t vb = vld1q_u8(reinterpret_cast<const uint8_t*>(b));
  uint8x16_t both = vandq_u8(vceqq_u8(va, vdupq_n_u8(static_cast<uint8_t>(x))),
                             vceqq_u8(vb, vdupq_n_u8(static_cast<uint8_t>(y))));
  // One bit per lane, then the two halves summed into bytes.
  static const uint8_t weights[16] = {1, 2, 4, 8, 16, 32, 64, 128, 1, 2, 4, 8, 16, 32, 64, 128};
  uint8x16_t bits = vandq_u8(both, vld1q_u8(weights));
  return static_cast<uint32_t>(vaddv_u8(vget_low_u8(bits))) |
         (static_cast<uint32_t>(vaddv_u8(vget_high_u8(bits))) << 8);
}
#else
inline uint32_t pair_mask_vector(const char* a, const char* b, char x, char y) {
  return pair_mask_scalar(a, b, x, y);
}
#endif

// The form the search uses.
inline uint32_t pair_mask(const char* a, const char* b, char x, char y) {
#if defined(TARNIK_SCALAR) && TARNIK_SCALAR
  return pair_mask_scalar(a, b, x, y);
#else
  return pair_mask_vector(a, b, x, y);
#endif
}

}  // namespace simd
}  // namespace tarnik
