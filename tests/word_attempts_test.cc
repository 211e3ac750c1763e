// find's attempts over rows for tables of word tests (\b, \B, \<, \>, with
// line anchors beside them) against find with those paths off, and against
// RE2 where its \b and \B mean what ours do (ASCII word bytes, the outside
// of the input a non-word). Regexes are hand-picked and random; inputs mix
// words, digits, "_", bytes above 0x7F, blanks, "\n" and "\r\n", and are fed
// whole and in reads of 1, 3 and 100 bytes. Each case also checks that the
// rows were used, so that a table the rows turn down is seen.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "matcher_fixture.h"
#include "re2_finds.h"
#include "tarnik/matcher"

using namespace testing_matcher;

namespace {

class WordMatcher : public ChunkedMatcher {
 public:
  WordMatcher(const tarnik::Pattern* p, const std::string& in, size_t chunk, bool rows, const char* options)
      : ChunkedMatcher(p, tarnik::Input(in), chunk, options) {
    line_paths = rows;
  }
  // Whether find ran attempts over the line rows.
  bool rows_used() const { return line_rows.on && !line_rows.rows.empty(); }
};

struct Finds {
  std::string found;
  std::string spans;  // without the rule numbers, which RE2 has not
  bool rows_used;
};

Finds tarnik_finds(const tarnik::Pattern& p, const std::string& in, size_t chunk, bool rows,
                   const char* options = nullptr) {
  WordMatcher m(&p, in, chunk, rows, options);
  std::vector<Found> found = find_all(m, 10000);
  Finds f{describe(found), {}, m.rows_used()};
  for (Found& one : found) one.rule = 1;
  f.spans = describe(found);
  return f;
}


const size_t reads[] = {1, 3, 100, 1 << 20};

// In the syntax of both engines: \b, \B and no (?m) "$" (RE2's misses "\r\n").
const char* const shared_regexes[] = {
    "\\b[A-Z]\\w*\\b", "\\bin\\b",       "\\bthe\\b",        "\\w+ing\\b",      "\\b\\w+\\b",
    "\\B\\w+\\B",      "\\Bin",          "in\\B",            "\\b",             "a\\b|\\bb",
    "\\b_\\w*",        "[0-9]+\\b",      "\\b\\W+\\b",       "(?:\\b\\w)+",     "\\bab\\b|\\bab",
    "x?\\b\\w*y",      "\\B \\B|\\b \\b", "\\w*\\B.",        "(?m)^\\w+\\b",    "[^a-z]\\b[a-z]+",
    "\\b\\xE9\\b|\\xE9\\B", "(?:a\\b|b\\B)+", "\\B",         "th\\w*|\\bthe\\b", "(?:the|\\bin)\\b",
};

// Ours alone: the word start and end tests, and line ends with "\r\n".
const char* const own_regexes[] = {
    "\\<\\w+\\>", "\\<in", "in\\>", "\\<\\w*ing\\>", "(?m)^\\<.*\\>$", "(?m)\\b\\w+$", "\\>\\s+\\<",
    "(?m)\\b$",   "\\>",   "\\<",   "(?m)^\\B.",     "\\b\\r?\\n",
};

const char* const inputs[] = {
    "",
    "in",
    "The the theme in into bin _in in_ in9 9in",
    "Holmes said: \"Watson, in the morning!\"\nA Ab ABC a1 _x x_ __\r\nthe\r\n",
    "\xE9t\xE9 in\xE9 \xE9in \xE9\xE9 caf\xE9\nna\xEFve \xFF\x80the\x80",
    "  \t\n\n\r\n in \r\nthe\n\n",
    "running sing ing ingress ping_ing 2ing\ning\r\ning",
    "a b ab ba aab abb a_b a-b\nb a",
    "123 4a5 _ 9_9 x9 9x\r\n0",
};

TEST(WordAttempts, SharedRegexesAgainstRe2AndWithoutRows) {
  NEEDS_RE2();
  for (const char* regex : shared_regexes) {
    const tarnik::Pattern p(regex, nullptr);
    for (const char* text : inputs) {
      const std::string in(text);
      const std::string want = brute_force(regex, in);
      for (size_t chunk : reads) {
        const Finds rows = tarnik_finds(p, in, chunk, true);
        EXPECT_EQ(rows.spans, want) << "regex " << regex << " input \"" << in << "\" reads " << chunk;
        EXPECT_EQ(tarnik_finds(p, in, chunk, false).found, rows.found) << "regex " << regex << " without rows";
        if (!in.empty()) {
          EXPECT_TRUE(rows.rows_used) << regex;
        }
      }
    }
  }
}

TEST(WordAttempts, OwnRegexesAndOptionsAgainstWithoutRows) {
  for (const char* options : {static_cast<const char*>(nullptr), "W", "N"}) {
    for (const char* const* list : {shared_regexes, own_regexes}) {
      const size_t count = list == shared_regexes ? std::size(shared_regexes) : std::size(own_regexes);
      for (size_t r = 0; r < count; ++r) {
        const tarnik::Pattern p(list[r], nullptr);
        for (const char* text : inputs) {
          const std::string in(text);
          const std::string want = tarnik_finds(p, in, 1 << 20, false, options).found;
          for (size_t chunk : reads) {
            const Finds rows = tarnik_finds(p, in, chunk, true, options);
            EXPECT_EQ(rows.found, want) << "regex " << list[r] << " options " << (options ? options : "")
                                        << " input \"" << in << "\" reads " << chunk;
            if (!in.empty()) {
              EXPECT_TRUE(rows.rows_used) << list[r];
            }
          }
        }
      }
    }
  }
}

// Long inputs, where the search for a match's first byte passes over runs
// of other bytes in vector steps: rare capitals and digits among blanks,
// lower-case words and bytes above 0x7F.
TEST(WordAttempts, LongInputsAgainstRe2) {
  NEEDS_RE2();
  std::mt19937 rng(7);
  static const char* const pieces[] = {"the ", "morning ", "\xE9t\xE9 ", "  ", "\n", "\r\n", "in_", "Holmes",
                                       "A", "42", "x9 ", "_", "watson, ", "\xFF", "INK "};
  std::string in;
  while (in.size() < 6000) {
    const size_t k = std::uniform_int_distribution<size_t>(0, std::size(pieces) - 1)(rng);
    // The capitals and digits are rare, so that long runs pass over.
    if (k >= 7 && k <= 9 && std::uniform_int_distribution<int>(0, 9)(rng) != 0) continue;
    in += pieces[k];
  }
  for (const char* regex : {"\\b[A-Z]\\w*\\b", "\\b[0-9]+\\b", "[A-Z]\\w*\\b", "\\bHolmes\\b", "\\b_\\w*"}) {
    const tarnik::Pattern p(regex, nullptr);
    const std::string want = leftmost_longest(regex, in);
    for (size_t chunk : reads) {
      const Finds rows = tarnik_finds(p, in, chunk, true);
      EXPECT_EQ(rows.spans, want) << "regex " << regex << " reads " << chunk;
      EXPECT_TRUE(rows.rows_used) << regex;
    }
  }
}

// Random regexes of word bytes, blanks and the word tests in sequence,
// alternation and repeats, over random inputs of the same bytes.
std::string random_regex(std::mt19937& rng, bool shared, int depth = 0) {
  static const char* const atoms[] = {"a", "b", "_", "1", " ", "\\w", "\\W", "[ab]", "\\xE9", ".", "\\s"};
  static const char* const tests_shared[] = {"\\b", "\\B"};
  static const char* const tests_own[] = {"\\b", "\\B", "\\<", "\\>", "(?m)^", "(?m)$"};
  const auto pick = [&](const auto* list, size_t n) {
    return std::string(list[std::uniform_int_distribution<size_t>(0, n - 1)(rng)]);
  };
  std::string out;
  const int parts = std::uniform_int_distribution<int>(1, 4)(rng);
  for (int i = 0; i < parts; ++i) {
    const int form = std::uniform_int_distribution<int>(0, depth < 2 ? 5 : 3)(rng);
    std::string part;
    if (form <= 1)
      part = pick(atoms, std::size(atoms));
    else if (form <= 3)
      part = shared ? pick(tests_shared, std::size(tests_shared)) : pick(tests_own, std::size(tests_own));
    else if (form == 4)
      part = "(?:" + random_regex(rng, shared, depth + 1) + "|" + random_regex(rng, shared, depth + 1) + ")";
    else
      part = "(?:" + random_regex(rng, shared, depth + 1) + ")";
    if (form <= 1 || form >= 4) {
      static const char* const repeats[] = {"", "", "*", "+", "?"};
      part += pick(repeats, std::size(repeats));
    }
    out += part;
  }
  return out;
}

std::string random_input(std::mt19937& rng) {
  static const char bytes[] = {'a', 'b', '_', '1', ' ', ' ', '\n', '\r', '\xE9', 'a', 'b', '\t'};
  std::string in;
  const size_t n = std::uniform_int_distribution<size_t>(1, 30)(rng);
  for (size_t i = 0; i < n; ++i) in += bytes[std::uniform_int_distribution<size_t>(0, std::size(bytes) - 1)(rng)];
  return in;
}

TEST(WordAttempts, RandomRegexesAgainstRe2AndWithoutRows) {
  NEEDS_RE2();
  std::mt19937 rng(31);
  for (int round = 0; round < 300; ++round) {
    const std::string regex = random_regex(rng, true);
    const tarnik::Pattern p(regex, nullptr);
    for (int k = 0; k < 6; ++k) {
      const std::string in = random_input(rng);
      const std::string want = brute_force(regex, in);
      for (size_t chunk : reads) {
        const Finds rows = tarnik_finds(p, in, chunk, true);
        EXPECT_EQ(rows.spans, want) << "regex " << regex << " input \"" << in << "\" reads " << chunk;
        EXPECT_EQ(tarnik_finds(p, in, chunk, false).found, rows.found) << "regex " << regex << " without rows";
      }
    }
  }
}

TEST(WordAttempts, RandomOwnRegexesAgainstWithoutRows) {
  std::mt19937 rng(57);
  for (int round = 0; round < 400; ++round) {
    const std::string regex = random_regex(rng, false);
    const char* const options = round % 3 == 0 ? "W" : nullptr;
    const tarnik::Pattern p(regex, nullptr);
    for (int k = 0; k < 6; ++k) {
      const std::string in = random_input(rng);
      const std::string want = tarnik_finds(p, in, 1 << 20, false, options).found;
      for (size_t chunk : reads)
        EXPECT_EQ(tarnik_finds(p, in, chunk, true, options).found, want)
            << "regex " << regex << " options " << (options ? options : "") << " input \"" << in << "\" reads "
            << chunk;
    }
  }
}

}  // namespace
