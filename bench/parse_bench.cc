// Times the regex parser alone on regexes that grow: keyword lists of plain
// alternatives (which go into the trie) up to 100,000 bytes, parsed
// alternatives of the same size, and bounded repeats up to the span limit
// and up to the cap on copied positions. Prints, per size, the best time of
// a few runs and the time per unit built (trie node or follow-map entry plus
// position), which stays flat when the parse is linear in what it builds.
#include <sys/time.h>

#include <cstdio>
#include <functional>
#include <string>

#include "tarnik/pattern"

namespace {

const tarnik::Pattern::Opcode halt_table[1] = {0x00FFFFFF};

// Holds a regex and runs the parse alone.
struct Parse : tarnik::Pattern {
  explicit Parse(const std::string& text) : Pattern(halt_table) {
    regex = text;
    read_options(nullptr);
  }
  // Units built: trie nodes, follow entries and the positions they hold.
  size_t run() {
    PosSet start;
    FollowMap follow;
    ModifierMap modifiers;
    LookaheadMap lookahead;
    parse_regex(start, follow, modifiers, lookahead);
    size_t units = follow.size() + start.size();
    for (const auto& entry : follow)
      units += entry.second.size();
    if (!trie.blocks.empty())
      units += (trie.blocks.size() - 1) * StringTrie::BLOCK + trie.fill;
    return units;
  }
};

double now_ms() {
  timeval t;
  gettimeofday(&t, nullptr);
  return t.tv_sec * 1000.0 + t.tv_usec / 1000.0;
}

void measure(const char* what, const std::function<std::string(size_t)>& make,
             const size_t* sizes, size_t count) {
  printf("%s\n%12s %12s %12s %12s\n", what, "size", "units", "best ms", "ns/unit");
  for (size_t k = 0; k < count; ++k) {
    std::string text = make(sizes[k]);
    double best = 1e30;
    size_t units = 0;
    for (int run = 0; run < 3; ++run) {
      Parse p(text);
      double t0 = now_ms();
      units = p.run();
      double t = now_ms() - t0;
      if (t < best)
        best = t;
    }
    printf("%12zu %12zu %12.2f %12.1f\n", sizes[k], units, best, best * 1e6 / units);
  }
  printf("\n");
}

// Alternatives "k0|k1|k2|..." of about n bytes.
std::string keywords(size_t n, const char* suffix) {
  std::string text;
  for (size_t k = 0; text.size() < n; ++k)
    text += (k > 0 ? "|k" : "k") + std::to_string(k) + suffix;
  return text;
}

}  // namespace

int main() {
  const size_t bytes[] = {12500, 25000, 50000, 100000};
  measure("plain alternatives (trie)", [](size_t n) { return keywords(n, ""); }, bytes, 4);
  measure("parsed alternatives (positions)", [](size_t n) { return keywords(n, "."); }, bytes,
          4);
  const size_t counts[] = {8192, 16384, 32768, 65535};
  measure("a{m}, up to the span limit",
          [](size_t m) { return "a{" + std::to_string(m) + "}"; }, counts, 4);
  const size_t copies[] = {200, 400, 800, 1600};
  measure("(<300 bytes>){m}, up to the cap on copied positions",
          [](size_t m) { return "(" + std::string(300, 'x') + "){" + std::to_string(m) + "}"; },
          copies, 4);
  return 0;
}
