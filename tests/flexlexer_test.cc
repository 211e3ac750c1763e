// Tests of the yyFlexLexer interface: switching input and output, reading
// through the lexer's read_input hook (clamped to the request), resuming
// after an empty read, writing output, and the fatal-error exit. The pattern
// is a hand-assembled opcode table: 1 = one or more 'a', 2 = LF.
#include <algorithm>
#include <cstdlib>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "program_run.h"
#include "tarnik/flexlexer.h"
#include "tarnik/pattern"
#include "tarnik/scaffold.h"

namespace {

using tarnik::Pattern;
using Op = Pattern::Opcode;
constexpr Op kHalt = 0x00FFFFFF;

const Pattern& a_pattern() {
  static const Op table[] = {
      Pattern::make_goto_word('a', 'a', 3), Pattern::make_goto_word('\n', '\n', 6), kHalt,  // 0
      Pattern::make_take_word(1), Pattern::make_goto_word('a', 'a', 3), kHalt,            // 3: a+
      Pattern::make_take_word(2), kHalt,                                                  // 6: LF
  };
  static const Pattern pattern(table, nullptr);
  return pattern;
}

// Matches nothing: the scaffold reads every block itself.
const Pattern& nothing_pattern() {
  static const Op table[] = {kHalt};
  static const Pattern pattern(table, nullptr);
  return pattern;
}

// A generated yyFlexLexer: records every token as "RULE:TEXT"; leaves the
// scanner after `stop_after` tokens when that is not 0.
class yyFlexLexer : public tarnik::FlexLexer<tarnik::Matcher> {
 public:
  explicit yyFlexLexer(const tarnik::Input& input = tarnik::Input(), std::ostream* os = nullptr)
      : FlexLexer(input, os) {}

  int yylex() override {
    const Pattern* const conditions[] = {rules};
    return tarnik::scaffold::run(
        *this, conditions, nullptr,
        [this](int, size_t rule) {
          tokens.push_back(std::to_string(rule) + ":" + std::string(matcher->text, matcher->length));
          return stop_after != 0 && tokens.size() % stop_after == 0;
        },
        [this] { ++ends; });
  }

  const Pattern* rules = &a_pattern();
  size_t stop_after = 0;
  std::vector<std::string> tokens;
  int ends = 0;
};

using Tokens = std::vector<std::string>;

TEST(FlexLexer, ScansAndEchoesThroughWriteOutput) {
  std::ostringstream out;
  yyFlexLexer lexer(tarnik::Input("aa-\na"), &out);
  EXPECT_EQ(lexer.yylex(), 0);
  EXPECT_EQ(lexer.tokens, (Tokens{"1:aa", "2:\n", "1:a"}));
  EXPECT_EQ(out.str(), "-");
  EXPECT_EQ(lexer.ends, 1);
}

TEST(FlexLexer, SwitchIoWithAnEmptyInputAndNoStreamChangesNothing) {
  std::ostringstream out;
  const char* text = "aa\naaa";
  yyFlexLexer lexer(tarnik::Input(text), &out);
  lexer.stop_after = 2;
  lexer.yylex();
  size_t position = lexer.matcher->position;
  lexer.switch_io(tarnik::Input(), nullptr);
  EXPECT_EQ(lexer.in.cstring, text);
  EXPECT_EQ(lexer.out, &out);
  EXPECT_EQ(lexer.matcher->position, position);
  lexer.yylex();
  EXPECT_EQ(lexer.tokens, (Tokens{"1:aa", "2:\n", "1:aaa"}));
}

TEST(FlexLexer, SwitchIoRestartsTheMatcherOnTheNewInput) {
  std::ostringstream out, other;
  yyFlexLexer lexer(tarnik::Input("aa\naaa"), &out);
  lexer.stop_after = 2;
  lexer.yylex();
  auto* matcher = lexer.matcher;
  const char* text = "-a";
  lexer.switch_io(tarnik::Input(text), &other);
  EXPECT_EQ(lexer.in.cstring, text);
  EXPECT_EQ(lexer.out, &other);
  ASSERT_EQ(lexer.matcher, matcher);
  EXPECT_EQ(matcher->end, 0u);
  EXPECT_EQ(matcher->position, 0u);
  EXPECT_EQ(matcher->lineno, 1u);
  EXPECT_EQ(matcher->previous, 0x101);
  EXPECT_FALSE(matcher->at_end);
  EXPECT_EQ(matcher->pattern, &a_pattern());
  lexer.stop_after = 0;
  lexer.yylex();
  EXPECT_EQ(lexer.tokens, (Tokens{"1:aa", "2:\n", "1:a"}));
  EXPECT_EQ(other.str(), "-");
  EXPECT_EQ(out.str(), "");
}

TEST(FlexLexer, SwitchIoBeforeTheFirstScanSetsTheLexersInput) {
  std::ostringstream out;
  yyFlexLexer lexer(tarnik::Input(), &out);
  lexer.switch_io(tarnik::Input("a"), nullptr);
  EXPECT_EQ(lexer.matcher, nullptr);
  lexer.yylex();
  EXPECT_EQ(lexer.tokens, (Tokens{"1:a"}));
}

TEST(FlexLexer, ReadInputWithoutAMatcherReadsNothing) {
  yyFlexLexer lexer(tarnik::Input("aaa"));
  char buf[4] = {};
  EXPECT_EQ(lexer.read_input(buf, sizeof buf), 0u);
  EXPECT_EQ(lexer.in.size, 3u);
}

TEST(FlexLexer, ReadInputReadsTheMatchersCopyOfTheInput) {
  std::ostringstream out;
  yyFlexLexer lexer(tarnik::Input("aa\naa\n"), &out);
  lexer.stop_after = 1;
  lexer.yylex();
  EXPECT_EQ(lexer.in.size, 6u);  // the lexer's own copy has not moved
  EXPECT_EQ(lexer.matcher->in.size, 0u);
}

TEST(FlexLexer, WriteOutputWithoutAStreamWritesStandardOutput) {
  yyFlexLexer lexer;
  testing::internal::CaptureStdout();
  lexer.write_output("ab\0c", 4);
  std::cout.flush();
  EXPECT_EQ(testing::internal::GetCapturedStdout(), std::string("ab\0c", 4));
}

// A lexer whose yylex is a stub, as in a class that scans under another name.
class Renamed : public yyFlexLexer {
 public:
  int yylex() override {
    fatal_error("yyFlexLexer::yylex invoked but %option lex=run is used");
    return 0;
  }
};

TEST(FlexLexerDeathTest, FatalErrorPrintsTheMessageAndExitsWithStatusTwo) {
  Renamed lexer;
  EXPECT_EXIT(lexer.yylex(), testing::ExitedWithCode(2),
              "^yyFlexLexer::yylex invoked but %option lex=run is used\n$");
}

// Feeds its own bytes, a few at a time, claiming more than it was asked for
// whenever it filled the whole request.
class OwnSource : public yyFlexLexer {
 public:
  size_t read_input(char* buf, size_t max) override {
    EXPECT_LT(max, matcher->capacity - matcher->end);  // room for the NUL stays
    size_t n = std::min({max, chunk, source.size() - offset});
    source.copy(buf, n, offset);
    offset += n;
    ++reads;
    return n == max ? max + 1000 : n;
  }
  std::string source;
  size_t offset = 0;
  size_t chunk = 3;
  size_t reads = 0;
};

TEST(FlexLexer, NestedMatcherReadsThroughReadInput) {
  std::ostringstream out;
  OwnSource lexer;
  lexer.out = &out;
  lexer.in = tarnik::Input("never read");
  lexer.source = "aaaaa\naa-a\n";
  lexer.yylex();
  EXPECT_EQ(lexer.tokens, (Tokens{"1:aaaaa", "2:\n", "1:aa", "1:a", "2:\n"}));
  EXPECT_EQ(out.str(), "-");
  EXPECT_GT(lexer.reads, 4u);
}

TEST(FlexLexer, NestedGetReturnsAtMostTheRequest) {
  OwnSource lexer;
  lexer.source = "aaaaaaaa";
  lexer.chunk = 100;
  tarnik::scaffold::ensure_matcher(lexer, a_pattern(), nullptr);
  char buf[4];
  EXPECT_EQ(lexer.matcher->get(buf, 4), 4u);  // read_input claims 1004
  EXPECT_EQ(lexer.offset, 4u);
}

TEST(FlexLexer, ClaimedCountIsClampedToTheRequest) {
  // Whole requests claim 1000 bytes more than asked: unclamped, the buffer's
  // end would run past its capacity.
  std::string source;
  for (int i = 0; i < 300000; ++i) source += "aaaa\n";
  std::ostringstream out;
  OwnSource lexer;
  lexer.out = &out;
  lexer.source = source;
  lexer.chunk = source.size();
  lexer.yylex();
  EXPECT_EQ(lexer.tokens.size(), 600000u);
  EXPECT_EQ(lexer.tokens.back(), "2:\n");
  EXPECT_EQ(out.str(), "");
}

// The scaffold's own refill, driven directly (the match core refills by
// itself before it reports no match).
TEST(FlexLexer, ScaffoldRefillReadsNoMoreThanTheFreeRoom) {
  std::string source(0x150000, 'z');
  std::ostringstream out;
  OwnSource lexer;
  lexer.out = &out;
  lexer.source = source;
  lexer.chunk = source.size();
  tarnik::scaffold::ensure_matcher(lexer, nothing_pattern(), nullptr);
  lexer.matcher->block = 0x100000;  // twice the first buffer
  while (!tarnik::scaffold::end_of_input(lexer)) {
  }
  EXPECT_EQ(out.str(), source);
  EXPECT_GT(lexer.reads, 2u);
}

// Offers a second input when the first one runs out.
class Resuming : public yyFlexLexer {
 public:
  using yyFlexLexer::yyFlexLexer;
  int no_more_input() override {
    ++asked;
    if (next == nullptr) return 1;
    matcher->in = tarnik::Input(next);
    next = nullptr;
    return 0;
  }
  const char* next = nullptr;
  int asked = 0;
};

TEST(FlexLexer, NoMoreInputZeroMakesTheMatcherReadAgain) {
  std::ostringstream out;
  Resuming lexer(tarnik::Input("aa"), &out);
  lexer.next = "a\na";
  lexer.yylex();
  EXPECT_EQ(lexer.tokens, (Tokens{"1:aaa", "2:\n", "1:a"}));
  EXPECT_EQ(lexer.asked, 2);
  EXPECT_EQ(lexer.ends, 1);
}

// Words of its texts, one text after another: the end-of-input hook
// switches to the next text with switch_io and returns 0, as a yywrap that
// opens the next file (returns `ends_with` when no text is left, or always
// when `last_says` is set).
class Switching : public yyFlexLexer {
 public:
  explicit Switching(const std::vector<std::string>& t) : texts(t) {
    in = tarnik::Input(texts[0].c_str());
    static const Pattern words("[a-z]+|.|\\n", "r");
    rules = &words;
  }
  int no_more_input() override {
    if (next == texts.size()) return 1;
    switch_io(tarnik::Input(texts[next++].c_str()), nullptr);
    return hook_says;
  }
  Tokens words() const {
    Tokens out;
    for (const std::string& t : tokens)
      if (t.compare(0, 2, "1:") == 0) out.push_back(t.substr(2));
    return out;
  }
  std::vector<std::string> texts;
  size_t next = 1;
  int hook_says = 0;
};

// What flex's scanner with a file-switching yywrap prints for the texts,
// one word a line; false when it is not built here.
bool flex_words(const std::vector<std::string>& texts, Tokens* words) {
#ifdef YYWRAP_WORDS
  std::string command = program_run::quote(YYWRAP_WORDS);
  const std::string emulator = TARNIK_EMULATOR;
  if (!emulator.empty()) command = program_run::quote(emulator) + " " + command;
  std::vector<std::string> files;
  for (size_t i = 0; i < texts.size(); ++i) {
    files.push_back(program_run::temp_path("yywrap_" + std::to_string(i) + "_"));
    program_run::spit(files.back(), texts[i]);
    command += " " + program_run::quote(files.back());
  }
  const program_run::Result r = program_run::run_command(command, "/dev/null");
  for (const std::string& f : files) std::remove(f.c_str());
  EXPECT_EQ(r.status, 0) << r.err;
  std::istringstream lines(r.out);
  words->clear();
  for (std::string line; std::getline(lines, line);) words->push_back(line);
  return true;
#else
  (void)texts;
  (void)words;
  return false;
#endif
}

// The token that the end of one input finished comes first, then the next
// input is scanned from its start; no token runs across the join. The
// expected words are flex's, and flex's scanner is run on the same texts
// where it is built.
TEST(FlexLexer, SwitchIoAtTheEndOfInputDeliversTheTokenInProgress) {
  const struct {
    std::vector<std::string> texts;
    Tokens want;
  } cases[] = {
      {{"aa bb", "qq rr"}, {"aa", "bb", "qq", "rr"}},
      {{"aa", "bb"}, {"aa", "bb"}},
      {{"aa ", " bb", "cc\n"}, {"aa", "bb", "cc"}},
      {{"", "aa", ""}, {"aa"}},
      {{"a", "", "b c"}, {"a", "b", "c"}},
  };
  for (const auto& c : cases) {
    const std::string name = testing::PrintToString(c.texts);
    Tokens reference;
    if (flex_words(c.texts, &reference)) {
      EXPECT_EQ(reference, c.want) << "flex on " << name;
    }
    // In one call of the scanner, and in one call per token.
    for (size_t stop_after : {size_t(0), size_t(1)}) {
      std::ostringstream out;
      Switching lexer(c.texts);
      lexer.out = &out;
      lexer.stop_after = stop_after;
      for (int calls = 0; calls < 20 && lexer.ends == 0; ++calls) lexer.yylex();
      EXPECT_EQ(lexer.words(), c.want) << name << " stop after " << stop_after;
      EXPECT_EQ(lexer.ends, 1) << name;
      EXPECT_EQ(out.str(), "") << name;
    }
  }
}

// A hook that switches and says the input has ended: the scanner ends
// after the token in progress, and the next call scans the new input.
TEST(FlexLexer, SwitchIoWhenTheHookEndsTheInputWaitsForTheNextScan) {
  std::ostringstream out;
  Switching lexer({"aa bb", "cc"});
  lexer.out = &out;
  lexer.hook_says = 1;
  EXPECT_EQ(lexer.yylex(), 0);
  EXPECT_EQ(lexer.words(), (Tokens{"aa", "bb"}));
  EXPECT_EQ(lexer.ends, 1);
  EXPECT_EQ(lexer.yylex(), 0);
  EXPECT_EQ(lexer.words(), (Tokens{"aa", "bb", "cc"}));
  EXPECT_EQ(lexer.ends, 2);
}

TEST(FlexLexer, CreateMatcherMakesAMatcherThatReadsItsInputDirectly) {
  std::ostringstream out;
  OwnSource lexer;
  lexer.out = &out;
  lexer.source = "aa";
  lexer.yylex();
  auto* made = lexer.create_matcher(tarnik::Input("\n"));
  EXPECT_EQ(dynamic_cast<yyFlexLexer::Matcher*>(made), nullptr);
  EXPECT_EQ(made->match(0), 2u);  // from its input, not from read_input
  EXPECT_FALSE(made->resume_after_end());
  delete made;
}

}  // namespace
