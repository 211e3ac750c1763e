// Random regexes for the differential test against an independent engine,
// and a set-of-ends reference over the same trees.
//
// A case is one to three rules (top-level alternatives) built from a few
// bytes and classes, groups, alternation, * + ? and bounded repeats, with
// the tests ^ $ \b \B \< \> at any place: first or last in a rule or in a
// group alternative, in the middle, inside quantified groups, alone in a
// group alternative. Half the cases are multi-line ("(?m)" in front). Every
// case comes from its seed alone, so the build-time list of generated
// functions (engine_case_list.cc) and the test rebuild the same trees.
//
// The reference gives, for a match start, every end reachable through a
// rule with the tests evaluated where they stand, seeing the whole input as
// context. `crlf` chooses what multi-line $ means before "\r\n": held there
// (this library's documented choice) or not (the other engine's).
#pragma once
#include <bitset>
#include <cstdint>
#include <random>
#include <set>
#include <string>
#include <vector>

namespace engine_cases {

enum class Test { bol, eol, boundary, not_boundary, word_begin, word_end };

struct Node {
  enum Kind { bytes, test, cat, alt, star, plus, opt, repeat } kind = bytes;
  std::bitset<256> set;  // bytes
  Test what = Test::bol;  // test
  int lo = 0, hi = 0;     // repeat; hi < 0 for no upper bound
  std::vector<Node> kids;
};

struct Case {
  std::vector<Node> rules;
  bool multiline = false;
  bool word_edges = false;  // holds \< or \>, which the other engine lacks
  std::string regex;        // this library's text: "(?m)" and the rules joined by "|"
  std::vector<std::string> rule_texts;  // each rule alone, for the other engine ("(?m)" included)
};

inline bool word_at(const std::string& in, size_t i) {
  if (i >= in.size()) return false;
  const unsigned char c = static_cast<unsigned char>(in[i]);
  return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
}

struct Context {
  const std::string& in;
  bool multiline;
  bool crlf;

  bool holds(Test t, size_t i) const {
    const bool before = i > 0 && word_at(in, i - 1), after = word_at(in, i);
    switch (t) {
      case Test::bol: return i == 0 || (multiline && in[i - 1] == '\n');
      case Test::eol:
        if (i == in.size()) return true;
        if (!multiline) return false;
        return in[i] == '\n' || (crlf && in[i] == '\r' && i + 1 < in.size() && in[i + 1] == '\n');
      case Test::boundary: return before != after;
      case Test::not_boundary: return before == after;
      case Test::word_begin: return !before && after;
      case Test::word_end: return before && !after;
    }
    return false;
  }
};

typedef std::set<size_t> Ends;

inline Ends ends(const Node& n, const Context& cx, const Ends& from) {
  Ends out;
  switch (n.kind) {
    case Node::bytes:
      for (size_t i : from)
        if (i < cx.in.size() && n.set[static_cast<unsigned char>(cx.in[i])]) out.insert(i + 1);
      return out;
    case Node::test:
      for (size_t i : from)
        if (cx.holds(n.what, i)) out.insert(i);
      return out;
    case Node::cat:
      out = from;
      for (const Node& k : n.kids) out = ends(k, cx, out);
      return out;
    case Node::alt:
      for (const Node& k : n.kids) {
        Ends e = ends(k, cx, from);
        out.insert(e.begin(), e.end());
      }
      return out;
    case Node::opt:
      out = ends(n.kids[0], cx, from);
      out.insert(from.begin(), from.end());
      return out;
    case Node::star:
    case Node::plus: {
      // A fixpoint, so that bodies that can match empty still end.
      Ends frontier = ends(n.kids[0], cx, from);
      if (n.kind == Node::star) out = from;
      while (!frontier.empty()) {
        Ends next;
        for (size_t i : frontier)
          if (out.insert(i).second) next.insert(i);
        frontier = next.empty() ? next : ends(n.kids[0], cx, next);
      }
      return out;
    }
    case Node::repeat: {
      Ends at = from;
      for (int k = 0; k <= n.hi; ++k) {
        if (k >= n.lo) out.insert(at.begin(), at.end());
        at = ends(n.kids[0], cx, at);
      }
      return out;
    }
  }
  return out;
}

// The longest end of rule r from `start`, or -1 when it does not match.
inline long longest(const Case& c, size_t r, const std::string& in, size_t start, bool crlf) {
  const Context cx{in, c.multiline, crlf};
  const Ends e = ends(c.rules[r], cx, {start});
  return e.empty() ? -1 : static_cast<long>(*e.rbegin());
}

class Generator {
 public:
  explicit Generator(uint32_t seed) : rng_(seed) {}

  // depth: how deep groups nest (0: none).
  Case make(int depth = 2) {
    Case c;
    c.multiline = pick(2) == 0;
    word_edges_ = false;
    top_depth_ = depth;
    const std::string mode = c.multiline ? "(?m)" : "";
    c.regex = mode;
    for (size_t n = 1 + pick(3); n > 0; --n) {
      std::string text;
      c.rules.push_back(sequence(depth, text));
      c.regex += (c.rule_texts.empty() ? "" : "|") + text;
      c.rule_texts.push_back(mode + text);
    }
    c.word_edges = word_edges_;
    return c;
  }

 private:
  size_t pick(size_t n) { return static_cast<size_t>(rng_() % n); }

  // One to three factors; a test stands first or last about a third of the
  // time each, and anywhere else as a factor of its own.
  Node sequence(int depth, std::string& text) {
    Node cat;
    cat.kind = Node::cat;
    // Now and then a group alternative of tests alone: "(^|a)", "(\b)?".
    if (depth < top_depth_ && pick(8) == 0) {
      for (size_t n = 1 + pick(2); n > 0; --n) cat.kids.push_back(test(text));
      return cat;
    }
    if (pick(3) == 0) cat.kids.push_back(test(text));
    for (size_t n = 1 + pick(depth > 1 ? 2 : 3); n > 0; --n) {
      if (pick(5) == 0)
        cat.kids.push_back(test(text));
      else
        cat.kids.push_back(quantified(depth, text));
    }
    if (pick(3) == 0) cat.kids.push_back(test(text));
    return cat;
  }

  Node quantified(int depth, std::string& text) {
    std::string atom_text;
    Node atom = depth > 0 && pick(3) == 0 ? group(depth - 1, atom_text) : bytes(atom_text);
    text += atom_text;
    // Counted repeats only outside groups: nested in each other they make
    // DFAs of a hundred thousand states and more.
    const size_t q = pick(12);
    if (q >= 7 || (q >= 3 && depth < top_depth_)) return atom;
    static const char* const marks[] = {"*", "+", "?", "{1,2}", "{2}", "{0,2}", "{2,}"};
    static const int los[] = {0, 0, 0, 1, 2, 0, 2}, his[] = {0, 0, 0, 2, 2, 2, -1};
    static const Node::Kind kinds[] = {Node::star, Node::plus, Node::opt, Node::repeat,
                                       Node::repeat, Node::repeat, Node::repeat};
    Node n;
    n.kind = kinds[q];
    n.lo = los[q];
    n.hi = his[q];
    text += marks[q];
    if (n.kind == Node::repeat && n.hi < 0) {
      // x{2,} is x{2} then x*.
      Node twice;
      twice.kind = Node::repeat;
      twice.lo = twice.hi = 2;
      twice.kids.push_back(atom);
      Node rest;
      rest.kind = Node::star;
      rest.kids.push_back(atom);
      n.kind = Node::cat;
      n.kids.push_back(twice);
      n.kids.push_back(rest);
      return n;
    }
    n.kids.push_back(atom);
    return n;
  }

  Node group(int depth, std::string& text) {
    Node alt;
    alt.kind = Node::alt;
    text += "(";
    for (size_t n = 1 + pick(2); n > 0; --n) {
      if (!alt.kids.empty()) text += "|";
      alt.kids.push_back(sequence(depth, text));
    }
    text += ")";
    return alt;
  }

  Node test(std::string& text) {
    static const char* const texts[] = {"^", "$", "\\b", "\\B", "\\<", "\\>"};
    Node n;
    n.kind = Node::test;
    n.what = static_cast<Test>(pick(6));
    if (n.what == Test::word_begin || n.what == Test::word_end) word_edges_ = true;
    text += texts[static_cast<int>(n.what)];
    return n;
  }

  Node bytes(std::string& text) {
    struct Choice {
      const char* text;
      const char* members;  // nullptr: see below
      bool negated;
    };
    static const Choice choices[] = {
        {"a", "a", false},     {"a", "a", false},      {"b", "b", false},
        {"_", "_", false},     {" ", " ", false},      {"\\n", "\n", false},
        {"[ab]", "ab", false}, {"[^a]", "a", true},    {"[a\\n]", "a\n", false},
        {".", "\n", true},     {"\\w", nullptr, false}, {"\\s", " \t\n\v\f\r", false},
        {"[^ \\n]", " \n", true},
    };
    const Choice& c = choices[pick(sizeof choices / sizeof choices[0])];
    Node n;
    text += c.text;
    if (c.members == nullptr) {
      for (int b = 0; b < 256; ++b) n.set[b] = word_at(std::string(1, static_cast<char>(b)), 0);
      return n;
    }
    for (const char* p = c.members; *p != '\0'; ++p) n.set.set(static_cast<unsigned char>(*p));
    if (c.negated) n.set.flip();
    return n;
  }

  std::mt19937 rng_;
  bool word_edges_ = false;
  int top_depth_ = 0;
};

// The cases whose generated functions the build compiles in.
constexpr int function_case_count = 120;
// Their groups do not nest: a generated function writes the tests of every
// state nested up to five deep, so its size grows much faster with the
// tests than the table's does.
inline Case function_case(int i) { return Generator(0xF00D0000u + static_cast<uint32_t>(i)).make(1); }

}  // namespace engine_cases
