// The 16-byte vector steps of the search ahead, each for sixteen candidate
// positions at once: which have the two filter bytes of a literal prefix in
// their places (pair_mask, and pair_any64 that tells whether four steps
// find anything), and
// which have bytes of two small byte classes
// at two predict levels (class_pair_mask); and, for the row scan, which
// of sixteen bytes are NUL or one of four others (stop_mask). SSE2 on x86-64, Advanced SIMD on
// AArch64, and scalar twins that give the same masks everywhere; building
// with TARNIK_SCALAR selects the twins, and the tests compare the two.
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

// Whether a[i] == x and b[i] == y for some i = 0 .. 63.
inline bool pair_any64_scalar(const char* a, const char* b, char x, char y) {
  for (int i = 0; i < 64; ++i)
    if (a[i] == x && b[i] == y) return true;
  return false;
}

// A byte class of one or two ranges, lo[r] .. lo[r] + span[r] (a class of
// one range repeats it), as the matcher keeps it per predict level.
// A class may also say that it is one letter in both cases (`folded`, the
// lower-case letter), which the vector forms test in two steps.
template <class Class>
inline bool in_class(unsigned char c, const Class& k) {
  return static_cast<uint8_t>(c - k.lo[0]) <= k.span[0] ||
         static_cast<uint8_t>(c - k.lo[1]) <= k.span[1];
}

// Whether a[i] is in class ka and b[i] in class kb for some i = 0 .. 63.
template <class Class>
inline bool class_any64_scalar(const char* a, const char* b, const Class& ka, const Class& kb) {
  for (int i = 0; i < 64; ++i)
    if (in_class(static_cast<unsigned char>(a[i]), ka) && in_class(static_cast<unsigned char>(b[i]), kb))
      return true;
  return false;
}

// Bit i set when a[i] is in class ka and b[i] in class kb, i = 0 .. 15.
template <class Class>
inline uint32_t class_pair_mask_scalar(const char* a, const char* b, const Class& ka, const Class& kb) {
  uint32_t mask = 0;
  for (int i = 0; i < 16; ++i)
    mask |= static_cast<uint32_t>(in_class(static_cast<unsigned char>(a[i]), ka) &&
                                  in_class(static_cast<unsigned char>(b[i]), kb))
            << i;
  return mask;
}

// Bit i set when p[i] is NUL or one of four other bytes, i = 0 .. 15: the
// ends of a run of a state that loops on every other byte. `splat` holds
// each of the four sixteen times, one after the other, so that the vector
// form loads them as they are.
inline uint32_t stop_mask_scalar(const char* p, const uint8_t* splat) {
  uint32_t mask = 0;
  for (int i = 0; i < 16; ++i) {
    const uint8_t c = static_cast<uint8_t>(p[i]);
    mask |= static_cast<uint32_t>(c == 0 || c == splat[0] || c == splat[16] || c == splat[32] || c == splat[48])
            << i;
  }
  return mask;
}

// The splat of the four bytes of `bytes`, lowest first.
inline void splat_stops(uint32_t bytes, uint8_t* splat) {
  for (int k = 0; k < 4; ++k)
    for (int i = 0; i < 16; ++i) splat[16 * k + i] = static_cast<uint8_t>(bytes >> (8 * k));
}

#if defined(TARNIK_HAVE_VECTOR) && defined(__SSE2__)
inline uint32_t stop_mask_vector(const char* p, const uint8_t* splat) {
  const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
  const __m128i* const s = reinterpret_cast<const __m128i*>(splat);
  const __m128i a = _mm_or_si128(_mm_cmpeq_epi8(v, _mm_loadu_si128(s)), _mm_cmpeq_epi8(v, _mm_loadu_si128(s + 1)));
  const __m128i b = _mm_or_si128(_mm_cmpeq_epi8(v, _mm_loadu_si128(s + 2)), _mm_cmpeq_epi8(v, _mm_loadu_si128(s + 3)));
  const __m128i z = _mm_cmpeq_epi8(v, _mm_setzero_si128());
  return static_cast<uint32_t>(_mm_movemask_epi8(_mm_or_si128(_mm_or_si128(a, b), z)));
}

// In range: the unsigned difference from lo is at most span, that is the
// minimum of the two is the difference.
inline __m128i in_range(__m128i v, uint8_t lo, uint8_t span) {
  __m128i d = _mm_sub_epi8(v, _mm_set1_epi8(static_cast<char>(lo)));
  return _mm_cmpeq_epi8(_mm_min_epu8(d, _mm_set1_epi8(static_cast<char>(span))), d);
}

template <class Class>
inline __m128i class_lanes(const char* p, const Class& k) {
  __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
  if (k.folded != 0)
    return _mm_cmpeq_epi8(_mm_or_si128(v, _mm_set1_epi8(0x20)), _mm_set1_epi8(static_cast<char>(k.folded)));
  return _mm_or_si128(in_range(v, k.lo[0], k.span[0]), in_range(v, k.lo[1], k.span[1]));
}

template <class Class>
inline uint32_t class_pair_mask_vector(const char* a, const char* b, const Class& ka, const Class& kb) {
  return static_cast<uint32_t>(_mm_movemask_epi8(_mm_and_si128(class_lanes(a, ka), class_lanes(b, kb))));
}

template <class Class>
inline bool class_any64_vector(const char* a, const char* b, const Class& ka, const Class& kb) {
  __m128i any = _mm_and_si128(class_lanes(a, ka), class_lanes(b, kb));
  for (int i = 16; i < 64; i += 16)
    any = _mm_or_si128(any, _mm_and_si128(class_lanes(a + i, ka), class_lanes(b + i, kb)));
  return _mm_movemask_epi8(any) != 0;
}

inline __m128i pair_lanes(const char* a, const char* b, __m128i vx, __m128i vy) {
  __m128i va = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a));
  __m128i vb = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b));
  return _mm_and_si128(_mm_cmpeq_epi8(va, vx), _mm_cmpeq_epi8(vb, vy));
}

inline uint32_t pair_mask_vector(const char* a, const char* b, char x, char y) {
  return static_cast<uint32_t>(
      _mm_movemask_epi8(pair_lanes(a, b, _mm_set1_epi8(x), _mm_set1_epi8(y))));
}

// Four steps at once, for the stretches where nothing is found.
inline bool pair_any64_vector(const char* a, const char* b, char x, char y) {
  const __m128i vx = _mm_set1_epi8(x), vy = _mm_set1_epi8(y);
  __m128i any = _mm_or_si128(pair_lanes(a, b, vx, vy), pair_lanes(a + 16, b + 16, vx, vy));
  any = _mm_or_si128(any, pair_lanes(a + 32, b + 32, vx, vy));
  any = _mm_or_si128(any, pair_lanes(a + 48, b + 48, vx, vy));
  return _mm_movemask_epi8(any) != 0;
}
#elif defined(TARNIK_HAVE_VECTOR)
// One bit per lane of an all-ones-or-zero lane vector: the lanes weighted
// by their bit, then each half summed into a byte.
inline uint32_t lane_bits(uint8x16_t lanes) {
  static const uint8_t weights[16] = {1, 2, 4, 8, 16, 32, 64, 128, 1, 2, 4, 8, 16, 32, 64, 128};
  uint8x16_t bits = vandq_u8(lanes, vld1q_u8(weights));
  return static_cast<uint32_t>(vaddv_u8(vget_low_u8(bits))) |
         (static_cast<uint32_t>(vaddv_u8(vget_high_u8(bits))) << 8);
}

inline uint8x16_t pair_lanes(const char* a, const char* b, uint8x16_t vx, uint8x16_t vy) {
  uint8x16_t va = vld1q_u8(reinterpret_cast<const uint8_t*>(a));
  uint8x16_t vb = vld1q_u8(reinterpret_cast<const uint8_t*>(b));
  return vandq_u8(vceqq_u8(va, vx), vceqq_u8(vb, vy));
}

inline uint32_t pair_mask_vector(const char* a, const char* b, char x, char y) {
  return lane_bits(pair_lanes(a, b, vdupq_n_u8(static_cast<uint8_t>(x)),
                              vdupq_n_u8(static_cast<uint8_t>(y))));
}

// Four steps at once, for the stretches where nothing is found.
inline bool pair_any64_vector(const char* a, const char* b, char x, char y) {
  const uint8x16_t vx = vdupq_n_u8(static_cast<uint8_t>(x)), vy = vdupq_n_u8(static_cast<uint8_t>(y));
  uint8x16_t any = vorrq_u8(pair_lanes(a, b, vx, vy), pair_lanes(a + 16, b + 16, vx, vy));
  any = vorrq_u8(any, pair_lanes(a + 32, b + 32, vx, vy));
  any = vorrq_u8(any, pair_lanes(a + 48, b + 48, vx, vy));
  return vmaxvq_u8(any) != 0;
}

inline uint32_t stop_mask_vector(const char* p, const uint8_t* splat) {
  const uint8x16_t v = vld1q_u8(reinterpret_cast<const uint8_t*>(p));
  const uint8x16_t a = vorrq_u8(vceqq_u8(v, vld1q_u8(splat)), vceqq_u8(v, vld1q_u8(splat + 16)));
  const uint8x16_t b = vorrq_u8(vceqq_u8(v, vld1q_u8(splat + 32)), vceqq_u8(v, vld1q_u8(splat + 48)));
  const uint8x16_t any = vorrq_u8(vorrq_u8(a, b), vceqq_u8(v, vdupq_n_u8(0)));
  return vmaxvq_u8(any) == 0 ? 0 : lane_bits(any);
}

inline uint8x16_t in_range(uint8x16_t v, uint8_t lo, uint8_t span) {
  return vcleq_u8(vsubq_u8(v, vdupq_n_u8(lo)), vdupq_n_u8(span));
}

template <class Class>
inline uint8x16_t class_lanes(const char* p, const Class& k) {
  uint8x16_t v = vld1q_u8(reinterpret_cast<const uint8_t*>(p));
  if (k.folded != 0) return vceqq_u8(vorrq_u8(v, vdupq_n_u8(0x20)), vdupq_n_u8(k.folded));
  return vorrq_u8(in_range(v, k.lo[0], k.span[0]), in_range(v, k.lo[1], k.span[1]));
}

template <class Class>
inline uint32_t class_pair_mask_vector(const char* a, const char* b, const Class& ka, const Class& kb) {
  return lane_bits(vandq_u8(class_lanes(a, ka), class_lanes(b, kb)));
}

template <class Class>
inline bool class_any64_vector(const char* a, const char* b, const Class& ka, const Class& kb) {
  uint8x16_t any = vandq_u8(class_lanes(a, ka), class_lanes(b, kb));
  for (int i = 16; i < 64; i += 16) any = vorrq_u8(any, vandq_u8(class_lanes(a + i, ka), class_lanes(b + i, kb)));
  return vmaxvq_u8(any) != 0;
}
#else
template <class Class>
inline uint32_t class_pair_mask_vector(const char* a, const char* b, const Class& ka, const Class& kb) {
  return class_pair_mask_scalar(a, b, ka, kb);
}

inline bool pair_any64_vector(const char* a, const char* b, char x, char y) {
  return pair_any64_scalar(a, b, x, y);
}

template <class Class>
inline bool class_any64_vector(const char* a, const char* b, const Class& ka, const Class& kb) {
  return class_any64_scalar(a, b, ka, kb);
}

inline uint32_t pair_mask_vector(const char* a, const char* b, char x, char y) {
  return pair_mask_scalar(a, b, x, y);
}

inline uint32_t stop_mask_vector(const char* p, const uint8_t* splat) { return stop_mask_scalar(p, splat); }
#endif

// The forms the search uses.
inline uint32_t stop_mask(const char* p, const uint8_t* splat) {
#if defined(TARNIK_SCALAR) && TARNIK_SCALAR
  return stop_mask_scalar(p, splat);
#else
  return stop_mask_vector(p, splat);
#endif
}

inline uint32_t pair_mask(const char* a, const char* b, char x, char y) {
#if defined(TARNIK_SCALAR) && TARNIK_SCALAR
  return pair_mask_scalar(a, b, x, y);
#else
  return pair_mask_vector(a, b, x, y);
#endif
}

inline bool pair_any64(const char* a, const char* b, char x, char y) {
#if defined(TARNIK_SCALAR) && TARNIK_SCALAR
  return pair_any64_scalar(a, b, x, y);
#else
  return pair_any64_vector(a, b, x, y);
#endif
}

template <class Class>
inline bool class_any64(const char* a, const char* b, const Class& ka, const Class& kb) {
#if defined(TARNIK_SCALAR) && TARNIK_SCALAR
  return class_any64_scalar(a, b, ka, kb);
#else
  return class_any64_vector(a, b, ka, kb);
#endif
}

template <class Class>
inline uint32_t class_pair_mask(const char* a, const char* b, const Class& ka, const Class& kb) {
#if defined(TARNIK_SCALAR) && TARNIK_SCALAR
  return class_pair_mask_scalar(a, b, ka, kb);
#else
  return class_pair_mask_vector(a, b, ka, kb);
#endif
}

}  // namespace simd
}  // namespace tarnik
