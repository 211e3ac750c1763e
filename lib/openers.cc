// Openers: the bytes on which find's start state has an edge, the only
// bytes that begin an attempt living past its first byte. Where the start
// sets stand empty no attempt is alive, so the pass over the text may go
// straight to the next opener. When the openers form a small class of
// bytes that are rare in ordinary text (capitals, a letter in both cases,
// a few signs), a vector step tests sixteen bytes for them at once; a class
// that stands at every few bytes (blanks, small letters) finds a candidate
// at nearly every step, and the loop of lookups is faster there.
#include "byte_classes.h"
#include "edge_scan.h"
#include "simd.h"
#include "tarnik/matcher"

namespace tarnik {

using namespace edge_scan;

void Matcher::select_openers() {
  StartSets& s = start_sets;
  bool opens[256];
  for (int b = 0; b < 256; ++b) opens[b] = edge_target(s.code, find_edge(s.code, 0, b)) != halt_target;
  unsigned score = 0;
  s.openers = byte_classes::rare_class_of([&opens](int b) { return opens[b]; }, s.opener, score);
}

// The first opener from p on, or the place where fewer than sixteen bytes
// are left, which the caller's lookups test one by one.
size_t Matcher::opener_candidate(size_t p) const {
  return p + simd::one_class_find(buffer + p, end - p, start_sets.opener);
}

}  // namespace tarnik
