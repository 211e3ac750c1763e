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

Budget refuse_after(size_t n) { return Budget{SIZE_MAX, 1e9, n}; }

std::vector<tarnik::Pattern::Opcode> table_of(const tarnik::Pattern& p) {
  return std::vector<tarnik::Pattern::Opcode>(p.code, p.code + p.code_size);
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
    const std::vector<tarnik::Pattern::Opcode> want = table_of(tarnik::Pattern(c.regex, c.options));
    for (size_t granted = 0;; ++granted) {
      const long long before = heap_bytes();
      bool refused = false;
      std::unique_ptr<tarnik::Pattern> p;
      {
        BudgetScope scope(refuse_after(granted));
        try {
          p.reset(new tarnik::Pattern(c.regex, c.options));
        } catch (const std::bad_alloc&) {
          refused = true;
        }
        ASSERT_EQ(refused, scope.exceeded()) << c.regex << ", allocation " << granted;
      }
      if (refused) {
        ASSERT_EQ(before, heap_bytes()) << c.regex << ": left allocated after allocation " << granted;
        continue;
      }
      EXPECT_EQ(want, table_of(*p)) << c.regex;
      EXPECT_GT(granted, 10u) << c.regex;  // the refusals did reach the compiler
      break;
    }
  }
}

// A find over an input with a match longer than the buffer, so the matcher
// allocates in its set-up, its search tables and the buffer's growth.
TEST(OutOfMemory, EveryAllocationOfAMatchMayFail) {
  const tarnik::Pattern pattern("\\w+ing|[0-9]+|x.*?y");
  std::string input;
  for (int i = 0; i < 20000; ++i) input += i % 7 == 0 ? "sing 12 xay " : "a b ";
  input += "x" + std::string(3 * tarnik::AbstractMatcher::initial_capacity, '-') + "y";
  size_t want = 0;
  {
    tarnik::Matcher m(pattern, tarnik::Input(input));
    while (m.find()) ++want;
  }
  ASSERT_GT(want, 1000u);
  for (size_t granted = 0;; ++granted) {
    const long long before = heap_bytes();
    bool refused = false;
    size_t found = 0;
    {
      BudgetScope scope(refuse_after(granted));
      try {
        tarnik::Matcher m(pattern, tarnik::Input(input));
        while (m.find()) ++found;
      } catch (const std::bad_alloc&) {
        refused = true;
      }
      ASSERT_EQ(refused, scope.exceeded()) << "allocation " << granted;
    }
    if (refused) {
      ASSERT_EQ(before, heap_bytes()) << "left allocated after allocation " << granted;
      continue;
    }
    EXPECT_EQ(want, found);
    EXPECT_GT(granted, 3u);  // the growth was refused too
    break;
  }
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
