// Running out of memory at any point of a compilation or a match: each
// allocation in turn is refused (the account of fuzz/budget.cc), and the
// compiler or matcher must then throw std::bad_alloc and leave nothing
// allocated behind, and a later run without the refusal must give the same
// result as one that never failed.
#include <memory>
#include <new>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "../fuzz/budget.h"
#include "tarnik/matcher"

namespace {

using tarnik_fuzz::Budget;
using tarnik_fuzz::BudgetScope;
using tarnik_fuzz::heap_bytes;

// Runs `run` with its first allocation refused, then its first two granted
// and the third refused, and so on, until it runs without a refusal: each
// refused run must end in std::bad_alloc with the heap as it was before it,
// and the run that is not refused must give `want`, having made more than
// `least` allocations (so that the refusals reached the code under test).
template <class Run>
void expect_each_refusal_clean(const std::string& what, Run run, const std::string& want, size_t least) {
  for (size_t granted = 0;; ++granted) {
    const long long before = heap_bytes();
    bool refused = false;
    std::string got;
    {
      BudgetScope scope(Budget{SIZE_MAX, 1e9, granted});
      try {
        got = run();
      } catch (const std::bad_alloc&) {
        refused = true;
      }
      ASSERT_EQ(refused, scope.exceeded()) << what << ", allocation " << granted;
    }
    if (refused) {
      ASSERT_EQ(before, heap_bytes()) << what << ": left allocated after allocation " << granted;
      continue;
    }
    EXPECT_EQ(want, got) << what;
    EXPECT_GT(granted, least) << what;
    break;
  }
}

std::string table_of(const tarnik::Pattern& p) {
  std::string words;
  for (uint32_t i = 0; i < p.code_size; ++i) words += std::to_string(p.code[i]) + " ";
  return words;
}

// Regexes that reach the parser's, the construction's and the encoder's
// allocations of every kind: strings in the trie, classes, bounded and lazy
// repeats, lookahead, anchors, negative patterns, indentation.
const struct {
  const char* regex;
  const char* options;
} compilations[] = {
    {"(a|b)*abb|cat|category|dog", ""},
    {"[[:alpha:]_][[:alnum:]_]*|\\d+(\\.\\d*)?([eE][-+]?\\d+)?", ""},
    {"a{2,5}b{3}|x(yz){0,4}", ""},
    {"<.*?>|\"(\\\\.|[^\"\\\\])*\"", ""},
    {"(?m)^\\s*#.*$|\\bword\\b|a(?=bc)", ""},
    {"(?^ab)|a|abc|\\i|\\j", ""},
    {"(?i)select|from|where|[a-z]+", "r"},
};

TEST(OutOfMemory, EveryAllocationOfACompilationMayFail) {
  for (const auto& c : compilations) {
    const std::string want = table_of(tarnik::Pattern(c.regex, c.options));
    expect_each_refusal_clean(c.regex, [&] { return table_of(tarnik::Pattern(c.regex, c.options)); }, want, 10);
  }
}

// A find over an input with a match longer than the buffer, so the matcher
// allocates in its set-up, its search tables and the buffer's growth.
TEST(OutOfMemory, EveryAllocationOfAMatchMayFail) {
  const tarnik::Pattern pattern("\\w+ing|[0-9]+|x.*?y");
  std::string input;
  for (int i = 0; i < 20000; ++i) input += i % 7 == 0 ? "sing 12 xay " : "a b ";
  input += "x" + std::string(3 * tarnik::AbstractMatcher::initial_capacity, '-') + "y";
  auto find_all = [&] {
    tarnik::Matcher m(pattern, tarnik::Input(input));
    size_t found = 0;
    while (m.find()) ++found;
    return std::to_string(found);
  };
  const std::string want = find_all();
  ASSERT_GT(std::stoul(want), 1000u);
  expect_each_refusal_clean("find", find_all, want, 3);  // the growth was refused too
}

// The fuzz checks' budget: a DFA that grows to the table-size limit is cut
// off long before it, with nothing left allocated.
TEST(OutOfMemory, ABudgetEndsALargeCompilation) {
  const long long before = heap_bytes();
  bool refused = false, exceeded = false;
  {
    BudgetScope scope(Budget{8u << 20, 1e9, SIZE_MAX});
    try {
      tarnik::Pattern p("(a|b)*a(a|b){59}");
    } catch (const std::bad_alloc&) {
      refused = true;
    }
    exceeded = scope.exceeded();
  }
  EXPECT_TRUE(refused);
  EXPECT_TRUE(exceeded);
  EXPECT_EQ(before, heap_bytes());
}

}  // namespace
