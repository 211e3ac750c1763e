// The vector steps of the line attempts' way to the next line start: which
// of sixteen bytes are "\n", as a mask with `lane_width` bits per byte
// (one from SSE2's byte mask, four from Advanced SIMD's narrowing shift,
// which is cheaper there than gathering one bit a lane); and the first
// "\n" whose next byte lies in a class of a few ranges (the bytes a match
// may begin with), 64 offsets a step, so that lines that cannot match cost
// no branch of their own. Scalar twins give the same results everywhere;
// TARNIK_SCALAR selects them.
#pragma once
#include <cstddef>
#include <cstdint>

#include "simd.h"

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

// The first i below n with p[i] one of the two stops, else n: the end of
// a loop through a line.
inline size_t two_stop_find_scalar(const char* p, size_t n, const char* stops) {
  size_t i = 0;
  while (i < n && p[i] != stops[0] && p[i] != stops[1]) ++i;
  return i;
}

inline size_t two_stop_find(const char* p, size_t n, const char* stops) {
#if defined(TARNIK_HAVE_VECTOR) && !(defined(TARNIK_SCALAR) && TARNIK_SCALAR)
  size_t i = 0;
#if defined(__SSE2__)
  const __m128i a = _mm_set1_epi8(stops[0]), b = _mm_set1_epi8(stops[1]);
  for (; i + 16 <= n; i += 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
    const uint32_t mask = static_cast<uint32_t>(_mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(v, a), _mm_cmpeq_epi8(v, b))));
    if (mask != 0) return i + static_cast<size_t>(__builtin_ctz(mask));
  }
#else
  const uint8x16_t a = vdupq_n_u8(static_cast<uint8_t>(stops[0])), b = vdupq_n_u8(static_cast<uint8_t>(stops[1]));
  for (; i + 16 <= n; i += 16) {
    const uint8x16_t v = vld1q_u8(reinterpret_cast<const uint8_t*>(p + i));
    const uint8x16_t eq = vorrq_u8(vceqq_u8(v, a), vceqq_u8(v, b));
    const uint64_t mask = vget_lane_u64(vreinterpret_u64_u8(vshrn_n_u16(vreinterpretq_u16_u8(eq), 4)), 0);
    if (mask != 0) return i + static_cast<size_t>(__builtin_ctzll(mask)) / 4;
  }
#endif
  return i + two_stop_find_scalar(p + i, n - i, stops);
#else
  return two_stop_find_scalar(p, n, stops);
#endif
}

// The offsets below which opener_line_find looks: whole steps of 64 whose
// next bytes stand before n.
inline size_t opener_line_span(size_t n) { return n == 0 ? 0 : (n - 1) & ~size_t(63); }

// The first i below opener_line_span(n) with p[i] == '\n' and p[i + 1] in
// class k, else opener_line_span(n).
template <class Class>
inline size_t opener_line_find_scalar(const char* p, size_t n, const Class& k) {
  const size_t span = opener_line_span(n);
  for (size_t i = 0; i < span; ++i)
    if (p[i] == '\n' && simd::in_class(static_cast<unsigned char>(p[i + 1]), k)) return i;
  return span;
}

#if defined(TARNIK_HAVE_VECTOR)
inline simd::Lanes newline_lanes(const char* p) {
#if defined(__SSE2__)
  return _mm_cmpeq_epi8(simd::load_lanes(p), _mm_set1_epi8('\n'));
#else
  return vceqq_u8(simd::load_lanes(p), vdupq_n_u8('\n'));
#endif
}

template <int Kind, class Class>
inline simd::Lanes opener_lanes(const char* p, const Class& k) {
  return simd::lanes_and(newline_lanes(p), simd::class_lanes<Kind>(p + 1, k));
}

template <int Kind, class Class>
inline size_t opener_line_find_of(const char* p, size_t n, const Class& k) {
  const size_t span = opener_line_span(n);
  for (size_t i = 0; i < span; i += 16) {
    const uint32_t mask = simd::lanes_mask(opener_lanes<Kind>(p + i, k));
    if (mask != 0) return i + static_cast<size_t>(__builtin_ctz(mask));
  }
  return span;
}

template <class Class>
inline size_t opener_line_find_vector(const char* p, size_t n, const Class& k, int kind) {
  switch (kind) {
    case simd::letter_kind: return opener_line_find_of<simd::letter_kind>(p, n, k);
    case 1: return opener_line_find_of<1>(p, n, k);
    case 2: return opener_line_find_of<2>(p, n, k);
    case 3: return opener_line_find_of<3>(p, n, k);
    default: return opener_line_find_of<4>(p, n, k);
  }
}
#endif

// `kind` is simd::kind_of(k), which the caller keeps.
template <class Class>
inline size_t opener_line_find(const char* p, size_t n, const Class& k, int kind) {
#if defined(TARNIK_HAVE_VECTOR) && !(defined(TARNIK_SCALAR) && TARNIK_SCALAR)
  return opener_line_find_vector(p, n, k, kind);
#else
  (void)kind;
  return opener_line_find_scalar(p, n, k);
#endif
}

}  // namespace line_ends
}  // namespace tarnik
