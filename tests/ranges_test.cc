// Range sets: closed and half-open insert, find, union and subtraction, the
// stored-range invariant after every operation, the 16-bit instantiation near
// its maximum, and random operations against a plain set-of-values model.
#include "tarnik/ranges.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <random>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace {

using tarnik::RangeSet;
using tarnik::RangeSetBase;

typedef std::vector<std::pair<unsigned, unsigned> > Ranges;

template <class T>
Ranges ranges_of(const RangeSetBase<T>& s) {
  Ranges out;
  for (const auto& r : s)
    out.emplace_back(r.first, r.second);
  return out;
}

// Stored ranges are non-empty, ascending, and at least one value apart.
template <class T>
::testing::AssertionResult keeps_invariant(const RangeSetBase<T>& s) {
  const std::pair<T, T>* prev = nullptr;
  for (const auto& r : s) {
    if (!(r.first < r.second))
      return ::testing::AssertionFailure() << "empty range (" << r.first << ", " << r.second << ")";
    if (prev != nullptr && !(prev->second < r.first))
      return ::testing::AssertionFailure() << "(" << prev->first << ", " << prev->second
                                           << ") and (" << r.first << ", " << r.second
                                           << ") overlap or touch";
    prev = &r;
  }
  return ::testing::AssertionSuccess();
}

// A set built from closed ranges.
RangeSet<unsigned> closed(const Ranges& rs) {
  RangeSet<unsigned> s;
  for (const auto& r : rs)
    s.insert(r.first, r.second);
  return s;
}

// A set holding exactly the given half-open ranges.
RangeSet<unsigned> half_open(const Ranges& rs) {
  RangeSet<unsigned> s;
  for (const auto& r : rs)
    static_cast<RangeSetBase<unsigned>&>(s).insert(r.first, r.second);
  return s;
}

TEST(RangeSet, ClosedInsertMerges) {
  struct Case {
    Ranges inserts;  // closed ranges, inserted in order
    Ranges stored;   // half-open result
  } cases[] = {
      {{{3, 5}, {6, 8}}, {{3, 9}}},           // adjacent closed ranges merge
      {{{3, 5}, {7, 8}}, {{3, 6}, {7, 9}}},   // one value apart: kept apart
      {{{6, 8}, {3, 5}}, {{3, 9}}},           // touching from below
      {{{3, 5}, {7, 8}, {1, 10}}, {{1, 11}}}, // one range swallows two
      {{{3, 5}, {7, 8}, {5, 7}}, {{3, 9}}},   // bridge between two
      {{{3, 5}, {7, 8}, {4, 4}}, {{3, 6}, {7, 9}}},
      {{{10, 12}, {0, 1}, {20, 22}, {2, 9}}, {{0, 13}, {20, 23}}},
      {{{5, 5}, {4, 4}, {6, 6}}, {{4, 7}}},
      {{{5, 3}}, {}},                        // lo > hi adds nothing
  };
  for (const Case& c : cases) {
    RangeSet<unsigned> s = closed(c.inserts);
    EXPECT_EQ(ranges_of(s), c.stored) << "case with " << c.inserts.size() << " inserts, first "
                                      << c.inserts[0].first << ".." << c.inserts[0].second;
    EXPECT_TRUE(keeps_invariant(s));
  }
}

TEST(RangeSet, InsertReportsChangeAndHoldingRange) {
  RangeSet<unsigned> s(3, 8);
  auto r = s.insert(4, 4);
  EXPECT_FALSE(r.second);
  EXPECT_EQ(*r.first, std::make_pair(3u, 9u));
  EXPECT_EQ(ranges_of(s), (Ranges{{3, 9}}));

  s = half_open({{3, 6}, {7, 9}});
  r = s.insert(1, 10);
  EXPECT_TRUE(r.second);
  EXPECT_EQ(*r.first, std::make_pair(1u, 11u));
  EXPECT_EQ(ranges_of(s), (Ranges{{1, 11}}));

  r = s.insert(20);
  EXPECT_TRUE(r.second);
  EXPECT_EQ(*r.first, std::make_pair(20u, 21u));
  // Extending a range at its end is a change even though the start is held.
  r = s.insert(11);
  EXPECT_TRUE(r.second);
  EXPECT_EQ(*r.first, std::make_pair(1u, 12u));
}

TEST(RangeSet, FindClosedAndHalfOpen) {
  const RangeSet<unsigned> s = half_open({{3, 6}, {7, 9}});
  const RangeSetBase<unsigned>& base = s;
  EXPECT_EQ(*s.find(5), std::make_pair(3u, 6u));
  EXPECT_EQ(*s.find(3), std::make_pair(3u, 6u));
  EXPECT_EQ(*s.find(8), std::make_pair(7u, 9u));
  EXPECT_EQ(s.find(6), s.end());
  EXPECT_EQ(s.find(2), s.end());
  EXPECT_EQ(s.find(9), s.end());
  EXPECT_EQ(s.find(6, 6), s.end());
  // Closed find: lowest range sharing a value; touching does not count.
  EXPECT_EQ(*s.find(6, 7), std::make_pair(7u, 9u));
  EXPECT_EQ(*s.find(0, 100), std::make_pair(3u, 6u));
  EXPECT_EQ(s.find(9, 100), s.end());
  // Half-open find: touching counts.
  EXPECT_EQ(*base.find(6, 7), std::make_pair(3u, 6u));
  EXPECT_EQ(*base.find(0, 3), std::make_pair(3u, 6u));
  EXPECT_EQ(*base.find(9, 12), std::make_pair(7u, 9u));
  EXPECT_EQ(base.find(10, 12), base.end());
  const RangeSet<unsigned> empty;
  EXPECT_EQ(empty.find(0), empty.end());
}

TEST(RangeSet, Union) {
  struct Case {
    Ranges a, b, result;  // all half-open
  } cases[] = {
      {{{0, 2}, {10, 12}}, {{2, 4}}, {{0, 4}, {10, 12}}},
      {{{0, 2}, {10, 12}}, {{5, 7}}, {{0, 2}, {5, 7}, {10, 12}}},
      {{{0, 2}, {10, 12}}, {{4, 10}}, {{0, 2}, {4, 12}}},
      {{{0, 2}, {10, 12}}, {{2, 10}}, {{0, 12}}},
      {{{3, 5}}, {{0, 1}, {2, 3}, {5, 6}, {8, 9}}, {{0, 1}, {2, 6}, {8, 9}}},
      {{{0, 10}}, {{2, 3}, {4, 5}}, {{0, 10}}},
      {{{2, 3}, {4, 5}, {6, 7}}, {{1, 8}}, {{1, 8}}},
      // a merged range reached by the next range of the other set
      {{{0, 3}, {6, 8}}, {{2, 5}, {5, 7}, {9, 10}}, {{0, 8}, {9, 10}}},
      {{}, {{1, 2}, {4, 5}}, {{1, 2}, {4, 5}}},
      {{{1, 2}}, {}, {{1, 2}}},
  };
  for (const Case& c : cases) {
    RangeSet<unsigned> a = half_open(c.a);
    a |= half_open(c.b);
    EXPECT_EQ(ranges_of(a), c.result) << "a has " << c.a.size() << ", b " << c.b.size();
    EXPECT_TRUE(keeps_invariant(a));
  }
  RangeSet<unsigned> self = half_open({{0, 2}, {5, 7}});
  self |= self;
  EXPECT_EQ(ranges_of(self), (Ranges{{0, 2}, {5, 7}}));
}

TEST(RangeSet, Subtraction) {
  struct Case {
    Ranges a, b, result;  // all half-open
  } cases[] = {
      {{{0, 10}}, {{3, 5}}, {{0, 3}, {5, 10}}},
      {{{0, 3}, {5, 10}}, {{3, 5}}, {{0, 3}, {5, 10}}},  // only touching: unchanged
      {{{0, 4}, {6, 10}}, {{2, 8}}, {{0, 2}, {8, 10}}},
      {{{0, 10}}, {{0, 10}}, {}},
      {{{0, 10}}, {{0, 3}}, {{3, 10}}},
      {{{0, 10}}, {{7, 10}}, {{0, 7}}},
      {{{0, 10}}, {{1, 2}, {4, 5}, {8, 9}}, {{0, 1}, {2, 4}, {5, 8}, {9, 10}}},
      {{{2, 4}, {6, 8}}, {{0, 20}}, {}},
      {{{0, 4}, {6, 10}}, {{3, 7}, {8, 9}}, {{0, 3}, {7, 8}, {9, 10}}},
      {{{5, 6}}, {{0, 1}, {9, 12}}, {{5, 6}}},
      {{}, {{0, 5}}, {}},
  };
  for (const Case& c : cases) {
    RangeSet<unsigned> a = half_open(c.a);
    a -= half_open(c.b);
    EXPECT_EQ(ranges_of(a), c.result) << "a has " << c.a.size() << ", b " << c.b.size();
    EXPECT_TRUE(keeps_invariant(a));
  }
  RangeSet<unsigned> self = half_open({{0, 2}, {5, 7}});
  self -= self;
  EXPECT_TRUE(self.empty());
}

TEST(RangeSet, SixteenBitNearMaximum) {
  typedef unsigned short U;
  const U max = std::numeric_limits<U>::max();
  EXPECT_EQ(RangeSet<U>::successor(max), 0);
  EXPECT_EQ(RangeSet<U>::successor(max - 1), max);

  RangeSet<U> s;
  s.insert(max - 3, max - 2);
  s.insert(max - 1);
  EXPECT_EQ(ranges_of(s), (Ranges{{max - 3u, max + 0u}}));
  EXPECT_NE(s.find(max - 1), s.end());
  EXPECT_EQ(s.find(max - 4), s.end());
  EXPECT_TRUE(keeps_invariant(s));

  // A closed range up to the maximum keeps every value below it.
  RangeSet<U> top(0, max);
  EXPECT_EQ(ranges_of(top), (Ranges{{0, max + 0u}}));
  EXPECT_NE(top.find(0), top.end());
  EXPECT_NE(top.find(max - 1), top.end());
  RangeSet<U> none;
  none.insert(max);
  EXPECT_TRUE(none.empty());

  RangeSet<U> a(10, max - 1);
  a -= RangeSet<U>(100, max - 1);
  EXPECT_EQ(ranges_of(a), (Ranges{{10, 100}}));
  a |= RangeSet<U>(101, max - 1);
  EXPECT_EQ(ranges_of(a), (Ranges{{10, 100}, {101, max + 0u}}));
  EXPECT_TRUE(keeps_invariant(a));
}

TEST(RangeSet, GlobalModifierOfEmptyRegex) {
  // The parser's global modifier over 0 .. length - 1 of an empty regex.
  RangeSet<unsigned> s(0, 0u - 1);
  EXPECT_TRUE(keeps_invariant(s));
  EXPECT_EQ(s.size(), 1u);
  EXPECT_NE(s.find(0), s.end());
  EXPECT_NE(s.find(0xFFFFFFFEu), s.end());
}

// Random operations on a range set and on a set of its values must agree.
template <class T>
class RangeSetModel : public ::testing::Test {};
typedef ::testing::Types<unsigned int, unsigned short> Widths;
TYPED_TEST_SUITE(RangeSetModel, Widths);

TYPED_TEST(RangeSetModel, AgreesWithSetOfValues) {
  typedef TypeParam T;
  typedef std::set<unsigned> Model;
  const unsigned span = 120;
  // Once near zero and once just below the maximum of T.
  for (unsigned origin : {0u, unsigned(std::numeric_limits<T>::max()) - span - 1}) {
    std::mt19937 rng(origin + sizeof(T));
    auto pick = [&]() { return static_cast<T>(origin + rng() % span); };
    // lo plus up to `extra`, kept inside the window so that hi + 1 fits in T.
    auto upto = [&](T lo, unsigned extra) {
      uint64_t hi = uint64_t(lo) + rng() % (extra + 1);
      return static_cast<T>(hi < uint64_t(origin) + span ? hi : origin + span - 1);
    };

    auto random_set = [&](RangeSet<T>& s, Model& m) {
      for (int n = rng() % 5; n > 0; --n) {
        T lo = pick();
        T hi = upto(lo, 12);
        s.insert(lo, hi);
        for (unsigned v = lo; v <= hi; ++v)
          m.insert(v);
      }
    };
    auto same = [&](const RangeSet<T>& s, const Model& m) -> ::testing::AssertionResult {
      ::testing::AssertionResult inv = keeps_invariant(s);
      if (!inv)
        return inv;
      Model values;
      for (const auto& r : s)
        for (unsigned v = r.first; v < r.second; ++v)
          values.insert(v);
      if (values != m)
        return ::testing::AssertionFailure() << "values differ from the model";
      return ::testing::AssertionSuccess();
    };

    RangeSet<T> s;
    Model m;
    for (int step = 0; step < 3000; ++step) {
      std::string what = "step " + std::to_string(step) + " origin " + std::to_string(origin);
      switch (rng() % 6) {
        case 0: {
          T lo = pick();
          T hi = upto(lo, 8);
          bool held = true;
          for (unsigned v = lo; v <= hi; ++v)
            held = held && m.count(v) != 0;
          auto r = s.insert(lo, hi);
          for (unsigned v = lo; v <= hi; ++v)
            m.insert(v);
          ASSERT_EQ(r.second, !held) << what;
          ASSERT_TRUE(r.first->first <= lo && hi < r.first->second) << what;
          break;
        }
        case 1: {
          RangeSet<T> o;
          Model om;
          random_set(o, om);
          s |= o;
          m.insert(om.begin(), om.end());
          break;
        }
        case 2:
        case 3: {
          RangeSet<T> o;
          Model om;
          random_set(o, om);
          s -= o;
          for (unsigned v : om)
            m.erase(v);
          break;
        }
        case 4: {
          T v = pick();
          auto it = s.find(v);
          ASSERT_EQ(it != s.end(), m.count(v) != 0) << what << " find " << v;
          if (it != s.end()) {
            ASSERT_TRUE(it->first <= v && v < it->second) << what;
          }
          break;
        }
        case 5: {
          // Closed find: the lowest range sharing a value; half-open find:
          // the lowest range that overlaps or touches.
          T lo = pick();
          T hi = upto(lo, 10);
          const RangeSetBase<T>& base = s;
          auto want_closed = s.end(), want_open = s.end();
          for (auto r = s.begin(); r != s.end(); ++r) {
            if (want_closed == s.end() && r->second > lo && r->first <= hi)
              want_closed = r;
            if (want_open == s.end() && r->second >= lo && r->first <= hi)
              want_open = r;
          }
          ASSERT_TRUE(s.find(lo, hi) == want_closed) << what;
          ASSERT_TRUE(base.find(lo, hi) == want_open) << what;
          break;
        }
      }
      ASSERT_TRUE(same(s, m)) << what;
      if (m.size() > span / 2 && rng() % 4 == 0) {
        s.clear();
        m.clear();
      }
    }
  }
}

}  // namespace
