// Loading a stored predict-match table into a pattern built over an opcode
// table. Each table sits in a heap buffer of exactly its size, so that a read
// past its end shows under AddressSanitizer.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "tarnik/pattern"

namespace {

using tarnik::Pattern;
typedef Pattern::Pred Pred;

const Pattern::Opcode halt_table[] = {0x00FFFFFF};

// The size the header gives: 2 + L + 256 (M >= 2, L = 0) + 4096 (M >= 1).
size_t table_size(uint8_t len, uint8_t depth) {
  return 2 + len + (depth >= 2 && len == 0 ? 256 : 0) + (depth >= 1 ? 4096 : 0);
}

// A table with the given header and prefix; the stored bytes after the
// prefix count up from `seed`, so every entry can be told apart.
std::unique_ptr<Pred[]> make_table(uint8_t len, uint8_t byte1, const char* prefix, uint8_t seed) {
  size_t size = table_size(len, byte1 & 0x0F);
  std::unique_ptr<Pred[]> t(new Pred[size]);
  t[0] = len;
  t[1] = byte1;
  std::memcpy(t.get() + 2, prefix, len);
  for (size_t k = 2 + len; k < size; ++k)
    t[k] = static_cast<Pred>(seed + k * 7);
  return t;
}

bool all_zero(const uint8_t* a, size_t n) {
  for (size_t k = 0; k < n; ++k)
    if (a[k] != 0)
      return false;
  return true;
}

TEST(PredictTable, NullTableLeavesDefaults) {
  {
    Pattern p(halt_table, nullptr);
    EXPECT_EQ(p.code, halt_table);
    EXPECT_EQ(p.code_size, 0u);
    EXPECT_EQ(p.prefix_len, 0u);
    EXPECT_EQ(p.min_len, 0u);
    EXPECT_FALSE(p.one_string);
    EXPECT_EQ(p.fsm, nullptr);
    EXPECT_TRUE(p.regex.empty());
    EXPECT_EQ(p.alternative_count(), 0u);
  }
  // Destroying the pattern leaves the adopted table alone.
  EXPECT_EQ(halt_table[0], 0x00FFFFFFu);
}

struct Layout {
  const char* what;
  uint8_t len;
  uint8_t byte1;
  const char* prefix;
  bool bitap;       // the 256-byte table is present
  bool hash_bits;   // the 4096 bytes go to hash_bits (else hash_pairs)
};

const Layout layouts[] = {
    {"empty: depth 0, no prefix", 0, 0x00, "", false, false},
    {"prefix ab, depth 0", 2, 0x00, "ab", false, false},
    {"one string abcd", 4, 0x10, "abcd", false, false},
    {"depth 1: pair table only", 0, 0x01, "", false, false},
    {"depth 2, one-string flag: bitap and pairs", 0, 0x12, "", true, false},
    {"depth 3: bitap and pairs", 0, 0x03, "", true, false},
    {"depth 4, prefix of 2: hash bits, no bitap", 2, 0x04, "xy", false, true},
    {"depth 5, prefix of 3: hash bits", 3, 0x05, "abc", false, true},
    {"depth 8: bitap and hash bits", 0, 0x08, "", true, true},
    {"depth 2 with a prefix: pairs only", 1, 0x02, "q", false, false},
};

TEST(PredictTable, Layouts) {
  for (const Layout& l : layouts) {
    SCOPED_TRACE(l.what);
    uint8_t depth = l.byte1 & 0x0F;
    std::unique_ptr<Pred[]> t = make_table(l.len, l.byte1, l.prefix, 3);
    Pattern p(halt_table, t.get());
    EXPECT_EQ(p.prefix_len, l.len);
    EXPECT_EQ(p.min_len, depth);
    EXPECT_EQ(p.one_string, (l.byte1 & 0x10) != 0);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(p.prefix), p.prefix_len), l.prefix);
    EXPECT_EQ(p.code_size, 0u);

    // Walk the stored table in order: each array is the complement of its
    // stretch, and an array the table does not supply is left as built.
    size_t k = 2 + l.len;
    if (l.bitap) {
      for (int i = 0; i < 256; ++i, ++k)
        ASSERT_EQ(p.bitap[i], static_cast<uint8_t>(~t[k])) << "bitap " << i;
    } else {
      EXPECT_TRUE(all_zero(p.bitap, 256));
    }
    const uint8_t* loaded = nullptr;
    if (depth >= 1) {
      loaded = l.hash_bits ? p.hash_bits : p.hash_pairs;
      for (int i = 0; i < 4096; ++i, ++k)
        ASSERT_EQ(loaded[i], static_cast<uint8_t>(~t[k])) << "hash " << i;
    }
    EXPECT_EQ(k, table_size(l.len, depth));
    if (loaded != p.hash_bits) {
      EXPECT_TRUE(all_zero(p.hash_bits, 4096));
    }
    if (loaded != p.hash_pairs) {
      EXPECT_TRUE(all_zero(p.hash_pairs, 4096));
    }
  }
}

TEST(PredictTable, LongestPrefix) {
  std::string prefix(255, 'z');
  prefix[0] = 'a';
  prefix[254] = 'b';
  std::unique_ptr<Pred[]> t = make_table(255, 0x14, prefix.c_str(), 0);
  Pattern p(halt_table, t.get());
  EXPECT_EQ(p.prefix_len, 255u);
  EXPECT_EQ(p.min_len, 4u);
  EXPECT_TRUE(p.one_string);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(p.prefix), 255), prefix);
  EXPECT_EQ(p.hash_bits[0], static_cast<uint8_t>(~t[257]));
  EXPECT_EQ(p.hash_bits[4095], static_cast<uint8_t>(~t[257 + 4095]));
}

// The stored form is complemented: an all-zero stored byte means nothing is
// possible, which in memory is all bits set.
TEST(PredictTable, StoredZeroMeansNothingPossible) {
  size_t size = table_size(0, 8);
  std::unique_ptr<Pred[]> t(new Pred[size]());
  t[1] = 8;
  Pattern p(halt_table, t.get());
  for (int i = 0; i < 256; ++i)
    ASSERT_EQ(p.bitap[i], 0xFF);
  for (int i = 0; i < 4096; ++i)
    ASSERT_EQ(p.hash_bits[i], 0xFF);
}

// Without an opcode table there is nothing to adopt: the empty regex is
// compiled instead, and the predict-match table is not read.
TEST(PredictTable, NullOpcodeTableIgnoresThePredictTable) {
  std::unique_ptr<Pred[]> t = make_table(3, 0x10, "xyz", 0);
  Pattern p(static_cast<const Pattern::Opcode*>(nullptr), t.get());
  EXPECT_TRUE(p.regex.empty());
  EXPECT_EQ(p.prefix_len, 0u);
  EXPECT_NE(p.prefix[0], 'x');
}

// The table export and the loader agree: predict data written as source
// text, read back from the text, loads into the same fields.
struct Writer : Pattern {
  Writer() : Pattern(halt_table) {}
  using Pattern::write_predict_table;
};

std::string written(const Writer& w) {
  FILE* f = std::tmpfile();
  EXPECT_NE(f, nullptr);
  w.write_predict_table(f);
  std::rewind(f);
  std::string text;
  for (int c; (c = std::fgetc(f)) != EOF;)
    text += static_cast<char>(c);
  std::fclose(f);
  return text;
}

// The bytes of the array in the source text, and its declared size.
std::vector<Pred> parse_array(const std::string& text, size_t* declared) {
  size_t open = text.find('[');
  *declared = std::strtoul(text.c_str() + open + 1, nullptr, 10);
  std::vector<Pred> bytes;
  const char* s = text.c_str() + text.find('{') + 1;
  for (;;) {
    while (*s == ' ' || *s == '\n' || *s == ',')
      ++s;
    if (*s < '0' || *s > '9')
      break;
    char* end;
    unsigned long v = std::strtoul(s, &end, 10);
    EXPECT_LE(v, 255u);
    bytes.push_back(static_cast<Pred>(v));
    s = end;
  }
  EXPECT_EQ(*s, '}');
  return bytes;
}

TEST(PredictTable, RoundTripThroughTheSourceText) {
  std::mt19937 random(2026);
  for (const Layout& l : layouts) {
    SCOPED_TRACE(l.what);
    Writer w;
    w.prefix_len = l.len;
    w.min_len = l.byte1 & 0x0F;
    w.one_string = (l.byte1 & 0x10) != 0;
    std::memcpy(w.prefix, l.prefix, l.len);
    for (uint8_t& b : w.bitap)
      b = static_cast<uint8_t>(random());
    for (uint8_t& b : w.hash_bits)
      b = static_cast<uint8_t>(random());
    for (uint8_t& b : w.hash_pairs)
      b = static_cast<uint8_t>(random());

    size_t declared = 0;
    std::vector<Pred> bytes = parse_array(written(w), &declared);
    ASSERT_EQ(bytes.size(), table_size(l.len, w.min_len));
    EXPECT_EQ(declared, bytes.size());
    std::unique_ptr<Pred[]> t(new Pred[bytes.size()]);
    std::memcpy(t.get(), bytes.data(), bytes.size());

    Pattern p(halt_table, t.get());
    EXPECT_EQ(p.prefix_len, w.prefix_len);
    EXPECT_EQ(p.min_len, w.min_len);
    EXPECT_EQ(p.one_string, w.one_string);
    EXPECT_EQ(std::memcmp(p.prefix, w.prefix, w.prefix_len), 0);
    if (l.bitap) {
      EXPECT_EQ(std::memcmp(p.bitap, w.bitap, 256), 0);
    }
    if (w.min_len >= 4) {
      EXPECT_EQ(std::memcmp(p.hash_bits, w.hash_bits, 4096), 0);
    } else if (w.min_len >= 1) {
      EXPECT_EQ(std::memcmp(p.hash_pairs, w.hash_pairs, 4096), 0);
    }
  }
}

}  // namespace
