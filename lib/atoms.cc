// The smallest units of the regex: atoms (groups, bracket lists, literal
// strings, escapes, single bytes) as the parser meets them, and the readers
// that turn an escape or a bracket list into a symbol set when the move
// computation asks what a position matches.
//
// While parsing, an atom only gets its positions and links; its symbols are
// read later, from the same text, by read_escape and bracket_set. Both the
// parser and the readers step over an escape by the one extent that
// scan_escape computes, so the end of a bracket list found while parsing is
// the end its reader stops at.
#include <cstring>

#include "parser_internal.h"
#include "tarnik/pattern"

namespace tarnik {

namespace {

const uint16_t CLASS_VALUE = 0x108;  // read_escape's value for a class of bytes

// The predefined classes: name and inclusive byte ranges.
struct ClassDef {
  const char* name;
  int count;
  unsigned char ranges[8];
};

const ClassDef class_defs[14] = {
    {"ASCII", 1, {0x00, 0x7F}},
    {"Space", 2, {0x09, 0x0D, 0x20, 0x20}},
    {"XDigit", 3, {'0', '9', 'A', 'F', 'a', 'f'}},
    {"Cntrl", 2, {0x00, 0x1F, 0x7F, 0x7F}},
    {"Print", 1, {0x20, 0x7E}},
    {"Alnum", 3, {'0', '9', 'A', 'Z', 'a', 'z'}},
    {"Alpha", 2, {'A', 'Z', 'a', 'z'}},
    {"Blank", 2, {0x09, 0x09, 0x20, 0x20}},
    {"Digit", 1, {'0', '9'}},
    {"Graph", 1, {0x21, 0x7E}},
    {"Lower", 1, {'a', 'z'}},
    {"Punct", 4, {0x21, 0x2F, 0x3A, 0x40, 0x5B, 0x60, 0x7B, 0x7E}},
    {"Upper", 1, {'A', 'Z'}},
    {"Word", 4, {'0', '9', 'A', 'Z', '_', '_', 'a', 'z'}},
};

// Class letters: the first occurrence of a letter at index k names class
// k / 2, complemented when k is odd.
const char class_letters[] = "__sSxX________hHdD__lL__uUwW";
const char control_letters[] = "abtnvfr";

bool is_octal(int c) { return c >= '0' && c <= '7'; }

int hex_value(int c) {
  if (c >= '0' && c <= '9')
    return c - '0';
  if ((c | 0x20) >= 'a' && (c | 0x20) <= 'f')
    return (c | 0x20) - 'a' + 10;
  return -1;
}

}  // namespace

void Pattern::add_class(size_t index, SymbolSet& set) {
  const ClassDef& def = class_defs[index];
  for (int r = 0; r < def.count; ++r)
    set.insert(def.ranges[2 * r], def.ranges[2 * r + 1]);
}

void Pattern::complement_set(SymbolSet& set) { set.complement(); }

void Pattern::parse_atom(bool leading, ParseState& ps, ParseRecord& rec) {
  rec.reset();
  uint32_t& loc = ps.loc;
  int c = char_at(loc);
  if (c == '(') {
    parse_group(leading, ps, rec);
  } else if (c == '[') {
    rec.first.insert(Pos(loc));
    rec.last.insert(Pos(loc));
    rec.nullable = false;
    loc = bracket_end(loc);
    if (char_at(loc) == 0)
      report_error(regex_error::mismatched_brackets, loc);
    else
      ++loc;
  } else if ((c == '"' && options.q) || escaped_char(loc) == 'Q') {
    parse_literal_string(ps, rec);
  } else if (options.x && c == '#') {
    size_t nl = find_char_from(loc, '\n');
    loc = nl == static_cast<size_t>(-1) ? end_of_text(loc) : static_cast<uint32_t>(nl) + 1;
  } else if (options.x && is_regex_space(c)) {
    ++loc;
  } else if (c == ')') {
    // An empty leading alternative closed by ")": the ")" is left to the
    // group it closes, so "(a|)b" keeps its "b" outside the group.
    report_error(regex_error::empty_expression, loc);
  } else if (c == '}') {
    report_error(regex_error::mismatched_braces, loc);
    ++loc;
  } else if (c == 0 || c == '|' || c == '?' || c == '*' || c == '+') {
    if (leading && c != 0)
      report_error(regex_error::empty_expression, loc);
  } else {
    rec.first.insert(Pos(loc));
    rec.last.insert(Pos(loc));
    rec.nullable = false;
    if (c == options.e)
      read_escape(loc, nullptr);
    else
      ++loc;
  }
}

void Pattern::parse_group(bool leading, ParseState& ps, ParseRecord& rec) {
  uint32_t& loc = ps.loc;
  uint32_t open = loc++;
  if (char_at(loc) != '?') {
    parse_alternation(leading, ps, rec);
  } else {
    int d = char_at(++loc);
    if (d == '#') {
      size_t close = find_char_from(loc, ')');
      loc = close == static_cast<size_t>(-1) ? end_of_text(loc) : static_cast<uint32_t>(close);
    } else if (d == '^') {
      ++loc;
      parse_alternation(false, ps, rec);
      PosSet negative;
      for (const Pos& p : rec.first)
        negative.insert(p.with_negative());
      rec.first.swap(negative);
    } else if (d == '=') {
      ++loc;
      parse_alternation(false, ps, rec);
      Pos head(open);
      rec.first.insert(head);
      if (rec.nullable)
        rec.last.insert(head);
      // A lookahead inside or overlapping one already recorded for this
      // alternative records nothing.
      RangeSet<unsigned int>& ranges = *ps.lookahead_ranges;
      if (ranges.find(open, loc) == ranges.end())
        ranges.insert(open, loc);
      Pos tail = Pos(loc).with_trailing();
      for (const Pos& p : rec.last)
        ps.add(p.base(), tail);
      rec.last.insert(tail);
      if (rec.nullable)
        rec.first.insert(tail);
    } else if (d == ':') {
      ++loc;
      parse_alternation(false, ps, rec);
    } else if (!parse_modifier_group(leading, ps, rec)) {
      return;  // "(?i)": its scope ran to the end of the enclosing group
    }
  }
  if (char_at(loc) == ')')
    ++loc;
  else
    report_error(regex_error::mismatched_parens, loc);
}

// "(?imqsx-imqsx:X)" and "(?imqsx-imqsx)X...": loc is on the first letter.
// Returns with loc past X, and whether the letters ended with ":", so that
// the group still has to be closed.
bool Pattern::parse_modifier_group(bool leading, ParseState& ps, ParseRecord& rec) {
  uint32_t& loc = ps.loc;
  bool saved_q = options.q;
  bool saved_x = options.x;
  uint32_t letters = loc;
  bool on = true;
  // The first byte is always taken as a letter, even ")" as in "(?)".
  for (int c = char_at(loc); c != 0; c = char_at(loc)) {
    switch (c) {
      case '-': on = false; break;
      case 'q': options.q = on; break;
      case 'x': options.x = on; break;
      case 'i': case 'm': case 's': break;
      default: report_error(regex_error::invalid_modifier, loc); break;
    }
    int next = char_at(++loc);
    if (next == 0 || next == ':' || next == ')')
      break;
  }
  if (char_at(loc) == 0 && loc == letters)
    report_error(regex_error::invalid_modifier, loc);  // "(?" at the end
  uint32_t letters_end = loc;
  int ender = char_at(loc);
  if (ender == ':' || ender == ')')
    ++loc;
  parse_alternation(leading, ps, rec);
  on = true;
  for (uint32_t k = letters; k < letters_end; ++k) {
    int c = char_at(k);
    if (c == '-')
      on = false;
    else if (c != 'q' && c != 'x')
      record_modifier(on ? c : fold_upper(c), ps.modifiers, k + 1, loc);
  }
  options.q = saved_q;
  options.x = saved_x;
  return ender == ':';
}

void Pattern::parse_literal_string(ParseState& ps, ParseRecord& rec) {
  uint32_t& loc = ps.loc;
  bool quote = char_at(loc) == '"' && options.q;
  loc += quote ? 1 : 2;
  uint32_t s = loc;
  Pos prev;
  bool any = false;
  auto take = [&](uint32_t at) {
    Pos p(at);
    if (any)
      ps.add(prev.base(), p);
    else
      rec.first.insert(p);
    prev = p;
    any = true;
  };
  for (;;) {
    int c = char_at(loc);
    if (c == 0 || (quote && c == '"') || (!quote && c == options.e && char_at(loc + 1) == 'E'))
      break;
    if (quote && c == options.e && char_at(loc + 1) != 0) {
      // An escaped double quote stands for the double quote; any other
      // escape is two literal bytes.
      if (char_at(loc + 1) != '"')
        take(loc);
      take(loc + 1);
      loc += 2;
    } else {
      take(loc++);
    }
  }
  if (any) {
    rec.last.insert(prev);
    rec.nullable = false;
    // Quoted bytes are taken literally by the move computation.
    ps.modifiers['q'].insert(s, loc - 1);
  }
  if (!quote && char_at(loc) != 0)
    ++loc;  // the escape character of "\E"
  if (char_at(loc) == 0)
    report_error(regex_error::mismatched_quotation, loc);
  else
    ++loc;
}

uint16_t Pattern::read_escape(uint32_t& loc, SymbolSet* set) { return scan_escape(loc, set, true); }

uint32_t Pattern::escape_end(uint32_t loc) {
  scan_escape(loc, nullptr, false);
  return loc;
}

// loc is on the escape character (or on whatever stands for it). With a
// set, errors 6 and 8 are reported; without one only 8, as while parsing.
uint16_t Pattern::scan_escape(uint32_t& loc, SymbolSet* set, bool report) {
  uint32_t at = loc;
  int e = char_at(at + 1);
  auto byte = [set](int v) {
    if (set != nullptr)
      set->insert(static_cast<uint16_t>(v));
    return static_cast<uint16_t>(v);
  };
  if (e == 0) {
    // Nothing follows the escape character: it stands for itself, and
    // nothing past the end is read.
    if (report)
      report_error(regex_error::invalid_escape, at);
    loc = at + 1;
    return byte(char_at(at));
  }
  loc = at + 2;
  if (e == '0') {
    int v = 0;
    int digits = 0;
    for (; digits < 2 && is_octal(char_at(loc)); ++digits)
      v = v * 8 + char_at(loc++) - '0';
    if (digits == 2 && v < 32 && is_octal(char_at(loc)))
      v = v * 8 + char_at(loc++) - '0';
    return byte(v);
  }
  if ((e == 'x' || e == 'u') && char_at(loc) == '{') {
    ++loc;
    int v = 0;
    for (int digits = 0; digits < 2 && hex_value(char_at(loc)) >= 0; ++digits)
      v = v * 16 + hex_value(char_at(loc++));
    if (char_at(loc) == '}')
      ++loc;
    else if (report)
      report_error(regex_error::invalid_escape, loc);
    return byte(v);
  }
  if (e == 'x' && hex_value(char_at(loc)) >= 0) {
    int v = hex_value(char_at(loc++));
    if (hex_value(char_at(loc)) >= 0)
      v = v * 16 + hex_value(char_at(loc++));
    return byte(v);
  }
  if (e == 'c') {
    int b = char_at(loc);
    if (b == 0)
      return byte(0);
    ++loc;
    return byte(b % 32);
  }
  if (e == 'e')
    return byte(27);
  if (e == 'N') {
    if (set != nullptr)
      set->insert(0, 9).insert(11, 255);
    return CLASS_VALUE;
  }
  if ((e == 'p' || e == 'P') && char_at(loc) == '{') {
    uint32_t name = loc + 1;
    // The escape reaches the next "}", or the end when there is none.
    size_t close = find_char_from(name, '}');
    bool closed = close != static_cast<size_t>(-1);
    loc = closed ? static_cast<uint32_t>(close) + 1 : end_of_text(name);
    if (set == nullptr) {
      if (!closed && report)
        report_error(regex_error::invalid_escape, loc);
      return CLASS_VALUE;
    }
    size_t index = 0;
    while (index < 14 && !text_matches_at(name, class_defs[index].name))
      ++index;
    SymbolSet members;
    uint32_t after = loc;
    if (index < 14) {
      add_class(index, members);
      after = name + static_cast<uint32_t>(std::strlen(class_defs[index].name));
    } else if (report) {
      report_error(regex_error::invalid_class, name);
    }
    if (e == 'P')
      complement_set(members);
    *set |= members;
    // A name matched as a prefix ("Alphabet") must be followed by "}".
    if (report && (index < 14 ? char_at(after) != '}' : !closed))
      report_error(regex_error::invalid_escape, after);
    return CLASS_VALUE;
  }
  if (e == '_')
    return byte('_');
  if (const char* control = std::strchr(control_letters, e))
    return byte(7 + static_cast<int>(control - control_letters));
  if (const char* letter = std::strchr(class_letters, e)) {
    if (set != nullptr) {
      size_t k = static_cast<size_t>(letter - class_letters);
      // A complement adds the bytes outside the class only, never taking
      // out members the set already holds.
      SymbolSet members;
      add_class(k / 2, members);
      if (k % 2 == 1)
        complement_set(members);
      *set |= members;
    }
    return CLASS_VALUE;
  }
  return byte(e);
}

uint32_t Pattern::end_of_text(uint32_t loc) const {
  while (char_at(loc) != 0)
    ++loc;
  return loc;
}

uint32_t Pattern::bracket_end(uint32_t loc) {
  uint32_t j = loc + 1;
  if (char_at(j) == '^')
    ++j;
  // The first byte is a member whatever it is, so "[]a]" holds "]".
  for (;;) {
    int c = char_at(j);
    if (c == 0)
      return j;
    size_t k;
    if (c == '[' && char_at(j + 1) == ':' &&
        (k = find_char_from(j + 2, ':')) != static_cast<size_t>(-1) && char_at(k + 1) == ']')
      j = static_cast<uint32_t>(k) + 1;
    else if (c == options.e && !options.b)
      j = escape_end(j) - 1;
    ++j;
    if (char_at(j) == ']' || char_at(j) == 0)
      return j;
  }
}

void Pattern::bracket_set(uint32_t loc, SymbolSet& set, const ModifierMap& modifiers) {
  const int NONE_YET = -1;
  const int NOT_BYTE = -2;
  bool negated = char_at(loc) == '^';
  if (negated)
    ++loc;
  int previous = NONE_YET;
  int pending = -1;  // first byte of a range whose "-" was read
  for (int c = char_at(loc); c != 0 && (c != ']' || previous == NONE_YET); c = char_at(++loc)) {
    if (c == '-' && previous >= 0 && pending < 0) {
      pending = previous;  // already in the set
      continue;
    }
    size_t k;
    if (c == '[' && char_at(loc + 1) == ':' &&
        (k = find_char_from(loc + 2, ':')) != static_cast<size_t>(-1) && char_at(k + 1) == ']') {
      if (k == loc + 3) {
        // "[:d:]": the one byte between the colons read as an escape letter.
        uint32_t at = loc + 1;
        c = read_escape(at, &set);
      } else {
        // Compared from the third letter on, so "[:alpha:]" finds "Alpha".
        size_t index = 0;
        while (index < 14 && !text_matches_at(loc + 4, class_defs[index].name + 2))
          ++index;
        if (index < 14)
          add_class(index, set);
        else
          report_error(regex_error::invalid_class, loc);
        c = NOT_BYTE;
      }
      loc = static_cast<uint32_t>(k) + 1;
    } else if (c == options.e && !options.b) {
      uint32_t at = loc;
      c = read_escape(at, &set);
      loc = at - 1;  // the last byte of the escape
    }
    if (c < 0 || c > 255) {
      c = NOT_BYTE;
    } else if (pending < 0) {
      if (is_ascii_letter(c) && modifier_covers('i', modifiers, loc))
        set.insert(static_cast<uint16_t>(fold_upper(c)))
            .insert(static_cast<uint16_t>(fold_lower(c)));
      else
        set.insert(static_cast<uint16_t>(c));
    } else {
      if (pending > c) {
        report_error(regex_error::invalid_class_range, loc);
      } else {
        set.insert(static_cast<uint16_t>(pending), static_cast<uint16_t>(c));
        if (modifier_covers('i', modifiers, loc))
          for (int j = pending; j <= c; ++j)
            if (is_ascii_letter(j))
              set.insert(static_cast<uint16_t>(j <= 'Z' ? fold_lower(j) : fold_upper(j)));
      }
      c = NOT_BYTE;  // "a-c-e" is a to c, "-" and e
    }
    previous = c;
    pending = -1;
  }
  if (pending >= 0)
    set.insert('-');
  if (negated)
    complement_set(set);
}

}  // namespace tarnik
