// Find and scan against a brute-force reference for regexes with line
// anchors and word boundaries under (?m): random regexes of a few letters,
// spaces and line ends, with ^, $ and \b anywhere in them (inside groups,
// after bytes, under ? and *), over random short inputs. The reference
// computes, for a match start, every end reachable through the regex, with
// the meta tests as the matcher defines them:
// - ^ holds at a line start (the start of the input or after a newline),
//   wherever it stands in the regex;
// - $ holds before a newline, before a carriage return that a newline
//   follows, and at the end of the input;
// - \b holds between a word and a non-word character, the outside of the
//   input counting as non-word.
// Find reports the leftmost start with a non-empty match, and the longest
// match from there; the next search begins where it ended. Scan, which
// passes over a byte where nothing matches, reports the same matches
// through another path of the matcher.
#include <gtest/gtest.h>

#include <cctype>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "tarnik/matcher"

namespace {

struct Node {
  enum Kind { lit, bol, eol, wb, cat, alt, star, opt } kind;
  char c = 0;
  std::unique_ptr<Node> a, b;
};

bool is_word(const std::string& in, long i) {
  if (i < 0 || i >= static_cast<long>(in.size())) return false;
  const unsigned char c = static_cast<unsigned char>(in[static_cast<size_t>(i)]);
  return std::isalnum(c) || c == '_';
}

// The ends reachable from the positions `from` through n.
std::set<size_t> ends(const Node& n, const std::string& in, const std::set<size_t>& from) {
  std::set<size_t> out;
  switch (n.kind) {
    case Node::lit:
      for (size_t i : from)
        if (i < in.size() && in[i] == n.c) out.insert(i + 1);
      return out;
    case Node::bol:
      for (size_t i : from)
        if (i == 0 || in[i - 1] == '\n') out.insert(i);
      return out;
    case Node::eol:
      for (size_t i : from)
        if (i == in.size() || in[i] == '\n' || (in[i] == '\r' && i + 1 < in.size() && in[i + 1] == '\n'))
          out.insert(i);
      return out;
    case Node::wb:
      for (size_t i : from)
        if (is_word(in, static_cast<long>(i) - 1) != is_word(in, static_cast<long>(i))) out.insert(i);
      return out;
    case Node::cat:
      return ends(*n.b, in, ends(*n.a, in, from));
    case Node::alt: {
      out = ends(*n.a, in, from);
      for (size_t i : ends(*n.b, in, from)) out.insert(i);
      return out;
    }
    case Node::opt:
      out = ends(*n.a, in, from);
      out.insert(from.begin(), from.end());
      return out;
    case Node::star: {
      out = from;
      std::set<size_t> frontier = from;
      while (!frontier.empty()) {
        std::set<size_t> next;
        for (size_t i : ends(*n.a, in, frontier))
          if (out.insert(i).second) next.insert(i);
        frontier = next;
      }
      return out;
    }
  }
  return out;
}

std::string text_of(const Node& n) {
  switch (n.kind) {
    case Node::lit: return n.c == '\n' ? "\\n" : n.c == '\r' ? "\\r" : std::string(1, n.c);
    case Node::bol: return "^";
    case Node::eol: return "$";
    case Node::wb: return "\\b";
    case Node::cat: return text_of(*n.a) + text_of(*n.b);
    case Node::alt: return "(?:" + text_of(*n.a) + "|" + text_of(*n.b) + ")";
    case Node::star: return "(?:" + text_of(*n.a) + ")*";
    case Node::opt: return "(?:" + text_of(*n.a) + ")?";
  }
  return "";
}

std::unique_ptr<Node> random_node(std::mt19937& rng, int depth) {
  std::unique_ptr<Node> n(new Node);
  unsigned pick = depth <= 0 ? rng() % 6 : rng() % 10;
  static const char letters[] = {'a', 'b', ' ', '\n', '\r'};
  switch (pick) {
    case 0: case 1: case 2: n->kind = Node::lit; n->c = letters[rng() % 5]; break;
    case 3: n->kind = Node::bol; break;
    case 4: n->kind = Node::eol; break;
    case 5: n->kind = Node::wb; break;
    case 6: case 7: n->kind = Node::cat; break;
    case 8: n->kind = Node::alt; break;
    default: n->kind = rng() % 2 ? Node::star : Node::opt; break;
  }
  if (n->kind == Node::cat || n->kind == Node::alt) {
    n->a = random_node(rng, depth - 1);
    n->b = random_node(rng, depth - 1);
  } else if (n->kind == Node::star || n->kind == Node::opt) {
    n->a = random_node(rng, depth - 1);
  }
  return n;
}

std::string visible(const std::string& s) {
  std::string out;
  for (char c : s) out += c == '\n' ? std::string("\\n") : c == '\r' ? std::string("\\r") : std::string(1, c);
  return out;
}

std::string reference_find(const Node& n, const std::string& in) {
  std::string out;
  size_t s = 0;
  while (s <= in.size()) {
    const std::set<size_t> e = ends(n, in, {s});
    const size_t last = e.empty() ? s : *e.rbegin();
    if (last > s) {
      out += std::to_string(s) + "+" + std::to_string(last - s) + " ";
      s = last;
    } else {
      ++s;
    }
  }
  return out;
}

std::string matcher_find(const tarnik::Pattern& p, const std::string& in) {
  tarnik::Matcher m(&p, tarnik::Input(in), "");
  std::string out;
  for (int guard = 0; guard < 100 && m.match(tarnik::Matcher::find_method) != 0; ++guard)
    out += std::to_string(m.text - m.buffer) + "+" + std::to_string(m.length) + " ";
  return out;
}

std::string matcher_scan(const tarnik::Pattern& p, const std::string& in) {
  tarnik::Matcher m(&p, tarnik::Input(in), "");
  std::string out;
  for (int guard = 0; guard < 100; ++guard) {
    if (m.match(tarnik::Matcher::scan_method) != 0)
      out += std::to_string(m.text - m.buffer) + "+" + std::to_string(m.length) + " ";
    else if (m.next_char() == -1)
      break;
  }
  return out;
}

TEST(MetaDifferential, FindAndScanAgreeWithTheReference) {
  std::mt19937 rng(2024);
  for (int round = 0; round < 600; ++round) {
    const std::unique_ptr<Node> n = random_node(rng, 4);
    const std::string regex = "(?m)" + text_of(*n);
    tarnik::Pattern p(regex.c_str(), "r");
    for (int k = 0; k < 12; ++k) {
      std::string in;
      for (size_t i = rng() % 10; i > 0; --i) in += "ab \nab \n\r"[rng() % 9];
      const std::string want = reference_find(*n, in);
      ASSERT_EQ(want, matcher_find(p, in)) << visible(regex) << " on \"" << visible(in) << "\"";
      ASSERT_EQ(want, matcher_scan(p, in)) << "scan " << visible(regex) << " on \"" << visible(in) << "\"";
    }
  }
}

}  // namespace
