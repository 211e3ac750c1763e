// Records that live while a regex is compiled: positions and position sets,
// the follow, modifier and lookahead maps, the 320-bit symbol sets, moves, DFA
// states with the pool that hands them out, and the byte trie of plain-string
// alternatives. tarnik::Pattern re-exports each under its own name.
//
// Positions are plain 64-bit values whose flag bits sit above the location and
// iteration, so ordered sets of them keep lazy positions last and, within a
// lazy index, accepting positions highest. States and trie nodes come from
// block pools that are freed in one go when the compilation ends.
#pragma once

#include <cstddef>
#include <cstdint>
#include <list>
#include <map>
#include <set>
#include <utility>

#include "tarnik/ranges.h"

namespace tarnik {
namespace detail {

// A regex position: location (or alternative number) in bits 0-31, iteration
// in 32-47, what a test knows of the byte before it in 48-49, flags in 51-55,
// lazy-quantifier index in 56-63.
class Pos {
 public:
  static constexpr uint64_t NPOS = ~0ULL;  // stands for no position at all
  // On a test reached after a byte was consumed: that byte was, or was
  // not, a newline (see compute_moves). Tests reached before any byte carry
  // neither.
  static constexpr uint64_t AFTER_BYTE = 1ULL << 48;
  static constexpr uint64_t AFTER_NEWLINE = 1ULL << 49;
  static constexpr uint64_t NEGATIVE = 1ULL << 51;
  static constexpr uint64_t TRAILING = 1ULL << 52;
  static constexpr uint64_t GREEDY = 1ULL << 53;
  static constexpr uint64_t ANCHOR = 1ULL << 54;
  static constexpr uint64_t ACCEPT = 1ULL << 55;

  constexpr Pos() : k_(NPOS) {}
  constexpr Pos(uint64_t k) : k_(k) {}
  // Ordering, equality and hashing all use the raw value.
  constexpr operator uint64_t() const { return k_; }

  constexpr uint64_t bits() const { return k_; }
  constexpr uint32_t location() const { return static_cast<uint32_t>(k_); }
  constexpr uint32_t alternative() const { return static_cast<uint32_t>(k_); }
  // Location and iteration only.
  constexpr Pos base() const { return Pos(k_ & 0x0000FFFFFFFFFFFFULL); }
  // n added to the iteration field.
  constexpr Pos shifted(uint16_t n) const { return Pos(k_ + (static_cast<uint64_t>(n) << 32)); }
  constexpr uint8_t lazy_index() const { return static_cast<uint8_t>(k_ >> 56); }
  constexpr Pos with_lazy(uint8_t l) const {
    return Pos((k_ & 0x00FFFFFFFFFFFFFFULL) | (static_cast<uint64_t>(l) << 56));
  }
  constexpr bool is_accept() const { return (k_ & ACCEPT) != 0; }
  constexpr bool is_anchor() const { return (k_ & ANCHOR) != 0; }
  constexpr bool is_greedy() const { return (k_ & GREEDY) != 0; }
  constexpr bool is_trailing() const { return (k_ & TRAILING) != 0; }
  constexpr bool is_negative() const { return (k_ & NEGATIVE) != 0; }
  constexpr bool is_after_byte() const { return (k_ & (AFTER_BYTE | AFTER_NEWLINE)) != 0; }
  constexpr bool is_after_newline() const { return (k_ & AFTER_NEWLINE) != 0; }
  constexpr Pos with_after(bool newline) const {
    return Pos((k_ & ~(AFTER_BYTE | AFTER_NEWLINE)) | (newline ? AFTER_NEWLINE : AFTER_BYTE));
  }
  constexpr Pos with_accept(bool b = true) const { return with(ACCEPT, b); }
  constexpr Pos with_anchor(bool b = true) const { return with(ANCHOR, b); }
  constexpr Pos with_greedy(bool b = true) const { return with(GREEDY, b); }
  constexpr Pos with_trailing(bool b = true) const { return with(TRAILING, b); }
  constexpr Pos with_negative(bool b = true) const { return with(NEGATIVE, b); }

 private:
  constexpr Pos with(uint64_t flag, bool b) const { return Pos(b ? (k_ | flag) : (k_ & ~flag)); }
  uint64_t k_;
};

typedef std::set<Pos> PosSet;
// Position (its base, or a whole lazy position) -> the positions that follow.
typedef std::map<Pos, PosSet> FollowMap;
// Modifier letter -> the regex locations where it applies ('q': quoted text).
typedef std::map<int, RangeSet<unsigned int> > ModifierMap;
// Alternative number (from 1) -> one closed location range per lookahead group.
typedef std::map<int, RangeSet<unsigned int> > LookaheadMap;
// Lazy-quantifier indexes in force.
typedef std::set<uint8_t> LazySet;

// 320 input symbols: bytes 0-255, then the meta symbols (0x101-0x10D in use).
// Symbol k is bit k % 64 of word k / 64, so meta symbols sort above all bytes.
// Symbols from 320 up do not exist: inserting one does nothing.
class SymbolSet {
 public:
  static constexpr uint16_t SIZE = 320;

  SymbolSet() { clear(); }
  // For constant tables of sets, given word by word.
  constexpr SymbolSet(uint64_t w0, uint64_t w1, uint64_t w2, uint64_t w3, uint64_t w4)
      : word{w0, w1, w2, w3, w4} {}

  void clear() {
    for (int w = 0; w < 5; ++w)
      word[w] = 0;
  }
  SymbolSet& insert(uint16_t c) {
    if (c < SIZE)
      word[c >> 6] |= 1ULL << (c & 63);
    return *this;
  }
  // Symbols lo..hi inclusive; nothing when lo > hi.
  SymbolSet& insert(uint16_t lo, uint16_t hi) {
    if (hi >= SIZE)
      hi = SIZE - 1;
    if (lo > hi)
      return *this;
    for (int w = lo >> 6; w <= hi >> 6; ++w) {
      uint64_t m = ~0ULL;
      if (w == lo >> 6)
        m &= ~0ULL << (lo & 63);
      if (w == hi >> 6)
        m &= ~0ULL >> (63 - (hi & 63));
      word[w] |= m;
    }
    return *this;
  }
  SymbolSet& insert(const SymbolSet& other) { return *this |= other; }

  SymbolSet& operator|=(const SymbolSet& other) {
    for (int w = 0; w < 5; ++w)
      word[w] |= other.word[w];
    return *this;
  }
  SymbolSet& operator&=(const SymbolSet& other) {
    for (int w = 0; w < 5; ++w)
      word[w] &= other.word[w];
    return *this;
  }
  SymbolSet& operator-=(const SymbolSet& other) {
    for (int w = 0; w < 5; ++w)
      word[w] &= ~other.word[w];
    return *this;
  }
  SymbolSet operator&(const SymbolSet& other) const { return SymbolSet(*this) &= other; }
  SymbolSet operator-(const SymbolSet& other) const { return SymbolSet(*this) -= other; }
  bool operator==(const SymbolSet& other) const {
    for (int w = 0; w < 5; ++w)
      if (word[w] != other.word[w])
        return false;
    return true;
  }
  bool operator!=(const SymbolSet& other) const { return !(*this == other); }

  // Flips the bytes 0-255; the meta symbols stay as they are.
  SymbolSet& complement() {
    for (int w = 0; w < 4; ++w)
      word[w] = ~word[w];
    return *this;
  }

  bool has(uint16_t c) const { return c < SIZE && ((word[c >> 6] >> (c & 63)) & 1) != 0; }
  bool any() const { return (word[0] | word[1] | word[2] | word[3] | word[4]) != 0; }
  bool overlaps(const SymbolSet& other) const {
    for (int w = 0; w < 5; ++w)
      if ((word[w] & other.word[w]) != 0)
        return true;
    return false;
  }
  // No symbol of other lies outside this set.
  bool covers(const SymbolSet& other) const {
    for (int w = 0; w < 5; ++w)
      if ((other.word[w] & ~word[w]) != 0)
        return false;
    return true;
  }
  // Lowest and highest member; 0 for the empty set (test any() first).
  uint16_t lowest() const {
    for (int w = 0; w < 5; ++w)
      if (word[w] != 0)
        return static_cast<uint16_t>(w * 64 + __builtin_ctzll(word[w]));
    return 0;
  }
  uint16_t highest() const {
    for (int w = 4; w >= 0; --w)
      if (word[w] != 0)
        return static_cast<uint16_t>(w * 64 + 63 - __builtin_clzll(word[w]));
    return 0;
  }

  uint64_t word[5];
};

// A move of a DFA state: on these symbols, to these positions.
struct Move {
  Move() {}
  Move(const SymbolSet& s, const PosSet& p) : symbols(s), positions(p) {}
  SymbolSet symbols;
  PosSet positions;
};
// The symbol sets of the moves of one state are kept pairwise disjoint.
typedef std::list<Move> MoveList;

// Byte trie of the top-level alternatives that are plain strings. Nodes come
// from blocks of 64 and are freed all at once by release().
class StringTrie {
 public:
  struct Node {
    Node() : accept(0) {
      for (int c = 0; c < 256; ++c)
        child[c] = nullptr;
    }
    Node* child[256];
    int accept;  // alternative whose string ends here, 0 = none
  };
  static constexpr uint16_t BLOCK = 64;

  StringTrie() : root(nullptr), fill(BLOCK) {}
  StringTrie(const StringTrie&) = delete;
  StringTrie& operator=(const StringTrie&) = delete;
  ~StringTrie() { release(); }

  Node* root_node() {
    if (root == nullptr)
      root = alloc_node();
    return root;
  }
  Node* child_node(Node* n, uint8_t c) {
    if (n->child[c] == nullptr)
      n->child[c] = alloc_node();
    return n->child[c];
  }
  Node* alloc_node();
  // Frees every node; the trie is then empty again.
  void release();

  Node* root;
  std::list<Node*> blocks;
  uint16_t fill;  // nodes taken from the last block; BLOCK = no room left
};

// A DFA state: the positions it stands for and what the construction, the
// move computation and the encoder record about it.
struct DfaState {
  // First symbol -> (last symbol, target); a null target halts.
  typedef std::map<uint16_t, std::pair<uint16_t, DfaState*> > Edges;

  DfaState()
      : next(nullptr),
        left(nullptr),
        right(nullptr),
        node(nullptr),
        first_index(0),
        index(0),
        accept(0),
        redo(false) {}
  DfaState(const DfaState&) = delete;
  DfaState& operator=(const DfaState&) = delete;

  // Sets the trie node and takes the caller's positions by exchange.
  DfaState* reset(StringTrie::Node* n, PosSet& pos) {
    node = n;
    positions.swap(pos);
    return this;
  }
  DfaState* reset(StringTrie::Node* n) {
    node = n;
    return this;
  }

  PosSet positions;       // empty for a state that only continues the trie
  DfaState* next;         // the state created after this one
  DfaState* left;         // smaller neighbour in the hash bucket's tree
  DfaState* right;        // larger neighbour in the hash bucket's tree
  StringTrie::Node* node; // trie node this state continues, or null
  Edges edges;
  uint32_t first_index;   // word index after the encoder's first pass
  uint32_t index;         // final word index of the state's first word
  uint32_t accept;        // rule accepted here (from 1), 0 = none
  std::set<uint16_t> heads;  // lookaheads that begin here
  std::set<uint16_t> tails;  // lookaheads that end here
  bool redo;              // accepts a negative pattern
};

// Hands out DFA states from blocks of 256; never gives one back singly.
class StatePool {
 public:
  static constexpr uint16_t BLOCK = 256;

  StatePool() : fill(BLOCK) {}
  StatePool(const StatePool&) = delete;
  StatePool& operator=(const StatePool&) = delete;
  ~StatePool() { release(); }

  // The next state, with its trie node and the caller's positions (the
  // caller's set is left empty).
  DfaState* new_state(StringTrie::Node* node, PosSet& positions) {
    return next_state()->reset(node, positions);
  }
  DfaState* new_state(StringTrie::Node* node) { return next_state()->reset(node); }
  // Destroys every state and frees every block; the pool is then empty again.
  void release();

  std::list<DfaState*> blocks;
  uint16_t fill;  // states taken from the last block; BLOCK = no room left

 private:
  DfaState* next_state();
};

// True when every position of a is in b.
inline bool pos_set_within(const PosSet& a, const PosSet& b) {
  if (a.empty())
    return true;
  if (b.empty())
    return false;
  if (*b.rbegin() < *a.begin() || *a.rbegin() < *b.begin())
    return false;
  PosSet::const_iterator i = a.begin();
  for (PosSet::const_iterator j = b.begin(); i != a.end() && j != b.end(); ++j) {
    if (*i < *j)
      return false;
    if (*i == *j)
      ++i;
  }
  return i == a.end();
}

}  // namespace detail
}  // namespace tarnik
