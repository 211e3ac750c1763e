// Line attempts: find's attempt from one start over a table whose only
// tests are the line anchors (BOL and EOL) and the word tests, and whose
// only actions are accepts, as the interpreter runs it but over rows of
// 256 entries built lazily per table state and context. Within one attempt
// BOL is a constant (the attempt began at a line start or not), and so are
// the tests at the start of the match (NWB, BWB, EWB: the byte before the
// attempt and its first byte are fixed); EOL depends on the byte read alone
// (a "\n", or a "\r" before one), and the word tests here (NWE, BWE, EWE)
// on it and on whether the byte before it is a word byte. So what the
// interpreter does on a byte in a state, tests, jumps and accepts before
// the byte included, is one entry per (state, context, byte): the accept
// that a test's target makes before the byte, and the next row, whose
// context says whether that byte is a word byte. A "\r" has a second
// entry, for when a "\n" follows it. The walk gives up at the end of the
// buffered input, where the interpreter runs the attempt again from its
// start.
//
// Where every match begins at a line start, the walk goes from line start
// to line start itself while attempts fail (or match empty, which find
// passes over), and a line whose first byte fails the start row at once
// is not attempted at all: the next line start whose first byte may begin
// a match is found in vector steps (line_ends.h). A state that loops on
// most bytes passes over them in vector steps too.
#include <cassert>
#include <cstring>

#include "byte_classes.h"
#include "edge_scan.h"
#include "line_ends.h"
#include "simd.h"
#include "tarnik/matcher"

namespace tarnik {

using namespace edge_scan;
using byte_classes::is_word;

namespace {

// The bits of a row's context.
constexpr unsigned at_bol = 1;         // the attempt began at a line start
constexpr unsigned word_before = 2;    // the byte before the attempt is a word byte
constexpr unsigned word_first = 4;     // the attempt's first byte is one
constexpr unsigned word_last = 8;      // the byte before the one read is one

// Per byte, 1 for a word byte: the attempts look up the bytes around
// their start.
struct WordBytes {
  uint8_t of[256];
  WordBytes() {
    for (unsigned c = 0; c < 256; ++c) of[c] = is_word(static_cast<int>(c));
  }
};
const WordBytes word_bytes;

bool is_start_word_test(int meta) { return meta == Pattern::NWB || meta == Pattern::BWB || meta == Pattern::EWB; }
bool is_here_word_test(int meta) { return meta == Pattern::NWE || meta == Pattern::BWE || meta == Pattern::EWE; }

// What the words of a state begin with, after its action words.
struct Head {
  uint32_t rule = 0;  // the last TAKE among them, 0 for none
  size_t first = 0;   // the first other word
};

Head head_of(const Pattern::Opcode* code, size_t state) {
  Head h;
  size_t at = state;
  for (Pattern::Opcode w = code[at]; (w >> 24) >= 0xFB && !is_byte_edge(w); w = code[++at])
    if ((w >> 24) == 0xFE) h.rule = w & 0xFFFFFF;
  h.first = at;
  return h;
}

}  // namespace

void Matcher::select_line_rows() {
  LineRows& l = line_rows;
  if (is_installed(l)) return;
  take_installed(l);
  l.slot.clear();
  l.rows.clear();
  l.built = 0;
  l.on = false;
  l.start_words = l.here_words = false;
  l.word_option = options.W;
  l.idle_ready = false;
  l.opener_lines = false;
  l.opener_finds = l.opener_bytes = 0;
  forget_prefix_jumps();
  const Opcode* const code = pattern->code;
  if (!line_paths || pattern->fsm != nullptr || code == nullptr || pattern->code_size == 0) return;
  bool tests = false;
  for (uint32_t i = 0; i < pattern->code_size; ++i) {
    const Opcode w = code[i];
    if (is_byte_edge(w)) {
      if ((w & 0xFFFF) == far_target) ++i;
      continue;
    }
    const Opcode kind = w >> 24;
    if (kind == 0xFF) continue;
    // Accepts of a rule, and line tests; a TAKE of rule 0 forgets an
    // accept, which the walk's rows do not.
    if (kind == 0xFE && (w & 0xFFFFFF) != 0) continue;
    const int meta = static_cast<int>(kind) + 0x100;
    if (meta == Pattern::BOL || meta == Pattern::EOL) {
      tests = true;
      continue;
    }
    if (is_start_word_test(meta) || is_here_word_test(meta)) {
      tests = true;
      l.start_words = l.start_words || is_start_word_test(meta);
      l.here_words = l.here_words || is_here_word_test(meta);
      continue;
    }
    return;
  }
  // Plain tables have the attempt walk.
  l.on = tests;
  // Tables without word tests keep the line start alone.
  l.contexts = l.start_words || l.here_words ? 16 : 2;
  l.slot.assign(size_t(pattern->code_size) * l.contexts, 0);
}

// Rare (a reset that changed option W): kept out of the attempts' code.
__attribute__((noinline)) void Matcher::forget_line_rows() {
  LineRows& l = line_rows;
  std::fill(l.slot.begin(), l.slot.end(), 0);
  l.rows.clear();
  l.built = 0;
  l.word_option = options.W;
  forget_prefix_jumps();
}

void Matcher::forget_prefix_jumps() {
  LineRows& l = line_rows;
  for (PrefixJump& j : l.prefix_jump) j = PrefixJump();
  // A jump over one byte would save nothing.
  l.prefix_jumps = pattern != nullptr && pattern->prefix_len >= 2;
  l.prefix_word = l.prefix_mask = 0;
  if (l.prefix_jumps && pattern->prefix_len <= sizeof l.prefix_word) {
    // Laid out as the text's bytes are, whatever the byte order.
    const uint8_t ones[8] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    std::memcpy(&l.prefix_word, pattern->prefix, pattern->prefix_len);
    std::memcpy(&l.prefix_mask, ones, pattern->prefix_len);
  }
}

// The rows that the prefix's bytes lead through from the start row of
// `context`, where each of them accepts nothing and skips nothing and no
// byte of the prefix ends the attempt, accepts or slides its start; no
// jump where one does, or where the rows would pass their limit.
void Matcher::make_prefix_jump(unsigned context, uint32_t at) {
  LineRows& l = line_rows;
  PrefixJump& j = l.prefix_jump[context];
  j.made = true;
  bool tested = false;
  for (size_t i = 0; i < pattern->prefix_len; ++i) {
    if (l.rows[at - 1].entries == nullptr) {
      if (l.rows[at - 1].halts || l.built == max_line_rows) return;
      ++l.built;
      build_line_row(at);
    }
    const LineRow& row = l.rows[at - 1];
    const unsigned c = pattern->prefix[i];
    if (!row.plain || (c == '\r' && row.tests)) return;
    const LineEntry& e = row.entries[c];
    if (e.rare) return;
    tested = tested || e.tested;
    at = e.next;
  }
  j.row = at;
  j.tested = tested;
}

unsigned Matcher::line_context(bool bol, size_t start) const {
  const LineRows& l = line_rows;
  // No previous byte (0x101) is no word byte.
  const unsigned p = static_cast<unsigned>(previous);
  const unsigned before = p < 256 ? word_bytes.of[p] : 0;
  const unsigned first = start < end ? word_bytes.of[static_cast<unsigned char>(buffer[start])] : 0;
  unsigned context = bol ? at_bol : 0;
  if (l.start_words) context |= before * word_before | first * word_first;
  if (l.here_words) context |= before * word_last;
  return context;
}

uint32_t Matcher::line_row(uint32_t state, unsigned context) {
  LineRows& l = line_rows;
  uint32_t& asked = l.slot[size_t(state) * l.contexts + context];
  if (asked != 0) return asked;
  const Head h = head_of(pattern->code, state);
  const bool tests = !is_byte_edge(pattern->code[h.first]);
  // Only a state's own tests read the byte before: one row serves both.
  if (!tests) context &= ~word_last;
  uint32_t& slot = l.slot[size_t(state) * l.contexts + context];
  if (slot == 0) slot = static_cast<uint32_t>(l.rows.size()) + 1;
  asked = slot;
  if (slot != l.rows.size() + 1) return slot;
  LineRow row;
  row.state = state;
  row.bol = (context & at_bol) != 0;
  row.context = static_cast<uint8_t>(context);
  row.rule = h.rule;
  row.halts = pattern->code[h.first] == 0x00FFFFFF;
  row.tests = tests;
  l.rows.push_back(row);
  return slot;
}

// The interpreter's step on byte c in `state`, with EOL holding when `eol`
// (run_table's meta step, for line and word tests only).
Matcher::LineEntry Matcher::line_entry(uint32_t state, unsigned context, bool tests, unsigned c, bool eol) {
  const Opcode* const code = pattern->code;
  const bool bol = (context & at_bol) != 0;
  const bool before = (context & word_before) != 0, first = (context & word_first) != 0;
  const bool last = (context & word_last) != 0, read = is_word(static_cast<int>(c));
  const bool w = line_rows.word_option;
  // meta_holds, with the bytes it looks at known.
  const auto holds_test = [&](Opcode kind) {
    switch (static_cast<int>(kind) + 0x100) {
      case Pattern::BOL: return bol;
      case Pattern::EOL: return eol;
      case Pattern::NWB: return before == first;
      case Pattern::NWE: return last == read;
      case Pattern::BWB: return !before && (w || first);
      case Pattern::EWB: return before && !first;
      case Pattern::BWE: return !last && read;
      default: return (last || w) && !read;  // EWE
    }
  };
  LineEntry e;
  size_t edges = head_of(code, state).first;
  if (tests) {
    e.tested = true;
    size_t at = edges;
    size_t pending = 0;
    bool jump = false;
    for (; !is_byte_edge(code[at]); ++at) {
      const Opcode w = code[at];
      if ((w >> 24) == 0xFF || jump) continue;
      if (holds_test(w >> 24)) {
        pending = edge_target(code, at);
        jump = true;
      }
    }
    edges = at;
    size_t reached[meta_retries_max];
    size_t count = 0;
    while (jump && pending != halt_target) {
      if (count == meta_retries_max) {
        e.next = line_give_up;
        return e;
      }
      jump = false;
      size_t r = pending;
      for (;; ++r) {
        const Opcode w = code[r];
        if (is_byte_edge(w)) break;
        const Opcode kind = w >> 24;
        if (kind == 0xFE) e.before = w & 0xFFFFFF;
        if (kind >= 0xFB || jump) continue;
        if (holds_test(kind)) {
          pending = edge_target(code, r);
          jump = true;
        }
      }
      reached[count++] = r;
    }
    if (jump) {
      e.next = line_halt;  // a test's edge to halt, after the byte
      return e;
    }
    for (size_t k = count; k > 0; --k) {
      if (edge_target(code, find_edge(code, reached[k - 1], static_cast<int>(c))) != halt_target) {
        edges = reached[k - 1];
        break;
      }
    }
  }
  const size_t target = edge_target(code, find_edge(code, edges, static_cast<int>(c)));
  if (target == halt_target) {
    e.next = line_halt;
  } else {
    // The next row's byte before is this one.
    e.next = line_row(static_cast<uint32_t>(target), (context & ~word_last) | (read && line_rows.here_words ? word_last : 0));
    e.to_start = target == 0;
  }
  return e;
}

// All entries of row `at` at once, and the bytes that leave it when it
// loops on the others (a line's bytes before its end, say).
void Matcher::build_line_row(uint32_t at) {
  const uint32_t state = line_rows.rows[at - 1].state;
  const unsigned context = line_rows.rows[at - 1].context;
  const bool bol = line_rows.rows[at - 1].bol;
  const bool tests = line_rows.rows[at - 1].tests;
  std::vector<LineEntry> next(257);
  for (unsigned c = 0; c < 256; ++c) next[c] = line_entry(state, context, tests, c, c == '\n');
  next[256] = tests ? line_entry(state, context, tests, '\r', true) : next['\r'];
  uint32_t exits = 0;
  int count = 0;
  bool cr = false, nul = false;
  for (unsigned k = 0; k < 257; ++k) {
    if (next[k].next == at && next[k].before == 0) continue;
    const unsigned c = k == 256 ? '\r' : k;
    nul = nul || c == 0;
    if (c == 0 || (c == '\r' && cr)) continue;  // NUL stops the skip anyway
    cr = cr || c == '\r';
    if (count < 4) exits |= c << (8 * count);
    ++count;
  }
  // A "\r" stays only where it does before "\n" too.
  uint8_t stays[256];
  for (unsigned c = 0; c < 256; ++c) stays[c] = next[c].next == at && next[c].before == 0;
  stays['\r'] = stays['\r'] && next[256].next == at && next[256].before == 0;
  LineRow& row = line_rows.rows[at - 1];  // the rows may have moved
  simd::splat_stops(exits, row.exits);
  // A loop left by one or two bytes (a line's "\n" and "\r") and not by
  // NUL is searched for those alone.
  for (int i = 0; i < 16; ++i) {
    row.stops[i] = static_cast<uint8_t>(exits);
    row.stops[16 + i] = static_cast<uint8_t>(count == 2 ? exits >> 8 : exits);
  }
  if (count > 0 && count <= 2 && !nul) {
    row.skip = LineRow::stops_skip;
  } else if (count <= 4) {
    row.skip = LineRow::exits_skip;
  } else if (byte_ranges(stays, row.stays)) {
    row.skip = LineRow::class_skip;
  }
  for (unsigned k = 0; k < 257; ++k) {
    LineEntry& e = next[k];
    e.rare = e.next == line_halt || e.next == line_give_up || e.before != 0 || e.to_start;
    e.stays = stays[k == 256 ? '\r' : k];
  }
  row.next = std::move(next);
  row.entries = row.next.data();
  row.plain = row.rule == 0 && row.skip == LineRow::no_skip;
  // The idle bytes of a line's first byte need one row per byte where the
  // first byte's class is in the context: not kept for word tests.
  if (state == 0 && bol && row.rule == 0 && !row.halts && !line_rows.start_words && !line_rows.here_words) {
    // A "\r" is idle only where it fails before "\n" and before others.
    const auto idle = [&](const LineEntry& e) { return e.next == line_halt && e.before == 0; };
    for (unsigned c = 0; c < 256; ++c) line_rows.idle[c] = idle(row.next[c]);
    line_rows.idle['\r'] = idle(row.next['\r']) && idle(row.next[256]);
    line_rows.idle_ready = true;
    select_opener_lines();
  }
}

bool Matcher::byte_ranges(const uint8_t* in, LineClass& k) {
  k = LineClass();
  unsigned score;
  if (!byte_classes::class_of([in](int c) { return in[c] != 0; }, k, score)) return false;
  k.folded = 0;  // these searches take ranges: a letter in both cases is two
  k.kind = simd::kind_of(k);
  line_ends::set_splats(k);
  return true;
}

void Matcher::select_opener_lines() {
  LineRows& l = line_rows;
  uint8_t opens[256];
  for (unsigned c = 0; c < 256; ++c) opens[c] = !l.idle[c];
  l.opener_lines = byte_ranges(opens, l.opener);
  l.opener_hull = false;
  if (!l.opener_lines || l.opener.kind < 2) return;
  // Where the bytes between the class's ranges are control bytes that
  // text never holds (those of "\s"), the one range from its lowest byte
  // to its highest costs a step less, and the line starts it finds that
  // such a byte opens are turned away one by one.
  const unsigned lo = l.opener.lo[0], hi = l.opener.lo[3] + l.opener.span[3];
  uint8_t hull[256] = {};
  for (unsigned c = lo; c <= hi; ++c) {
    if (!opens[c] && byte_classes::frequency.value[c] != 0) return;
    hull[c] = 1;
  }
  // One range, which the class builder always makes.
  l.opener_hull = byte_ranges(hull, l.opener);
  assert(l.opener_hull);
}

// Inlined where the attempts call it: most calls find a line start in the
// vector search, and a call would cost as much as its set-up.
inline __attribute__((always_inline)) size_t Matcher::open_line_start(size_t from) {
  LineRows& l = line_rows;
  ++l.idle_passes;
  if (!l.opener_lines) return idle_line_start(from, from);
  for (size_t at = from;;) {
    const size_t n = end - at;
    const size_t i = line_ends::opener_line_find(buffer + at, n, l.opener, l.opener.kind);
    l.opener_bytes += i;
    // Every line start the search passed over from `from` on is idle.
    if (i == line_ends::opener_line_span(n)) return idle_line_start(from, at + i);
    if (++l.opener_finds == opener_window) {
      l.opener_lines = l.opener_bytes >= opener_window * opener_spacing;
      l.opener_finds = l.opener_bytes = 0;
    }
    const size_t s = at + i + 1;  // before `end`: the search looks at p[i + 1]
    if (!l.opener_hull || !l.idle[static_cast<unsigned char>(buffer[s])]) return s;
    at = s;
  }
}

size_t Matcher::idle_line_start(size_t from, size_t x) {
  const unsigned char* const base = reinterpret_cast<const unsigned char*>(buffer);
  const uint8_t* const idle = line_rows.idle;
  if (x == from) {
    // Lines are short: the "\n" bytes of sixteen at a time, and the first
    // byte after each looked up, with no call per line.
    for (; x + 16 <= end; x += 16) {
      for (uint64_t mask = line_ends::newline_mask(buffer + x); mask != 0; mask = line_ends::without_lowest(mask)) {
        const size_t s = x + line_ends::lowest_lane(mask) + 1;
        if (s == end || !idle[base[s]]) return s;
      }
    }
  }
  size_t last = no_line_start;
  for (size_t y = x; y < end; ++y) {
    if (base[y] != '\n') continue;
    if (y + 1 == end || !idle[base[y + 1]]) return y + 1;
    last = y + 1;
  }
  if (last == no_line_start && x > from) {
    // All line starts before x were idle too: the last of them, if any.
    const void* nl = memrchr(buffer + from, '\n', x - from);
    if (nl != nullptr) last = static_cast<size_t>(static_cast<const char*>(nl) - buffer) + 1;
  }
  // The last line start is attempted after all: what the attempt leaves
  // there is what find goes on from.
  return last;
}

bool Matcher::line_attempt() {
  LineRows& l = line_rows;
  const unsigned char* const base = reinterpret_cast<const unsigned char*>(buffer);
  if (previous == -1) return false;
  size_t start = current;
  const bool line_walk = l.line_walk;
  const auto move_to = [&](size_t s) {
    start = s;
    text = buffer + start;
    indent_pos = start;
    previous = '\n';
  };
  // A call that begins at a line start no match can begin at goes on to
  // the first one where one may, as the attempts after a failed one do.
  if (line_walk && l.idle_ready && start < end && (previous == '\n' || previous == no_previous) &&
      l.idle[base[start]]) {
    const size_t next = open_line_start(start);
    if (next != no_line_start) move_to(next);
  }
  size_t p, cur, rule;
  bool tested;
  const size_t stop = end;  // no refill in an attempt
  for (;;) {
    const bool bol = previous == no_previous || previous == '\n';
    p = cur = start;
    rule = 0;
    tested = false;
    // Rows of line tests alone have the line start for context.
    const unsigned context = l.contexts == 2 ? unsigned(bol) : line_context(bol, start);
    uint32_t at = l.slot[context];  // the start state's, once made
    if (at == 0) at = line_row(0, context);
    if (l.prefix_jumps) {
      // Where the prefix stands at the start, its bytes lead to the same
      // row from every attempt.
      if (!l.prefix_jump[context].made) make_prefix_jump(context, at);
      const PrefixJump& j = l.prefix_jump[context];
      const size_t len = pattern->prefix_len;
      if (j.row != 0 && stop - start >= len) {
        // A short prefix is one compare of eight bytes where they stand.
        bool there;
        if (l.prefix_mask != 0 && stop - start >= sizeof l.prefix_word) {
          uint64_t w;
          std::memcpy(&w, base + start, sizeof w);
          there = ((w ^ l.prefix_word) & l.prefix_mask) == 0;
        } else {
          size_t i = 0;
          while (i < len && base[start + i] == pattern->prefix[i]) ++i;
          there = i == len;
        }
        if (there) {
          at = j.row;
          p = start + len;
          tested = j.tested;
        }
      }
    }
    // Only a row's build adds rows (and may move them).
    LineRow* rows = l.rows.data();
    for (;;) {
      LineRow* row = &rows[at - 1];
      const LineEntry* entries = row->entries;
      // Most rows of an attempt accept nothing on entry and loop on no
      // bytes, once built: one test passes them.
      if (!row->plain) {
        if (row->rule != 0) {
          rule = row->rule;
          cur = p;
        }
        if (entries == nullptr) {
          // A row that halts reads nothing and has no entries.
          if (row->halts) break;
          if (l.built == max_line_rows) return line_given_up(start);
          ++l.built;
          build_line_row(at);
          rows = l.rows.data();
          row = &rows[at - 1];
          entries = row->entries;
        }
        // Where the byte at p leaves the loop already (the line's end
        // after a loop through it, a "\r" accepted before), the skip would
        // only find it again.
        if (row->skip != LineRow::no_skip && p < stop && entries[base[p]].stays) {
          // The bytes that keep the state where it is, in vector steps.
          size_t q;
          if (row->skip == LineRow::stops_skip)
            q = p + line_ends::two_stop_find(buffer + p, stop - p, row->stops);
          else if (row->skip == LineRow::class_skip)
            // A run of one byte (a blank between words) is stepped over.
            q = p + 1 < stop && entries[base[p + 1]].stays
                    ? p + line_ends::class_end_find(buffer + p, stop - p, row->stays, row->stays.kind)
                    : p;
          else
            q = skip_to_stop(buffer, p, stop, row->exits);
          if (q > p) {
            tested |= row->tests;
            if (row->rule != 0 || (rule == 0 && cur == p && row->state == 0)) cur = q;
            p = q;
          }
        }
      }
      if (p == stop) return line_given_up(start);
      const unsigned c = base[p];
      size_t k = c;
      if (c == '\r' && row->tests) {
        // EOL on "\r" looks at the byte after it.
        if (p + 1 == stop) return line_given_up(start);
        if (base[p + 1] == '\n') k = 256;
      }
      const LineEntry e = entries[k];
      tested |= e.tested;
      if (!e.rare) {
        // On to the next row, with nothing accepted before the byte.
        ++p;
        at = e.next;
        continue;
      }
      if (e.next == line_give_up) return line_given_up(start);
      if (e.before != 0) {
        rule = e.before;
        cur = p;
      }
      ++p;
      if (e.next == line_halt) break;
      // A byte that only led back to the start slides the start past it.
      if (e.to_start && rule == 0 && p == cur + 1) cur = p;
      at = e.next;
    }
    // Where every match begins at a line start, a failed attempt is
    // followed by one at the next line start, as find would go on (from
    // the start after a test, from where it slid otherwise); the skip to
    // a required literal is find's.
    if (!line_walk) break;
    if (rule == 0) {
      // find's failure path clears the test mark, which an empty match
      // passed over before may have left.
      const bool was_tested = tested || boundary_tested;
      boundary_tested = false;
      const size_t next = next_line_start_from(was_tested ? start : cur);
      if (next == no_line_start) {
        boundary_tested = was_tested;
        break;
      }
      move_to(next);
      continue;
    }
    // An empty match, which find returns only under option N: it goes on
    // a byte further, which is the next line start or before it, keeping
    // the test mark.
    if (cur != start || options.N) break;
    const size_t next = next_line_start_from(start);
    if (next == no_line_start) break;
    if (tested) boundary_tested = true;
    move_to(next);
  }
  position = p;
  current = cur;
  accepted = rule;
  if (tested) boundary_tested = true;
  return true;
}

size_t Matcher::next_line_start_from(size_t from) {
  if (line_rows.idle_ready) return open_line_start(from);
  const void* nl = from < end ? std::memchr(buffer + from, '\n', end - from) : nullptr;
  return nl == nullptr ? no_line_start : static_cast<size_t>(static_cast<const char*>(nl) - buffer) + 1;
}

// The end of the buffered input: the interpreter runs the attempt from
// `start`, where the walk may have moved it.
bool Matcher::line_given_up(size_t start) {
  if (start != current) {
    current = position = start;
    line_moved = true;
  }
  return false;
}

}  // namespace tarnik
