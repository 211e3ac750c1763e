// Test helpers for the matcher: an assembler of opcode tables from a list of
// states (so that tests state a DFA, not its words), a matcher whose reads
// hand out at most k bytes, and a loop that collects every find match.
#pragma once
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <map>
#include <set>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "tarnik/matcher"

namespace testing_matcher {

using Opcode = tarnik::Pattern::Opcode;

constexpr int halt = -1;

struct Edge {
  int lo, hi, target;  // target: a state number or halt
};

struct MetaEdge {
  int meta, target;  // meta: 0x101 .. 0x10D
};

struct State {
  size_t take = 0;    // rule accepted here, 0 for none
  bool redo = false;  // accepts a negative pattern
  std::vector<uint32_t> tails, heads;
  std::vector<MetaEdge> metas;
  std::vector<Edge> edges;
};

// Encodes the states in the word order of a compiled table: accept word,
// TAIL and HEAD words, meta edges (highest code first), byte edges by
// descending lo with the halt edge that covers the bytes no edge takes.
// With `far`, every target goes through a FAR word.
inline std::vector<Opcode> assemble(const std::vector<State>& states, bool far = false) {
  struct Word {
    uint32_t kind;  // 0 plain, 1 edge (target state), 2 meta edge (target state)
    uint32_t value;
    int target;
  };
  std::vector<std::vector<Word>> words(states.size());
  for (size_t i = 0; i < states.size(); ++i) {
    const State& s = states[i];
    std::vector<Word>& out = words[i];
    if (s.redo)
      out.push_back({0, 0xFD000000u, 0});
    else if (s.take != 0)
      out.push_back({0, 0xFE000000u | static_cast<uint32_t>(s.take), 0});
    std::vector<uint32_t> tails = s.tails, heads = s.heads;
    std::sort(tails.begin(), tails.end());
    std::sort(heads.begin(), heads.end());
    for (uint32_t n : tails) out.push_back({0, 0xFC000000u | n, 0});
    for (uint32_t n : heads) out.push_back({0, 0xFB000000u | n, 0});
    std::vector<MetaEdge> metas = s.metas;
    std::sort(metas.begin(), metas.end(), [](const MetaEdge& a, const MetaEdge& b) { return a.meta > b.meta; });
    for (const MetaEdge& m : metas)
      out.push_back({2, static_cast<uint32_t>(m.meta - 0x100) << 24, m.target});
    std::vector<Edge> edges = s.edges;
    std::sort(edges.begin(), edges.end(), [](const Edge& a, const Edge& b) { return a.lo < b.lo; });
    int x = 0;
    for (const Edge& e : edges)
      if (e.lo == x) x = e.hi + 1;
    if (x <= 0xFF) edges.push_back({x, 0xFF, halt});
    std::stable_sort(edges.begin(), edges.end(), [](const Edge& a, const Edge& b) { return a.lo > b.lo; });
    for (const Edge& e : edges)
      out.push_back({1, (static_cast<uint32_t>(e.lo) << 24) | (static_cast<uint32_t>(e.hi) << 16), e.target});
  }
  // Word index of each state, counting the FAR words.
  std::vector<uint32_t> index(states.size() + 1, 0);
  for (size_t i = 0; i < states.size(); ++i) {
    uint32_t n = 0;
    for (const Word& w : words[i]) n += (w.kind != 0 && far && w.target != halt) ? 2 : 1;
    index[i + 1] = index[i] + n;
  }
  std::vector<Opcode> code;
  for (size_t i = 0; i < states.size(); ++i) {
    for (const Word& w : words[i]) {
      if (w.kind == 0) {
        code.push_back(w.value);
      } else if (w.target == halt) {
        code.push_back(w.value | 0xFFFF);
      } else if (far) {
        code.push_back(w.value | 0xFFFE);
        code.push_back(0xFF000000u | index[w.target]);
      } else {
        code.push_back(w.value | index[w.target]);
      }
    }
  }
  return code;
}

// A pattern over an assembled table, which it keeps alive.
struct TablePattern {
  std::vector<Opcode> code;
  std::unique_ptr<tarnik::Pattern> pattern;
  explicit TablePattern(const std::vector<State>& states, bool far = false)
      : code(assemble(states, far)), pattern(new tarnik::Pattern(code.data())) {}
  tarnik::Pattern& operator*() { return *pattern; }
  tarnik::Pattern* operator->() { return pattern.get(); }
  tarnik::Pattern* get() { return pattern.get(); }
};

// A DFA for a list of literal strings, rule i + 1 for string i: a trie whose
// nodes accept the lowest rule ending there.
inline std::vector<State> trie_states(const std::vector<std::string>& words) {
  std::vector<State> states(1);
  for (size_t r = 0; r < words.size(); ++r) {
    int at = 0;
    for (unsigned char c : words[r]) {
      int next = -1;
      for (const Edge& e : states[at].edges)
        if (e.lo == c) next = e.target;
      if (next < 0) {
        next = static_cast<int>(states.size());
        states[at].edges.push_back({c, c, next});
        states.emplace_back();
      }
      at = next;
    }
    if (states[at].take == 0) states[at].take = r + 1;
  }
  return states;
}

// A matcher whose reads return at most `chunk` bytes, whatever is asked.
// With `bitap_only`, a search without a prefix never uses the vector filter
// on level classes, so that the bitap scan is what runs.
class ChunkedMatcher : public tarnik::Matcher {
 public:
  ChunkedMatcher(const tarnik::Pattern* p, const tarnik::Input& input, size_t chunk_size,
                 const char* opts = nullptr, bool bitap_only = false)
      : tarnik::Matcher(p, input, opts), chunk(chunk_size) {
    if (bitap_only && p != nullptr) {
      prepare_search();
      level_classes = 0;
    }
  }
  size_t get(char* s, size_t n) override {
    ++reads;
    asked_max = std::max(asked_max, n);
    return tarnik::Matcher::get(s, std::min(n, chunk));
  }
  size_t chunk;
  size_t reads = 0;
  size_t asked_max = 0;
};

struct Found {
  size_t rule, offset, length;
  bool operator==(const Found& o) const {
    return rule == o.rule && offset == o.offset && length == o.length;
  }
};

// Every match that find returns, with its offset in the whole input.
inline std::vector<Found> find_all(tarnik::Matcher& m, size_t limit = 1000000) {
  std::vector<Found> out;
  while (out.size() < limit) {
    size_t rule = m.find();
    if (rule == 0) break;
    out.push_back({rule, m.shifted_total + static_cast<size_t>(m.text - m.buffer), m.length});
  }
  return out;
}

// The prefix and predict-match fields that the compiler's analysis gives a
// DFA of byte edges: the literal prefix walk from the start state, then up
// to eight levels of which bytes and byte hashes can follow it.
inline void predict_from_states(const std::vector<State>& st, tarnik::Pattern& p) {
  typedef std::map<int, std::set<uint16_t>> Level;
  auto accepts = [&](int s) { return st[s].take != 0 || st[s].redo; };
  p.prefix_len = 0;
  p.one_string = true;
  int q = 0;
  for (;;) {
    if (accepts(q)) break;
    const State& s = st[q];
    if (s.edges.size() != 1 || !s.metas.empty() || s.edges[0].lo != s.edges[0].hi) {
      p.one_string = false;
      break;
    }
    if (p.prefix_len == 255) {
      p.one_string = false;
      break;
    }
    p.prefix[p.prefix_len++] = static_cast<uint8_t>(s.edges[0].lo);
    if (s.edges[0].target == halt) {
      p.one_string = false;
      break;
    }
    q = s.edges[0].target;
  }
  if (accepts(q) && (!st[q].edges.empty() || !st[q].metas.empty())) p.one_string = false;
  p.min_len = 0;
  std::memset(p.bitap, 0xFF, sizeof p.bitap);
  std::memset(p.hash_bits, 0xFF, sizeof p.hash_bits);
  std::memset(p.hash_pairs, 0xFF, sizeof p.hash_pairs);
  if (accepts(q)) return;
  p.min_len = 8;
  // Judging an edge's target: stop when a match can end there (or cannot be
  // predicted further), followed when the levels go on through it.
  auto judge = [&](int t, bool& stop, bool& followed) {
    stop = t == halt || accepts(t);
    followed = t != halt;
    if (t == halt) return;
    if (!accepts(t) && !st[t].metas.empty()) {
      stop = true;
      if (st[t].edges.empty()) followed = false;
    }
    if (accepts(t) && st[t].edges.empty() && st[t].metas.empty()) followed = false;
  };
  Level next;
  if (!st[q].metas.empty()) {
    p.min_len = 0;
    return;
  }
  for (const Edge& e : st[q].edges) {
    bool stop, followed;
    judge(e.target, stop, followed);
    if (stop) p.min_len = 1;
    for (int c = e.lo; c <= e.hi; ++c) {
      p.bitap[c] &= ~1;
      p.hash_bits[c] &= ~1;
      if (stop) p.hash_pairs[c] &= ~0x80;
      p.hash_pairs[c] &= ~0x40;
      if (followed) next[e.target].insert(static_cast<uint16_t>(c));
    }
  }
  for (size_t k = 1; k < 8; ++k) {
    Level level;
    level.swap(next);
    for (const auto& entry : level) {
      for (const Edge& e : st[entry.first].edges) {
        const int t = k == 7 ? halt : e.target;
        bool stop, followed;
        judge(t, stop, followed);
        if (stop && p.min_len > k) p.min_len = k + 1;
        if (k >= 4 && k > p.min_len) continue;
        for (int c = e.lo; c <= e.hi; ++c) {
          if (k <= p.min_len) p.bitap[c] &= static_cast<uint8_t>(~(1u << k));
          for (uint16_t h : entry.second) {
            const uint16_t h2 = static_cast<uint16_t>(((h << 3) ^ c) & 0xFFF);
            p.hash_bits[h2] &= static_cast<uint8_t>(~(1u << k));
            if (k < 4) {
              if (k == 3 || stop) p.hash_pairs[h2] &= static_cast<uint8_t>(~(1u << (7 - 2 * k)));
              p.hash_pairs[h2] &= static_cast<uint8_t>(~(1u << (6 - 2 * k)));
            }
            if (followed) next[t].insert(static_cast<uint16_t>(h2 & 0x1FF));
          }
        }
      }
    }
  }
  for (int c = 0; c < 256; ++c) p.bitap[c] &= static_cast<uint8_t>((1u << p.min_len) - 1);
}

// Find by brute force over n input bytes: the first start from which
// `longest`(at) gives a non-empty match (as a rule and a length, rule 0 for
// none), then on after that match.
template <class Longest>
std::vector<Found> brute_search(size_t n, Longest longest) {
  std::vector<Found> out;
  for (size_t at = 0; at < n;) {
    std::pair<size_t, size_t> m = longest(at);
    if (m.first == 0 || m.second == 0) {
      ++at;
      continue;
    }
    out.push_back({m.first, at, m.second});
    at += m.second;
  }
  return out;
}

// Over literal words: the longest word at a start, the lowest rule of equal
// ones.
inline std::vector<Found> brute_find(const std::vector<std::string>& words, const std::string& in) {
  return brute_search(in.size(), [&](size_t at) {
    size_t best = 0, rule = 0;
    for (size_t r = 0; r < words.size(); ++r) {
      const std::string& w = words[r];
      if (w.size() > best && in.compare(at, w.size(), w) == 0) {
        best = w.size();
        rule = r + 1;
      }
    }
    return std::make_pair(rule, best);
  });
}

inline std::string describe(const std::vector<Found>& v) {
  std::string s;
  for (const Found& f : v)
    s += "(" + std::to_string(f.rule) + "@" + std::to_string(f.offset) + "+" + std::to_string(f.length) + ")";
  return s;
}

}  // namespace testing_matcher
