// The 16-byte vector steps of find's searches, each for sixteen candidate
// positions at once: which have the two filter bytes of a literal prefix in
// their places (pair_mask, pair_any64 that tells whether four steps find
// anything, and pair_mask64 that tells where), or, over four steps, two or
// three filter bytes with a test of the byte before each candidate, a
// newline or no letter (prefix_mask64, and triple_mask64 with no such
// test), or two bytes of each of a few strings
// (leads_finder picks its form); the first offset whose bytes at two predict levels lie in
// two small byte classes (class_pair_find), or whose byte lies in one
// (one_class_find), with the byte after it in a set of pairs
// (one_class_pairs_find); and, for the row scan, which of sixteen bytes are NUL
// or one of four others (stop_mask). SSE2 on x86-64, Advanced SIMD on
// AArch64, and scalar twins that give the same results everywhere;
// building with TARNIK_SCALAR selects the twins, and the tests compare the
// two.
#pragma once
#include <cstddef>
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

// How far ahead of its loads a search that moves 64 bytes a step asks for
// the text: the hardware's own fetching ahead falls behind such loads, and
// a few kilobytes cover the memory's latency at that pace.
constexpr size_t prefetch_distance = 3072;

// Bit i set when a[i] == x and b[i] == y, for i = 0 .. 15.
inline uint32_t pair_mask_scalar(const char* a, const char* b, char x, char y) {
  uint32_t mask = 0;
  for (int i = 0; i < 16; ++i)
    mask |= static_cast<uint32_t>(a[i] == x && b[i] == y) << i;
  return mask;
}

// Bit i set when a[i] == x and b[i] == y, for i = 0 .. 63: where the
// candidates of a 64-offset step that pair_any64 found lie.
inline uint64_t pair_mask64_scalar(const char* a, const char* b, char x, char y) {
  uint64_t mask = 0;
  for (int i = 0; i < 64; ++i)
    mask |= static_cast<uint64_t>(a[i] == x && b[i] == y) << i;
  return mask;
}

// Whether a[i] == x and b[i] == y for some i = 0 .. 63.
inline bool pair_any64_scalar(const char* a, const char* b, char x, char y) {
  for (int i = 0; i < 64; ++i)
    if (a[i] == x && b[i] == y) return true;
  return false;
}

// The first i below n rounded down to sixteen at which, for some k below
// count, p[i + off[k][0]] and p[i + off[k][1]] are bytes[k][0][0] and
// bytes[k][1][0] (each splatted sixteen times in `bytes`), else n rounded
// down: a few strings that every match begins with, two bytes of each.
inline size_t leads_find_scalar(const char* p, size_t n, const uint8_t (*off)[2],
                                const uint8_t (*bytes)[2][16], int count) {
  const size_t blocks = n & ~size_t(15);
  for (size_t i = 0; i < blocks; ++i)
    for (int k = 0; k < count; ++k)
      if (static_cast<uint8_t>(p[i + off[k][0]]) == bytes[k][0][0] &&
          static_cast<uint8_t>(p[i + off[k][1]]) == bytes[k][1][0])
        return i;
  return blocks;
}

// The same search for `count` strings, chosen once (leads_finder).
typedef size_t (*LeadsFind)(const char* p, size_t n, const uint8_t (*off)[2], const uint8_t (*bytes)[2][16]);
template <int Count>
size_t leads_find_scalar_n(const char* p, size_t n, const uint8_t (*off)[2], const uint8_t (*bytes)[2][16]) {
  return leads_find_scalar(p, n, off, bytes, Count);
}
inline LeadsFind leads_finder_scalar(int count) {
  static const LeadsFind kinds[8] = {&leads_find_scalar_n<1>, &leads_find_scalar_n<2>, &leads_find_scalar_n<3>,
                                     &leads_find_scalar_n<4>, &leads_find_scalar_n<5>, &leads_find_scalar_n<6>,
                                     &leads_find_scalar_n<7>, &leads_find_scalar_n<8>};
  return kinds[count - 1];
}

// What the byte before a prefix candidate must be: anything, a newline
// (every match begins at a line start) or no letter (every match begins at
// a word start; the rare digit or '_' before, the candidate's own test
// turns away, as a full word test costs more in the step than it saves).
enum Before { any_before, line_before, letter_before };

inline bool is_letter(unsigned char c) { return static_cast<unsigned char>((c | 0x20) - 'a') <= 'z' - 'a'; }

// Bit i set, for i = 0 .. 63, when a[i] == x and b[i] == y, with Third
// c[i] == z as well, and before[i] is what B asks: the candidates of one
// 64-offset step of the prefix search. A literal of common bytes (`the`)
// takes three, which leave few candidates that are not the literal, where
// two leave many; `\bin` folds in its word start, which most places of
// "in" lack.
template <Before B, bool Third>
inline uint64_t prefix_mask64_scalar(const char* a, const char* b, const char* c, const char* before, char x, char y,
                                     char z) {
  uint64_t mask = 0;
  for (int i = 0; i < 64; ++i) {
    bool in = a[i] == x && b[i] == y;
    if (Third) in = in && c[i] == z;
    if (B == line_before) in = in && before[i] == '\n';
    if (B == letter_before) in = in && !is_letter(static_cast<unsigned char>(before[i]));
    mask |= static_cast<uint64_t>(in) << i;
  }
  return mask;
}

// A byte class of a few ranges, lo[r] .. lo[r] + span[r] (a class of fewer
// ranges than it has room for repeats its last one), as the matcher keeps
// it per predict level (two ranges) and for the bytes that begin an
// attempt (four). A class may also say that it is one letter in both cases
// (`folded`, the lower-case letter), which the vector forms test in two
// steps.
template <class Class>
inline bool in_class(unsigned char c, const Class& k) {
  bool in = false;
  for (size_t r = 0; r < sizeof k.lo; ++r) in = in || static_cast<uint8_t>(c - k.lo[r]) <= k.span[r];
  return in;
}

// The first i below n rounded down to sixteen at which a[i] is in class ka
// and b[i] in class kb, else n rounded down: the vector form tests sixteen
// offsets a step, and the caller tests the last few itself.
template <class Class>
inline size_t class_pair_find_scalar(const char* a, const char* b, size_t n, const Class& ka, const Class& kb) {
  const size_t blocks = n & ~size_t(15);
  for (size_t i = 0; i < blocks; ++i)
    if (in_class(static_cast<unsigned char>(a[i]), ka) && in_class(static_cast<unsigned char>(b[i]), kb)) return i;
  return blocks;
}

// The same for one class alone: the first i below n rounded down to
// sixteen at which p[i] is in class k, else n rounded down.
template <class Class>
inline size_t one_class_find_scalar(const char* p, size_t n, const Class& k) {
  const size_t blocks = n & ~size_t(15);
  for (size_t i = 0; i < blocks; ++i)
    if (in_class(static_cast<unsigned char>(p[i]), k)) return i;
  return blocks;
}

// The same with the byte after it: the first i below n rounded down to
// sixteen at which p[i] is in class k and bit p[i] * 256 + p[i + 1] of
// `pairs` is set (p[n] must be readable), else n rounded down.
inline bool pair_set(const uint64_t* pairs, unsigned char a, unsigned char b) {
  const unsigned bit = static_cast<unsigned>(a) << 8 | b;
  return (pairs[bit >> 6] >> (bit & 63) & 1) != 0;
}

template <class Class>
inline size_t one_class_pairs_find_scalar(const char* p, size_t n, const Class& k, const uint64_t* pairs) {
  const size_t blocks = n & ~size_t(15);
  for (size_t i = 0; i < blocks; ++i) {
    const unsigned char c = static_cast<unsigned char>(p[i]);
    if (in_class(c, k) && pair_set(pairs, c, static_cast<unsigned char>(p[i + 1]))) return i;
  }
  return blocks;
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

// The tests of a class, each made the fastest way: one letter in both
// cases, or the ranges it has (range_kind for one, ranges_kind for two, and
// so on). The searches are made once per kind, so that no step asks which
// test it makes.
enum ClassKind { letter_kind, range_kind, ranges_kind };

template <class Class>
inline int kind_of(const Class& k) {
  if (k.folded != 0) return letter_kind;
  int ranges = 1;
  while (ranges < static_cast<int>(sizeof k.lo) &&
         !(k.lo[ranges] == k.lo[ranges - 1] && k.span[ranges] == k.span[ranges - 1]))
    ++ranges;
  return ranges;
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


typedef __m128i Lanes;
inline Lanes load_lanes(const char* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
inline Lanes splat_lanes(uint8_t b) { return _mm_set1_epi8(static_cast<char>(b)); }
inline Lanes lanes_eq(Lanes a, Lanes b) { return _mm_cmpeq_epi8(a, b); }
inline Lanes load_splat(const uint8_t* b) { return _mm_load_si128(reinterpret_cast<const __m128i*>(b)); }
// In range: the unsigned difference from lo is at most span, that is the
// minimum of the two is the difference.
inline Lanes range_lanes_of(Lanes v, Lanes lo, Lanes span) {
  const __m128i d = _mm_sub_epi8(v, lo);
  return _mm_cmpeq_epi8(_mm_min_epu8(d, span), d);
}
inline Lanes letter_lanes_of(Lanes v, Lanes folded) {
  return _mm_cmpeq_epi8(_mm_or_si128(v, _mm_set1_epi8(0x20)), folded);
}
inline Lanes lanes_and(Lanes a, Lanes b) { return _mm_and_si128(a, b); }
inline Lanes lanes_or(Lanes a, Lanes b) { return _mm_or_si128(a, b); }
inline Lanes lanes_and_not(Lanes a, Lanes b) { return _mm_andnot_si128(b, a); }
inline uint32_t lanes_mask(Lanes l) { return static_cast<uint32_t>(_mm_movemask_epi8(l)); }
inline bool lanes_any(Lanes l) { return _mm_movemask_epi8(l) != 0; }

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

inline uint64_t mask64_of(__m128i l0, __m128i l1, __m128i l2, __m128i l3) {
  const auto bits = [](__m128i l) { return static_cast<uint64_t>(static_cast<uint32_t>(_mm_movemask_epi8(l))); };
  return bits(l0) | bits(l1) << 16 | bits(l2) << 32 | bits(l3) << 48;
}

inline uint64_t pair_mask64_vector(const char* a, const char* b, char x, char y) {
  const __m128i vx = _mm_set1_epi8(x), vy = _mm_set1_epi8(y);
  return mask64_of(pair_lanes(a, b, vx, vy), pair_lanes(a + 16, b + 16, vx, vy), pair_lanes(a + 32, b + 32, vx, vy),
                   pair_lanes(a + 48, b + 48, vx, vy));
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

// The lanes weighted by their bit within each eight, then summed pairwise
// three times: byte j of the result holds lanes 8j .. 8j + 7.
inline uint64_t mask64_of(uint8x16_t l0, uint8x16_t l1, uint8x16_t l2, uint8x16_t l3) {
  static const uint8_t weights[16] = {1, 2, 4, 8, 16, 32, 64, 128, 1, 2, 4, 8, 16, 32, 64, 128};
  const uint8x16_t w = vld1q_u8(weights);
  uint8x16_t sum = vpaddq_u8(vpaddq_u8(vandq_u8(l0, w), vandq_u8(l1, w)), vpaddq_u8(vandq_u8(l2, w), vandq_u8(l3, w)));
  sum = vpaddq_u8(sum, sum);
  return vgetq_lane_u64(vreinterpretq_u64_u8(sum), 0);
}

inline uint64_t pair_mask64_vector(const char* a, const char* b, char x, char y) {
  const uint8x16_t vx = vdupq_n_u8(static_cast<uint8_t>(x)), vy = vdupq_n_u8(static_cast<uint8_t>(y));
  return mask64_of(pair_lanes(a, b, vx, vy), pair_lanes(a + 16, b + 16, vx, vy), pair_lanes(a + 32, b + 32, vx, vy),
                   pair_lanes(a + 48, b + 48, vx, vy));
}

inline uint32_t stop_mask_vector(const char* p, const uint8_t* splat) {
  const uint8x16_t v = vld1q_u8(reinterpret_cast<const uint8_t*>(p));
  const uint8x16_t a = vorrq_u8(vceqq_u8(v, vld1q_u8(splat)), vceqq_u8(v, vld1q_u8(splat + 16)));
  const uint8x16_t b = vorrq_u8(vceqq_u8(v, vld1q_u8(splat + 32)), vceqq_u8(v, vld1q_u8(splat + 48)));
  const uint8x16_t any = vorrq_u8(vorrq_u8(a, b), vceqq_u8(v, vdupq_n_u8(0)));
  return vmaxvq_u8(any) == 0 ? 0 : lane_bits(any);
}


typedef uint8x16_t Lanes;
inline Lanes load_lanes(const char* p) { return vld1q_u8(reinterpret_cast<const uint8_t*>(p)); }
inline Lanes splat_lanes(uint8_t b) { return vdupq_n_u8(b); }
inline Lanes lanes_eq(Lanes a, Lanes b) { return vceqq_u8(a, b); }
inline Lanes load_splat(const uint8_t* b) { return vld1q_u8(b); }
inline Lanes range_lanes_of(Lanes v, Lanes lo, Lanes span) { return vcleq_u8(vsubq_u8(v, lo), span); }
inline Lanes letter_lanes_of(Lanes v, Lanes folded) { return vceqq_u8(vorrq_u8(v, vdupq_n_u8(0x20)), folded); }
inline Lanes lanes_and(Lanes a, Lanes b) { return vandq_u8(a, b); }
inline Lanes lanes_or(Lanes a, Lanes b) { return vorrq_u8(a, b); }
inline Lanes lanes_and_not(Lanes a, Lanes b) { return vbicq_u8(a, b); }
inline bool lanes_any(Lanes l) { return vmaxvq_u8(l) != 0; }
inline uint32_t lanes_mask(Lanes l) { return lanes_any(l) ? lane_bits(l) : 0; }
#else
inline bool pair_any64_vector(const char* a, const char* b, char x, char y) {
  return pair_any64_scalar(a, b, x, y);
}

template <Before B, bool Third>
inline uint64_t prefix_mask64_vector(const char* a, const char* b, const char* c, const char* before, char x, char y,
                                     char z) {
  return prefix_mask64_scalar<B, Third>(a, b, c, before, x, y, z);
}

inline uint64_t pair_mask64_vector(const char* a, const char* b, char x, char y) {
  return pair_mask64_scalar(a, b, x, y);
}

inline uint32_t pair_mask_vector(const char* a, const char* b, char x, char y) {
  return pair_mask_scalar(a, b, x, y);
}

inline uint32_t stop_mask_vector(const char* p, const uint8_t* splat) { return stop_mask_scalar(p, splat); }
template <class Class>
inline size_t class_pair_find_vector(const char* a, const char* b, size_t n, const Class& ka, const Class& kb) {
  return class_pair_find_scalar(a, b, n, ka, kb);
}

template <class Class>
inline size_t one_class_find_vector(const char* p, size_t n, const Class& k) {
  return one_class_find_scalar(p, n, k);
}

inline size_t leads_find_vector(const char* p, size_t n, const uint8_t (*off)[2],
                                const uint8_t (*bytes)[2][16], int count) {
  return leads_find_scalar(p, n, off, bytes, count);
}

template <class Class>
inline size_t one_class_pairs_find_vector(const char* p, size_t n, const Class& k, const uint64_t* pairs) {
  return one_class_pairs_find_scalar(p, n, k, pairs);
}
#endif

#if defined(TARNIK_HAVE_VECTOR)
// Letters of either case: bit 5 set makes a capital its lower-case letter.
inline Lanes any_letter_lanes(Lanes v) {
  return range_lanes_of(lanes_or(v, splat_lanes(0x20)), splat_lanes('a'), splat_lanes(25));
}

// The newline goes in before the four steps are joined, as it leaves
// nearly nothing; the letter test, which costs more than the bytes it
// follows, only where they found something.
template <Before B, bool Third>
inline uint64_t prefix_mask64_vector(const char* a, const char* b, const char* c, const char* before, char x, char y,
                                     char z) {
  const Lanes vx = splat_lanes(static_cast<uint8_t>(x)), vy = splat_lanes(static_cast<uint8_t>(y));
  const Lanes vz = splat_lanes(static_cast<uint8_t>(z));
  Lanes lanes[4];
  for (int k = 0; k < 4; ++k) {
    Lanes l = lanes_and(lanes_eq(load_lanes(a + 16 * k), vx), lanes_eq(load_lanes(b + 16 * k), vy));
    if constexpr (Third) l = lanes_and(l, lanes_eq(load_lanes(c + 16 * k), vz));
    if constexpr (B == line_before) l = lanes_and(l, lanes_eq(load_lanes(before + 16 * k), splat_lanes('\n')));
    lanes[k] = l;
  }
  if (!lanes_any(lanes_or(lanes_or(lanes[0], lanes[1]), lanes_or(lanes[2], lanes[3])))) return 0;
  if constexpr (B == letter_before)
    for (int k = 0; k < 4; ++k) lanes[k] = lanes_and_not(lanes[k], any_letter_lanes(load_lanes(before + 16 * k)));
  return mask64_of(lanes[0], lanes[1], lanes[2], lanes[3]);
}

// A class's test with its bounds splatted once, before a search's loop:
// made at each step, four ranges' bounds take more registers than there
// are, and the compiler builds them again at every step.
template <int Kind>
struct ClassLanes {
  static constexpr int ranges = Kind == letter_kind ? 1 : Kind;
  Lanes lo[ranges];
  Lanes span[ranges];
  template <class Class>
  explicit ClassLanes(const Class& k) {
    // A class with room for fewer ranges than Kind is never searched as
    // one of Kind, but the search is made for it: it repeats its last.
    constexpr int room = static_cast<int>(sizeof k.lo);
    for (int r = 0; r < ranges; ++r) {
      const int q = r < room ? r : room - 1;
      lo[r] = splat_lanes(Kind == letter_kind ? k.folded : k.lo[q]);
      span[r] = splat_lanes(k.span[q]);
    }
  }
  Lanes of(const char* p) const {
    const Lanes v = load_lanes(p);
    if constexpr (Kind == letter_kind) {
      return letter_lanes_of(v, lo[0]);
    } else {
      Lanes lanes = range_lanes_of(v, lo[0], span[0]);
      for (int r = 1; r < ranges; ++r) lanes = lanes_or(lanes, range_lanes_of(v, lo[r], span[r]));
      return lanes;
    }
  }
};

template <int KindA, int KindB, class Class>
inline size_t class_pair_find_of(const char* a, const char* b, size_t n, const Class& ka, const Class& kb) {
  const ClassLanes<KindA> ta(ka);
  const ClassLanes<KindB> tb(kb);
  size_t i = 0;
  // Long stretches without a candidate go 64 offsets at a time, with the
  // text asked for ahead, as the prefix search does.
  for (; i + 64 <= n; i += 64) {
    __builtin_prefetch(a + i + prefetch_distance);
    Lanes any = lanes_and(ta.of(a + i), tb.of(b + i));
    for (size_t j = 16; j < 64; j += 16) any = lanes_or(any, lanes_and(ta.of(a + i + j), tb.of(b + i + j)));
    if (lanes_any(any)) break;
  }
  for (; i + 16 <= n; i += 16) {
    const uint32_t mask = lanes_mask(lanes_and(ta.of(a + i), tb.of(b + i)));
    if (mask != 0) return i + static_cast<size_t>(__builtin_ctz(mask));
  }
  return i;
}

template <class Class>
inline size_t class_pair_find_vector(const char* a, const char* b, size_t n, const Class& ka, const Class& kb) {
  static_assert(sizeof ka.lo == 2, "the pair searches take two ranges");
  switch (kind_of(ka) * 3 + kind_of(kb)) {
    case 0: return class_pair_find_of<letter_kind, letter_kind>(a, b, n, ka, kb);
    case 1: return class_pair_find_of<letter_kind, range_kind>(a, b, n, ka, kb);
    case 2: return class_pair_find_of<letter_kind, ranges_kind>(a, b, n, ka, kb);
    case 3: return class_pair_find_of<range_kind, letter_kind>(a, b, n, ka, kb);
    case 4: return class_pair_find_of<range_kind, range_kind>(a, b, n, ka, kb);
    case 5: return class_pair_find_of<range_kind, ranges_kind>(a, b, n, ka, kb);
    case 6: return class_pair_find_of<ranges_kind, letter_kind>(a, b, n, ka, kb);
    case 7: return class_pair_find_of<ranges_kind, range_kind>(a, b, n, ka, kb);
    default: return class_pair_find_of<ranges_kind, ranges_kind>(a, b, n, ka, kb);
  }
}

// One class's bytes stand closer together than a pair's: 32 bytes a step,
// whose two masks tell where without a second look.
template <int Kind, class Class>
inline size_t one_class_find_of(const char* p, size_t n, const Class& k) {
  const ClassLanes<Kind> t(k);
  size_t i = 0;
  // Three or four ranges' bounds and two steps' lanes take more registers
  // than SSE2 has: such a class goes a step at a time.
  if constexpr (Kind >= 3) {
    for (; i + 16 <= n; i += 16) {
      const uint32_t mask = lanes_mask(t.of(p + i));
      if (mask != 0) return i + static_cast<size_t>(__builtin_ctz(mask));
    }
    return i;
  }
  for (; i + 32 <= n; i += 32) {
    const Lanes l0 = t.of(p + i), l1 = t.of(p + i + 16);
    if (!lanes_any(lanes_or(l0, l1))) continue;
    const uint32_t mask = lanes_mask(l0) | lanes_mask(l1) << 16;
    return i + static_cast<size_t>(__builtin_ctz(mask));
  }
  if (i + 16 <= n) {
    const uint32_t mask = lanes_mask(t.of(p + i));
    if (mask != 0) return i + static_cast<size_t>(__builtin_ctz(mask));
    i += 16;
  }
  return i;
}

// The strings' bytes are read from their splats at each step: sixteen of
// them take every register there is. With the count known the turns over
// the strings unroll; where all strings take their two bytes at the same
// offsets (`the|and|of`: the first two), the text is loaded once a step.
template <int Count, bool Same>
inline size_t leads_find_n(const char* p, size_t n, const uint8_t (*off)[2], const uint8_t (*bytes)[2][16]) {
  size_t o0[Count], o1[Count];
  for (int k = 0; k < Count; ++k) {
    o0[k] = off[k][0];
    o1[k] = off[k][1];
  }
  size_t i = 0;
  for (; i + 16 <= n; i += 16) {
    Lanes a = load_lanes(p + i + o0[0]), b = load_lanes(p + i + o1[0]);
    Lanes any = lanes_and(lanes_eq(a, load_splat(bytes[0][0])), lanes_eq(b, load_splat(bytes[0][1])));
    for (int k = 1; k < Count; ++k) {
      if (!Same) {
        a = load_lanes(p + i + o0[k]);
        b = load_lanes(p + i + o1[k]);
      }
      any = lanes_or(any, lanes_and(lanes_eq(a, load_splat(bytes[k][0])), lanes_eq(b, load_splat(bytes[k][1]))));
    }
    const uint32_t mask = lanes_mask(any);
    if (mask != 0) return i + static_cast<size_t>(__builtin_ctz(mask));
  }
  return i;
}

// The search for a count of strings and whether their offsets agree,
// chosen once for the strings (leads_finder).
inline LeadsFind leads_finder_vector(const uint8_t (*off)[2], int count) {
  static const LeadsFind same[8] = {&leads_find_n<1, true>, &leads_find_n<2, true>, &leads_find_n<3, true>,
                                    &leads_find_n<4, true>, &leads_find_n<5, true>, &leads_find_n<6, true>,
                                    &leads_find_n<7, true>, &leads_find_n<8, true>};
  static const LeadsFind apart[8] = {&leads_find_n<1, false>, &leads_find_n<2, false>, &leads_find_n<3, false>,
                                     &leads_find_n<4, false>, &leads_find_n<5, false>, &leads_find_n<6, false>,
                                     &leads_find_n<7, false>, &leads_find_n<8, false>};
  bool agree = true;
  for (int k = 1; k < count; ++k) agree = agree && off[k][0] == off[0][0] && off[k][1] == off[0][1];
  return (agree ? same : apart)[count - 1];
}

inline size_t leads_find_vector(const char* p, size_t n, const uint8_t (*off)[2],
                                const uint8_t (*bytes)[2][16], int count) {
  return leads_finder_vector(off, count)(p, n, off, bytes);
}

// The class's lanes of a step, each then tested with the byte after it in
// the pairs' bits: most candidates of a class of capitals are not the
// first two bytes of an attempt, and a test here costs less than a return
// to the pass over the text for each.
template <int Kind, class Class>
inline size_t one_class_pairs_find_of(const char* p, size_t n, const Class& k, const uint64_t* pairs) {
  const ClassLanes<Kind> t(k);
  size_t i = 0;
  for (; i + 16 <= n; i += 16) {
    uint32_t mask = lanes_mask(t.of(p + i));
    if (mask == 0) continue;
    uint32_t hits = 0;
    for (; mask != 0; mask &= mask - 1) {
      const unsigned j = static_cast<unsigned>(__builtin_ctz(mask));
      hits |= static_cast<uint32_t>(pair_set(pairs, static_cast<unsigned char>(p[i + j]),
                                             static_cast<unsigned char>(p[i + j + 1])))
              << j;
    }
    if (hits != 0) return i + static_cast<size_t>(__builtin_ctz(hits));
  }
  return i;
}

template <class Class>
inline size_t one_class_pairs_find_vector(const char* p, size_t n, const Class& k, const uint64_t* pairs) {
  static_assert(sizeof k.lo <= 4, "a search for each number of ranges");
  switch (kind_of(k)) {
    case letter_kind: return one_class_pairs_find_of<letter_kind>(p, n, k, pairs);
    case 1: return one_class_pairs_find_of<1>(p, n, k, pairs);
    case 2: return one_class_pairs_find_of<2>(p, n, k, pairs);
    case 3: return one_class_pairs_find_of<3>(p, n, k, pairs);
    default: return one_class_pairs_find_of<4>(p, n, k, pairs);
  }
}

template <class Class>
inline size_t one_class_find_vector(const char* p, size_t n, const Class& k) {
  static_assert(sizeof k.lo <= 4, "a search for each number of ranges");
  switch (kind_of(k)) {
    case letter_kind: return one_class_find_of<letter_kind>(p, n, k);
    case 1: return one_class_find_of<1>(p, n, k);
    case 2: return one_class_find_of<2>(p, n, k);
    case 3: return one_class_find_of<3>(p, n, k);
    default: return one_class_find_of<4>(p, n, k);
  }
}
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

// The search of `count` strings at offsets `off`, chosen once for them.
inline LeadsFind leads_finder(const uint8_t (*off)[2], int count) {
#if defined(TARNIK_HAVE_VECTOR) && !(defined(TARNIK_SCALAR) && TARNIK_SCALAR)
  return leads_finder_vector(off, count);
#else
  (void)off;
  return leads_finder_scalar(count);
#endif
}

template <Before B, bool Third>
inline uint64_t prefix_mask64(const char* a, const char* b, const char* c, const char* before, char x, char y, char z) {
#if defined(TARNIK_SCALAR) && TARNIK_SCALAR
  return prefix_mask64_scalar<B, Third>(a, b, c, before, x, y, z);
#else
  return prefix_mask64_vector<B, Third>(a, b, c, before, x, y, z);
#endif
}

// Three filter bytes with no test of the byte before (the required
// literal's filter).
inline uint64_t triple_mask64(const char* a, const char* b, const char* c, char x, char y, char z) {
  return prefix_mask64<any_before, true>(a, b, c, a, x, y, z);
}

inline uint64_t pair_mask64(const char* a, const char* b, char x, char y) {
#if defined(TARNIK_SCALAR) && TARNIK_SCALAR
  return pair_mask64_scalar(a, b, x, y);
#else
  return pair_mask64_vector(a, b, x, y);
#endif
}

template <class Class>
inline size_t class_pair_find(const char* a, const char* b, size_t n, const Class& ka, const Class& kb) {
#if defined(TARNIK_SCALAR) && TARNIK_SCALAR
  return class_pair_find_scalar(a, b, n, ka, kb);
#else
  return class_pair_find_vector(a, b, n, ka, kb);
#endif
}

template <class Class>
inline size_t one_class_find(const char* p, size_t n, const Class& k) {
#if defined(TARNIK_SCALAR) && TARNIK_SCALAR
  return one_class_find_scalar(p, n, k);
#else
  return one_class_find_vector(p, n, k);
#endif
}

template <class Class>
inline size_t one_class_pairs_find(const char* p, size_t n, const Class& k, const uint64_t* pairs) {
#if defined(TARNIK_SCALAR) && TARNIK_SCALAR
  return one_class_pairs_find_scalar(p, n, k, pairs);
#else
  return one_class_pairs_find_vector(p, n, k, pairs);
#endif
}

}  // namespace simd
}  // namespace tarnik
