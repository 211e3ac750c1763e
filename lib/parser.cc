// The regex parser, top half: the regex split into top-level alternatives,
// sequences with their leading anchors, alternations inside groups, the
// modifier scopes and the readers of the regex text.
//
// No syntax tree is built. Each atom that consumes or tests a symbol becomes
// a position named by its byte location, and the parse yields first, last and
// follow sets over positions (the Glushkov construction); what a position
// matches is read from the text again when the DFA needs it. Top-level
// alternatives that are plain strings bypass positions and go into a trie.
#include <cstring>

#include "parser_internal.h"
#include "tarnik/pattern"

namespace tarnik {

void Pattern::check_regex_length(const std::string& text, uint64_t length) {
  if (length > 0xFFFFFFFFull)
    throw regex_error(regex_error::exceeds_length, text, 0xFFFFFFFF);
}

void Pattern::parse_regex(PosSet& start, FollowMap& follow, ModifierMap& modifiers,
                          LookaheadMap& lookahead) {
  check_regex_length(regex, regex.size());
  Stopwatch watch;
  stopwatch_start(watch);
  ParseState ps(follow, modifiers);
  ps.loc = read_global_modifiers();
  uint32_t n = 1;
  for (;;) {
    uint32_t end;
    if (!options.q && !options.x && plain_alternative(ps.loc, end)) {
      insert_plain(ps.loc, end, n);
      ps.loc = end;
      alt_ends.push_back(end);
    } else {
      ParseRecord rec;
      ps.lookahead_ranges = &lookahead[n];
      parse_sequence(true, ps, rec);
      alt_ends.push_back(ps.loc);
      start.insert(rec.first.begin(), rec.first.end());
      // The accept position, or its copies under each lazy index in force.
      PosSet accept;
      Pos a = Pos(n).with_accept();
      if (rec.lazy.empty())
        accept.insert(a);
      else
        for (uint8_t l : rec.lazy)
          accept.insert(a.with_lazy(l));
      if (rec.nullable)
        start.insert(accept.begin(), accept.end());
      for (const Pos& p : rec.last)
        ps.add(p.base(), accept);
    }
    if (++n == 0)
      report_error(regex_error::exceeds_limits, ps.loc);
    int c = char_at(ps.loc);
    if (c != '|') {
      // A ")" here closes no group; the rest of the text is not parsed.
      if (c == ')')
        report_error(regex_error::mismatched_parens, ps.loc);
      break;
    }
    ++ps.loc;
  }
  // Recorded after every scoped group, so that a group that turned a letter
  // off keeps it off inside. An empty regex has no location to cover.
  uint32_t length = static_cast<uint32_t>(regex.size());
  if (length > 0) {
    if (options.i)
      record_modifier('i', modifiers, 0, length - 1);
    if (options.m)
      record_modifier('m', modifiers, 0, length - 1);
    if (options.s)
      record_modifier('s', modifiers, 0, length - 1);
  }
  note_start_tests(follow, modifiers);
  parse_ms = stopwatch_lap(watch);
}

void Pattern::note_start_tests(const FollowMap& follow, const ModifierMap& modifiers) {
  start_tests_follow_bytes = false;
  for (const auto& entry : follow)
    for (const Pos& q : entry.second)
      if (start_test(q, modifiers) != 0) {
        start_tests_follow_bytes = true;
        return;
      }
}

uint32_t Pattern::read_global_modifiers() {
  if (!text_matches_at(0, "(?"))
    return 0;
  uint32_t j = 2;
  for (int c = char_at(j); c == '-' || is_ascii_digit(c) || is_ascii_letter(c); c = char_at(++j)) {
  }
  if (char_at(j) != ')')
    return 0;  // a group, parsed as an atom
  bool on = true;
  for (uint32_t k = 2; k < j; ++k) {
    switch (char_at(k)) {
      case '-': on = false; break;
      case 'i': options.i = on; break;
      case 'm': options.m = on; break;
      case 'q': options.q = on; break;
      case 's': options.s = on; break;
      case 'x': options.x = on; break;
      default: report_error(regex_error::invalid_modifier, k); break;
    }
  }
  return j + 1;
}

bool Pattern::plain_alternative(uint32_t s, uint32_t& end) const {
  uint32_t j = s;
  for (;;) {
    int c = char_at(j);
    if (c == 0 || c == '|')
      break;
    if (std::strchr(".^$()[{?*+", c) != nullptr)
      return false;
    if (c == options.e) {
      int d = char_at(j + 1);
      if (d == 0 || std::strchr("0123456789<>ABDHLNPSUWXbcdehijklpsuwxz", d) != nullptr)
        return false;
      if (d == 'Q') {
        // The quotation runs to the next escape character before "E", or
        // to the end.
        j += 2;
        while (char_at(j) != 0 && !(char_at(j) == options.e && char_at(j + 1) == 'E'))
          ++j;
        if (char_at(j) != 0)
          j += 2;
        continue;
      }
      j += 2;
      continue;
    }
    ++j;
  }
  end = j;
  return j > s;
}

void Pattern::insert_plain(uint32_t s, uint32_t end, uint32_t n) {
  StringTrie::Node* node = trie.root_node();
  bool quoted = false;
  for (uint32_t k = s; k < end;) {
    int c = char_at(k);
    if (c == options.e) {
      int d = char_at(k + 1);
      if (d == 'Q' || d == 'E') {
        quoted = d == 'Q';
        k += 2;
        continue;
      }
      if (quoted) {
        ++k;
      } else {
        const char* control = d != 0 ? std::strchr("abtnvfr", d) : nullptr;
        c = control != nullptr ? 7 + static_cast<int>(control - "abtnvfr") : d;
        k += 2;
      }
    } else {
      ++k;
    }
    // Every stored capital is folded, escaped ones too: the DFA adds the
    // other case of lower-case letters only.
    if (options.i && c >= 'A' && c <= 'Z')
      c = fold_lower(c);
    node = trie.child_node(node, static_cast<uint8_t>(c));
  }
  if (node->accept == 0)
    node->accept = static_cast<int>(n);
}

void Pattern::parse_sequence(bool leading, ParseState& ps, ParseRecord& rec) {
  rec.reset();
  PosSet anchors;
  if (leading) {
    for (;;) {
      if (options.x)
        while (is_regex_space(char_at(ps.loc)))
          ++ps.loc;
      uint32_t width = char_at(ps.loc) == '^' ? 1 : escaped_char_in(ps.loc, "ABb<>") != 0 ? 2 : 0;
      // A quantified anchor may be skipped or repeated: it is an atom,
      // tested where it stands.
      if (width == 0 || quantifier_follows(ps.loc + width))
        break;
      anchors.insert(Pos(ps.loc));
      ps.loc += width;
    }
    if (!anchors.empty()) {
      leading = false;
      ++ps.deferred_anchors;
    }
  }
  auto at_end = [&] {
    int c = char_at(ps.loc);
    return c == 0 || c == '|' || c == ')';
  };
  if (leading || !at_end()) {
    parse_quantified(leading, ps, rec);
    while (!at_end()) {
      ParseRecord next;
      parse_quantified(false, ps, next);
      // The positions after a lazy quantifier are reached in lazy-tagged
      // copies too.
      if (!rec.lazy.empty())
        apply_lazy(rec.lazy, PosSet(next.first), next.first);
      if (rec.nullable)
        rec.first.insert(next.first.begin(), next.first.end());
      for (const Pos& p : rec.last)
        ps.add(p.base(), next.first);
      if (next.nullable) {
        rec.last.insert(next.last.begin(), next.last.end());
        rec.lazy.insert(next.lazy.begin(), next.lazy.end());
      } else {
        rec.last.swap(next.last);
        rec.lazy.swap(next.lazy);
        rec.nullable = false;
      }
      if (next.span > rec.span)
        rec.span = next.span;
    }
  }
  // Leading anchors are tested after the sequence, against the start of
  // the match.
  for (const Pos& a : anchors) {
    for (const Pos& p : rec.last)
      if (char_at(p.location()) == ')' &&
          ps.lookahead_ranges->find(p.location()) != ps.lookahead_ranges->end())
        ps.add(a.base(), p);
    for (const Pos& p : rec.last)
      ps.add(p.base(), rec.nullable && p.base() == a.base() ? a : a.with_anchor());
    rec.last.clear();
    rec.last.insert(a);
    if (rec.nullable || rec.first.empty()) {
      rec.first.insert(a);
      rec.nullable = false;
    }
  }
}

bool Pattern::quantifier_follows(uint32_t loc) const {
  if (options.x)
    while (is_regex_space(char_at(loc)))
      ++loc;
  const int c = char_at(loc);
  return c == '*' || c == '+' || c == '?' || c == '{';
}

bool Pattern::repeat_follows(uint32_t loc) const {
  if (options.x)
    while (is_regex_space(char_at(loc)))
      ++loc;
  const int c = char_at(loc);
  return c == '*' || c == '+' || c == '{';
}

void Pattern::parse_alternation(bool leading, ParseState& ps, ParseRecord& rec) {
  parse_sequence(leading, ps, rec);
  while (char_at(ps.loc) == '|') {
    ++ps.loc;
    ParseRecord next;
    parse_sequence(leading, ps, next);
    rec.first.insert(next.first.begin(), next.first.end());
    rec.last.insert(next.last.begin(), next.last.end());
    rec.lazy.insert(next.lazy.begin(), next.lazy.end());
    rec.nullable = rec.nullable || next.nullable;
    if (next.span > rec.span)
      rec.span = next.span;
  }
}

void Pattern::record_modifier(int letter, ModifierMap& modifiers, uint32_t from, uint32_t to) {
  if (from > to)
    return;
  // Locations already recorded for the opposite letter belong to an inner
  // scope, which decides.
  ModifierMap::const_iterator opposite = modifiers.find(toggle_case(letter));
  if (opposite != modifiers.end()) {
    RangeSet<unsigned int> r(from, to);
    r -= opposite->second;
    modifiers[letter] |= r;
  } else {
    modifiers[letter].insert(from, to);
  }
}

bool Pattern::modifier_covers(int letter, const ModifierMap& modifiers, uint32_t loc) {
  ModifierMap::const_iterator it = modifiers.find(letter);
  return it != modifiers.end() && it->second.find(loc) != it->second.end();
}

int Pattern::escaped_char(uint32_t loc) const {
  return char_at(loc) == options.e ? char_at(loc + 1) : 0;
}

int Pattern::escaped_char_in(uint32_t loc, const char* set) const {
  int c = escaped_char(loc);
  return c != 0 && std::strchr(set, c) != nullptr ? c : 0;
}

size_t Pattern::find_char_from(uint32_t loc, char c) const {
  for (int b = char_at(loc); b != 0; b = char_at(++loc))
    if (b == static_cast<unsigned char>(c))
      return loc;
  return static_cast<size_t>(-1);
}

bool Pattern::text_matches_at(uint32_t loc, const char* s) const {
  for (; *s != '\0'; ++s, ++loc)
    if (char_at(loc) != static_cast<unsigned char>(*s))
      return false;
  return true;
}

}  // namespace tarnik
