// The vector step of the line attempts' way to the next line start: which
// of sixteen bytes are "\n", as a mask with `lane_width` bits per byte
// (one from SSE2's byte mask, four from Advanced SIMD's narrowing shift,
// which is cheaper there than gathering one bit a lane). A scalar twin
// gives the same mask everywhere; TARNIK_SCALAR selects it.
#pragma once
#include <cstddef>
#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#elif defined(__aarch64__) && defined(__ARM_NEON)
#include <arm_neon.h>
#endif

namespace tarnik {
namespace line_ends {

#if defined(__aarch64__) && defined(__ARM_NEON) && !defined(__SSE2__) && !(defined(TARNIK_SCALAR) && TARNIK_SCALAR)
constexpr unsigned lane_width = 4;
#else
constexpr unsigned lane_width = 1;
#endif
constexpr uint64_t lane_ones = (uint64_t(1) << lane_width) - 1;

inline uint64_t newline_mask_scalar(const char* p) {
  uint64_t mask = 0;
  for (unsigned i = 0; i < 16; ++i)
    if (p[i] == '\n') mask |= lane_ones << (lane_width * i);
  return mask;
}

inline uint64_t newline_mask(const char* p) {
#if defined(TARNIK_SCALAR) && TARNIK_SCALAR
  return newline_mask_scalar(p);
#elif defined(__SSE2__)
  const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
  return static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, _mm_set1_epi8('\n'))));
#elif defined(__aarch64__) && defined(__ARM_NEON)
  const uint8x16_t eq = vceqq_u8(vld1q_u8(reinterpret_cast<const uint8_t*>(p)), vdupq_n_u8('\n'));
  return vget_lane_u64(vreinterpret_u64_u8(vshrn_n_u16(vreinterpretq_u16_u8(eq), 4)), 0);
#else
  return newline_mask_scalar(p);
#endif
}

// The offset of the lowest byte the mask holds, and the mask without it.
inline size_t lowest_lane(uint64_t mask) { return static_cast<size_t>(__builtin_ctzll(mask)) / lane_width; }
inline uint64_t without_lowest(uint64_t mask) {
  if (lane_width == 1) return mask & (mask - 1);
  return mask & ~(lane_ones << (lane_width * lowest_lane(mask)));
}

}  // namespace line_ends
}  // namespace tarnik
