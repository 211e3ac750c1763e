// The search ahead: the rare-byte choice, the predict tests, the prefix
// search across refills, and find over exact-size in-place buffers that end
// right after (or inside) a possible match, so that a sanitizer build sees
// any read outside the caller's bytes.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "matcher_fixture.h"
#include "tarnik/matcher"

using namespace testing_matcher;
using tarnik::Input;
using tarnik::Matcher;

namespace {

TEST(SearchAhead, RarestPrefixBytes) {
  const struct {
    const char* prefix;
    uint16_t rare1, rare2;
  } cases[] = {
      {"ab", 1, 0}, {"the", 1, 0}, {"Sherlock Holmes", 9, 0}, {"aa", 0, 1}, {"x#y", 1, 0},
      {"\xF0\xF1", 1, 0},
  };
  for (const auto& c : cases) {
    Matcher m;
    m.init_skip(c.prefix, static_cast<uint8_t>(std::strlen(c.prefix)));
    EXPECT_EQ(c.rare1, m.rare1) << c.prefix;
    EXPECT_EQ(c.rare2, m.rare2) << c.prefix;
    EXPECT_TRUE(m.skip_ready);
  }
}

TEST(SearchAhead, PredictTests) {
  std::vector<uint8_t> table(4096, 0xFF);
  // Nothing can stand at level 0 anywhere: the next try is 4 bytes on.
  EXPECT_EQ(4u, Matcher::maybe_match_paired(table.data(), "abcd"));
  // 'c' can stand at level 0: try it next.
  table['c'] = 0xBF;
  EXPECT_EQ(2u, Matcher::maybe_match_paired(table.data(), "abcd"));
  // "ab" may be a whole match: level 0 possible, level 1 possible and stop.
  table['a'] = 0x3F;
  table[(('a' << 3) ^ 'b') & 0xFFF] = 0xCF;
  EXPECT_EQ(0u, Matcher::maybe_match_paired(table.data(), "abcd"));

  std::vector<uint8_t> bits(4096, 0xFF);
  bits['x'] &= ~1;
  unsigned h = 'x';
  for (int k = 1; k < 4; ++k) {
    h = ((h << 3) ^ static_cast<unsigned char>("xyzw"[k])) & 0xFFF;
    bits[h] &= static_cast<uint8_t>(~(1u << k));
  }
  EXPECT_TRUE(Matcher::maybe_match_hashed(bits.data(), "xyzw", 4));
  EXPECT_FALSE(Matcher::maybe_match_hashed(bits.data(), "xyzv", 4));
  EXPECT_FALSE(Matcher::maybe_match_hashed(bits.data(), "ayzw", 4));
}

// fetch_more reads before it looks: a byte already waiting at the position
// does not stand for new input.
TEST(SearchAhead, FetchMoreAlwaysReads) {
  TablePattern p(trie_states({"ab"}));
  Matcher m(p.get(), Input("abcdef"));
  m.block = 2;
  EXPECT_EQ('a', m.next_char());
  ASSERT_EQ(2u, m.end);
  EXPECT_EQ('b', m.fetch_more());
  EXPECT_EQ(4u, m.end);
  m.position = m.end;
  EXPECT_EQ('e', m.fetch_more());
  EXPECT_EQ(6u, m.end);
  m.position = m.end;
  EXPECT_EQ(-1, m.fetch_more());
  EXPECT_TRUE(m.at_end);
}

TEST(SearchAhead, NothingToSearchFor) {
  TablePattern p(trie_states({"ab"}));
  Matcher m(p.get(), Input("xxab"));
  EXPECT_FALSE(m.scan_ahead());  // no prefix, no predict data
  EXPECT_EQ(1u, m.find());       // find tries each byte itself
}

TEST(SearchAhead, AbsentPrefixEndsAtTheEnd) {
  std::vector<std::string> words = {"needle"};
  TablePattern p(trie_states(words));
  predict_from_states(trie_states(words), *p);
  ASSERT_TRUE(p->one_string);
  const std::string in = std::string(100000, 'n') + "needl";
  Matcher m(p.get(), Input(in));
  EXPECT_EQ(0u, m.find());
  EXPECT_TRUE(m.at_end);
}

// The prefix straddles each read boundary; the reads ask for k bytes.
TEST(SearchAhead, PrefixAcrossReads) {
  for (const char* word : {"ab", "needle", "n", "needle|noodle"}) {
    std::vector<std::string> words;
    std::string w = word;
    size_t bar = w.find('|');
    if (bar == std::string::npos) {
      words = {w};
    } else {
      words = {w.substr(0, bar), w.substr(bar + 1)};
    }
    TablePattern p(trie_states(words));
    predict_from_states(trie_states(words), *p);
    for (size_t k = 1; k <= 17; ++k) {
      for (size_t lead = 0; lead < 20; ++lead) {
        std::string in = std::string(lead, 'x') + words.back() + "yy" + words[0];
        Matcher m(p.get(), Input(in));
        m.block = k;
        ASSERT_EQ(describe(brute_find(words, in)), describe(find_all(m))) << word << " " << k << " " << lead;
      }
    }
  }
}

// Near misses packed close (the two or three filter bytes in place,
// another byte wrong, or the prefix whole with the wrong byte after it)
// and one match planted at each offset of a block, read whole and in reads
// of 1, 3 and 100 bytes: a candidate that fails must not cost a later match, at any
// lane of a vector step or across a refill. In place too, where the first
// find sees the whole input, in an exact-size heap block.
TEST(SearchAhead, PrefixAmongNearMisses) {
  const struct {
    std::vector<std::string> words;
    std::vector<std::string> misses;
  } cases[] = {
      {{"Sherlock Holmes"}, {"Sxerlock Holmes", "Sherlock Holmez", "Sherlock  Holmes"}},
      {{"CHAPTER I", "CHAPTER V"}, {"CHAPTXR I", "CHAPTER X", "CHAPTER"}},
      {{"qz"}, {"qq", "zz", "q"}},
      // Two rarest bytes that are common: a third filters, and most steps
      // hold several candidates.
      {{"the"}, {"th", "he", "tae", "thx", "xhe", "other", "the", "t"}},
      {{"and"}, {"an", "nd", "axd", "band", " "}},
      {{"there"}, {"the", "therx", "thexe", "txere", "there"}},
      {{"\xE9\x80\xA9"}, {"\xE9\x80", "\x80\xA9", "\xE9\xA9\xA9", "\xE9\x80\xA9", "\xE9"}},
      {{"tonne", "tons"}, {"ton", "tone", "tonn", "xons"}},
  };
  std::mt19937 rng(3);
  for (const auto& c : cases) {
    TablePattern p(trie_states(c.words));
    predict_from_states(trie_states(c.words), *p);
    ASSERT_GE(p->prefix_len, 2u) << c.words[0];
    std::string misses;
    while (misses.size() < 300) misses += c.misses[rng() % c.misses.size()] + std::string(rng() % 3, 'a');
    const std::string& w = c.words.back();
    for (size_t at = 0; at + w.size() <= 200; ++at) {
      std::string in = misses.substr(0, 200);
      in.replace(at, w.size(), w);
      const std::string want = describe(brute_find(c.words, in));
      for (size_t read : {0, 1, 3, 100}) {
        Matcher m(p.get(), Input(in));
        m.block = read;
        ASSERT_EQ(want, describe(find_all(m))) << w << " at " << at << " reads of " << read;
      }
      std::unique_ptr<char[]> base(new char[in.size() + 1]);
      std::memcpy(base.get(), in.data(), in.size() + 1);
      Matcher m(p.get());
      m.adopt_buffer(base.get(), in.size() + 1);
      ASSERT_EQ(want, describe(find_all(m))) << w << " at " << at << " in place";
    }
  }
}

// The finds of `pattern` over `in` are `want`: read whole, in reads of 1,
// 3 and 100 bytes, and in place, where the first find sees the whole input
// at once, in an exact-size heap block, so that a sanitizer build sees a
// read past it.
void expect_finds(const tarnik::Pattern& pattern, const std::string& in, const std::vector<Found>& want,
                  const std::string& what) {
  for (size_t read : {0, 1, 3, 100}) {
    Matcher m(&pattern, Input(in));
    m.block = read;
    ASSERT_EQ(describe(want), describe(find_all(m))) << what << " reads of " << read;
  }
  std::unique_ptr<char[]> base(new char[in.size() + 1]);
  std::memcpy(base.get(), in.data(), in.size() + 1);
  Matcher m(&pattern);
  m.adopt_buffer(base.get(), in.size() + 1);
  ASSERT_EQ(describe(want), describe(find_all(m))) << what << " in place";
}

// Compiled patterns whose matches begin at line starts, over the prefix
// inside lines, after a newline with a wrong byte, and planted after a
// newline at each offset of a block (at 0, the input's start), read whole,
// in reads of 1, 3 and 100 bytes and in place, against a brute force that
// looks at the byte before each start.
TEST(SearchAhead, PrefixAtLineStarts) {
  const struct {
    const char* regex;
    std::vector<std::string> words;
    bool line_start;  // else only at the input's start
    std::vector<std::string> misses;
  } cases[] = {
      {"(?m)^the", {"the"}, true, {"xthe", "\nthx", "\nth", "the", "\n", "\r"}},
      {"(?m)^(the|then)", {"the", "then"}, true, {"xthen", "\nthx", "then", "\n\n"}},
      {"(?m)^\"", {"\""}, true, {"x\"", "\"", "\nx", "\n"}},
      {"(?m)^Sherlock Holmes", {"Sherlock Holmes"}, true, {"Sherlock Holmes", "\nSherlock Holmez", "\nS"}},
      {"^the", {"the"}, false, {"\nthe", "the"}},
  };
  std::mt19937 rng(11);
  for (const auto& c : cases) {
    const tarnik::Pattern pattern(c.regex, nullptr);
    std::string misses;
    while (misses.size() < 300) misses += c.misses[rng() % c.misses.size()] + std::string(rng() % 3, 'a');
    const std::string& w = c.words.back();
    for (size_t at = 0; at + w.size() + 1 <= 200; ++at) {
      std::string in = misses.substr(0, 200);
      in.replace(at, w.size() + 1, (at == 0 ? "" : "\n") + w + (at == 0 ? "x" : ""));
      const std::vector<Found> all = brute_find(c.words, in);
      std::vector<Found> want;
      for (const Found& f : all)
        if (f.offset == 0 || (c.line_start && in[f.offset - 1] == '\n')) want.push_back({1, f.offset, f.length});
      ASSERT_NO_FATAL_FAILURE(expect_finds(pattern, in, want, c.regex + (" at " + std::to_string(at))));
    }
  }
}

// Compiled patterns whose matches begin at word starts (`\bin`), over the
// prefix inside words and after bytes that are no word bytes (a blank, a
// newline, a byte above 0x7F, the input's start), planted at each offset
// of a block, read whole, in reads of 1, 3 and 100 bytes and in place,
// against a brute force that looks at the bytes around each match.
struct LiteralCase {
  const char* regex;
  const char* literal;
  bool word_start, word_end;  // a \b before it, after it
};

// The matches of a literal case over `in`, by brute force: each place of
// the literal, with no word byte on the side of a \b, that does not
// overlap the last match.
std::vector<Found> literal_finds(const LiteralCase& c, const std::string& in) {
  const auto word = [](char b) {
    return (b >= '0' && b <= '9') || (b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z') || b == '_';
  };
  const std::string w = c.literal;
  std::vector<Found> want;
  for (size_t x = in.find(w); x != std::string::npos; x = in.find(w, x + 1)) {
    const bool starts = !c.word_start || x == 0 || !word(in[x - 1]);
    const bool ends = !c.word_end || x + w.size() == in.size() || !word(in[x + w.size()]);
    if (starts && ends && (want.empty() || want.back().offset + want.back().length <= x))
      want.push_back({1, x, w.size()});
  }
  return want;
}

TEST(SearchAhead, PrefixAtWordStarts) {
  const LiteralCase cases[] = {
      {"\\bin\\b", "in", true, true},
      {"\\bat", "at", true, false},
      {"\\bthe\\b", "the", true, true},
      {"\\b_x", "_x", true, false},
  };
  const char* const before[] = {"", " ", "\n", "\xC3", "a", "9", "_", "."};
  std::mt19937 rng(12);
  for (const auto& c : cases) {
    const tarnik::Pattern pattern(c.regex, nullptr);
    const std::string w = c.literal;
    std::string filler;
    while (filler.size() < 300) filler += std::string(before[rng() % 8]) + w.substr(0, rng() % (w.size() + 1)) + "zq";
    for (size_t at = 0; at + w.size() + 2 <= 160; ++at) {
      std::string in = filler.substr(0, 160);
      in.replace(at, w.size() + 1, std::string(before[at % 8]).substr(0, 1) + w);
      ASSERT_NO_FATAL_FAILURE(
          expect_finds(pattern, in, literal_finds(c, in), c.regex + (" at " + std::to_string(at))));
    }
  }
}

// Long texts dense with a literal and its near misses, at word starts and
// inside words, against a brute force: the candidates of many steps are
// kept from one search to the next, and a refill (reads of 1, 3, 100 and
// 1000 bytes) cuts them short anywhere.
TEST(SearchAhead, DenseLiteralsOverLongTexts) {
  const LiteralCase cases[] = {
      {"the", "the", false, false},
      {"\\bthe", "the", true, false},
      {"\\bin\\b", "in", true, true},
      {"there", "there", false, false},
  };
  const char* const pieces[] = {"the", "th", "he", "in", "there", "other", " ", "\n", "9", "_", "x", "\xC3\xA9"};
  std::mt19937 rng(21);
  for (const auto& c : cases) {
    const tarnik::Pattern pattern(c.regex, nullptr);
    for (int round = 0; round < 4; ++round) {
      std::string in;
      while (in.size() < 3000) in += pieces[rng() % (sizeof pieces / sizeof *pieces)];
      const std::vector<Found> want = literal_finds(c, in);
      ASSERT_NO_FATAL_FAILURE(expect_finds(pattern, in, want, c.regex + (" round " + std::to_string(round))));
      Matcher m(&pattern, Input(in));
      m.block = 1000;
      ASSERT_EQ(describe(want), describe(find_all(m))) << c.regex << " reads of 1000";
    }
  }
}

// What a search saw of one input or for one pattern is no guide to
// another: after a find over one input, or with one pattern, the next
// finds see the prefix where it stands in the new input, at the same
// offsets of the same first step as before.
TEST(SearchAhead, NewInputOrPatternForgetsWhatWasSeen) {
  const tarnik::Pattern the("the", nullptr), and_("and", nullptr), word_the("\\bthe", nullptr);
  std::string first(200, ' '), second(200, ' ');
  for (size_t at : {2, 40, 100}) first.replace(at, 3, "the");
  for (size_t at : {1, 10, 20, 30, 41, 60, 99}) second.replace(at, 3, "the");
  second.replace(50, 3, "and");
  second.replace(65, 3, "and");
  const auto want = [&second](const std::string& w) {
    std::vector<Found> out = brute_find({w}, second);
    for (Found& f : out) f.rule = 1;
    return describe(out);
  };
  for (const tarnik::Pattern* p : {&the, &word_the}) {
    Matcher m(p, Input(first));
    ASSERT_EQ(1u, m.find());
    m.set_input(Input(second));
    EXPECT_EQ(want("the"), describe(find_all(m))) << "new input";
    Matcher n(p, Input(first));
    ASSERT_EQ(1u, n.find());
    std::unique_ptr<char[]> base(new char[second.size() + 1]);
    std::memcpy(base.get(), second.data(), second.size() + 1);
    n.adopt_buffer(base.get(), second.size() + 1);
    EXPECT_EQ(want("the"), describe(find_all(n))) << "new buffer";
  }
  Matcher m(&the, Input(second));
  ASSERT_EQ(1u, m.find());
  m.set_pattern(and_);
  EXPECT_EQ(want("and"), describe(find_all(m))) << "new pattern";
}

// "abc" over "xa": the prefix cannot fit, and nothing is read before or
// after the two bytes.
TEST(SearchAhead, PrefixThatCannotFit) {
  TablePattern p(trie_states({"abc"}));
  predict_from_states(trie_states({"abc"}), *p);
  std::unique_ptr<char[]> base(new char[3]);
  std::memcpy(base.get(), "xa", 3);
  Matcher m(p.get());
  m.adopt_buffer(base.get(), 3);
  EXPECT_EQ(0u, m.find());
}

// Exact-size in-place buffers: every input length around a match at the
// end, for each kind of search (prefix of 1, 2 and more bytes, predict data
// of every depth).
TEST(SearchAhead, ExactBuffersNearTheEnd) {
  const std::vector<std::vector<std::string>> sets = {
      {"q"},          {"qz"},          {"qzx"},          {"Sherlock Holmes"}, {"q", "zz"},
      {"qa", "zb"},   {"qab", "zcd"},  {"qabc", "zdef"}, {"qabcdefghij", "z0123456789"},
      {"qq\xFF", "qq\x80\x80"},
  };
  std::mt19937 rng(7);
  for (const auto& words : sets) {
    TablePattern p(trie_states(words));
    predict_from_states(trie_states(words), *p);
    for (size_t len = 0; len < 70; ++len) {
      for (int variant = 0; variant < 3; ++variant) {
        std::string in(len, 'a');
        for (char& c : in) c = "aqz\xFF"[rng() % 4];
        const std::string& w = words[variant % words.size()];
        // A match ending at the end, one cut short, or none planted.
        if (variant < 2 && len >= w.size()) in.replace(len - w.size(), w.size(), w);
        if (variant == 1 && len > 0) in.pop_back();
        std::unique_ptr<char[]> base(new char[in.size() + 1]);
        std::memcpy(base.get(), in.data(), in.size());
        Matcher m(p.get());
        m.adopt_buffer(base.get(), in.size() + 1);
        ASSERT_EQ(describe(brute_find(words, in)), describe(find_all(m)))
            << words[0] << " length " << len << " variant " << variant;
      }
    }
  }
}

}  // namespace
