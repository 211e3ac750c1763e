// The required literal of find: a byte string L that every match reads, and
// a byte b that no match reads before L but, perhaps, as its first byte.
// Then no match starts before the last b ahead of the next L: a match that
// did would read that b inside it, before its own L (which cannot come
// earlier than the next one). find searches for L with the pair filter of
// the prefix search, passing over the stretches without it at vector speed,
// and moves its start to that b (or just past it) before its attempts; a
// line pattern such as "^.*word.*$" under (?m) so starts at the line start
// of each line that holds the word. Where L does not occur again, nothing
// matches and find goes to the end.
//
// Both come from the installed table alone. Chains of states that are
// entered on one byte each propose literals; each proposal is checked
// exactly on the product of the table with the string matcher of L (a
// table state and how much of L the bytes read so far end in): no accept
// may be reached before L is complete, and the bytes read on the way,
// after the first, give the bytes b may not be. Meta edges count as taken
// and as not taken, so the check holds whatever the tests say.
#include <algorithm>
#include <cstring>

#include "byte_classes.h"
#include "edge_scan.h"
#include "required_literal.h"
#include "simd.h"
#include "tarnik/matcher"

namespace tarnik {

using namespace edge_scan;

namespace {

constexpr size_t max_states = 4096;     // larger tables get no literal
constexpr size_t max_product = 1 << 17;  // nodes of one check
constexpr size_t max_literal = 32;
constexpr size_t max_chains = 8;        // the longest chains are checked
constexpr uint32_t none = ~uint32_t(0);

struct Range {
  unsigned lo, hi;
  uint32_t target;  // a node, or none for halt
};

// The reachable states of a table as nodes, with what the check needs.
struct Graph {
  std::vector<uint32_t> word;        // per node, its word index
  std::vector<bool> accepts;         // TAKE or REDO anywhere in its head
  std::vector<std::vector<std::pair<unsigned, uint32_t>>> metas;  // meta symbol, node
  std::vector<std::vector<Range>> ranges;
  std::vector<std::vector<uint32_t>> closure;  // itself and all met by meta edges

  bool build(const Pattern::Opcode* code, uint32_t size);

 private:
  std::vector<uint32_t> node_of;  // per word index, or none
  uint32_t node(uint32_t at) {
    if (node_of[at] == none) {
      node_of[at] = static_cast<uint32_t>(word.size());
      word.push_back(at);
    }
    return node_of[at];
  }
  bool parse(const Pattern::Opcode* code, uint32_t size, uint32_t n);
};

// The target of the edge at `at`, checked against the table's size.
bool target_of(const Pattern::Opcode* code, uint32_t size, uint32_t at, uint32_t& target) {
  const size_t t = (code[at] & 0xFFFF) == far_target ? (at + 1 < size ? code[at + 1] & 0xFFFFFF : size)
                                                      : code[at] & 0xFFFF;
  if (t == halt_target) {
    target = none;
    return true;
  }
  target = static_cast<uint32_t>(t);
  return t < size;
}

bool Graph::parse(const Pattern::Opcode* code, uint32_t size, uint32_t n) {
  uint32_t at = word[n];
  bool acc = false;
  std::vector<std::pair<unsigned, uint32_t>> meta;
  for (; at < size && !is_byte_edge(code[at]); ++at) {
    const unsigned kind = code[at] >> 24;
    if (kind == 0xFE || kind == 0xFD) acc = true;
    if (kind >= 0xFB || kind == 0) continue;  // lookahead marks, FAR words
    if (kind > 0x0D) return false;
    uint32_t t;
    if (!target_of(code, size, at, t)) return false;
    if (t != none) meta.emplace_back(kind + 0x100, node(t));
    if ((code[at] & 0xFFFF) == far_target) ++at;
  }
  // The first edge that holds a byte takes it, as the interpreter scans.
  std::vector<Range> out;
  uint32_t by_byte[256];
  bool set[256] = {};
  unsigned left = 256;
  for (; at < size && left > 0; ++at) {
    const Pattern::Opcode w = code[at];
    if (!is_byte_edge(w)) return false;
    uint32_t t;
    if (!target_of(code, size, at, t)) return false;
    if (t != none) t = node(t);
    if ((w & 0xFFFF) == far_target) ++at;
    for (unsigned c = w >> 24; c <= ((w >> 16) & 0xFF); ++c) {
      if (set[c]) continue;
      set[c] = true;
      by_byte[c] = t;
      --left;
    }
  }
  if (left > 0) return false;
  for (unsigned c = 0; c < 256; ++c) {
    if (!out.empty() && out.back().target == by_byte[c] && out.back().hi + 1 == c)
      out.back().hi = c;
    else
      out.push_back(Range{c, c, by_byte[c]});
  }
  accepts[n] = acc;
  metas[n] = std::move(meta);
  ranges[n] = std::move(out);
  return true;
}

bool Graph::build(const Pattern::Opcode* code, uint32_t size) {
  node_of.assign(size, none);
  node(0);
  for (uint32_t n = 0; n < word.size(); ++n) {
    if (word.size() > max_states) return false;
    accepts.resize(word.size());
    metas.resize(word.size());
    ranges.resize(word.size());
    if (!parse(code, size, n)) return false;
  }
  accepts.resize(word.size());
  metas.resize(word.size());
  ranges.resize(word.size());
  closure.resize(word.size());
  for (uint32_t n = 0; n < word.size(); ++n) {
    std::vector<uint32_t>& c = closure[n];
    c.push_back(n);
    for (size_t i = 0; i < c.size(); ++i)
      for (const auto& m : metas[c[i]])
        if (std::find(c.begin(), c.end(), m.second) == c.end()) c.push_back(m.second);
  }
  return true;
}

// A set of bytes.
struct Bytes {
  uint64_t w[4] = {};
  void add(unsigned lo, unsigned hi) {
    for (unsigned c = lo; c <= hi; ++c) w[c >> 6] |= uint64_t(1) << (c & 63);
  }
  bool has(unsigned c) const { return (w[c >> 6] >> (c & 63)) & 1; }
};

// The check of literal `lit`: true when no accept is reached before it is
// read whole; `later` gets the bytes read after the first one while it is
// not, and `first` the first bytes.
bool required(const Graph& g, const std::vector<unsigned char>& lit, Bytes& first, Bytes& later) {
  const size_t len = lit.size();
  // The string matcher of lit: delta[k][i] for the distinct bytes of lit
  // (every other byte leads to 0).
  std::vector<unsigned char> alphabet(lit);
  std::sort(alphabet.begin(), alphabet.end());
  alphabet.erase(std::unique(alphabet.begin(), alphabet.end()), alphabet.end());
  std::vector<size_t> fail(len + 1, 0);
  for (size_t i = 1, k = 0; i < len; ++i) {
    while (k > 0 && lit[i] != lit[k]) k = fail[k];
    if (lit[i] == lit[k]) ++k;
    fail[i + 1] = k;
  }
  const auto delta = [&](size_t k, unsigned char c) {
    for (;;) {
      if (k < len && lit[k] == c) return k + 1;
      if (k == 0) return size_t(0);
      k = fail[k];
    }
  };
  const size_t nodes = g.word.size();
  if (nodes * len > max_product) return false;
  std::vector<bool> seen(nodes * len, false);
  std::vector<std::pair<uint32_t, uint32_t>> queue;
  const auto expand = [&](uint32_t n, size_t k, Bytes& reads) {
    for (uint32_t m : g.closure[n]) {
      if (g.accepts[m]) return false;
      for (const Range& r : g.ranges[m]) {
        if (r.target == none) continue;
        reads.add(r.lo, r.hi);
        size_t in_lit = 0;
        for (unsigned char c : alphabet) {
          if (c < r.lo || c > r.hi) continue;
          ++in_lit;
          const size_t k2 = delta(k, c);
          if (k2 < len && !seen[r.target * len + k2]) {
            seen[r.target * len + k2] = true;
            queue.emplace_back(r.target, static_cast<uint32_t>(k2));
          }
        }
        if (in_lit < r.hi - r.lo + 1 && !seen[r.target * len]) {
          seen[r.target * len] = true;
          queue.emplace_back(r.target, 0);
        }
      }
    }
    return true;
  };
  // The first step is the attempt's own: its bytes may be b.
  if (!expand(0, 0, first)) return false;
  for (size_t i = 0; i < queue.size(); ++i)
    if (!expand(queue[i].first, queue[i].second, later)) return false;
  return true;
}

// The byte of `excluded` that ordinary text holds most often: the nearer
// the last one before L, the less the attempts read.
int excluded_byte(const Bytes& later) {
  for (unsigned char c : {' ', '\n', ',', '.'})
    if (!later.has(c)) return c;
  // ASCII before the rest, whose rarity counts bytes of longer sequences.
  int best = -1;
  for (unsigned c = 0; c < 256; ++c) {
    if (later.has(c)) continue;
    if (best < 0 || (c < 0x80 && byte_classes::frequency.value[c] > byte_classes::frequency.value[best])) best = static_cast<int>(c);
  }
  return best;
}

// Literals proposed by the table: from a state that is entered on one byte
// only, the states after it that are each entered on one byte only and are
// the only such successor of the one before.
std::vector<std::vector<unsigned char>> chains(const Graph& g) {
  const size_t nodes = g.word.size();
  std::vector<int> in_byte(nodes, -2);  // -2 not entered yet, -1 on many
  in_byte[0] = -1;
  for (size_t n = 0; n < nodes; ++n) {
    for (const auto& m : g.metas[n]) in_byte[m.second] = -1;
    for (const Range& r : g.ranges[n]) {
      // A state's loop on itself is no way into it.
      if (r.target == none || r.target == n) continue;
      int& b = in_byte[r.target];
      if (r.lo != r.hi || (b != -2 && b != static_cast<int>(r.lo)))
        b = -1;
      else
        b = static_cast<int>(r.lo);
    }
  }
  std::vector<std::vector<unsigned char>> out;
  for (uint32_t u = 0; u < nodes; ++u) {
    if (in_byte[u] < 0) continue;
    std::vector<unsigned char> s{static_cast<unsigned char>(in_byte[u])};
    std::vector<uint32_t> path{u};
    for (uint32_t at = u; s.size() < max_literal;) {
      uint32_t next = none;
      bool many = false;
      for (const Range& r : g.ranges[at]) {
        const uint32_t v = r.target;
        if (v == none || in_byte[v] < 0 || static_cast<unsigned>(in_byte[v]) < r.lo ||
            static_cast<unsigned>(in_byte[v]) > r.hi || std::find(path.begin(), path.end(), v) != path.end())
          continue;
        if (next != none && next != v) many = true;
        next = v;
      }
      if (next == none || many) break;
      s.push_back(static_cast<unsigned char>(in_byte[next]));
      path.push_back(next);
      at = next;
    }
    out.push_back(std::move(s));
  }
  // Longest first; a chain inside a longer one adds nothing.
  std::sort(out.begin(), out.end(), [](const auto& a, const auto& b) { return a.size() > b.size(); });
  std::vector<std::vector<unsigned char>> kept;
  for (auto& s : out) {
    bool inside = false;
    for (const auto& k : kept)
      inside = inside || std::search(k.begin(), k.end(), s.begin(), s.end()) != k.end();
    if (!inside) kept.push_back(std::move(s));
    if (kept.size() == max_chains) break;
  }
  return kept;
}

// A failed attempt may slide its start past bytes that lead back to the
// start state, which stands for the attempts from there only where no test
// looks at where the attempt began (the line and word tests stop the
// slide; these do not); and a failed attempt that measures indentation
// changes the stops. Attempts at such tables are not passed over.
bool tests_where_begun(const Pattern::Opcode* code, uint32_t size) {
  for (uint32_t i = 0; i < size; ++i) {
    const Pattern::Opcode w = code[i];
    if (is_byte_edge(w)) {
      if ((w & 0xFFFF) == far_target) ++i;
      continue;
    }
    const unsigned meta = (w >> 24) + 0x100;
    if (meta == Pattern::BOB || meta == Pattern::UND || meta == Pattern::IND || meta == Pattern::DED)
      return true;
  }
  return false;
}

}  // namespace

namespace {

// No accept may be reached without a test of `meta` holding, and none of
// `never` (a test that cannot hold), whatever the other tests say: where
// the test holds only at the attempt's start (BOL at a line start), so
// does every match.
bool starts_behind(const Graph& g, int meta, int never) {
  std::vector<bool> seen(g.word.size(), false);
  std::vector<uint32_t> queue{0};
  seen[0] = true;
  for (size_t i = 0; i < queue.size(); ++i) {
    const uint32_t n = queue[i];
    if (g.accepts[n]) return false;
    const auto visit = [&](uint32_t t) {
      if (t != none && !seen[t]) {
        seen[t] = true;
        queue.push_back(t);
      }
    };
    for (const auto& m : g.metas[n])
      if (m.first != static_cast<unsigned>(meta) && m.first != static_cast<unsigned>(never)) visit(m.second);
    for (const Range& r : g.ranges[n]) visit(r.target);
  }
  return true;
}

}  // namespace

bool derive_line_starts(const Pattern::Opcode* code, uint32_t size) {
  if (code == nullptr || size == 0 || tests_where_begun(code, size)) return false;
  Graph g;
  return g.build(code, size) && starts_behind(g, Pattern::BOL, Pattern::BOL);
}

// Where every match's first byte is a word byte (read from the start state
// itself, before any test), the tests of the word at the start are tests
// of the byte before it: BWB holds behind a byte that is no word byte
// (the leading \b of `\bthe`), EWB never.
bool derive_word_starts(const Pattern::Opcode* code, uint32_t size) {
  if (code == nullptr || size == 0 || tests_where_begun(code, size)) return false;
  Graph g;
  if (!g.build(code, size) || !g.metas[0].empty() || g.ranges[0].empty()) return false;
  for (const Range& r : g.ranges[0])
    for (unsigned c = r.lo; c <= r.hi; ++c)
      if (r.target != none && !byte_classes::is_word(static_cast<int>(c))) return false;
  return starts_behind(g, Pattern::BWB, Pattern::EWB);
}

// The states after the prefix, as far as the table shows: each byte of it
// from every state met so far, its meta edges taken and not taken (the
// last byte's targets without their meta edges, which the check of the
// word end follows itself). From there no accept and no edge on a word
// byte may be met before a test that holds only before a byte that is no
// word byte; an edge on any other byte reads such a byte.
bool derive_word_ends(const Pattern::Opcode* code, uint32_t size, const uint8_t* prefix, size_t len) {
  if (code == nullptr || size == 0 || len == 0 || tests_where_begun(code, size)) return false;
  Graph g;
  if (!g.build(code, size)) return false;
  const size_t nodes = g.word.size();
  std::vector<uint32_t> at{0};
  for (size_t i = 0; i < len; ++i) {
    std::vector<bool> seen(nodes, false);
    std::vector<uint32_t> next;
    for (uint32_t n : at)
      for (uint32_t m : g.closure[n]) {
        // A match that ends inside the prefix has no byte after it to test.
        if (g.accepts[m]) return false;
        for (const Range& r : g.ranges[m])
          if (r.target != none && prefix[i] >= r.lo && prefix[i] <= r.hi && !seen[r.target]) {
            seen[r.target] = true;
            next.push_back(r.target);
          }
      }
    at = std::move(next);
  }
  // The tests there see the prefix's last byte before, the next after:
  // these hold only before a byte that is no word byte, and BWE never
  // after a word byte.
  const bool last_word = byte_classes::is_word(prefix[len - 1]);
  const auto ends_word = [last_word](unsigned meta) {
    return meta == Pattern::EWE || meta == Pattern::EOL || meta == Pattern::EOB || (meta == Pattern::NWE && !last_word);
  };
  std::vector<bool> seen(nodes, false);
  for (uint32_t n : at) seen[n] = true;
  for (size_t i = 0; i < at.size(); ++i) {
    const uint32_t n = at[i];
    if (g.accepts[n]) return false;
    for (const Range& r : g.ranges[n]) {
      if (r.target == none) continue;
      for (unsigned c = r.lo; c <= r.hi; ++c)
        if (byte_classes::is_word(static_cast<int>(c))) return false;
    }
    for (const auto& m : g.metas[n])
      if (!ends_word(m.first) && !(m.first == Pattern::BWE && last_word) && !seen[m.second]) {
        seen[m.second] = true;
        at.push_back(m.second);
      }
  }
  return true;
}

bool derive_required_literal(const Pattern::Opcode* code, uint32_t size, Matcher::LiteralFactor& out) {
  out = Matcher::LiteralFactor();
  if (code == nullptr || size == 0) return false;
  Graph g;
  if (!g.build(code, size)) return false;
  if (tests_where_begun(code, size)) return false;
  for (const auto& chain : chains(g)) {
    if (chain.size() <= out.bytes.size()) break;
    // The longest start of the chain that every match reads.
    for (size_t len = chain.size(); len > out.bytes.size(); --len) {
      std::vector<unsigned char> lit(chain.begin(), chain.begin() + static_cast<ptrdiff_t>(len));
      Bytes first, later;
      if (!required(g, lit, first, later)) continue;
      const int b = excluded_byte(later);
      if (b < 0) continue;
      out.bytes = std::move(lit);
      out.excluded = static_cast<unsigned char>(b);
      out.excluded_first = first.has(static_cast<unsigned>(b));
      break;
    }
  }
  return !out.bytes.empty();
}

void Matcher::select_required_literal() {
  if (is_installed(required)) return;
  take_installed(required);
  literal_search = LiteralSearch();
  // A literal prefix is found as fast by the search ahead as by these (a
  // line start moved to is one more attempt where the prefix is not), and
  // the pattern that is nothing but its prefix never attempts.
  required.line_starts = line_paths && pattern->prefix_len == 0 &&
                         derive_line_starts(pattern->code, pattern->code_size);
  required.on = line_paths && pattern->prefix_len < 2 && !pattern->one_string &&
                derive_required_literal(pattern->code, pattern->code_size, required.factor) &&
                required.factor.bytes.size() > pattern->prefix_len;
  if (!required.on) return;
  const std::vector<unsigned char>& lit = required.factor.bytes;
  byte_classes::rarest_pair(lit.data(), lit.size(), required.rare1, required.rare2);
  required.three = byte_classes::wants_third(lit.data(), lit.size(), required.rare1);
  if (required.three)
    required.rare3 = byte_classes::rarest_other(lit.data(), lit.size(), required.rare1, required.rare2);
}

// The first offset from x on where the literal stands whole before `end`,
// or `end` when there is none.
size_t Matcher::literal_at_or_after(size_t x) const {
  const std::vector<unsigned char>& lit = required.factor.bytes;
  const size_t len = lit.size();
  if (end < len || x > end - len) return end;
  const size_t last = end - len;
  const char* const s = reinterpret_cast<const char*>(lit.data());
  if (len == 1) {
    const void* found = std::memchr(buffer + x, lit[0], last - x + 1);
    return found == nullptr ? end : static_cast<size_t>(static_cast<const char*>(found) - buffer);
  }
  const uint16_t r1 = required.rare1, r2 = required.rare2, r3 = required.rare3;
  const char b1 = s[r1], b2 = s[r2], b3 = s[r3];
  // 64 offsets a step, as the prefix search goes: a candidate that is not
  // the literal leaves the loop where it was.
  for (; x + 63 <= last; x += 64) {
    const char* const a = buffer + x + r1;
    const char* const b = buffer + x + r2;
    uint64_t mask = 0;
    if (required.three)
      mask = simd::triple_mask64(a, b, buffer + x + r3, b1, b2, b3);
    else if (simd::pair_any64(a, b, b1, b2))
      mask = simd::pair_mask64(a, b, b1, b2);
    while (mask != 0) {
      const size_t at = x + static_cast<size_t>(__builtin_ctzll(mask));
      mask &= mask - 1;
      if (std::memcmp(buffer + at, s, len) == 0) return at;
    }
  }
  for (; x + 15 <= last; x += 16) {
    uint32_t mask = simd::pair_mask(buffer + x + r1, buffer + x + r2, b1, b2);
    while (mask != 0) {
      const size_t at = x + static_cast<size_t>(__builtin_ctz(mask));
      mask &= mask - 1;
      if (std::memcmp(buffer + at, s, len) == 0) return at;
    }
  }
  for (; x <= last; ++x)
    if (buffer[x + r1] == b1 && std::memcmp(buffer + x, s, len) == 0) return x;
  return end;
}

void Matcher::skip_to_line_start() {
  if (previous == '\n' || previous == no_previous) return;
  // A match of a whole line ends at its line end, mostly.
  if (current < end && buffer[current] == '\n') {
    current = position = current + 1;
    previous = '\n';
    text = buffer + current;
    return;
  }
  skip_to_later_line_start();
}

// Kept apart, so that the common case above saves no registers.
void Matcher::skip_to_later_line_start() {
  while (previous != '\n' && previous != no_previous) {
    if (current < end) {
      const void* nl = std::memchr(buffer + current, '\n', end - current);
      if (nl != nullptr) {
        reset_text_at(static_cast<size_t>(static_cast<const char*>(nl) - buffer) + 1);
        return;
      }
      // No line starts up to the end: the bytes so far can go.
      reset_text_at(end);
    }
    if (!refill()) return;
  }
}

bool Matcher::next_line_start() {
  if (current >= end) return false;
  const void* nl = std::memchr(buffer + current, '\n', end - current);
  if (nl == nullptr) return false;
  reset_text_at(static_cast<size_t>(static_cast<const char*>(nl) - buffer) + 1);
  return true;
}

void Matcher::literal_search_from(uint64_t cur) {
  LiteralSearch& ls = literal_search;
  // What was learnt of these bytes holds for every start from `from` on.
  if (ls.input != input_serial || cur < ls.from) {
    ls = LiteralSearch();
    ls.input = input_serial;
    ls.from = ls.to = ls.jump = cur;
  } else if (cur > ls.to) {
    ls.from = ls.to = ls.jump = cur;
    ls.found = false;
  }
}

// No literal starts in [from, to); the last b before `to` is behind `jump`.
void Matcher::literal_search_step() {
  LiteralSearch& ls = literal_search;
  const size_t len = required.factor.bytes.size();
  const size_t x = static_cast<size_t>(ls.to - shifted_total);
  const size_t q = literal_at_or_after(x);
  const size_t upto = q != end ? q : std::max(x, end >= len ? end - len + 1 : 0);
  if (upto > x) {
    const void* r = memrchr(buffer + x, required.factor.excluded, upto - x);
    if (r != nullptr)
      ls.jump = shifted_total + static_cast<size_t>(static_cast<const char*>(r) - buffer) +
                (required.factor.excluded_first ? 0 : 1);
  }
  ls.to = shifted_total + upto;
  ls.found = q != end;
}

size_t Matcher::literal_bound(size_t p) {
  const uint64_t cur = shifted_total + p;
  literal_search_from(cur);
  if (!literal_search.found) literal_search_step();
  return literal_search.jump > cur ? static_cast<size_t>(literal_search.jump - shifted_total) : p;
}

size_t Matcher::literal_check_at(size_t p) const {
  const LiteralSearch& ls = literal_search;
  size_t at = end;
  if (ls.input == input_serial && ls.found && ls.to >= shifted_total)
    at = static_cast<size_t>(ls.to - shifted_total) + 1;
  if (at <= p) at = p + 64;
  return std::min(at, end);
}

void Matcher::skip_to_literal() {
  LiteralSearch& ls = literal_search;
  uint64_t cur = shifted_total + current;
  literal_search_from(cur);
  for (;;) {
    if (!ls.found) literal_search_step();
    if (ls.jump > cur) {
      reset_text_at(static_cast<size_t>(ls.jump - shifted_total));
      cur = ls.jump;
    }
    if (ls.found) return;
    // Every start before `to` lacks the literal: more input decides. A
    // stretch without b is left to the attempts, so that the buffer does
    // not grow for this search alone.
    if (end - current > max_literal_keep) return;
    // The buffer keeps the bytes from the start on (`previous` stays: at
    // the buffer's first byte the byte before it is not there to read).
    text = buffer + current;
    if (!refill()) {
      // The literal does not occur again: no match from here on.
      if (end > current) reset_text_at(end);
      ls.from = ls.to = ls.jump = shifted_total + end;
      return;
    }
  }
}

}  // namespace tarnik
