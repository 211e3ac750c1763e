// Quantifiers: an atom and the "*", "+", "?" and "{n,m}" marks after it,
// each optionally lazy.
//
// The unbounded forms only add follow links from the atom's last positions
// back to its first. A bounded repeat copies the atom's positions into up to
// m iterations, told apart by the iteration field of the position; copies of
// nested repeats are shifted by multiples of the inner span so that they
// never collide. A lazy mark gives the quantifier the next lazy index, and
// the positions that the lazy repetition reaches carry it.
#include "parser_internal.h"
#include "tarnik/pattern"

namespace tarnik {

void Pattern::apply_lazy(const LazySet& lazy, const PosSet& positions, PosSet& out) {
  for (const Pos& p : positions)
    for (uint8_t l : lazy)
      out.insert(p.with_lazy(l));
}

void Pattern::make_lazy(const LazySet& lazy, PosSet& positions) {
  if (lazy.empty())
    return;
  PosSet tagged;
  apply_lazy(lazy, positions, tagged);
  positions.swap(tagged);
}

void Pattern::make_greedy(PosSet& positions) {
  PosSet marked;
  for (const Pos& p : positions)
    marked.insert(p.lazy_index() == 0 ? p.with_greedy() : p);
  positions.swap(marked);
}

void Pattern::parse_quantified(bool leading, ParseState& ps, ParseRecord& rec) {
  // Keys logged from here on are the positions of this atom.
  size_t keys_mark = ps.keys.size();
  const uint32_t start = ps.loc;
  const uint32_t deferred = ps.deferred_anchors;
  const uint8_t lazy_counter = ps.lazy_counter;
  const uint64_t copy_budget = ps.copy_budget;
  parse_atom(leading, ps, rec);
  if (ps.deferred_anchors != deferred && repeat_follows(ps.loc)) {
    // A leading anchor inside a repeated group is tested again where each
    // later repetition begins, so it cannot wait for the end of the match:
    // the group is parsed once more as not leading. Its follow entries are
    // all new (parsing runs left to right) and are dropped first; its errors
    // were reported the first time.
    for (size_t k = keys_mark; k < ps.keys.size(); ++k)
      ps.follow.erase(ps.keys[k]);
    ps.keys.resize(keys_mark);
    ps.loc = start;
    ps.deferred_anchors = deferred;
    ps.lazy_counter = lazy_counter;
    ps.copy_budget = copy_budget;
    const bool echo = options.w;
    options.w = false;
    parse_atom(false, ps, rec);
    options.w = echo;
  }
  int c = char_at(ps.loc);
  if (options.x)
    while (is_regex_space(c))
      c = char_at(++ps.loc);
  // Quantifiers stack ("a*?+", "a{2}{3}"), each applying to what the ones
  // before made.
  for (;; c = char_at(ps.loc)) {
    if (c == '{') {
      parse_repeat(keys_mark, ps, rec);
      continue;
    }
    if (c != '*' && c != '+' && c != '?')
      return;
    if (c != '+')
      rec.nullable = true;
    ++ps.loc;
    if (char_at(ps.loc) == '?')
      mark_lazy(ps, rec);
    else
      make_greedy(rec.first);
    if (c == '+' && !rec.nullable && !rec.lazy.empty()) {
      // The first pass enters through the untagged first positions, every
      // repetition through the tagged ones.
      PosSet tagged;
      apply_lazy(rec.lazy, rec.first, tagged);
      for (const Pos& p : rec.last)
        ps.add(p.base(), tagged);
      rec.first.insert(tagged.begin(), tagged.end());
    } else if (c != '?') {
      for (const Pos& p : rec.last)
        ps.add(p.base(), rec.first);
    }
  }
}

// The "?" after a quantifier, at loc.
void Pattern::mark_lazy(ParseState& ps, ParseRecord& rec) {
  if (++ps.lazy_counter == 0)
    report_error(regex_error::exceeds_limits, ps.loc);
  else
    rec.lazy.insert(ps.lazy_counter);
  if (rec.nullable)
    make_lazy(rec.lazy, rec.first);
  ++ps.loc;
}

// "{n}", "{n,}", "{n,m}" and "{,m}" at loc.
void Pattern::parse_repeat(size_t keys_mark, ParseState& ps, ParseRecord& rec) {
  uint32_t& loc = ps.loc;
  // Up to seven digits; after the seventh loc stays on it, so that a longer
  // count fails on the missing "}".
  auto read_count = [&] {
    uint32_t n = 0;
    for (int i = 0; i < 7; ++i) {
      int d = char_at(++loc);
      if (!is_ascii_digit(d))
        break;
      n = n * 10 + static_cast<uint32_t>(d - '0');
    }
    return n;
  };
  uint32_t n = read_count();
  if (n > 0xFFFF)
    report_error(regex_error::exceeds_limits, loc);
  uint16_t min = static_cast<uint16_t>(n);
  uint16_t max = min;
  bool unbounded = false;
  if (char_at(loc) == ',') {
    if (is_ascii_digit(char_at(loc + 1))) {
      uint32_t m = read_count();
      if (m > 0xFFFF)
        report_error(regex_error::exceeds_limits, loc);
      max = static_cast<uint16_t>(m);
    } else {
      unbounded = true;
      ++loc;
    }
  }
  if (char_at(loc) != '}') {
    // The quantifier is dropped; what stands here is parsed as what follows.
    report_error(regex_error::invalid_repeat, loc);
    return;
  }
  bool before = rec.nullable;
  if (min == 0)
    rec.nullable = true;
  if (min > max)
    report_error(regex_error::invalid_repeat, loc);
  ++loc;
  if (char_at(loc) == '?')
    mark_lazy(ps, rec);
  else if (min < max && rec.lazy.empty())
    make_greedy(rec.first);
  // Repetitions enter the atom through lazy-tagged positions.
  PosSet enter;
  if (!rec.nullable && !rec.lazy.empty())
    apply_lazy(rec.lazy, rec.first, enter);
  else
    enter = rec.first;
  if (rec.nullable && unbounded) {
    for (const Pos& p : rec.last)
      ps.add(p.base(), enter);
  } else if (max > 0) {
    expand_repeat(min, max, unbounded, before, enter, keys_mark, ps, rec);
  } else {
    // "X{0}": nothing reaches the atom's positions any more.
    rec.first.clear();
    rec.last.clear();
    rec.lazy.clear();
  }
}

// Copies 1..max-1 of the atom beside copy 0, the atom as parsed.
void Pattern::expand_repeat(uint32_t min, uint32_t max, bool unbounded, bool before,
                            const PosSet& enter, size_t keys_mark, ParseState& ps,
                            ParseRecord& rec) {
  uint32_t s = rec.span;
  if (s * max > 0xFFFF) {
    report_error(regex_error::exceeds_limits, ps.loc);
    return;
  }
  size_t keys_end = ps.keys.size();
  uint64_t per_copy = rec.last.size() * (enter.size() + 1) + enter.size();
  for (size_t i = keys_mark; i < keys_end; ++i)
    per_copy += 1 + ps.follow.find(ps.keys[i])->second.size();
  if (per_copy * max > ps.copy_budget) {
    report_error(regex_error::exceeds_limits, ps.loc);
    return;
  }
  ps.copy_budget -= per_copy * max;
  // The atom's own links, copied. Its keys have iterations below s and the
  // copies at least s, so no entry read here is written here.
  for (size_t i = keys_mark; i < keys_end; ++i) {
    Pos key = ps.keys[i];
    const PosSet& links = ps.follow.find(key)->second;
    for (uint32_t c = 1; c < max; ++c) {
      uint16_t shift = static_cast<uint16_t>(c * s);
      PosSet& out = ps.entry(key.shifted(shift));
      for (const Pos& q : links)
        out.insert(out.end(), q.shifted(shift));
    }
  }
  // Copy l leads into copy l + 1; with "{n,}" the last copy repeats.
  for (uint32_t l = 0; l + 1 < max + (unbounded ? 1 : 0); ++l) {
    uint16_t from = static_cast<uint16_t>(l * s);
    uint16_t to = static_cast<uint16_t>((l + 1 < max ? l + 1 : l) * s);
    for (const Pos& p : rec.last) {
      PosSet& out = ps.entry(p.base().shifted(from));
      for (const Pos& q : enter)
        out.insert(q.shifted(to));
    }
  }
  // When the atom itself can be empty, every copy may come first.
  if (before)
    for (uint32_t l = 1; l < max; ++l)
      for (const Pos& q : enter)
        rec.first.insert(q.shifted(static_cast<uint16_t>(l * s)));
  // A match may end after any copy from the min-th on.
  PosSet last;
  for (uint32_t j = rec.nullable ? 0 : min - 1; j < max; ++j)
    for (const Pos& p : rec.last)
      last.insert(p.shifted(static_cast<uint16_t>(j * s)));
  rec.last.swap(last);
  rec.span = static_cast<uint16_t>(s * max);
}

}  // namespace tarnik
