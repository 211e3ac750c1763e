// Openers: the bytes on which find's start state has an edge, the only
// bytes that begin an attempt living past its first byte. Where the start
// sets stand empty no attempt is alive, so the pass over the text may go
// straight to the next opener. When the openers form a small class of
// bytes that are rare in ordinary text (capitals, a letter in both cases,
// a few signs), a vector step tests sixteen bytes for them at once; a class
// that stands at every few bytes (blanks, small letters) finds a candidate
// at nearly every step, and the loop of lookups is faster there. Where the
// bytes on which an opener's attempt lives on are a class that keeps out
// most bytes (a capital followed by a capital or a blank), the search
// tests the two bytes together.
#include <algorithm>
#include <vector>

#include "byte_classes.h"
#include "edge_scan.h"
#include "simd.h"
#include "tarnik/matcher"

namespace tarnik {

using namespace edge_scan;

void Matcher::select_openers() {
  StartSets& s = start_sets;
  bool opens[256];
  bool first_accepts = false;
  std::vector<size_t> seconds;  // the states after an opener
  for (int b = 0; b < 256; ++b) {
    const size_t target = edge_target(s.code, find_edge(s.code, 0, b));
    opens[b] = target != halt_target;
    if (!opens[b]) continue;
    first_accepts = first_accepts || accepts_at(s.code, target);
    if (std::find(seconds.begin(), seconds.end(), target) == seconds.end()) seconds.push_back(target);
  }
  unsigned score = 0;
  s.openers = byte_classes::rare_class_of([&opens](int b) { return opens[b]; }, s.opener, score);
  // The bytes after an opener on which its attempt lives: where they keep
  // out most bytes, an opener followed by another byte begins no attempt
  // past the two, and the search tests both. An attempt that accepts after
  // one byte ends at its opener, which must then be found alone.
  s.opener_pair = false;
  if (!s.openers || first_accepts || simd::kind_of(s.opener) > 2) return;
  bool follows[256];
  for (int c = 0; c < 256; ++c) {
    follows[c] = false;
    for (size_t i = 0; i < seconds.size() && !follows[c]; ++i)
      follows[c] = edge_target(s.code, find_edge(s.code, seconds[i], c)) != halt_target;
  }
  LevelClass& first = s.pair_classes[0];
  LevelClass& second = s.pair_classes[1];
  if (!byte_classes::class_of([&opens](int b) { return opens[b]; }, first, score) ||
      !byte_classes::class_of([&follows](int b) { return follows[b]; }, second, score) ||
      score > byte_classes::most_common)
    return;
  first.level = 0;
  second.level = 1;
  s.opener_pair = true;
}

// The first opener from p on (with a byte after it on which its attempt
// lives, where the search tests both), or the place where fewer than
// sixteen bytes are left, which the caller's lookups test one by one.
size_t Matcher::opener_candidate(size_t p) const {
  const StartSets& s = start_sets;
  if (!s.opener_pair) return p + simd::one_class_find(buffer + p, end - p, s.opener);
  if (end - p < 17) return p;
  return p + simd::class_pair_find(buffer + p, buffer + p + 1, end - p - 1, s.pair_classes[0], s.pair_classes[1]);
}

}  // namespace tarnik
