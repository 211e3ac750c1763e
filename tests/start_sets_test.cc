// find over the start sets, the unanchored pass that moves find's start up
// to where an attempt can match, against find with attempts alone (the same
// matcher with the pass turned off) and, where the build has it, against
// RE2 in longest-match mode. The inputs are generated text of words,
// numbers, quoted strings and lines, long enough for many refills, fed
// whole and in small reads; the regexes are the shapes the pass speeds up
// (a class-led loop before a literal, a suffix behind a word, a delimited
// string) and the ones where it must hold back: attempts back in the start
// state, sets that never empty, more sets than it keeps.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "matcher_fixture.h"
#include "tarnik/matcher"

#ifdef TARNIK_HAVE_RE2
#include <re2/re2.h>
#endif

using namespace testing_matcher;

namespace {

// The reference: find with its attempts alone, as before the pass.
class AttemptsOnly : public ChunkedMatcher {
 public:
  AttemptsOnly(const tarnik::Pattern* p, const tarnik::Input& input, size_t chunk_size)
      : ChunkedMatcher(p, input, chunk_size) {
    prepare_search();
    start_sets_on = false;
  }
};

class Passes : public ChunkedMatcher {
 public:
  using ChunkedMatcher::ChunkedMatcher;
  bool on() {
    prepare_search();
    return start_sets_on;
  }
  // Which vector search the pass makes where no attempt is alive: the
  // predict levels' filter, or else the openers.
  bool filters() {
    select_start_sets();
    return start_sets.filter;
  }
  bool opens() {
    select_start_sets();
    return start_sets.openers;
  }
  bool opens_pairs() {
    select_start_sets();
    return start_sets.opener_pair;
  }
  int leads() {
    select_start_sets();
    return start_sets.leads;
  }
  bool opens_follows() {
    select_start_sets();
    return !start_sets.opener_follows.empty();
  }
};

std::string words_text(unsigned seed, size_t size) {
  static const char* const words[] = {
      "Sherlock", "Holmes", "Watson", "said", "the",     "Stapleton", "ton",   "of",   "Baker",
      "street",   "morning", "Irene", "Adler", "singing", "\"quoted words\"", "\"\"", "42", "x9",
      "ing",      "Ton",     "Nothing", "to",   "an",      "at",        "\xC3\xA9t\xC3\xA9",
      "looked",   "red",     "A",       "SAID", "\tsaid"};
  std::mt19937 rng(seed);
  std::string out;
  while (out.size() < size) {
    out += words[rng() % (sizeof words / sizeof words[0])];
    const unsigned r = rng() % 16;
    out += r == 0 ? "\n" : r == 1 ? ", " : r == 2 ? ".\n" : r == 3 ? "  " : " ";
  }
  return out;
}

// Each word after fillers of every length below `gaps`, bytes drawn from
// `filler`: with gaps past a step of 64, each word stands at every lane.
template <size_t N>
std::string at_every_lane(const char* const (&words)[N], size_t gaps, const std::string& filler,
                          unsigned seed, size_t rounds = 1) {
  std::mt19937 rng(seed);
  std::string in;
  for (size_t round = 0; round < rounds; ++round)
    for (size_t gap = 0; gap < gaps; ++gap)
      for (const char* w : words) {
        for (size_t i = 0; i < gap; ++i) in += filler[rng() % filler.size()];
        in += w;
      }
  return in;
}

#ifdef TARNIK_HAVE_RE2
// Leftmost-longest matches, none of them empty.
std::vector<Found> re2_finds(const std::string& regex, const std::string& in) {
  RE2::Options o;
  o.set_longest_match(true);
  o.set_encoding(RE2::Options::EncodingLatin1);
  o.set_dot_nl(false);
  RE2 re(regex, o);
  EXPECT_TRUE(re.ok()) << regex;
  std::vector<Found> out;
  re2::StringPiece m;
  for (size_t at = 0; at <= in.size() && re.Match(in, at, in.size(), RE2::UNANCHORED, &m, 1);) {
    const size_t start = static_cast<size_t>(m.data() - in.data());
    EXPECT_GT(m.size(), 0u) << regex;
    out.push_back({1, start, m.size()});
    at = start + std::max<size_t>(m.size(), 1);
  }
  return out;
}
#endif

// Empty when the lists agree, else the first match where they part (the
// lists run to hundreds of thousands of matches).
std::string first_difference(const std::vector<Found>& want, const std::vector<Found>& got) {
  for (size_t i = 0; i < want.size() || i < got.size(); ++i) {
    if (i < want.size() && i < got.size() && want[i] == got[i]) continue;
    const auto at = [i](const std::vector<Found>& v) {
      return i < v.size() ? describe({v[i]}) : std::string("none");
    };
    return "match " + std::to_string(i) + ": want " + at(want) + ", got " + at(got);
  }
  return "";
}

void check(const std::string& regex, const std::string& in, bool passes = true,
           std::vector<size_t> reads = {1, 7, 4096}) {
  tarnik::Pattern pattern(regex, "r");
  AttemptsOnly reference(&pattern, tarnik::Input(in), in.size() + 1);
  const std::vector<Found> want = find_all(reference);
#ifdef TARNIK_HAVE_RE2
  // RE2 knows no rules: each top-level alternative is one here.
  std::vector<Found> unruled = want;
  for (Found& f : unruled) f.rule = 1;
  ASSERT_EQ("", first_difference(re2_finds(regex, in), unruled)) << "the attempts against RE2 on " << regex;
#endif
  reads.push_back(in.size() + 1);
  for (size_t k : reads) {
    Passes m(&pattern, tarnik::Input(in), k);
    if (k == 1) {
      EXPECT_EQ(passes, m.on()) << regex;
    }
    ASSERT_EQ("", first_difference(want, find_all(m))) << regex << " read size " << k;
  }
}

TEST(StartSets, ShapesOverWords) {
  const struct {
    const char* regex;
    bool passes;  // a plain table without a literal prefix
  } cases[] = {
      {"[a-z]+ton", true},
      {"\\w+\\s+Holmes", true},
      {"[A-Z][a-z]+ing", true},
      {"Sherlock|Holmes|Watson|Irene|Adler", true},
      {"(?i)sherlock", true},
      {"\"[^\"]*\"", false},
      {"[a-z]+ing|ton", true},
      {"\\w+ing\\b", false},
      {"(?m)^[^\\n]*ton[^\\n]*$", false},
      {"[^\\n]*Adler", true},
      {"[a-z]*[0-9]+", true},
      {"([a-z]+ )+Watson", true},
      {"[A-Za-z]+\\s+[0-9]+", true},
      {"(?i)[a-z]+ton|s[a-z]+ock", true},
      {"Sherlock Holmes", false},
      {"\\s+[a-z]+ed\\s", true},
      {"[A-Z]+ [A-Z]+", true},
      {"[A-Z][a-z]*", true},
  };
  const std::string in = words_text(1, 150000);
  for (const auto& c : cases) check(c.regex, in, c.passes);
}

// An attempt that comes back to the start state keeps the set from
// emptying, so find still begins where it began; and attempts that stay
// alive for long keep the start far back, beyond what the pass keeps
// buffered for itself.
TEST(StartSets, AttemptsThatLiveLong) {
  const std::string a_run(3 << 20, 'a');
  const struct {
    const char* regex;
    std::string in;
  } cases[] = {
      {"(ab)*c", "abababc ababx abc c"},
      {"a*b", "aaab aa b aaaac"},
      {"x*(c|a.*b)", "xxaxcx xac"},
      {"[xw][^y]*z", "x" + a_run + "z x" + a_run},
      {"[xw][^y]*z|yx", "x" + a_run + "yx" + a_run + "z"},
      {"[a-z]+ton", a_run.substr(0, 30000) + "ton" + a_run.substr(0, 30000) + "tox"},
      // Behind the first accept, every attempt from an 'a' reads to "bd"
      // and dies: more than the tries before find's attempts are allowed.
      {"a[ab]*c|bd", a_run.substr(0, 20000) + "bd abd aac" + a_run.substr(0, 300) + "bd"},
      {"\\s+[a-z]+ed\\s", " a  b aed\tbed  x ced cd aned\n ed\ned "},
  };
  for (const auto& c : cases) check(c.regex, c.in);
}

// The vector searches where no attempt is alive: the bytes that begin an
// attempt (openers) or the predict levels' classes, placed at every lane of
// a vector step, at the last bytes of the buffer and across reads, and
// matches cut off by the end of the input.
TEST(StartSets, VectorSearchesAtEveryPlace) {
  const struct {
    const char* regex;
    bool filter, openers, pairs;  // pairs: an opener and the byte after it
  } cases[] = {
      {"[A-Z][a-z]+ing", false, true, false},
      {"[A-Z]+ [A-Z]+", false, true, true},
      {"(?i)sherlock", true, true, true},
      {"[#@][a-z]+", true, true, false},
      {"[#$0-9][a-z]+x", false, true, false},
      {"[\\xC0-\\xDF][\\x80-\\xBF]", false, true, false},
      {"Sherlock|Holmes|Watson|Irene|Adler|John|Baker", false, true, false},
      // A capital alone is a match: it is never passed over for the byte
      // after it.
      {"[A-Z]( [A-Z])?", false, true, false},
      {"[A-Z][A-Z ][a-z]|B[A-C][0-9]", false, true, true},
      {"[a-z]+ing", false, false, false},
      {"\\s+[a-z]+ed\\s", false, false, false},
  };
  const char* const words[] = {"Being", "Sing", "SHERLOCK", "sherlocK", "Sherloc", "A B", "AB CD",
                               "#tag", "@x", "9ax", "$ax", "#", "\xC3\xA9", "\xDF", "\xC3z", "Ing", "loved ", "Irene", "Bake", "Jo", "Watson", "AB x", "C", "BA7", "AZx", "B y"};
  const char* const endings[] = {"", "Sin", "Sherlock", "SHERLO", "A ", "#", "\xC3", "9a", "Being"};
  const std::string in = at_every_lane(words, 70, " bcdefghijklmnopqrstuvwxyz", 3, 3);
  for (const auto& c : cases) {
    tarnik::Pattern pattern(c.regex, "r");
    Passes m(&pattern, tarnik::Input(in), 1);
    ASSERT_TRUE(m.on()) << c.regex;
    EXPECT_EQ(c.filter, m.filters()) << c.regex;
    EXPECT_EQ(c.openers, m.opens()) << c.regex;
    EXPECT_EQ(c.pairs, m.opens_pairs()) << c.regex;
    for (const char* e : endings) check(c.regex, in + e, true, {1, 3, 100});
    // Inputs shorter than a vector step, ending in a match or part of one.
    const std::string tail = in + "Being";
    for (size_t cut = 1; cut < 40; ++cut) check(c.regex, tail.substr(tail.size() - cut), true, {1, 3});
  }
}

// A regex whose sets outnumber what the pass keeps: it starts over with
// the set it stands in, many times in one input.
// Where the openers are common bytes, attempts begin at the strings of
// their first few bytes when those are few; never where a match may end
// within them.
TEST(StartSets, LeadStringsWhereOpenersAreCommon) {
  const struct {
    const char* regex;
    int leads;
  } cases[] = {
      {"the|and|of", 3},
      {"tabc|tabd|ox[ab]y|en", 3},  // a match of two bytes: two deep
      {"tab|oxy|eay|n", 0},         // one byte is a match
      {"t[a-i]e|o[a-i]n", 0},       // eighteen strings of two bytes already
      {"(the|of)s+", 2},
  };
  const char* const words[] = {"the", "then", "and", "of", "tabc", "tabd", "oxay", "oxby", "en", "tab",
                               "eay", "n", "tie", "oan", "tHe", "an", "o", "ofs", "thess", "ta"};
  const std::string in = at_every_lane(words, 40, " zqjkvw,.", 8);
  for (const auto& c : cases) {
    tarnik::Pattern pattern(c.regex, "r");
    Passes m(&pattern, tarnik::Input(in), 1);
    ASSERT_TRUE(m.on()) << c.regex;
    EXPECT_EQ(c.leads, m.leads()) << c.regex;
    check(c.regex, in, true, {1, 3, 100});
    check(c.regex, in + "th", true, {1, 3});
  }
}

// Where the openers are a rare class of many ranges (the capitals of a few
// names) and each goes on with a few bytes, the search tests each opener
// with the byte after it: names, their first two bytes alone and other
// words after each opener, at every lane, and inputs that end at an opener.
TEST(StartSets, OpenersWithTheBytesAfterThem) {
  const struct {
    const char* regex;
    bool follows;
  } cases[] = {
      {"Sherlock|Holmes|Watson|Irene|Adler|John|Baker", true},
      {"S[h\x80-\x81]x|W\xFF|Ho+|Ba[kr]e", true},
      {"[A-Z][a-z]+ing", false},      // a capital goes on with every small letter
      {"[ABHIJSW]( [A-Z])?", false},  // an opener alone is a match
  };
  const char* const words[] = {"Sherlock", "Sh",   "She",  "Sx",    "S",    "Ho",    "Hoo", "Holmes", "H",
                               "Irene",    "Ir",   "It",   "Adler", "Ad",   "A",     "Jo",  "John",   "J",
                               "Baker",    "Ba",   "Bar",  "Bare",  "Bake", "Watson", "Wa", "W\xFF",  "S\x80x",
                               "S\x81",    "Sing", "Being", "B y"};
  const char* const endings[] = {"", "S", "Sh", "W", "Ho", "Jo", "I", "S\x80"};
  const std::string in = at_every_lane(words, 70, " bcdefghijklmnopqrstuvwxyz", 31);
  for (const auto& c : cases) {
    tarnik::Pattern pattern(c.regex, "r");
    Passes m(&pattern, tarnik::Input(in), 1);
    ASSERT_TRUE(m.on()) << c.regex;
    EXPECT_EQ(c.follows, m.opens_follows()) << c.regex;
    for (const char* e : endings) check(c.regex, in + e, true, {1, 3, 100});
  }
}

TEST(StartSets, MoreSetsThanKept) {
  std::mt19937 rng(9);
  std::string in;
  for (size_t n = 200000; n > 0; --n) in += "abbc"[rng() % 4];
  check("[ab]*a[ab]{11}c", in);
  check("a[ab]{9}b[ab]{3}c|bc", in);
}

}  // namespace
