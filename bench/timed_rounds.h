// Shared by the find and scan drivers: five rounds of a matcher over an
// in-memory text, each with a fresh matcher on the text in place, and the
// line they print, "<count> <best ms> <MB/s>".
#pragma once
#include <chrono>
#include <cstdio>
#include <vector>

#include "tarnik/matcher"

// `count` runs the matcher to the end of the text and gives what it counted.
template <class Count>
void print_timed_rounds(const tarnik::Pattern& pattern, std::vector<char>& text, Count&& count) {
  const size_t size = text.size() - 1;
  long counted = 0;
  double best = 1e30;
  for (int round = 0; round < 5; ++round) {
    auto start = std::chrono::steady_clock::now();
    tarnik::Matcher m(&pattern);
    m.adopt_buffer(text.data(), text.size());
    counted = count(m);
    double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    if (ms < best) best = ms;
  }
  std::printf("%ld %.2f %.0f\n", counted, best, size / 1e3 / best);
}

// The scan of a lexer's loop: a token per match, one byte passed over where
// no rule matches. It scans as the lexer scaffold does for a matcher of
// its own class: inline, keeping the position from one token to the next.
inline long count_tokens(tarnik::Matcher& m) {
  long n = 0;
  size_t at = m.position;
  for (;;) {
    if (m.scan_token(at) != 0) {
      ++n;
    } else if (m.next_char() == -1) {
      return n;
    } else {
      at = m.position;
    }
  }
}
