// Test access to the regex parser: a pattern that holds a regex without
// compiling it, runs the parse alone and keeps every error it reports, and
// short written forms of positions, position sets and the compiler maps so
// that tables of expected results stay readable.
//
// A position is written as its location (or "#n" for the accept position of
// alternative n), ".k" for iteration k, then its flags: "n" negative, "t"
// trailing, "g" greedy, "a" anchor, and "@l" for lazy index l.
#pragma once
#include <cstdio>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "tarnik/pattern"

namespace parser_probe {

using tarnik::Pattern;

struct Probe : Pattern {
  static constexpr Opcode halt_table[1] = {0x00FFFFFF};

  // Holds the regex under the options; nothing is compiled.
  explicit Probe(const std::string& text, const char* opts = nullptr) : Pattern(halt_table) {
    regex = text;
    read_options(opts);
  }

  Probe& parse() {
    parse_regex(start, follow, modifiers, lookahead);
    return *this;
  }

  void report_error(int code, size_t pos) override {
    errors.push_back(std::make_pair(code, pos));
    Pattern::report_error(code, pos);
  }

  using Pattern::add_class;
  using Pattern::bracket_set;
  using Pattern::char_at;
  using Pattern::check_regex_length;
  using Pattern::escaped_char;
  using Pattern::escaped_char_in;
  using Pattern::find_char_from;
  using Pattern::modifier_covers;
  using Pattern::read_escape;
  using Pattern::record_modifier;
  using Pattern::text_matches_at;

  PosSet start;
  FollowMap follow;
  ModifierMap modifiers;
  LookaheadMap lookahead;
  std::vector<std::pair<int, size_t> > errors;
};

inline std::string show(Pattern::Pos p) {
  std::string s;
  if (p.is_accept())
    s = "#" + std::to_string(p.alternative());
  else
    s = std::to_string(p.location());
  uint32_t iteration = static_cast<uint32_t>(p.bits() >> 32) & 0xFFFF;
  if (iteration != 0)
    s += "." + std::to_string(iteration);
  if (p.is_negative())
    s += "n";
  if (p.is_trailing())
    s += "t";
  if (p.is_greedy())
    s += "g";
  if (p.is_anchor())
    s += "a";
  if (p.lazy_index() != 0)
    s += "@" + std::to_string(p.lazy_index());
  return s;
}

inline std::string show(const Pattern::PosSet& set) {
  std::string s;
  for (const Pattern::Pos& p : set)
    s += (s.empty() ? "" : " ") + show(p);
  return s;
}

// "key>followers; key>followers", in key order.
inline std::string show(const Pattern::FollowMap& follow) {
  std::string s;
  for (const auto& entry : follow)
    s += (s.empty() ? "" : "; ") + show(entry.first) + ">" + show(entry.second);
  return s;
}

// Closed ranges "lo-hi" (or "v" for one location), space separated.
inline std::string show(const tarnik::RangeSet<unsigned int>& ranges) {
  std::string s;
  for (const auto& r : ranges) {
    s += s.empty() ? "" : " ";
    s += std::to_string(r.first);
    if (r.second - 1 != r.first)
      s += "-" + std::to_string(r.second - 1);
  }
  return s;
}

// The modifier map as "letter:ranges; ...", e.g. "i:0-5; q:3-4", or the
// lookahead map as "alternative:ranges; ...".
inline std::string show(const std::map<int, tarnik::RangeSet<unsigned int> >& map,
                        bool letters) {
  std::string s;
  for (const auto& entry : map)
    s += (s.empty() ? "" : "; ") +
         (letters ? std::string(1, static_cast<char>(entry.first))
                  : std::to_string(entry.first)) +
         ":" + show(entry.second);
  return s;
}

// Every string in the trie with its accept number, "text=n", in byte order;
// bytes outside printable ASCII as "\xHH".
inline void collect(const Pattern::StringTrie::Node* node, std::string& prefix,
                    std::vector<std::string>& out) {
  if (node->accept != 0)
    out.push_back(prefix + "=" + std::to_string(node->accept));
  for (int c = 0; c < 256; ++c) {
    if (node->child[c] == nullptr)
      continue;
    std::string piece;
    if (c >= 0x20 && c < 0x7F) {
      piece = std::string(1, static_cast<char>(c));
    } else {
      char hex[8];
      snprintf(hex, sizeof hex, "\\x%02X", c);
      piece = hex;
    }
    prefix += piece;
    collect(node->child[c], prefix, out);
    prefix.erase(prefix.size() - piece.size());
  }
}

inline std::string show(const Pattern::StringTrie& trie) {
  if (trie.root == nullptr)
    return "";
  std::vector<std::string> strings;
  std::string prefix;
  collect(trie.root, prefix, strings);
  std::string s;
  for (const std::string& t : strings)
    s += (s.empty() ? "" : " ") + t;
  return s;
}

inline std::string show(const std::vector<uint32_t>& v) {
  std::string s;
  for (uint32_t x : v)
    s += (s.empty() ? "" : " ") + std::to_string(x);
  return s;
}

// Ranges of symbols in hex, "30-39 41 109".
inline std::string show(const Pattern::SymbolSet& set) {
  std::string s;
  for (int c = 0; c < Pattern::SymbolSet::SIZE; ++c) {
    if (!set.has(static_cast<uint16_t>(c)))
      continue;
    int hi = c;
    while (hi + 1 < Pattern::SymbolSet::SIZE && set.has(static_cast<uint16_t>(hi + 1)) &&
           hi + 1 != 256)
      ++hi;
    char range[16];
    if (hi == c)
      snprintf(range, sizeof range, "%02X", c);
    else
      snprintf(range, sizeof range, "%02X-%02X", c, hi);
    s += (s.empty() ? "" : " ") + std::string(range);
    c = hi;
  }
  return s;
}

// "code@pos code@pos".
inline std::string show(const std::vector<std::pair<int, size_t> >& errors) {
  std::string s;
  for (const auto& e : errors)
    s += (s.empty() ? "" : " ") + std::to_string(e.first) + "@" + std::to_string(e.second);
  return s;
}

}  // namespace parser_probe
