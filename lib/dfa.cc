// DFA construction by subset construction. Every state stands for a set of
// regex positions; its moves (lib/moves.cc) give, per symbol set, the set of
// positions reached, and that set is the target state, found again through a
// hash of position sets.
// Plain-string alternatives are not positions: they live in a byte trie that
// is walked beside the positions, so a keyword and a regex that begin alike
// share states. States are chained in creation order; the chain is both the
// work list here and the order of everything downstream. A word-boundary,
// line or buffer test that holds leaves the matcher where it was, so the
// state behind such a test keeps the positions of the state it left as well,
// and holds what a run of that test reaches there.
//
// Memory is what limits large DFAs, so a state's positions are kept packed
// (the lookup key, a few bytes per position) and held as an ordered set only
// while the state's moves are computed, in one working record; what the
// encoder needs of an expanded state (accept, redo, lookahead marks, edges)
// is kept in compact arrays, and the pool records with their edges maps are
// made once every state is finished and the table is known to fit. The
// lookup is an open-addressed hash table, doubled as the states grow, so
// that a lookup reads a slot or two, not a tree path of cache misses. A
// running count of the opcode words the encoder will need (and of the FAR
// words certain once the table passes 16-bit indexes) stops a DFA that
// cannot be encoded as soon as the count reaches the table limit, instead
// of after building every state.
#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "detail/pos_nodes.h"
#include "parser_internal.h"
#include "tarnik/pattern"

namespace tarnik {

namespace {

// The encoder's limit (see Pattern::opcode_count_ok).
constexpr uint64_t WORD_LIMIT = 0xFF0000;

// Position sets packed as byte strings for the lookup: the number of bytes,
// then each position against the one before in base-128 varints. Sorted
// sets of one regex have small gaps, so a key takes a few bytes per position
// where an ordered set node takes 48; memory is what bounds large DFAs. The
// copies of a bounded repeat differ in the iteration, above bit 32, so a
// plain gap there would take five bytes. Each varint carries a kind in its
// two low bits: 0, the gap to a position of the same upper half; 1, a
// position whose upper half differs, as its own location and then the
// difference of the upper halves; 2, a count of positions that each follow
// the one before as its next copy (iteration plus one, same location), so a
// state of a long repeat holding a stretch of its copies keys in a few bytes.
// Runs are always taken in full, so equal sets give equal keys.
// The key order (length, then bytes) is a total order consistent with the
// equality of position sets, which is all the lookup needs.
class KeyStore {
 public:
  static constexpr uint64_t NEXT_COPY = 1ULL << 32;  // iteration plus one

  // Packs the positions into the scratch key; returns their hash, whose low
  // bits pick the bucket. A plain sum of positions falls into a few
  // thousand buckets at most, so the values are mixed multiplicatively.
  uint64_t stage(const Pattern::PosSet& positions) {
    return stage_each([&](auto put_one) {
      for (const Pattern::Pos& q : positions)
        put_one(q.bits());
    });
  }

  // Adds trie node n to the staged key (kind 3, after every position, so
  // no set of positions alone has that key) and to its hash h.
  uint64_t stage_node(uint64_t h, const void* n) {
    const uint64_t v = static_cast<uint64_t>(reinterpret_cast<uintptr_t>(n));
    put(v << 2 | 3);
    h = (h ^ v) * 0x9E3779B97F4A7C15ULL;
    return h ^ (h >> 29);
  }

  // The same for the union of a and b, without making it.
  uint64_t stage_union(const Pattern::PosSet& a, const Pattern::PosSet& b) {
    return stage_each([&](auto put_one) {
      auto i = a.begin();
      auto j = b.begin();
      while (i != a.end() || j != b.end()) {
        if (j == b.end() || (i != a.end() && *i < *j)) {
          put_one((i++)->bits());
        } else {
          if (i != a.end() && !(*j < *i))
            ++i;
          put_one((j++)->bits());
        }
      }
    });
  }

  // Stores the scratch key as [byte count, gaps...].
  const uint8_t* commit() {
    size_t n = scratch_.size();
    size_t need = n + 10;
    if (arena_.empty() || fill_ + need > size_) {
      size_t size = std::max<size_t>(need, 1 << 20);
      // Owned before the vector grows, so a failing growth frees it.
      std::unique_ptr<uint8_t[]> block(new uint8_t[size]);
      arena_.push_back(std::move(block));
      size_ = size;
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
      uint64_t t = get(key);
      switch (t & 3) {
        case 0:
          v += t >> 2;
          f(Pattern::Pos(v));
          break;
        case 1:
          v = ((v >> 32) + get(key)) << 32 | t >> 2;
          f(Pattern::Pos(v));
          break;
        case 2:
          for (uint64_t n = t >> 2; n != 0; --n) {
            v += NEXT_COPY;
            f(Pattern::Pos(v));
          }
          break;
        default:
          break;  // the trie node of the state, no position
      }
    }
  }

 private:
  // each(put_one) calls put_one with the positions' bits, ascending.
  template <class Each>
  uint64_t stage_each(Each each) {
    scratch_.clear();
    uint64_t h = 0;
    uint64_t count = 0;
    uint64_t before = 0;
    uint64_t run = 0;
    each([&](uint64_t v) {
      ++count;
      h = (h ^ v) * 0x9E3779B97F4A7C15ULL;
      if (v == before + NEXT_COPY) {
        ++run;
      } else {
        if (run != 0)
          put(run << 2 | 2);
        run = 0;
        uint64_t up = (v >> 32) - (before >> 32);
        if (up == 0) {
          put((v - before) << 2);
        } else {
          put((v & 0xFFFFFFFFULL) << 2 | 1);
          put(up);
        }
      }
      before = v;
    });
    if (run != 0)
      put(run << 2 | 2);
    h ^= count * 0xC2B2AE3D27D4EB4FULL;
    h ^= h >> 32;
    h *= 0xD6E8FEB86659FD93ULL;
    return h ^ (h >> 29);
  }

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

// An array that grows by blocks of 64K records. The per-state arrays of a
// large DFA reach hundreds of megabytes; a vector doubling them would hold
// the old copy and the new one at once and leave half the new one unused.
template <class T>
class Blocks {
 public:
  size_t size() const { return size_; }
  void push_back(const T& v) {
    if ((size_ & MASK) == 0) {
      // Owned before the vector grows, so a failing growth frees it.
      std::unique_ptr<T[]> block(new T[MASK + 1]);
      blocks_.push_back(std::move(block));
    }
    blocks_.back()[size_++ & MASK] = v;
  }
  T& operator[](size_t i) { return blocks_[i >> SHIFT][i & MASK]; }
  const T& operator[](size_t i) const { return blocks_[i >> SHIFT][i & MASK]; }
  T& back() { return (*this)[size_ - 1]; }

 private:
  static constexpr unsigned SHIFT = 16;
  static constexpr size_t MASK = (size_t(1) << SHIFT) - 1;
  std::vector<std::unique_ptr<T[]> > blocks_;
  size_t size_ = 0;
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
// hash table, the running word count, and what is kept of each state by
// number. A state is expanded in one working record (the start state in its
// own); what the encoder needs of it then goes into compact arrays, and its
// edges are held as (lo, hi, target number). The pool records, their chain
// and their edges maps are made by finish(), so a DFA that hits the table
// limit never pays for them.
class Builder {
 public:
  typedef Pattern::DfaState DfaState;
  typedef Pattern::StringTrie::Node Node;

  Builder(Pattern& pattern, DfaState* start, const Pattern::FollowMap& follow)
      : p_(pattern), follow_(follow), start_(start) {
    table_.assign(FIRST_SLOTS, 0);
    // The start state holds its positions as a set already; it gets a key
    // only to be found again, and only when it is in the hash table.
    keys_.push_back(nullptr);
    nodes_.push_back(start->node);
    start->index = 0;
    if (start->node == nullptr) {
      uint64_t h = keys.stage(start->positions);
      keys_[0] = keys.commit();
      link(h, 0);
    }
    pending_.push_back(pending_words(0));
    words_ = pending_.back();
  }

  // States made so far, expanded or waiting.
  size_t size() const { return keys_.size(); }

  // The record in which state k is expanded, with its positions as a set
  // again, for its moves.
  DfaState* open(uint32_t k) {
    DfaState* s = start_;
    if (k != 0) {
      s = &work_;
      s->node = nodes_[k];
      s->accept = 0;
      s->redo = false;
      s->heads.clear();
      s->tails.clear();
      s->index = k;
    }
    edge_begin_.push_back(edges_.size());
    const uint8_t* key = keys_[k];
    if (key != nullptr && s->positions.empty())
      KeyStore::for_each(key, [this, s](Pattern::Pos q) { append(s->positions, q); });
    return s;
  }

  // Keeps the nodes of a position set that is done with for the sets that
  // open() rebuilds and the moves make.
  void recycle(Pattern::PosSet& set) { spare_.recycle(set); }

  // Counts the finished state's words, keeps what the encoder needs of it
  // and drops its position set, which only its key is needed for from now
  // on (the start state's stays when keep_positions).
  void close(DfaState* s, bool keep_positions) {
    uint32_t k = s->index;
    if (exact_ >= 0xFFFE && far_from_ > k)
      far_from_ = k;
    uint64_t far = 0;
    uint64_t words = state_words(k, *s, far);
    exact_ += words;
    words_ += words - pending_[k];
    far_words_ += far;
    done_.push_back({s->accept, static_cast<uint32_t>(marks_.size()), s->redo});
    for (uint16_t h : s->heads)
      marks_.push_back(h);
    for (uint16_t t : s->tails)
      marks_.push_back(TAIL | t);
    if (s != start_ || !keep_positions)
      recycle(s->positions);
    check_words();
  }

  // The number of the state for these positions: found in the table, or
  // new.
  uint32_t target(const Pattern::PosSet& positions) { return staged_target(keys.stage(positions)); }

  // The same for the key just staged, whose hash is h; a new state
  // continues trie node `node`.
  uint32_t staged_target(uint64_t h, Node* node = nullptr) {
    const uint64_t tag = h >> 32;
    const size_t mask = table_.size() - 1;
    for (size_t i = tag & mask; table_[i] != 0; i = (i + 1) & mask) {
      const uint64_t e = table_[i];
      if (e >> 32 == tag && keys.compare(keys_[(e & 0xFFFFFFFF) - 1]) == 0)
        return static_cast<uint32_t>((e & 0xFFFFFFFF) - 1);
    }
    uint32_t t = add_state(node, true);
    link(h, t);
    return t;
  }

  void add_edges(const Pattern::SymbolSet& symbols, uint32_t t) {
    for_each_run(symbols, [&](unsigned lo, unsigned hi) { add_edge(lo, hi, t); });
  }

  // Edges on the pure meta symbols of a move of state s. Taking a test
  // that holds does not leave s, so the state behind it is s's positions
  // (and trie node) with the move's added, and its byte edges go on from
  // both: the matcher steps the next byte from there. The caller gives no
  // edge to a union equal to s, which gains nothing; since every union is
  // larger than its state, chains of such edges end.
  void add_meta_edges(const DfaState* s, const Pattern::SymbolSet& symbols,
                      const Pattern::PosSet& positions) {
    uint64_t h = keys.stage_union(s->positions, positions);
    // A union that continues the trie is looked up with its node: states
    // that continue one node can meet the same test many times, and made
    // anew each time, with their trie walks after them, they would multiply
    // with every byte of the strings.
    if (s->node != nullptr)
      h = keys.stage_node(h, s->node);
    add_edges(symbols, staged_target(h, s->node));
  }

  void merge_trie(DfaState* s, Pattern::MoveList& moves);

  // Frees the lookup, which is done with, and makes the pool records of
  // the states after the start state, in order and chained behind it, with
  // what their expansion left (their positions too when keep_positions),
  // then their edges maps, now that every target has its record; the index
  // fields, which held each state's number, are cleared. Returns the word
  // count, exact now that every state is finished, and the certain FAR
  // words.
  uint64_t finish(uint64_t& far_words, bool keep_positions) {
    far_words = far_words_;
    std::vector<uint64_t>().swap(table_);
    std::vector<DfaState*> states(size());
    states[0] = start_;
    for (size_t k = 1; k < states.size(); ++k) {
      DfaState* s = p_.states.new_state(nodes_[k]);
      states[k - 1]->next = s;
      states[k] = s;
      const Summary& d = done_[k];
      s->accept = d.accept;
      s->redo = d.redo;
      uint32_t end = k + 1 < done_.size() ? done_[k + 1].marks : static_cast<uint32_t>(marks_.size());
      for (uint32_t m = d.marks; m < end; ++m)
        (marks_[m] & TAIL ? s->tails : s->heads).insert(static_cast<uint16_t>(marks_[m]));
      if (keep_positions && keys_[k] != nullptr)
        KeyStore::for_each(keys_[k], [s](Pattern::Pos q) { s->positions.insert(s->positions.end(), q); });
    }
    keys_ = Blocks<const uint8_t*>();
    keys = KeyStore();
    edge_begin_.push_back(edges_.size());
    for (size_t k = 0; k < states.size(); ++k) {
      DfaState* s = states[k];
      for (size_t e = edge_begin_[k]; e < edge_begin_[k + 1]; ++e) {
        const EdgeRecord& r = edges_[e];
        s->edges[r.lo] = std::make_pair(r.hi, states[r.target]);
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
  // when given. Trie states are never entered in the hash table.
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
  // positions when with_key.
  uint32_t add_state(Node* n, bool with_key) {
    uint32_t t = static_cast<uint32_t>(keys_.size());
    keys_.push_back(with_key ? keys.commit() : nullptr);
    nodes_.push_back(n);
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
    } else if (k == 0) {
      for (const Pattern::Pos& q : start_->positions)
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
  // q, above every position of set, appended in a spare node if there is one.
  void append(Pattern::PosSet& set, Pattern::Pos q) { spare_.insert(set, set.end(), q); }
  // Installed for the whole construction, so the moves use it too.
  detail::PosNodes spare_;

  DfaState* start_;
  DfaState work_;  // the record of the state being expanded, after the start
  // The hash table: open addressing with linear probing over a power of
  // two of slots, each 0 or the upper half of a state's hash (which also
  // picks its first slot) above the state's number plus one. One probe is
  // one load, the key is compared only when the halves agree, and the table
  // doubles, from the halves alone, when it is half full.
  static constexpr size_t FIRST_SLOTS = 1 << 10;
  void link(uint64_t h, uint32_t state) {
    put_slot(table_, (h >> 32) << 32 | (uint64_t(state) + 1));
    if (2 * ++linked_ > table_.size()) {
      std::vector<uint64_t> bigger(2 * table_.size(), 0);
      for (uint64_t e : table_)
        if (e != 0)
          put_slot(bigger, e);
      table_.swap(bigger);
    }
  }
  static void put_slot(std::vector<uint64_t>& table, uint64_t e) {
    const size_t mask = table.size() - 1;
    size_t i = (e >> 32) & mask;
    while (table[i] != 0)
      i = (i + 1) & mask;
    table[i] = e;
  }
  std::vector<uint64_t> table_;
  size_t linked_ = 0;
  Blocks<Node*> nodes_;  // by state number: the trie node
  KeyStore keys;
  // keys_[k]: state k's packed positions; null for a trie state without
  // positions and for a start state that continues the trie (it keeps its
  // set until it is expanded).
  Blocks<const uint8_t*> keys_;
  Blocks<uint8_t> pending_;  // pending_words of each state when made
  // The edges of the expanded states, in order; those of state k begin at
  // edge_begin_[k].
  Blocks<EdgeRecord> edges_;
  Blocks<size_t> edge_begin_;
  std::vector<EdgeCopy> copies_;
  // What the encoder needs of each expanded state, by number; its lookahead
  // marks are marks_[marks] up to the next state's, a tail with TAIL set.
  struct Summary {
    uint32_t accept;
    uint32_t marks;
    bool redo;
  };
  static constexpr uint32_t TAIL = 0x10000;
  Blocks<Summary> done_;
  std::vector<uint32_t> marks_;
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
  // A test that holds holds again at the same place, so the matcher would
  // go on along the same test's edge of each union in turn, up a chain of
  // ever larger states (a repeated \A or \b). The edge leads to the end of
  // that run instead: `run_of` gives the positions beyond s and `first`
  // (what the move on t reaches) that the run adds. Only what each step
  // adds is expanded, and of that only the positions that can be tests
  // (at "^", "$" or an escape: no other atom yields a test symbol), so a
  // run costs what its last state holds. `moves0` are the moves of first's
  // new test positions, which every test of one move shares. Lazy
  // positions are left to the plain union: pruning them depends on the
  // whole set.
  auto may_test = [&](const Pos& q) {
    const int c = static_cast<unsigned char>(char_at(q.location()));
    return c == '^' || c == '$' || c == options.e;
  };
  auto in_either = [](const PosSet& a, const PosSet& b, const Pos& q) {
    return a.find(q) != a.end() || b.find(q) != b.end();
  };
  auto moves_of = [&](PosSet& positions, MoveList& moves) {
    DfaState probe;
    probe.positions.swap(positions);
    compute_moves(probe, follow, modifiers, lookahead, moves);
    builder.recycle(probe.positions);
  };
  auto run_of = [&](const DfaState& s, uint16_t t, const PosSet& first, const MoveList& moves0) {
    PosSet extra;
    PosSet fresh;
    const MoveList* moves = &moves0;
    MoveList later;
    for (;;) {
      for (const Move& m : *moves)
        if (m.symbols.has(t))
          for (const Pos& q : m.positions)
            if (!in_either(s.positions, first, q) && extra.insert(q).second && may_test(q))
              fresh.insert(fresh.end(), q);
      for (Move& m : later)
        builder.recycle(m.positions);
      later.clear();
      if (fresh.empty())
        return extra;
      moves_of(fresh, later);
      moves = &later;
    }
  };
  // The edges of state s on the tests of one move, which reaches `first`:
  // to the end of each test's run, tests with equal runs sharing an edge;
  // none where the union would be s itself.
  auto add_test_edges = [&](const DfaState* s, const SymbolSet& tests, const PosSet& first,
                            int& s_lazy) {
    PosSet fresh;  // first's new positions that can be tests
    bool grows = false;
    bool lazy = false;
    for (const Pos& q : first) {
      lazy = lazy || q.lazy_index() != 0;
      if (s->positions.find(q) == s->positions.end()) {
        grows = true;
        if (may_test(q))
          fresh.insert(fresh.end(), q);
      }
    }
    if (!grows)
      return;
    if (!lazy && !fresh.empty() && s_lazy < 0) {
      s_lazy = 0;
      for (const Pos& q : s->positions)
        if (q.lazy_index() != 0) {
          s_lazy = 1;
          break;
        }
    }
    if (lazy || fresh.empty() || s_lazy == 1) {
      builder.recycle(fresh);
      builder.add_meta_edges(s, tests, first);
      return;
    }
    MoveList moves0;
    moves_of(fresh, moves0);
    std::vector<std::pair<SymbolSet, PosSet> > runs;
    for (uint16_t t = NWB; t <= EOB; ++t) {
      if (!tests.has(t))
        continue;
      PosSet extra = run_of(*s, t, first, moves0);
      auto same = std::find_if(runs.begin(), runs.end(),
                               [&](const std::pair<SymbolSet, PosSet>& r) { return r.second == extra; });
      if (same != runs.end()) {
        same->first.insert(t);
        builder.recycle(extra);
      } else {
        runs.emplace_back(SymbolSet().insert(t), std::move(extra));
      }
    }
    for (Move& p : moves0)
      builder.recycle(p.positions);
    for (auto& r : runs) {
      if (!r.second.empty())
        r.second.insert(first.begin(), first.end());
      builder.add_meta_edges(s, r.first, r.second.empty() ? first : r.second);
      builder.recycle(r.second);
    }
  };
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
    int s_lazy = -1;  // whether s holds a lazy position, once asked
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
        add_test_edges(s, tests, m.positions, s_lazy);
    }
    for (Move& m : moves)
      builder.recycle(m.positions);
    if (s->accept >= 1 && s->accept <= alt_ends.size())
      alt_reached[s->accept - 1] = true;
    ++state_count;
    builder.close(s, dfa_keeps_positions);
  }
  dfa_words = builder.finish(dfa_far_words, dfa_keeps_positions);
  trie.release();
  dfa_ms = stopwatch_lap(whole) - moves_ms;
}

}  // namespace tarnik
