// The vector steps of the line attempts, sixteen bytes a step: which bytes
// are "\n" (newline_mask); the first "\n" whose next byte lies in a class
// of a few ranges, the bytes a match may begin with (opener_line_find), so
// that lines that cannot match cost no branch of their own; and the ends
// of loops: the first of two bytes, as of a loop through a line
// (two_stop_find), or the first byte outside a class (class_end_find). Masks
// hold `lane_width` bits per byte: one from SSE2's byte mask, four from
// Advanced SIMD's narrowing shift, which is cheaper there than gathering
// one bit a lane. Scalar twins give the same results everywhere;
// TARNIK_SCALAR selects them.
#pragma once
#include <cstddef>
#include <cstdint>
#include <type_traits>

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

// A loop's end is mostly near: a call to find it would cost more than the
// loop.
#define TARNIK_LINE_INLINE inline __attribute__((always_inline))

// A class's bounds as its vector tests load them: lo of range r sixteen
// times over in splat[r], its span in splat[4 + r]. SSE2 has no unsigned
// compare, so there both are kept with their top bit flipped: the
// difference from the flipped lo is the unsigned difference from lo
// flipped, which a signed compare with the flipped span tests in one step.
template <class Class>
inline void set_splats(Class& k) {
#if defined(TARNIK_LINE_VECTOR) && defined(__SSE2__)
  constexpr uint8_t flip = 0x80;
#else
  constexpr uint8_t flip = 0;
#endif
  for (int r = 0; r < 4; ++r)
    for (int i = 0; i < 16; ++i) {
      k.splat[r][i] = static_cast<uint8_t>(k.lo[r] ^ flip);
      k.splat[4 + r][i] = static_cast<uint8_t>(k.span[r] ^ flip);
    }
}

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

// The first i below n with p[i] one of the two stops, else n; `stops`
// holds each sixteen times over, the first at 0 and the second at 16, so
// that the vector form loads them as they are (a splat made from a byte
// just stored would wait for the store).
inline size_t two_stop_find_scalar(const char* p, size_t n, const uint8_t* stops) {
  size_t i = 0;
  while (i < n && static_cast<uint8_t>(p[i]) != stops[0] && static_cast<uint8_t>(p[i]) != stops[16]) ++i;
  return i;
}

// The first i below n with p[i] outside class k, else n: the end of a
// loop on the bytes of a class (a word, a run of blanks).
template <class Class>
inline size_t class_end_find_scalar(const char* p, size_t n, const Class& k) {
  size_t i = 0;
  while (i < n && simd::in_class(static_cast<unsigned char>(p[i]), k)) ++i;
  return i;
}

#if defined(TARNIK_LINE_VECTOR)
#if defined(__SSE2__)
inline uint64_t lane_marks(simd::Lanes l) { return static_cast<uint32_t>(_mm_movemask_epi8(l)); }
#else
inline uint64_t lane_marks(simd::Lanes l) {
  return vget_lane_u64(vreinterpret_u64_u8(vshrn_n_u16(vreinterpretq_u16_u8(l), 4)), 0);
}
#endif

// The test of a class of Kind ranges (1 to 4), its bounds loaded once
// from the class's splats, outside the loops that use it: the lanes of
// bytes outside the class, which is what both searches want (a "\n" with
// no opener after it is passed over, a byte outside ends a loop).
template <int Kind>
struct ClassLanes {
  simd::Lanes lo[Kind], span[Kind];
  template <class Class>
  explicit ClassLanes(const Class& k) {
    for (int r = 0; r < Kind; ++r) {
      lo[r] = simd::load_lanes(reinterpret_cast<const char*>(k.splat[r]));
      span[r] = simd::load_lanes(reinterpret_cast<const char*>(k.splat[4 + r]));
    }
  }
  simd::Lanes outside(simd::Lanes v) const {
    simd::Lanes out = above(v, 0);
    for (int r = 1; r < Kind; ++r) out = simd::lanes_and(out, above(v, r));
    return out;
  }
  // Lanes whose byte lies above range r, or below it (where the
  // difference wraps).
  simd::Lanes above(simd::Lanes v, int r) const {
#if defined(__SSE2__)
    return _mm_cmpgt_epi8(_mm_sub_epi8(v, lo[r]), span[r]);
#else
    return vcgtq_u8(vsubq_u8(v, lo[r]), span[r]);
#endif
  }
};

// The "\n" bytes of p[i .. i + 15] with an opener after them.
template <int Kind>
inline simd::Lanes opener_lanes(const char* p, size_t i, const ClassLanes<Kind>& opener) {
  return simd::lanes_and_not(simd::lanes_eq(simd::load_lanes(p + i), simd::splat_lanes('\n')),
                             opener.outside(simd::load_lanes(p + i + 1)));
}

// Four steps a branch: most steps find nothing, and each saves a test.
// Where in the four a line start lies is no branch of its own either, as
// a guess at it would mostly be wrong.
template <int Kind, class Class>
inline size_t opener_line_find_of(const char* p, size_t n, const Class& k) {
  const size_t span = opener_line_span(n);
  const ClassLanes<Kind> opener(k);
  size_t i = 0;
  for (; i + 64 <= span; i += 64) {
    __builtin_prefetch(p + i + simd::prefetch_distance);
    const simd::Lanes a = opener_lanes(p, i, opener), b = opener_lanes(p, i + 16, opener);
    const simd::Lanes c = opener_lanes(p, i + 32, opener), d = opener_lanes(p, i + 48, opener);
    if (simd::lanes_any(simd::lanes_or(simd::lanes_or(a, b), simd::lanes_or(c, d))))
      return i + static_cast<size_t>(__builtin_ctzll(simd::mask64_of(a, b, c, d)));
  }
  for (; i < span; i += 16) {
    const uint64_t marks = lane_marks(opener_lanes(p, i, opener));
    if (marks != 0) return i + lowest_lane(marks);
  }
  return span;
}

template <int Kind, class Class>
inline size_t class_end_find_of(const char* p, size_t n, const Class& k) {
  const ClassLanes<Kind> in(k);
  size_t i = 0;
  for (; i + 16 <= n; i += 16) {
    const uint64_t out = lane_marks(in.outside(simd::load_lanes(p + i)));
    if (out != 0) return i + lowest_lane(out);
  }
  return i + class_end_find_scalar(p + i, n - i, k);
}
#endif

inline uint64_t newline_mask(const char* p) {
#if defined(TARNIK_LINE_VECTOR)
  return lane_marks(simd::lanes_eq(simd::load_lanes(p), simd::splat_lanes('\n')));
#else
  return newline_mask_scalar(p);
#endif
}

#if defined(TARNIK_LINE_VECTOR)
// run(std::integral_constant<int, K>()) for K = kind, the number of ranges
// of a class, so that each search is made once per number.
template <class Run>
TARNIK_LINE_INLINE size_t by_kind(int kind, Run&& run) {
  switch (kind) {
    case 1: return run(std::integral_constant<int, 1>());
    case 2: return run(std::integral_constant<int, 2>());
    case 3: return run(std::integral_constant<int, 3>());
    default: return run(std::integral_constant<int, 4>());
  }
}
#endif

// The classes of these searches are ranges (no folded letter); `kind` is
// their number, simd::kind_of(k), which the caller keeps with the splats
// of set_splats.
template <class Class>
inline size_t opener_line_find(const char* p, size_t n, const Class& k, int kind) {
#if defined(TARNIK_LINE_VECTOR)
  return by_kind(kind, [&](auto ranges) { return opener_line_find_of<decltype(ranges)::value>(p, n, k); });
#else
  (void)kind;
  return opener_line_find_scalar(p, n, k);
#endif
}

template <class Class>
TARNIK_LINE_INLINE size_t class_end_find(const char* p, size_t n, const Class& k, int kind) {
#if defined(TARNIK_LINE_VECTOR)
  return by_kind(kind, [&](auto ranges) { return class_end_find_of<decltype(ranges)::value>(p, n, k); });
#else
  (void)kind;
  return class_end_find_scalar(p, n, k);
#endif
}

inline size_t two_stop_find(const char* p, size_t n, const uint8_t* stops) {
  size_t i = 0;
#if defined(TARNIK_LINE_VECTOR)
  const simd::Lanes a = simd::load_lanes(reinterpret_cast<const char*>(stops));
  const simd::Lanes b = simd::load_lanes(reinterpret_cast<const char*>(stops + 16));
  for (; i + 16 <= n; i += 16) {
    const simd::Lanes v = simd::load_lanes(p + i);
    const uint64_t marks = lane_marks(simd::lanes_or(simd::lanes_eq(v, a), simd::lanes_eq(v, b)));
    if (marks != 0) return i + lowest_lane(marks);
  }
#endif
  return i + two_stop_find_scalar(p + i, n - i, stops);
}

}  // namespace line_ends
}  // namespace tarnik
