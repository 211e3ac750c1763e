// The pattern object: what each constructor leaves, ownership of the opcode
// table, clear, and the queries over the top-level alternatives.
#include <gtest/gtest.h>

#include <string>
#include <type_traits>
#include <vector>

#include "tarnik/pattern"

namespace {

using tarnik::Pattern;

const Pattern::Opcode halt_table[] = {0x00FFFFFF};

// Reaches the protected road and lets a test hand the pattern an owned table.
struct Probe : Pattern {
  Probe() : Pattern(halt_table) {}
  using Pattern::initialize;
  void own_table(uint32_t words) {
    Opcode* table = new Opcode[words]();
    code = table;
    code_size = words;
  }
};

// A pattern whose alternatives' ends are given by the test.
struct Alternatives : Pattern {
  Alternatives(const char* text, std::vector<uint32_t> ends) : Pattern(halt_table) {
    regex = text;
    alt_ends = ends;
  }
};

static_assert(!std::is_copy_constructible<Pattern>::value, "a copy would free the table twice");
static_assert(std::has_virtual_destructor<Pattern>::value, "matchers delete owned patterns");

TEST(PatternObject, TableConstructorRunsNoStage) {
  Pattern p(halt_table);
  EXPECT_EQ(p.code, halt_table);
  EXPECT_EQ(p.code_size, 0u);
  EXPECT_EQ(p.fsm, nullptr);
  EXPECT_TRUE(p.regex.empty());
  EXPECT_TRUE(p.alt_ends.empty());
  EXPECT_TRUE(p.alt_reached.empty());
  // The null option string gives the defaults.
  EXPECT_EQ(p.options.e, '\\');
  EXPECT_FALSE(p.options.i || p.options.r || p.options.w || p.options.o);
  EXPECT_TRUE(p.options.f.empty());
  EXPECT_TRUE(p.options.n.empty());
  EXPECT_TRUE(p.options.z.empty());
  EXPECT_EQ(p.trie.root, nullptr);
  EXPECT_EQ(p.state_count, 0u);
  EXPECT_EQ(p.edge_count, 0u);
}

TEST(PatternObject, ClearOnAnAdoptedTableFreesNothing) {
  Pattern p(halt_table);
  p.clear();
  EXPECT_EQ(p.code, nullptr);
  EXPECT_EQ(p.code_size, 0u);
  EXPECT_EQ(halt_table[0], 0x00FFFFFFu);
}

// The sanitizer build reports a table that clear or the destructor leaks or
// frees twice.
TEST(PatternObject, OwnedTableIsFreed) {
  {
    Probe p;
    p.own_table(16);
  }
  Probe q;
  q.own_table(4);
  q.regex = "abc";
  q.clear();
  EXPECT_EQ(q.code, nullptr);
  EXPECT_EQ(q.code_size, 0u);
  EXPECT_TRUE(q.regex.empty());
  q.clear();
}

void fake_fsm(tarnik::Matcher&) {}

// A generated function stands for an adopted table: the road loads the
// predict-match table and compiles nothing.
TEST(PatternObject, FsmTakesTheTableRoad) {
  Probe p;
  p.code = nullptr;
  p.fsm = fake_fsm;
  const Pattern::Pred pred[] = {2, 0x10, 'o', 'k'};
  p.initialize("i", pred);
  EXPECT_TRUE(p.options.i);
  EXPECT_EQ(p.prefix_len, 2u);
  EXPECT_TRUE(p.one_string);
  EXPECT_EQ(p.prefix[0], 'o');
  EXPECT_EQ(p.prefix[1], 'k');
  EXPECT_EQ(p.state_count, 0u);
}

TEST(PatternObject, FsmConstructor) {
  const Pattern::Pred pred[] = {1, 0x10, '#'};
  Pattern p(fake_fsm, pred);
  EXPECT_EQ(p.fsm, fake_fsm);
  EXPECT_EQ(p.code, nullptr);
  EXPECT_EQ(p.code_size, 0u);
  EXPECT_EQ(p.prefix_len, 1u);
  EXPECT_EQ(p.prefix[0], '#');
  EXPECT_TRUE(p.one_string);
  EXPECT_EQ(p.options.e, '\\');
  Pattern bare(fake_fsm);
  EXPECT_EQ(bare.prefix_len, 0u);
  EXPECT_FALSE(bare.one_string);
}

TEST(PatternObject, RegexTextIsKept) {
  Pattern a("ab|cd", nullptr);
  EXPECT_EQ(a.regex, "ab|cd");
  // The C-string form stops at the first NUL, the string form keeps it all.
  const char text[] = "ab\0cd";
  Pattern b(text);
  EXPECT_EQ(b.regex, "ab");
  Pattern c(std::string(text, 5));
  EXPECT_EQ(c.regex.size(), 5u);
  EXPECT_EQ(c.alternative_text(0), std::string(text, 5));
}

TEST(PatternObject, AlternativeText) {
  Alternatives p("ab|cd|ef", {2, 5, 8});
  EXPECT_EQ(p.alternative_count(), 3u);
  struct Case {
    unsigned n;
    const char* want;
  } cases[] = {{0, "ab|cd|ef"}, {1, "ab"}, {2, "cd"}, {3, "ef"}, {4, ""}, {1000, ""}};
  for (const Case& c : cases)
    EXPECT_EQ(p.alternative_text(c.n), c.want) << c.n;
}

TEST(PatternObject, AlternativeTextEdges) {
  // A leading modifier group belongs to the first alternative.
  Alternatives modifiers("(?i)ab|cd", {6, 9});
  EXPECT_EQ(modifiers.alternative_text(1), "(?i)ab");
  EXPECT_EQ(modifiers.alternative_text(2), "cd");
  // Empty alternatives.
  Alternatives empty("|a|", {0, 2, 3});
  EXPECT_EQ(empty.alternative_text(1), "");
  EXPECT_EQ(empty.alternative_text(2), "a");
  EXPECT_EQ(empty.alternative_text(3), "");
  // An alternative stopped by a stray ")" ends there.
  Alternatives stray("ab)c", {2});
  EXPECT_EQ(stray.alternative_count(), 1u);
  EXPECT_EQ(stray.alternative_text(1), "ab");
  // Ends past the text are cut at its end instead of reading past it.
  Alternatives wrong("abc", {2, 9});
  EXPECT_EQ(wrong.alternative_text(2), "");
  EXPECT_EQ(Alternatives("abc", {9}).alternative_text(1), "abc");
  // No alternatives at all.
  Alternatives none("", {});
  EXPECT_EQ(none.alternative_count(), 0u);
  EXPECT_EQ(none.alternative_text(1), "");
}

// The compiled road, end to end.
TEST(PatternRoad, AlternativesOfACompiledRegex) {
  Pattern p("ab|cd|ef");
  EXPECT_EQ(p.alternative_count(), 3u);
  EXPECT_EQ(p.alternative_text(0), "ab|cd|ef");
  EXPECT_EQ(p.alternative_text(1), "ab");
  EXPECT_EQ(p.alternative_text(2), "cd");
  EXPECT_EQ(p.alternative_text(3), "ef");
  EXPECT_EQ(p.alternative_text(4), "");

  Pattern m("(?i)ab|cd");
  EXPECT_EQ(m.alternative_count(), 2u);
  EXPECT_EQ(m.alternative_text(1), "(?i)ab");
  EXPECT_EQ(m.alternative_text(2), "cd");
  EXPECT_TRUE(m.options.i);

  Pattern mixed("a.c|de");
  EXPECT_EQ(mixed.alt_ends, (std::vector<uint32_t>{3, 6}));
  EXPECT_EQ(mixed.alternative_text(2), "de");
}

TEST(PatternRoad, CompiledTableIsOwnedAndCanBeAdopted) {
  Pattern compiled("a[0-9]+|b");
  ASSERT_NE(compiled.code, nullptr);
  EXPECT_GT(compiled.code_size, 0u);
  EXPECT_GT(compiled.state_count, 0u);
  EXPECT_EQ(compiled.alt_reached, (std::vector<bool>{true, true}));
  EXPECT_GE(compiled.parse_ms, 0.0f);
  EXPECT_GE(compiled.finalize_ms, 0.0f);
  {
    // The adopting pattern neither owns nor frees the table.
    Pattern adopted(compiled.code);
    EXPECT_EQ(adopted.code, compiled.code);
    EXPECT_EQ(adopted.code_size, 0u);
  }
  // The table road compiles nothing.
  Pattern adopted(compiled.code);
  EXPECT_EQ(adopted.state_count, 0u);
  EXPECT_TRUE(adopted.alt_ends.empty());
}

// The regex's own literal prefix comes out of the road, and one-string
// patterns are recognised.
TEST(PatternRoad, PredictFieldsFilled) {
  Pattern word("hello");
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(word.prefix), word.prefix_len), "hello");
  EXPECT_TRUE(word.one_string);
  Pattern two("ab|cd");
  EXPECT_EQ(two.prefix_len, 0u);
  EXPECT_FALSE(two.one_string);
}

TEST(PatternRoad, EmptyAndNullTable) {
  Pattern empty("");
  EXPECT_EQ(empty.alternative_count(), 1u);
  EXPECT_EQ(empty.alternative_text(1), "");
  // A null table compiles the empty regex.
  Pattern null_table(static_cast<const Pattern::Opcode*>(nullptr));
  EXPECT_NE(null_table.code, nullptr);
  EXPECT_GT(null_table.code_size, 0u);
  EXPECT_EQ(null_table.alternative_count(), 1u);
}

}  // namespace
