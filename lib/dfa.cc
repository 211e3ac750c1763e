// DFA construction by subset construction. Every state stands for a set of
// regex positions; its moves (lib/moves.cc) give, per symbol set, the set of
// positions reached, and that set is the target state, found again through a
// hash of position sets with 65,536 buckets and an ordered tree per bucket.
// Plain-string alternatives are not positions: they live in a byte trie that
// is walked beside the positions, so a keyword and a regex that begin alike
// share states. States are chained in creation order; the chain is both the
// work list here and the order of everything downstream. A word-boundary,
// line or buffer test that holds leaves the matcher where it was, so the
// state behind such a test keeps the positions of the state it left as well.
//
// Memory is what limits large DFAs, so a state's positions are kept packed
// (the lookup key, a few bytes per position) and held as an ordered set only
// while the state's moves are computed; the bucket trees live in small nodes
// of their own rather than in the states' left and right links. A state
// waiting to be expanded is only its key: its record comes from the pool
// when its turn comes, and the edges are filled into the records' maps once
// all exist. A running count of the opcode words the encoder will need (and
// of the FAR words certain once the table passes 16-bit indexes) stops a
// DFA that cannot be encoded as soon as the count reaches the table limit,
// instead of after building every state.
#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "parser_internal.h"
#include "tarnik/pattern"

namespace tarnik {

namespace {

constexpr size_t BUCKETS = 65536;
// The encoder's limit (see Pattern::opcode_count_ok).
constexpr uint64_t WORD_LIMIT = 0xFF0000;

// Position sets packed as byte strings for the lookup: the number of bytes,
// then the gaps between successive values in base-128 varints. Sorted sets
// of one regex have small gaps, so a key takes a few bytes per position
// where an ordered set node takes 48; memory is what bounds large DFAs.
// The key order (length, then bytes) is a total order consistent with the
// equality of position sets, which is all the bucket trees need.
class KeyStore {
 public:
  // Packs the positions into the scratch key; returns their hash, whose low
  // 16 bits pick the bucket and whose high 32 bits are the tree tag. A
  // plain sum of positions falls into a few thousand buckets at most, so
  // the values are mixed multiplicatively.
  uint64_t stage(const Pattern::PosSet& positions) {
    scratch_.clear();
    uint64_t h = positions.size();
    uint64_t before = 0;
    for (const Pattern::Pos& q : positions) {
      uint64_t v = q.bits();
      h = (h ^ v) * 0x9E3779B97F4A7C15ULL;
      put(v - before);
      before = v;
    }
    return h ^ (h >> 29);
  }

  // Stores the scratch key as [byte count, gaps...].
  const uint8_t* commit() {
    size_t n = scratch_.size();
    size_t need = n + 10;
    if (arena_.empty() || fill_ + need > size_) {
      size_ = std::max<size_t>(need, 1 << 20);
      arena_.emplace_back(new uint8_t[size_]);
      fill_ = 0;
    }
    uint8_t* key = arena_.back().get() + fill_;
    uint8_t* p = key;
    for (uint64_t v = n; ; v >>= 7) {
      *p++ = static_cast<uint8_t>(v < 0x80 ? v : (v & 0x7F) | 0x80);
      if (v < 0x80)
        break;
    }
    if (n != 0)
      std::memcpy(p, scratch_.data(), n);
    fill_ += static_cast<size_t>(p - key) + n;
    return key;
  }

  // The scratch key against a stored one: < 0, 0 or > 0.
  int compare(const uint8_t* key) const {
    uint64_t n = get(key);
    size_t m = scratch_.size();
    if (m != n)
      return m < n ? -1 : 1;
    return m == 0 ? 0 : std::memcmp(scratch_.data(), key, m);
  }

  // Calls f(position) for each position of a stored key, ascending.
  template <class F>
  static void for_each(const uint8_t* key, F f) {
    uint64_t n = get(key);
    const uint8_t* end = key + n;
    uint64_t v = 0;
    while (key < end) {
      v += get(key);
      f(Pattern::Pos(v));
    }
  }

 private:
  void put(uint64_t v) {
    while (v >= 0x80) {
      scratch_.push_back(static_cast<uint8_t>((v & 0x7F) | 0x80));
      v >>= 7;
    }
    scratch_.push_back(static_cast<uint8_t>(v));
  }
  static uint64_t get(const uint8_t*& p) {
    uint64_t v = 0;
    for (int shift = 0;; shift += 7) {
      uint8_t b = *p++;
      v |= static_cast<uint64_t>(b & 0x7F) << shift;
      if (b < 0x80)
        return v;
    }
  }

  std::vector<uint8_t> scratch_;
  std::vector<std::unique_ptr<uint8_t[]> > arena_;
  size_t size_ = 0;
  size_t fill_ = 0;
};

// Calls emit(lo, hi) for each maximal run of consecutive members.
template <class Emit>
void for_each_run(const Pattern::SymbolSet& s, Emit emit) {
  const unsigned words = 5;
  unsigned c = 0;
  while (c < Pattern::SymbolSet::SIZE) {
    unsigned w = c >> 6;
    uint64_t x = s.word[w] & (~0ULL << (c & 63));
    while (x == 0) {
      if (++w == words)
        return;
      x = s.word[w];
    }
    unsigned lo = w * 64 + __builtin_ctzll(x);
    x = ~s.word[w] & (~0ULL << (lo & 63));
    while (x == 0) {
      if (++w == words) {
        emit(lo, Pattern::SymbolSet::SIZE - 1u);
        return;
      }
      x = ~s.word[w];
    }
    unsigned hi = w * 64 + __builtin_ctzll(x) - 1;
    emit(lo, hi);
    c = hi + 1;
  }
}

// The working data of one construction: the compact position keys, the
// bucket table, the running word count, and the states by number. A state
// gets its record from the pool only when it is expanded, and its edges are
// held as (lo, hi, target number) until every state has its record; a state
// still waiting is then only its key, and the edges maps are filled in at
// the end, so a DFA that hits the table limit never pays for them.
class Builder {
 public:
  typedef Pattern::DfaState DfaState;
  typedef Pattern::StringTrie::Node Node;

  Builder(Pattern& pattern, DfaState* start, const Pattern::FollowMap& follow)
      : p_(pattern), follow_(follow) {
    buckets_.reset(new uint32_t[BUCKETS]());
    tree_.push_back(TreeNode());  // node 0 stands for "none"
    // The start state holds its positions as a set already; it gets a key
    // only to be found again, and only when it is in the bucket table.
    keys_.push_back(nullptr);
    nodes_.push_back(start->node);
    states_.push_back(start);
    start->index = 0;
    if (start->node == nullptr) {
      uint64_t h = keys.stage(start->positions);
      keys_[0] = keys.commit();
      buckets_[h & (BUCKETS - 1)] = new_node(h, 0);
    }
    pending_.push_back(pending_words(0));
    words_ = pending_.back();
  }

  // States made so far, expanded or waiting.
  size_t size() const { return keys_.size(); }

  // The record of state k, made now behind the state before it, with its
  // positions as a set again, for its moves.
  DfaState* open(uint32_t k) {
    DfaState* s = states_[k];
    if (s == nullptr) {
      s = p_.states.new_state(nodes_[k]);
      s->index = k;
      states_[k] = s;
      states_[k - 1]->next = s;
    }
    edge_begin_.push_back(edges_.size());
    const uint8_t* key = keys_[k];
    if (key != nullptr && s->positions.empty())
      KeyStore::for_each(key, [s](Pattern::Pos q) { s->positions.insert(s->positions.end(), q); });
    return s;
  }

  // Counts the finished state's words and drops its position set, which
  // only its key is needed for from now on.
  void close(DfaState* s, bool keep_positions) {
    uint32_t k = s->index;
    if (exact_ >= 0xFFFE && far_from_ > k)
      far_from_ = k;
    uint64_t far = 0;
    uint64_t words = state_words(k, *s, far);
    exact_ += words;
    words_ += words - pending_[k];
    far_words_ += far;
    if (!keep_positions)
      Pattern::PosSet().swap(s->positions);
    check_words();
  }

  // The number of the state for these positions: found in its bucket's
  // tree, or new. The tree is ordered by tag, then by the packed positions.
  uint32_t target(const Pattern::PosSet& positions) {
    uint64_t h = keys.stage(positions);
    uint32_t tag = static_cast<uint32_t>(h >> 32);
    uint32_t bucket = static_cast<uint32_t>(h & (BUCKETS - 1));
    uint32_t parent = 0;
    bool smaller = false;
    for (uint32_t n = buckets_[bucket]; n != 0; n = smaller ? tree_[n].left : tree_[n].right) {
      const TreeNode& node = tree_[n];
      int order = tag < node.tag ? -1 : tag > node.tag ? 1 : keys.compare(keys_[node.state]);
      if (order == 0)
        return node.state;
      parent = n;
      smaller = order < 0;
    }
    uint32_t t = add_state(nullptr, true);
    uint32_t n = new_node(h, t);
    if (parent == 0)
      buckets_[bucket] = n;
    else if (smaller)
      tree_[parent].left = n;
    else
      tree_[parent].right = n;
    return t;
  }

  void add_edges(const Pattern::SymbolSet& symbols, uint32_t t) {
    for_each_run(symbols, [&](unsigned lo, unsigned hi) { add_edge(lo, hi, t); });
  }

  // Edges on the pure meta symbols of a move of state s. Taking a test
  // that holds does not leave s, so the state behind it is s's positions
  // (and trie node) with the move's added, and its byte edges go on from
  // both: the matcher steps the next byte from there. A union equal to s
  // gains nothing and gets no edge; since every union is larger than its
  // state, chains of such edges end.
  void add_meta_edges(const DfaState* s, const Pattern::SymbolSet& symbols,
                      const Pattern::PosSet& positions) {
    if (std::includes(s->positions.begin(), s->positions.end(), positions.begin(),
                      positions.end()))
      return;
    Pattern::PosSet both = s->positions;
    both.insert(positions.begin(), positions.end());
    add_edges(symbols, s->node != nullptr ? trie_state(s->node, &both) : target(both));
  }

  void merge_trie(DfaState* s, Pattern::MoveList& moves);

  // Frees the lookup, which is done with, and fills in the edges maps, now
  // that every target has its record; clears the index fields, which held
  // each state's number during the construction. Returns the word count,
  // exact now that every state is finished, and the certain FAR words.
  uint64_t finish(uint64_t& far_words) {
    far_words = far_words_;
    buckets_.reset();
    std::vector<TreeNode>().swap(tree_);
    std::vector<const uint8_t*>().swap(keys_);
    keys = KeyStore();
    edge_begin_.push_back(edges_.size());
    for (size_t k = 0; k < states_.size(); ++k) {
      DfaState* s = states_[k];
      for (size_t e = edge_begin_[k]; e < edge_begin_[k + 1]; ++e) {
        const EdgeRecord& r = edges_[e];
        s->edges[r.lo] = std::make_pair(r.hi, states_[r.target]);
      }
      s->index = 0;
    }
    return words_;
  }

 private:
  // An edge of the state being expanded, to the state numbered target.
  struct EdgeRecord {
    uint16_t lo, hi;
    uint32_t target;
  };

  void add_edge(unsigned lo, unsigned hi, uint32_t t) {
    edges_.push_back({static_cast<uint16_t>(lo), static_cast<uint16_t>(hi), t});
    p_.edge_count += hi - lo + 1;
  }

  // A new state that continues trie node n, with a copy of the positions
  // when given. Trie states are never entered in the bucket table.
  uint32_t trie_state(Node* n, const Pattern::PosSet* positions) {
    if (positions == nullptr)
      return add_state(n, false);
    keys.stage(*positions);
    return add_state(n, true);
  }

  // Trie edges on byte c (and on its other case when paired) from the
  // state being expanded.
  void trie_edges(unsigned c, bool paired, Node* n, const Pattern::PosSet* positions) {
    uint32_t t = trie_state(n, positions);
    add_edge(c, c, t);
    if (paired) {
      unsigned other = static_cast<unsigned>(toggle_case(static_cast<int>(c)));
      add_edge(other, other, t);
    }
  }

  // A new state, waiting behind the last one, keyed by the scratch
  // positions when with_key; its record comes when it is expanded.
  uint32_t add_state(Node* n, bool with_key) {
    uint32_t t = static_cast<uint32_t>(keys_.size());
    keys_.push_back(with_key ? keys.commit() : nullptr);
    nodes_.push_back(n);
    states_.push_back(nullptr);
    pending_.push_back(pending_words(t));
    words_ += pending_.back();
    check_words();
    return t;
  }

  // The encoder refuses a table of WORD_LIMIT words or more, in either
  // sizing pass, with this error; words_ never overstates the first pass's
  // count, nor words_ + far_words_ the second's, so the refusal is
  // certain. (The second pass runs once the first counts more than 0xFFFE
  // words; far words can only appear past that.)
  void check_words() const {
    if (words_ >= WORD_LIMIT || (words_ > 0xFFFE && words_ + far_words_ >= WORD_LIMIT))
      throw regex_error(regex_error::exceeds_limits, p_.regex, p_.regex.size());
  }

  // Words that a state not yet expanded needs at least: an edge word or
  // its halt edge, and its accept word. When every position that can move
  // is an ordinary character, and one of them has followers, the state has
  // at least one edge and none on byte 0, so it needs both.
  uint8_t pending_words(uint32_t k) const {
    const Node* node = nodes_[k];
    bool accepts = node != nullptr && node->accept != 0;
    bool plain = node == nullptr;
    bool moves = false;
    auto visit = [&](Pattern::Pos q) {
      if (q.is_accept()) {
        accepts = true;
        return;
      }
      uint32_t loc = q.location();
      unsigned c = loc < p_.regex.size() ? static_cast<unsigned char>(p_.regex[loc]) : 0;
      if (c == '(' || c == ')')
        return;  // a lookahead mark, or a quoted parenthesis
      if (c == 0 || c == '$' || c == '.' || c == '^' || c == '[' || c == p_.options.e) {
        plain = false;
        return;
      }
      if (!moves && !(q.lazy_index() != 0 && q.is_greedy())) {
        Pattern::FollowMap::const_iterator f = follow_.find(q.base());
        moves = f != follow_.end() && !f->second.empty();
      }
    };
    if (const uint8_t* key = keys_[k]) {
      KeyStore::for_each(key, visit);
    } else if (const DfaState* s = states_[k]) {
      for (const Pattern::Pos& q : s->positions)
        visit(q);
    }
    return static_cast<uint8_t>((accepts ? 1 : 0) + (plain && moves ? 2 : 1));
  }

  // The words the encoder's first sizing pass counts for the finished state
  // k: its edges as edge merging will leave them, the halt edge, one word
  // per meta symbol, the lookahead words and the accept or redo word. far
  // gets the FAR words its second pass is certain to add: for an edge to a
  // later state when this one ends at index 0x7FFF or more (a later state
  // starts there at least), and for one to a state at or behind this one
  // whose first-pass index, which its final index never falls below, is
  // 0xFFFE or more.
  uint64_t state_words(uint32_t k, const DfaState& s, uint64_t& far) {
    // The edges as the state's map would hold them: by first symbol, a
    // later edge on the same first symbol replacing the earlier one.
    copies_.clear();
    for (size_t e = edge_begin_[k]; e < edges_.size(); ++e)
      copies_.push_back({edges_[e].lo, edges_[e].hi, edges_[e].target, false});
    std::stable_sort(copies_.begin(), copies_.end(),
                     [](const EdgeCopy& a, const EdgeCopy& b) { return a.lo < b.lo; });
    for (size_t i = 0; i + 1 < copies_.size(); ++i)
      if (copies_[i].lo == copies_[i + 1].lo)
        copies_[i].erased = true;
    size_t n = copies_.size();
    for (size_t i = 0; i < n; ++i) {
      EdgeCopy& e = copies_[i];
      if (e.erased)
        continue;
      if (e.hi >= 255)
        break;
      unsigned end = e.hi;
      for (size_t j = i + 1; j < n && copies_[j].lo <= end + 1; ++j) {
        if (copies_[j].erased)
          continue;
        if (copies_[j].target == e.target) {
          e.hi = copies_[j].hi;
          copies_[j].erased = true;
        }
        end = copies_[j].hi;
      }
    }
    uint64_t count = 0;
    uint64_t ahead = 0;
    uint64_t behind = 0;
    unsigned x = 0;
    for (const EdgeCopy& e : copies_) {
      if (e.erased)
        continue;
      if (e.lo == x)
        x = e.hi + 1;
      uint64_t n = Pattern::is_meta_symbol(static_cast<uint16_t>(e.lo)) ? e.hi - e.lo + 1 : 1;
      count += n;
      if (e.target > k)
        ahead += n;
      else if (e.target >= far_from_)
        behind += n;
    }
    if (x <= 255)
      count += 1;
    count += s.heads.size() + s.tails.size();
    if (s.accept != 0 || s.redo)
      count += 1;
    far = behind + (exact_ + count >= 0x7FFF ? ahead : 0);
    return count;
  }

  struct EdgeCopy {
    unsigned lo, hi;
    uint32_t target;
    bool erased;
  };

  Pattern& p_;
  const Pattern::FollowMap& follow_;
  // The bucket trees, in nodes of their own: a tree step then reads one
  // small node instead of a whole state, which matters once the states no
  // longer fit in the caches. Links are node numbers, 0 for none.
  struct TreeNode {
    uint32_t tag = 0;
    uint32_t state = 0;  // the state's number
    uint32_t left = 0;
    uint32_t right = 0;
  };
  uint32_t new_node(uint64_t h, uint32_t state) {
    tree_.push_back(TreeNode());
    tree_.back().tag = static_cast<uint32_t>(h >> 32);
    tree_.back().state = state;
    return static_cast<uint32_t>(tree_.size() - 1);
  }
  std::unique_ptr<uint32_t[]> buckets_;
  std::vector<TreeNode> tree_;
  // By state number: the record (null while the state waits), its trie node.
  std::vector<DfaState*> states_;
  std::vector<Node*> nodes_;
  KeyStore keys;
  // keys_[k]: state k's packed positions; null for a trie state without
  // positions and for a start state that continues the trie (it keeps its
  // set until it is expanded).
  std::vector<const uint8_t*> keys_;
  std::vector<uint8_t> pending_;  // pending_words of each state when made
  // The edges of the expanded states, in order; those of state k begin at
  // edge_begin_[k].
  std::vector<EdgeRecord> edges_;
  std::vector<size_t> edge_begin_;
  std::vector<EdgeCopy> copies_;
  uint64_t words_ = 0;  // encoder words of the states so far, at least
  uint64_t exact_ = 0;  // first-pass words of the expanded states
  uint64_t far_words_ = 0;  // FAR words certain for the expanded states
  // The first state whose first-pass index is 0xFFFE or more, once known.
  uint32_t far_from_ = UINT32_MAX;
};

// Each byte with a trie child leads to a new state continuing that child;
// when the byte also lies in a move, the new state carries a copy of the
// move's positions and the byte leaves the move. Under option i both cases
// of a letter lead to the letter's child, and they share one state only when
// they also share a move (or both lie in none): each case keeps the
// positions of its own move.
void Builder::merge_trie(DfaState* s, Pattern::MoveList& moves) {
  Node* n = s->node;
  bool fold = p_.options.i;
  auto child = [&](unsigned c) {
    Node* t = n->child[c];
    if (t == nullptr && fold && is_ascii_letter(static_cast<int>(c)))
      t = n->child[toggle_case(static_cast<int>(c))];
    return t;
  };
  Pattern::SymbolSet chars;
  for (unsigned c = 0; c < 256; ++c)
    if (child(c) != nullptr)
      chars.insert(static_cast<uint16_t>(c));
  // Upper case first in byte order: under option i it is left to its lower
  // case partner when both go the same way.
  auto take = [&](const Pattern::SymbolSet& group, const Pattern::PosSet* positions) {
    for_each_run(group, [&](unsigned lo, unsigned hi) {
      for (unsigned c = lo; c <= hi; ++c) {
        bool paired = fold && is_ascii_letter(static_cast<int>(c)) &&
                      group.has(static_cast<uint16_t>(toggle_case(static_cast<int>(c))));
        if (paired && c < 'a')
          continue;
        trie_edges(c, paired, child(c), positions);
      }
    });
  };
  for (Pattern::MoveList::iterator m = moves.begin(); m != moves.end();) {
    if (!chars.overlaps(m->symbols)) {
      ++m;
      continue;
    }
    Pattern::SymbolSet common = chars & m->symbols;
    chars -= common;
    take(common, &m->positions);
    m->symbols -= common;
    if (m->symbols.any())
      ++m;
    else
      m = moves.erase(m);
  }
  take(chars, nullptr);
}

}  // namespace

uint16_t Pattern::pos_set_hash(const PosSet& positions) {
  uint16_t h = 0;
  for (const Pos& q : positions)
    h = static_cast<uint16_t>(h + (q.bits() ^ (q.bits() >> 24)));
  return h;
}

void Pattern::build_dfa(DfaState* start, const FollowMap& follow_map, const ModifierMap& modifiers,
                        const LookaheadMap& lookahead) {
  // The move computation refines follow entries in place for the states
  // after it; the map is the compilation's own.
  FollowMap& follow = const_cast<FollowMap&>(follow_map);
  state_count = 0;
  edge_count = 0;
  moves_ms = 0;
  Stopwatch whole;
  stopwatch_start(whole);
  alt_reached.resize(alt_ends.size(), false);
  prune_lazy(start->positions);
  number_lookaheads(lookahead);
  // The numbering refers to the caller's map: forget it when the build
  // ends, also by an exception.
  struct ForgetNumbers {
    LookaheadNumbers& numbers;
    ~ForgetNumbers() { numbers = LookaheadNumbers(); }
  } forget{lookahead_numbers_};
  Builder builder(*this, start, follow);
  SymbolSet pure_meta;  // the word-boundary, line and buffer tests
  pure_meta.insert(NWB, EOB);
  for (uint32_t k = 0; k < builder.size(); ++k) {
    Stopwatch lap;
    stopwatch_start(lap);
    MoveList moves;
    DfaState* s = builder.open(k);
    if (s->node != nullptr && s->node->accept != 0)
      s->accept = static_cast<uint32_t>(s->node->accept);
    compute_moves(*s, follow, modifiers, lookahead, moves);
    if (s->node != nullptr)
      builder.merge_trie(s, moves);
    moves_ms += stopwatch_lap(lap);
    for (const Move& m : moves) {
      if (m.positions.empty())
        continue;
      // Bytes and the indentation symbols lead to the move's positions; the
      // other meta symbols to the union with this state's (see
      // add_meta_edges). The pending-dedent jump enters a DED target as a
      // state of its own, which a union would change.
      const SymbolSet tests = m.symbols & pure_meta;
      const SymbolSet others = m.symbols - tests;
      if (others.any())
        builder.add_edges(others, builder.target(m.positions));
      if (tests.any())
        builder.add_meta_edges(s, tests, m.positions);
    }
    if (s->accept >= 1 && s->accept <= alt_ends.size())
      alt_reached[s->accept - 1] = true;
    ++state_count;
    builder.close(s, dfa_keeps_positions);
  }
  dfa_words = builder.finish(dfa_far_words);
  trie.release();
  dfa_ms = stopwatch_lap(whole) - moves_ms;
}

}  // namespace tarnik
