// Positions and the compiler's maps: the bit layout of a position, its
// ordering in position sets, the follow/modifier/lookahead maps as the parser
// uses them, and the inclusion test of position sets.
#include "tarnik/detail/compiler_types.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>

namespace {

using tarnik::detail::FollowMap;
using tarnik::detail::LookaheadMap;
using tarnik::detail::ModifierMap;
using tarnik::detail::Pos;
using tarnik::detail::PosSet;
using tarnik::detail::pos_set_within;

// A default position has all 64 bits set, so the location, the lazy index and the accept flag read
// as set too. is_accept() alone therefore can't tell a real accepting position from no position.
TEST(Pos, DefaultIsNoPosition) {
  Pos none;
  EXPECT_EQ(none.bits(), ~0ULL);
  // base() keeps the low 48 bits, the location and the iteration above it, and drops the flags and
  // the lazy index.
  EXPECT_EQ(none.base().bits(), 0x0000FFFFFFFFFFFFULL);
  EXPECT_EQ(none.location(), 0xFFFFFFFFu);
  EXPECT_EQ(none.lazy_index(), 255);
  EXPECT_TRUE(none.is_accept());
}

TEST(Pos, Fields) {
  Pos p(7);
  EXPECT_EQ(p.location(), 7u);
  EXPECT_EQ(p.shifted(1).bits(), 7 + (1ULL << 32));
  EXPECT_EQ(p.shifted(1).location(), 7u);
  // 1 + 0xFFFE fills the 16-bit iteration field exactly; comparing all bits from 32 up also shows
  // that nothing carried into the flags.
  EXPECT_EQ(p.shifted(1).shifted(0xFFFE).bits() >> 32, 0xFFFFu);

  Pos q = Pos(0x12345678).shifted(3).with_lazy(9).with_accept().with_negative();
  // From the top: lazy index 0x09, flag byte 0x88 (accept is bit 55, negative bit 51), iteration
  // 0x0003, then the low 32 bits 0x12345678.
  EXPECT_EQ(q.bits(), 0x0988000312345678ULL);
  // An accepting position carries its alternative number in the same low 32 bits that otherwise
  // hold the location.
  EXPECT_EQ(q.alternative(), 0x12345678u);
  EXPECT_EQ(q.lazy_index(), 9);
  EXPECT_EQ(q.base().bits(), 0x0000000312345678ULL);
  // with_lazy replaces the old index instead of merging bits into it: 9 becomes 0 and both flags
  // stay.
  EXPECT_EQ(q.with_lazy(0).bits(), 0x0088000312345678ULL);
  EXPECT_EQ(q.with_lazy(255).lazy_index(), 255);
  EXPECT_EQ(q.with_accept(false).with_negative(false).with_lazy(0), Pos(0x12345678).shifted(3));
}

TEST(Pos, FlagBits) {
  // Member pointers let one loop run the same checks on every setter and getter pair; `bit` is the
  // flag's place in the 64-bit value.
  struct Case {
    const char* name;
    Pos (Pos::*with)(bool) const;
    bool (Pos::*is)() const;
    int bit;
  } cases[] = {
      {"negative", &Pos::with_negative, &Pos::is_negative, 51},
      {"trailing", &Pos::with_trailing, &Pos::is_trailing, 52},
      {"greedy", &Pos::with_greedy, &Pos::is_greedy, 53},
      {"anchor", &Pos::with_anchor, &Pos::is_anchor, 54},
      {"accept", &Pos::with_accept, &Pos::is_accept, 55},
  };
  // Location, iteration and lazy index are all nonzero, so a setter that disturbed a neighbouring
  // field would show.
  const Pos p = Pos(42).shifted(5).with_lazy(3);
  for (const Case& c : cases) {
    Pos set = (p.*c.with)(true);
    EXPECT_EQ(set.bits(), p.bits() | 1ULL << c.bit) << c.name;
    EXPECT_TRUE((set.*c.is)()) << c.name;
    EXPECT_FALSE((p.*c.is)()) << c.name;
    EXPECT_EQ((set.*c.with)(false), p) << c.name;
    EXPECT_EQ(set.base(), p.base()) << c.name;
    EXPECT_EQ(set.lazy_index(), 3) << c.name;
    for (const Case& other : cases) {
      if (other.bit != c.bit) {
        EXPECT_FALSE((set.*other.is)()) << c.name << " sets " << other.name;
      }
    }
  }
  EXPECT_EQ(p.location(), 42u);  // the with_ forms return copies
}

// The expected order is that of the 64-bit values: lazy index first, then accept, then anchor,
// then iteration and location.
TEST(Pos, OrderInSets) {
  PosSet s;
  const Pos lazy1 = Pos(1).with_lazy(1);
  // Location 0 is below lazy1's location 1, yet this one must sort later, because the lazy index
  // outweighs the location.
  const Pos lazy2 = Pos(0).with_lazy(2);
  const Pos accept = Pos(1).with_accept();
  const Pos anchor = Pos(900).with_anchor();
  // The largest value without flags or lazy index, 0x0000FFFFFFFFFFFF, still sorts below an anchor
  // at location 900.
  const Pos far = Pos(0xFFFFFFFF).shifted(0xFFFF);
  s.insert(lazy2);
  s.insert(lazy1);
  s.insert(accept);
  s.insert(lazy1.with_accept());
  s.insert(anchor);
  s.insert(far);
  s.insert(Pos(5));
  PosSet::const_iterator i = s.begin();
  EXPECT_EQ(*i++, Pos(5));
  EXPECT_EQ(*i++, far);
  EXPECT_EQ(*i++, anchor);   // anchors below accepting positions
  EXPECT_EQ(*i++, accept);
  EXPECT_EQ(*i++, lazy1);    // every lazy position after every non-lazy one
  EXPECT_EQ(*i++, lazy1.with_accept());
  EXPECT_EQ(*i++, lazy2);    // higher lazy index later
  EXPECT_EQ(i, s.end());
}

TEST(CompilerMaps, FollowMapKeysByBaseAndByLazyPosition) {
  FollowMap follow;
  const Pos p = Pos(3).shifted(1).with_greedy();
  follow[p.base()].insert(Pos(4).with_accept());
  const Pos lazy = p.with_lazy(1);
  follow[lazy].insert(Pos(4).with_lazy(1));
  EXPECT_EQ(follow.size(), 2u);  // a lazy key never equals a base key
  // base() strips both the greedy flag and the lazy index, so the lazy key leads back to the entry
  // stored under p.base().
  EXPECT_EQ(follow.count(lazy.base()), 1u);
  EXPECT_EQ(follow[p.base()].size(), 1u);
  EXPECT_EQ(follow.count(Pos(3)), 0u);  // other iteration
}

TEST(CompilerMaps, ModifierAndLookaheadRanges) {
  ModifierMap modifiers;
  modifiers['i'].insert(0, 9);
  modifiers['I'].insert(4, 6);
  // Inserted ranges include both ends: 0-9 minus 4-6 leaves 0-3 and 7-9, hence the probes at 3, 5
  // and 7.
  modifiers['i'] -= modifiers['I'];
  modifiers['q'];  // created empty on first access
  EXPECT_NE(modifiers['i'].find(3), modifiers['i'].end());
  EXPECT_EQ(modifiers['i'].find(5), modifiers['i'].end());
  EXPECT_NE(modifiers['i'].find(7), modifiers['i'].end());
  EXPECT_TRUE(modifiers['q'].empty());

  // x(?=a)(?=b)|y(?=c): the touching groups of alternative 1 merge.
  LookaheadMap lookaheads;
  lookaheads[1].insert(1, 5);
  lookaheads[1].insert(6, 10);
  lookaheads[2].insert(13, 17);
  EXPECT_EQ(lookaheads[1].size(), 1u);
  // The stored upper bound is exclusive: 1-5 and 6-10 join into the pair (1, 11).
  EXPECT_EQ(*lookaheads[1].find(8), std::make_pair(1u, 11u));
  // A group inside or overlapping one recorded is found by the closed find.
  EXPECT_NE(lookaheads[2].find(14, 15), lookaheads[2].end());
  EXPECT_NE(lookaheads[2].find(16, 20), lookaheads[2].end());
  // The group ends at 17, its closing parenthesis, so a range starting at 18 no longer overlaps
  // it.
  EXPECT_EQ(lookaheads[2].find(18, 20), lookaheads[2].end());
}

// The cases put the odd element of `a` below, above and between those of `b`. The last one shows
// that positions differing only in lazy index count as different.
TEST(PosSetWithin, Cases) {
  struct Case {
    PosSet a, b;
    bool within;
  } cases[] = {
      {{}, {}, true},
      {{}, {1, 2}, true},
      {{1}, {}, false},
      {{1, 3}, {1, 2, 3}, true},
      {{1, 4}, {1, 2, 3}, false},
      {{0}, {1, 2, 3}, false},
      {{5}, {1, 2, 3}, false},
      {{2}, {1, 2, 3}, true},
      {{1, 2, 3}, {1, 2, 3}, true},
      {{1, 2, 3}, {1, 3}, false},
      {{3, 9}, {1, 3, 5, 7, 9}, true},
      {{Pos(1).with_lazy(1)}, {1}, false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(pos_set_within(c.a, c.b), c.within)
        << "a has " << c.a.size() << " positions, b " << c.b.size();
}

// The small value range makes both answers likely, and repeated draws collapse, so sets can be
// smaller than the number drawn. The fixed seed makes a reported round repeatable.
TEST(PosSetWithin, AgreesWithIncludes) {
  std::mt19937 rng(1117);
  for (int round = 0; round < 5000; ++round) {
    PosSet a, b;
    for (int n = rng() % 6; n > 0; --n)
      a.insert(rng() % 12);
    for (int n = rng() % 9; n > 0; --n)
      b.insert(rng() % 12);
    // std::includes takes the containing range first, the reverse of pos_set_within, and needs
    // both ranges sorted, which iterating the sets provides.
    ASSERT_EQ(pos_set_within(a, b), std::includes(b.begin(), b.end(), a.begin(), a.end()))
        << round;
  }
}

}  // namespace
