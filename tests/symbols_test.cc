// 320-bit symbol sets: bytes and meta symbols, ranges across word borders,
// complement, the lowest/highest walks, and random operations against a
// std::bitset model.
#include "tarnik/detail/compiler_types.h"

#include <gtest/gtest.h>

#include <bitset>
#include <cstdint>
#include <random>
#include <vector>

namespace {

using tarnik::detail::SymbolSet;

// Compares SymbolSet with plain pictures of the same set: bits_of copies it into a bitset and
// members into a list, both by asking has() alone. One test pins the five words directly, the
// table tests take ranges and extremes by hand, and the last one applies each operation to random
// sets and their bitset models. The codes here lie above 0xFF, so they fall in word 4, which
// complement() leaves alone.
const uint16_t NWB = 0x101, BOL = 0x107, EOL = 0x108, EOB = 0x10A, DED = 0x10D;

typedef std::bitset<320> Bits;

Bits bits_of(const SymbolSet& s) {
  Bits b;
  for (uint16_t c = 0; c < 320; ++c)
    b[c] = s.has(c);
  return b;
}

// The list is in ascending order, so its front and back are the lowest and highest member and two
// lists can be compared directly.
std::vector<uint16_t> members(const SymbolSet& s) {
  std::vector<uint16_t> out;
  for (uint16_t c = 0; c < 320; ++c)
    if (s.has(c))
      out.push_back(c);
  return out;
}

TEST(SymbolSet, WordLayout) {
  SymbolSet s;
  // Symbol c is bit c % 64 of word c / 64: 255 is bit 63 of word 3, and BOL, 263, is bit 7 of word
  // 4.
  s.insert(0).insert(63).insert(64).insert(255).insert(BOL).insert(319);
  EXPECT_EQ(s.word[0], 1ULL | 1ULL << 63);
  EXPECT_EQ(s.word[1], 1ULL);
  EXPECT_EQ(s.word[2], 0ULL);
  EXPECT_EQ(s.word[3], 1ULL << 63);
  EXPECT_EQ(s.word[4], 1ULL << 7 | 1ULL << 63);
}

TEST(SymbolSet, InsertRange) {
  // {60, 70} crosses one word border; {10, 300} has whole words between two partial ones. A range
  // with lo above hi, such as {5, 3}, must insert nothing, and the model loop then runs zero
  // times.
  struct Case {
    uint16_t lo, hi;
  } cases[] = {
      {0, 0}, {3, 5}, {60, 70}, {0, 63}, {64, 127}, {63, 64}, {10, 300},
      {0, 255}, {0, 319}, {256, 319}, {NWB, DED}, {319, 319}, {5, 3}, {256, 255},
  };
  for (const Case& c : cases) {
    SymbolSet s;
    s.insert(c.lo, c.hi);
    Bits want;
    for (unsigned k = c.lo; k <= c.hi; ++k)
      want[k] = true;
    EXPECT_EQ(bits_of(s), want) << c.lo << ".." << c.hi;
  }
  SymbolSet s;
  s.insert(5, 3);
  EXPECT_FALSE(s.any());
}

TEST(SymbolSet, SymbolsBeyondTheSetAreIgnored) {
  SymbolSet s;
  // The range is cut at 319, so 300 to 319 leaves 20 symbols; the single codes must not wrap round
  // to a low bit.
  s.insert(320).insert(0xFFFF).insert(300, 0xFFFF);
  EXPECT_EQ(members(s).size(), 20u);
  EXPECT_FALSE(s.has(320));
  EXPECT_FALSE(s.has(0xFFFF));
}

TEST(SymbolSet, ComplementKeepsMetaSymbols) {
  SymbolSet s;
  s.insert('a').insert(BOL);
  s.complement();
  for (uint16_t c = 0; c < 256; ++c)
    EXPECT_EQ(s.has(c), c != 'a') << c;
  EXPECT_TRUE(s.has(BOL));
  EXPECT_FALSE(s.has(EOL));
  EXPECT_EQ(s.highest(), BOL);
  EXPECT_EQ(s.lowest(), 0);
}

TEST(SymbolSet, LowestAndHighest) {
  SymbolSet empty;
  // An empty set answers 0 just as the set {0} does, so a caller has to ask any() to tell them
  // apart.
  EXPECT_EQ(empty.lowest(), 0);
  EXPECT_EQ(empty.highest(), 0);
  EXPECT_FALSE(empty.any());
  struct Case {
    std::vector<uint16_t> in;
    uint16_t lowest, highest;
  } cases[] = {
      {{0}, 0, 0},           {{'x'}, 'x', 'x'},     {{63, 64}, 63, 64},
      {{200, 7}, 7, 200},    {{EOB, 'a'}, 'a', EOB}, {{319}, 319, 319},
      {{NWB, DED}, NWB, DED}, {{128, 255, 191}, 128, 255},
  };
  for (const Case& c : cases) {
    SymbolSet s;
    for (uint16_t k : c.in)
      s.insert(k);
    EXPECT_TRUE(s.any());
    EXPECT_EQ(s.lowest(), c.lowest) << c.in[0];
    EXPECT_EQ(s.highest(), c.highest) << c.in[0];
  }
}

TEST(SymbolSet, TopDownWalkMeetsMetaSymbolsFirst) {
  SymbolSet s;
  s.insert('0', '9').insert(EOL).insert(BOL).insert('_').insert(0xFF).insert(NWB);
  std::vector<uint16_t> walked;
  // Taking out the highest symbol each turn empties the set after 15 turns; any() ends the walk,
  // since highest() has no separate value for an empty set.
  while (s.any()) {
    uint16_t c = s.highest();
    walked.push_back(c);
    SymbolSet one;
    one.insert(c);
    s -= one;
  }
  std::vector<uint16_t> want = {EOL, BOL, NWB, 0xFF, '_'};
  for (uint16_t c = '9'; c >= '0'; --c)
    want.push_back(c);
  EXPECT_EQ(walked, want);
}

TEST(SymbolSet, Relations) {
  SymbolSet ab, bc, empty, meta;
  ab.insert('a', 'b');
  bc.insert('b', 'c');
  meta.insert(BOL);
  EXPECT_TRUE(ab.overlaps(bc));
  EXPECT_FALSE(ab.overlaps(meta));
  EXPECT_FALSE(ab.overlaps(empty));
  // The empty set is covered by every set, itself included, yet overlaps none.
  EXPECT_TRUE(ab.covers(empty));
  EXPECT_TRUE(empty.covers(empty));
  EXPECT_FALSE(empty.covers(ab));
  EXPECT_FALSE(ab.covers(bc));
  EXPECT_TRUE(ab.covers(ab));
  EXPECT_EQ(members(ab & bc), std::vector<uint16_t>{'b'});
  EXPECT_EQ(members(ab - bc), std::vector<uint16_t>{'a'});
  SymbolSet u = ab;
  u.insert(bc).insert(meta);
  EXPECT_EQ(members(u), (std::vector<uint16_t>{'a', 'b', 'c', BOL}));
  EXPECT_TRUE(u.covers(meta));
  // The binary forms leave their operands alone.
  EXPECT_EQ(members(ab), (std::vector<uint16_t>{'a', 'b'}));
  u.clear();
  EXPECT_FALSE(u.any());
}

TEST(SymbolSet, ConstantTableEntriesCopyOut) {
  // Words are given lowest first. Bits 48 to 57 of word 0 are '0' to '9'; in word 1, bits 1 to 26
  // are 'A' to 'Z' and 33 to 58 'a' to 'z'.
  static const SymbolSet table[] = {
      SymbolSet(0x03FF000000000000ULL, 0, 0, 0, 0),   // digits
      SymbolSet(0, 0x07FFFFFE07FFFFFEULL, 0, 0, 0),   // letters
  };
  SymbolSet digits = table[0];
  EXPECT_EQ(members(digits).front(), '0');
  EXPECT_EQ(members(digits).back(), '9');
  SymbolSet s;
  s = table[1];
  // '_' is 95, bit 31 of word 1, between the two runs of letters. The copy grows to 53 members
  // while the table entry must keep its 52.
  s.insert('_');
  EXPECT_EQ(members(s).size(), 53u);
  EXPECT_EQ(members(table[1]).size(), 52u);
}

TEST(SymbolSet, AgreesWithBitset) {
  std::mt19937 rng(320);
  // Builds the same one to four ranges in the set and in its model. The largest sum is 319 + 89 =
  // 408, so it fits 16 bits before it is cut to 319.
  auto random_pair = [&](SymbolSet& s, Bits& b) {
    s.clear();
    b.reset();
    for (int n = rng() % 4; n >= 0; --n) {
      uint16_t lo = rng() % 320;
      uint16_t hi = static_cast<uint16_t>(lo + rng() % 90);
      if (hi > 319)
        hi = 319;
      s.insert(lo, hi);
      for (unsigned k = lo; k <= hi; ++k)
        b[k] = true;
    }
  };
  for (int round = 0; round < 2000; ++round) {
    SymbolSet a, b;
    Bits ma, mb;
    random_pair(a, ma);
    random_pair(b, mb);
    ASSERT_EQ(bits_of(a), ma) << round;
    ASSERT_EQ(a.overlaps(b), (ma & mb).any()) << round;
    ASSERT_EQ(a.covers(b), (mb & ~ma).none()) << round;
    ASSERT_EQ(a.any(), ma.any()) << round;
    ASSERT_EQ(a == b, ma == mb) << round;
    // Both scans stop only at a set bit, so they need a model that is not empty.
    if (ma.any()) {
      uint16_t lo = 0, hi = 319;
      while (!ma[lo])
        ++lo;
      while (!ma[hi])
        --hi;
      ASSERT_EQ(a.lowest(), lo) << round;
      ASSERT_EQ(a.highest(), hi) << round;
    }
    ASSERT_EQ(bits_of(a & b), ma & mb) << round;
    ASSERT_EQ(bits_of(a - b), ma & ~mb) << round;
    SymbolSet u = a;
    u |= b;
    ASSERT_EQ(bits_of(u), ma | mb) << round;
    SymbolSet c = a;
    c.complement();
    // The model flips the 256 bytes only, as complement() must.
    Bits want = ma;
    for (int k = 0; k < 256; ++k)
      want.flip(k);
    ASSERT_EQ(bits_of(c), want) << round;
  }
}

}  // namespace
