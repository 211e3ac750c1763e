// The vector steps of the line attempts, sixteen bytes a step: which bytes
// are "\n" (newline_mask); the first "\n" whose next byte lies in a class
// of a few ranges, the bytes a match may begin with (opener_line_find), so
// that lines that cannot match cost no branch of their own; and the first
// of two bytes, the end of a loop through a line (two_stop_find). Masks
// hold `lane_width` bits per byte: one from SSE2's byte mask, four from
// Advanced SIMD's narrowing shift, which is cheaper there than gathering
// one bit a lane. Scalar twins give the same results everywhere;
// TARNIK_SCALAR selects them.
#pragma once
#include <cstddef>
#include <cstdint>

#include "simd.h"

namespace tarnik {
namespace line_ends {

#if defined(TARNIK_HAVE_VECTOR) && !(defined(TARNIK_SCALAR) && TARNIK_SCALAR)
#define TARNIK_LINE_VECTOR 1
#endif

#if defined(TARNIK_LINE_VECTOR) && !defined(__SSE2__)
constexpr unsigned lane_width = 4;
#else
constexpr unsigned lane_width = 1;
#endif
constexpr uint64_t lane_ones = (uint64_t(1) << lane_width) - 1;

// The offset of the lowest byte the mask holds, and the mask without it.
inline size_t lowest_lane(uint64_t mask) { return static_cast<size_t>(__builtin_ctzll(mask)) / lane_width; }
inline uint64_t without_lowest(uint64_t mask) {
  if (lane_width == 1) return mask & (mask - 1);
  return mask & ~(lane_ones << (lane_width * lowest_lane(mask)));
}

inline uint64_t newline_mask_scalar(const char* p) {
  uint64_t mask = 0;
  for (unsigned i = 0; i < 16; ++i)
    if (p[i] == '\n') mask |= lane_ones << (lane_width * i);
  return mask;
}

// The offsets below which opener_line_find looks: whole steps of sixteen
// whose next bytes stand before n.
inline size_t opener_line_span(size_t n) { return n == 0 ? 0 : (n - 1) & ~size_t(15); }

// The first i below opener_line_span(n) with p[i] == '\n' and p[i + 1] in
// class k, else opener_line_span(n).
template <class Class>
inline size_t opener_line_find_scalar(const char* p, size_t n, const Class& k) {
  const size_t span = opener_line_span(n);
  for (size_t i = 0; i < span; ++i)
    if (p[i] == '\n' && simd::in_class(static_cast<unsigned char>(p[i + 1]), k)) return i;
  return span;
}

// The first i below n with p[i] one of the two stops, else n.
inline size_t two_stop_find_scalar(const char* p, size_t n, const char* stops) {
  size_t i = 0;
  while (i < n && p[i] != stops[0] && p[i] != stops[1]) ++i;
  return i;
}

#if defined(TARNIK_LINE_VECTOR)
#if defined(__SSE2__)
inline simd::Lanes splat_lanes(char c) { return _mm_set1_epi8(c); }
inline simd::Lanes equal_lanes(simd::Lanes a, simd::Lanes b) { return _mm_cmpeq_epi8(a, b); }
inline uint64_t lane_marks(simd::Lanes l) { return static_cast<uint32_t>(_mm_movemask_epi8(l)); }
#else
inline simd::Lanes splat_lanes(char c) { return vdupq_n_u8(static_cast<uint8_t>(c)); }
inline simd::Lanes equal_lanes(simd::Lanes a, simd::Lanes b) { return vceqq_u8(a, b); }
inline uint64_t lane_marks(simd::Lanes l) {
  return vget_lane_u64(vreinterpret_u64_u8(vshrn_n_u16(vreinterpretq_u16_u8(l), 4)), 0);
}
#endif

template <int Kind, class Class>
inline size_t opener_line_find_of(const char* p, size_t n, const Class& k) {
  const size_t span = opener_line_span(n);
  const simd::Lanes newline = splat_lanes('\n');
  for (size_t i = 0; i < span; i += 16) {
    const simd::Lanes at = simd::lanes_and(equal_lanes(simd::load_lanes(p + i), newline),
                                           simd::class_lanes<Kind>(p + i + 1, k));
    const uint64_t marks = lane_marks(at);
    if (marks != 0) return i + lowest_lane(marks);
  }
  return span;
}
#endif

inline uint64_t newline_mask(const char* p) {
#if defined(TARNIK_LINE_VECTOR)
  return lane_marks(equal_lanes(simd::load_lanes(p), splat_lanes('\n')));
#else
  return newline_mask_scalar(p);
#endif
}

// `kind` is simd::kind_of(k), which the caller keeps.
template <class Class>
inline size_t opener_line_find(const char* p, size_t n, const Class& k, int kind) {
#if defined(TARNIK_LINE_VECTOR)
  switch (kind) {
    case simd::letter_kind: return opener_line_find_of<simd::letter_kind>(p, n, k);
    case 1: return opener_line_find_of<1>(p, n, k);
    case 2: return opener_line_find_of<2>(p, n, k);
    case 3: return opener_line_find_of<3>(p, n, k);
    default: return opener_line_find_of<4>(p, n, k);
  }
#else
  (void)kind;
  return opener_line_find_scalar(p, n, k);
#endif
}

inline size_t two_stop_find(const char* p, size_t n, const char* stops) {
  size_t i = 0;
#if defined(TARNIK_LINE_VECTOR)
  const simd::Lanes a = splat_lanes(stops[0]), b = splat_lanes(stops[1]);
  for (; i + 16 <= n; i += 16) {
    const simd::Lanes v = simd::load_lanes(p + i);
    const uint64_t marks = lane_marks(simd::lanes_or(equal_lanes(v, a), equal_lanes(v, b)));
    if (marks != 0) return i + lowest_lane(marks);
  }
#endif
  return i + two_stop_find_scalar(p + i, n - i, stops);
}

}  // namespace line_ends
}  // namespace tarnik
