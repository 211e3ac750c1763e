// Range sets: sets of unsigned integers kept as an ordered set of disjoint,
// non-adjacent half-open ranges [lo, hi).
//
// The trick is the ordering: range a comes before b only when a.hi < b.lo, so
// a probe range compares equal to every stored range it overlaps or touches,
// and the ordered set's own lower_bound finds the first range a new one must
// merge with. Every operation keeps the ranges non-empty and separated by at
// least one missing value, under which that ordering is a strict total order.
//
// RangeSetBase speaks half-open ranges; RangeSet adds the closed-range
// interface (insert lo..hi, find lo..hi, subtraction) that the compiler uses.
// Instantiated for unsigned int (regex locations) and unsigned short (the
// predict-match analysis' small keys). Values stay below the maximum of T, so
// that hi + 1 fits in T.
#pragma once

#include <cstddef>
#include <limits>
#include <set>
#include <utility>

namespace tarnik {

// Orders ranges that neither overlap nor touch; equal means "must be merged".
template <class T>
struct range_before {
  bool operator()(const std::pair<T, T>& a, const std::pair<T, T>& b) const {
    return a.second < b.first;
  }
};

template <class T>
class RangeSetBase {
 public:
  typedef std::pair<T, T> value_type;
  typedef std::set<value_type, range_before<T> > container_type;
  // Stored ranges are never changed in place, so all iterators are const.
  typedef typename container_type::const_iterator iterator;
  typedef iterator const_iterator;

  RangeSetBase() {}

  iterator begin() const { return ranges_.begin(); }
  iterator end() const { return ranges_.end(); }
  size_t size() const { return ranges_.size(); }
  bool empty() const { return ranges_.empty(); }
  void clear() { ranges_.clear(); }

  // Adds [lo, hi), merging with every range it overlaps or touches. The bool
  // is false when a stored range already held it all (or [lo, hi) is empty,
  // then the iterator is end()); the iterator is the range now holding it.
  std::pair<iterator, bool> insert(const T& lo, const T& hi) {
    if (!(lo < hi))
      return std::pair<iterator, bool>(ranges_.end(), false);
    iterator s = find(lo, hi);
    if (s == ranges_.end())
      return std::pair<iterator, bool>(ranges_.insert(value_type(lo, hi)).first, true);
    if (!(lo < s->first) && !(s->second < hi))
      return std::pair<iterator, bool>(s, false);
    value_type h(lo, hi);
    s = absorb(s, h, hi, true);
    return std::pair<iterator, bool>(ranges_.insert(s, h), true);
  }

  // The lowest stored range that overlaps or touches [lo, hi), or end().
  iterator find(const T& lo, const T& hi) const {
    iterator s = ranges_.lower_bound(value_type(lo, hi));
    if (s != ranges_.end() && hi < s->first)
      return ranges_.end();
    return s;
  }

  // Union by one merge walk over both sets; touching ranges merge.
  RangeSetBase& operator|=(const RangeSetBase& other) {
    if (&other == this)
      return *this;
    iterator i = ranges_.begin();
    iterator j = other.ranges_.begin();
    while (i != ranges_.end() && j != other.ranges_.end()) {
      if (i->second < j->first) {
        ++i;
      } else if (j->second < i->first) {
        ranges_.insert(i, *j);
        ++j;
      } else if (!(j->first < i->first) && !(i->second < j->second)) {
        ++j;
      } else {
        value_type h = *j;
        i = absorb(i, h, j->second, true);
        // i is now the merged range: the next range of other may reach it.
        i = ranges_.insert(i, h);
        ++j;
      }
    }
    for (; j != other.ranges_.end(); ++j)
      ranges_.insert(ranges_.end(), *j);
    return *this;
  }

  bool operator==(const RangeSetBase& other) const {
    if (ranges_.size() != other.ranges_.size())
      return false;
    iterator j = other.ranges_.begin();
    for (iterator i = ranges_.begin(); i != ranges_.end(); ++i, ++j)
      if (i->first != j->first || i->second != j->second)
        return false;
    return true;
  }
  bool operator!=(const RangeSetBase& other) const { return !(*this == other); }

 protected:
  // Widens h to the hull of i and the ranges after it that start before
  // bound (or at it, when touching counts), erasing them all; returns the
  // range after the last one erased. i must be a valid range.
  iterator absorb(iterator i, value_type& h, const T& bound, bool touching) {
    do {
      if (i->first < h.first)
        h.first = i->first;
      if (h.second < i->second)
        h.second = i->second;
      i = ranges_.erase(i);
    } while (i != ranges_.end() && (touching ? !(bound < i->first) : i->first < bound));
    return i;
  }

  container_type ranges_;
};

template <class T>
class RangeSet : public RangeSetBase<T> {
  typedef RangeSetBase<T> Base;

 public:
  typedef typename Base::value_type value_type;
  typedef typename Base::iterator iterator;
  typedef typename Base::const_iterator const_iterator;

  RangeSet() {}
  // The closed range lo..hi.
  RangeSet(const T& lo, const T& hi) { insert(lo, hi); }

  // Adds the closed range lo..hi (nothing when lo > hi). A range that ends at
  // the maximum of T has no half-open form; it is stored as lo..max-1 (the
  // maximum itself is never a valid value), which keeps the invariant.
  std::pair<iterator, bool> insert(const T& lo, const T& hi) {
    if (hi == std::numeric_limits<T>::max())
      return Base::insert(lo, hi);
    return Base::insert(lo, successor(hi));
  }
  std::pair<iterator, bool> insert(const T& v) { return insert(v, v); }

  // The lowest stored range sharing a value with lo..hi; a range that only
  // touches it does not count. Probing with (lo + 1, hi) matches exactly the
  // stored ranges with s.hi > lo and s.lo <= hi.
  iterator find(const T& lo, const T& hi) const { return Base::find(successor(lo), hi); }
  // The stored range that contains v, or end().
  iterator find(const T& v) const { return find(v, v); }

  RangeSet& operator|=(const RangeSet& other) {
    Base::operator|=(other);
    return *this;
  }

  // Subtraction by one merge walk; ranges that only touch one of other's are
  // left whole.
  RangeSet& operator-=(const RangeSet& other) {
    if (&other == this) {
      this->ranges_.clear();
      return *this;
    }
    typename Base::container_type& r = this->ranges_;
    iterator i = r.begin();
    iterator j = other.ranges_.begin();
    while (i != r.end() && j != other.ranges_.end()) {
      if (!(j->first < i->second)) {
        ++i;
      } else if (!(i->first < j->second)) {
        ++j;
      } else {
        value_type h = *j;
        i = this->absorb(i, h, j->second, false);
        iterator hint = i;
        if (h.first < j->first)
          i = r.insert(hint, value_type(h.first, j->first));
        if (j->second < h.second)
          i = r.insert(hint, value_type(j->second, h.second));
        ++j;
      }
    }
    return *this;
  }

  // v + 1 in the width of T.
  static T successor(T v) { return static_cast<T>(v + 1); }
};

}  // namespace tarnik
