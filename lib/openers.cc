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
// tests the two bytes together, and else each opener it finds with the
// byte after it; where every attempt begins with one of a few strings, two
// bytes of each.
#include <algorithm>
#include <vector>

#include "byte_classes.h"
#include "edge_scan.h"
#include "simd.h"
#include "tarnik/matcher"

namespace tarnik {

using namespace edge_scan;

// The bytes an opener may go on with, on average, for the search to test
// the pairs.
constexpr size_t max_follows = 4;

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
  s.opener_follows.clear();
  if (!s.openers || first_accepts) return;
  if (simd::kind_of(s.opener) <= 2) {
    bool follows[256];
    for (int c = 0; c < 256; ++c) {
      follows[c] = false;
      for (size_t i = 0; i < seconds.size() && !follows[c]; ++i)
        follows[c] = edge_target(s.code, find_edge(s.code, seconds[i], c)) != halt_target;
    }
    LevelClass& first = s.pair_classes[0];
    LevelClass& second = s.pair_classes[1];
    if (byte_classes::class_of([&opens](int b) { return opens[b]; }, first, score) &&
        byte_classes::class_of([&follows](int b) { return follows[b]; }, second, score) &&
        score <= byte_classes::most_common) {
      first.level = 0;
      second.level = 1;
      s.opener_pair = true;
      return;
    }
  }
  // The openers' pairs as they are (the names of an alternation: each
  // capital with the letters its names go on with). A wider class of
  // fewer ranges (all capitals) measured slower: its candidates' tests
  // are branches that the processor mispredicts.
  // Only where an opener goes on with a few bytes, not with every small
  // letter (`[A-Z][a-z]+ing`), where the test would pass nearly every one.
  s.opener_follows.assign(256 * 256 / 64, 0);
  size_t openers = 0, pairs = 0;
  for (int b = 0; b < 256; ++b) {
    if (!opens[b]) continue;
    ++openers;
    const size_t second = edge_target(s.code, find_edge(s.code, 0, b));
    for (int c = 0; c < 256; ++c)
      if (edge_target(s.code, find_edge(s.code, second, c)) != halt_target) {
        const unsigned bit = static_cast<unsigned>(b) << 8 | static_cast<unsigned>(c);
        s.opener_follows[bit >> 6] |= uint64_t(1) << (bit & 63);
        ++pairs;
      }
  }
  if (pairs > max_follows * openers) s.opener_follows.clear();
}

// Lead strings: the strings of the first `depth` bytes (four, else three
// or two) that every attempt living past them begins with, where they are
// at most max_leads and no attempt accepts within them (a shorter match
// begins with none of them). Two bytes of each, the rarest, keep out more
// places than the class of their first bytes does: an alternation of
// common words begins at a few of the small letters' pairs, not at every
// small letter.
void Matcher::select_leads() {
  StartSets& s = start_sets;
  s.leads = 0;
  // A rare class of openers is searched faster than two bytes of each of
  // several strings (the names of an alternation begin with a few of the
  // capitals): the strings only where the openers are common bytes.
  if (s.openers) return;
  struct Lead {
    size_t state;
    unsigned char bytes[4];
  };
  for (int depth = 4; depth >= 2; --depth) {
    std::vector<Lead> leads{{0, {}}};
    bool few = true;
    for (int d = 0; d < depth && few && !leads.empty(); ++d) {
      std::vector<Lead> longer;
      for (const Lead& lead : leads) {
        for (int b = 0; b < 256 && few; ++b) {
          const size_t target = edge_target(s.code, find_edge(s.code, lead.state, b));
          if (target == halt_target) continue;
          Lead next = lead;
          next.state = target;
          next.bytes[d] = static_cast<unsigned char>(b);
          longer.push_back(next);
          few = longer.size() <= StartSets::max_leads && (d + 1 == depth || !accepts_at(s.code, target));
        }
      }
      leads.swap(longer);
    }
    if (!few || leads.empty()) continue;
    for (size_t k = 0; k < leads.size(); ++k) {
      uint16_t r1, r2;
      byte_classes::rarest_pair(leads[k].bytes, static_cast<size_t>(depth), r1, r2);
      const uint16_t off[2] = {r1, r2};
      for (int j = 0; j < 2; ++j) {
        s.lead_off[k][j] = static_cast<uint8_t>(off[j]);
        std::fill(s.lead_bytes[k][j], s.lead_bytes[k][j] + 16, leads[k].bytes[off[j]]);
      }
    }
    s.leads = static_cast<uint8_t>(leads.size());
    s.lead_find = simd::leads_finder(s.lead_off, s.leads);
    s.lead_depth = static_cast<uint8_t>(depth);
    return;
  }
}

// The first opener from p on (with a byte after it on which its attempt
// lives, where the search tests both), or the place where fewer than
// sixteen bytes are left, which the caller's lookups test one by one.
size_t Matcher::opener_candidate(size_t p) const {
  const StartSets& s = start_sets;
  if (s.leads != 0) {
    if (end - p < s.lead_depth + 15u) return p;
    return p + s.lead_find(buffer + p, end - p - s.lead_depth + 1, s.lead_off, s.lead_bytes);
  }
  if (!s.opener_follows.empty()) {
    if (end - p < 17) return p;
    return p + simd::one_class_pairs_find(buffer + p, end - p - 1, s.opener, s.opener_follows.data());
  }
  if (!s.opener_pair) return p + simd::one_class_find(buffer + p, end - p, s.opener);
  if (end - p < 17) return p;
  return p + simd::class_pair_find(buffer + p, buffer + p + 1, end - p - 1, s.pair_classes[0], s.pair_classes[1]);
}

}  // namespace tarnik
