// Spare nodes of position sets for the DFA construction. A large DFA builds
// and drops millions of small position sets, one node per position; taking
// the nodes of dropped sets for the next ones spares an allocation and a
// free per position, which is most of the cost of a state under a checking
// allocator. The construction installs a pool for its duration; without one
// (a move computation called on its own) sets allocate as usual.
#pragma once

#include <vector>

#include "tarnik/detail/compiler_types.h"

namespace tarnik {
namespace detail {

class PosNodes {
 public:
  // The pool of the construction running on this thread, or null.
  static PosNodes* current() { return installed(); }

  PosNodes() : outer_(installed()) { installed() = this; }
  ~PosNodes() { installed() = outer_; }
  PosNodes(const PosNodes&) = delete;
  PosNodes& operator=(const PosNodes&) = delete;

  // Takes the nodes of set, which is left empty; beyond the pool's limit
  // they are freed.
  void recycle(PosSet& set) {
    while (!set.empty() && spare_.size() < LIMIT)
      spare_.push_back(set.extract(set.begin()));
    set.clear();
  }

  // Inserts q into set, in a spare node when there is one; hint as for
  // std::set::insert (the end for ascending inserts).
  void insert(PosSet& set, PosSet::const_iterator hint, Pos q) {
    if (spare_.empty()) {
      set.insert(hint, q);
      return;
    }
    PosSet::node_type& node = spare_.back();
    node.value() = q;
    set.insert(hint, std::move(node));
    // A position already in the set leaves the node with us.
    if (node.empty())
      spare_.pop_back();
  }

  void insert_all(PosSet& set, const PosSet& from) {
    for (const Pos& q : from)
      insert(set, set.end(), q);
  }

 private:
  static constexpr size_t LIMIT = 65536;
  static PosNodes*& installed() {
    static thread_local PosNodes* pool = nullptr;
    return pool;
  }
  PosNodes* outer_;
  std::vector<PosSet::node_type> spare_;
};

// set += from, through the running construction's pool when there is one.
inline void insert_all(PosSet& set, const PosSet& from) {
  if (PosNodes* pool = PosNodes::current())
    pool->insert_all(set, from);
  else
    set.insert(from.begin(), from.end());
}

}  // namespace detail
}  // namespace tarnik
