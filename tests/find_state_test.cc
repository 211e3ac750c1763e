// What find keeps from one call to the next (the set-up made once per
// installed table, the line rows with the option W they were built with)
// is made anew when what it rests on changes between two calls: another
// pattern (one made at the same address too), option W, a moved position,
// another method's call, another input, a refill. After each change the
// finds that follow must be those of a fresh matcher started there.
#include <gtest/gtest.h>

#include <optional>
#include <random>
#include <string>
#include <vector>

#include "matcher_fixture.h"
#include "tarnik/matcher"

using namespace testing_matcher;

namespace {

// Lines of words with blank, indented and capital lines, "\r\n" ends and
// words that hold the patterns' words ("them", "within").
std::string sample_text(unsigned seed) {
  static const char* const words[] = {"the", "them", "in", "within", "Holmes", "said", "a", "x",
                                      "THE", "other", "he", "she", "x_1"};
  std::mt19937 rng(seed);
  std::string s;
  for (int line = 0; line < 60; ++line) {
    const unsigned shape = rng() % 8;
    if (shape == 0) {
      s += (rng() % 2) ? "\n" : "  \n";
      continue;
    }
    if (shape == 1) {
      s += "A STUDY IN SCARLET\n";
      continue;
    }
    if (shape == 2) s += "   ";
    for (unsigned n = 1 + rng() % 7; n > 0; --n) {
      s += words[rng() % (sizeof words / sizeof *words)];
      s += n > 1 ? ((rng() % 5) ? " " : ", ") : "";
    }
    s += (rng() % 6) ? "\n" : "\r\n";
  }
  return s;
}

const char* const regexes[] = {
    "\\bthe\\b", "(?m)^\\s*$", "[a-z]+", "the", "\\w+\\s+Holmes", "(?m)^[A-Z ]+$",
    "\\<the",    "he\\>",      "(?m)^[a-z]+", "\\bin\\b", "(?m)^.*$", "\\w+",
    "\\<[ ,]+|in\\b",  ", \\>|\\bhe", ", (\\>|x)",
    // The search from the call's start: a one-byte prefix at a word
    // start, and the predict levels of one byte and of more.
    "\\bx\\b", "\\b[A-Z]\\w*\\b", "\\b[A-Z][a-z]+",
};
constexpr size_t regex_count = sizeof regexes / sizeof *regexes;

// A matcher over its own copy of the text, all of it in the buffer, so
// that place_at may put it anywhere.
struct InPlace {
  std::vector<char> bytes;
  tarnik::Matcher m;
  InPlace(const tarnik::Pattern* p, const std::string& text, const char* options = nullptr)
      : bytes(text.begin(), text.end()), m(p, tarnik::Input(), options) {
    bytes.push_back('\0');
    m.adopt_buffer(bytes.data(), bytes.size());
  }
};

// The finds of a fresh matcher from `pos` (its first find when 0).
std::vector<Found> fresh_from(const tarnik::Pattern& p, const std::string& text, size_t pos,
                              const char* options = nullptr) {
  InPlace f(&p, text, options);
  if (pos > 0) f.m.place_at(pos);
  return find_all(f.m);
}

std::string shown(const std::vector<Found>& found) {
  std::string s;
  for (const Found& f : found)
    s += std::to_string(f.rule) + "@" + std::to_string(f.offset) + "+" + std::to_string(f.length) + " ";
  return s;
}

// Each change made after `before` finds of regexes[i], with regexes[i + 1]
// the other pattern where one comes in.
enum Change { new_pattern, pattern_at_same_address, option_w, moved_back, moved_on, other_methods };

TEST(FindState, ChangesBetweenTwoFindsAgainstAFreshMatcher) {
  const std::string text = sample_text(3);
  const Change changes[] = {new_pattern, pattern_at_same_address, option_w, moved_back, moved_on,
                            other_methods};
  for (size_t i = 0; i < regex_count; ++i) {
    const tarnik::Pattern a(regexes[i], "r");
    const tarnik::Pattern b(regexes[(i + 1) % regex_count], "r");
    for (Change change : changes) {
      for (size_t before : {1, 2, 7}) {
        SCOPED_TRACE(std::string(regexes[i]) + ", change " + std::to_string(change) + " after " +
                     std::to_string(before) + " finds");
        std::optional<tarnik::Pattern> slot;
        slot.emplace(regexes[i], "r");
        InPlace run(&*slot, text);
        tarnik::Matcher& m = run.m;
        for (size_t k = 0; k < before; ++k) m.find();
        std::vector<Found> expected;
        switch (change) {
          case new_pattern:
            m.set_pattern(b);
            expected = fresh_from(b, text, m.position);
            break;
          case pattern_at_same_address: {
            const size_t pos = m.position;
            slot.emplace(regexes[(i + 1) % regex_count], "r");
            m.set_pattern(&*slot);
            expected = fresh_from(b, text, pos);
            break;
          }
          case option_w:
            m.options.W = true;
            expected = fresh_from(a, text, m.position, "W");
            break;
          case moved_back:
            m.place_at(m.position / 2);
            expected = fresh_from(a, text, m.position);
            break;
          case moved_on:
            m.place_at(std::min(m.position + 13, text.size()));
            expected = fresh_from(a, text, m.position);
            break;
          case other_methods: {
            // A scan, an anchored match and a split from the same place
            // give what a fresh matcher's give, and so do the finds after.
            InPlace f(&a, text);
            if (m.position > 0) f.m.place_at(m.position);
            for (int method : {0, 3, 2}) {
              EXPECT_EQ(f.m.match(method), m.match(method)) << "method " << method;
              EXPECT_EQ(f.m.position, m.position) << "method " << method;
            }
            expected = find_all(f.m);
            break;
          }
        }
        EXPECT_EQ(shown(expected), shown(find_all(m)));
      }
    }
  }
}

// Finds over reads of a few bytes, with another input after some of them,
// against the same finds over the whole text in place.
TEST(FindState, RefillsAndANewInputAgainstAFreshMatcher) {
  const std::string text = sample_text(5);
  const std::string other = sample_text(8);
  for (const char* regex : regexes) {
    const tarnik::Pattern p(regex, "r");
    for (size_t chunk : {1, 3, 16, 100}) {
      SCOPED_TRACE(std::string(regex) + ", reads of " + std::to_string(chunk));
      ChunkedMatcher m(&p, tarnik::Input(text), chunk);
      EXPECT_EQ(shown(fresh_from(p, text, 0)), shown(find_all(m)));
      ChunkedMatcher n(&p, tarnik::Input(text), chunk);
      for (int k = 0; k < 5; ++k) n.find();
      n.set_input(tarnik::Input(other));
      EXPECT_EQ(shown(fresh_from(p, other, 0)), shown(find_all(n)));
    }
  }
}

}  // namespace
