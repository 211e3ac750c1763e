// Tests of the lexer base and the scanner scaffold on a Lexer-style class:
// the scan loop and its echo, end of input, error positions, matcher
// creation, start conditions and in-place buffers. The patterns are
// hand-assembled opcode tables, so nothing here needs the regex compiler.
#include <cstdio>
#include <functional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <unistd.h>

#include "tarnik/lexer.h"
#include "tarnik/pattern"
#include "tarnik/scaffold.h"

namespace {

using tarnik::Pattern;
using Op = Pattern::Opcode;
constexpr Op kHalt = 0x00FFFFFF;

Op edge(int lo, int hi, uint32_t target) {
  return Pattern::make_goto_word(static_cast<uint16_t>(lo), static_cast<uint16_t>(hi), target);
}

// Rules: 1 = one or more 'a', 2 = LF, 3 = 'x'. Edges stand in descending
// order of their first byte, the halt edge [0x00..0xFF] last.
const std::vector<Op>& abx_table() {
  static const std::vector<Op> table = {
      edge('x', 'x', 9), edge('a', 'a', 4), edge('\n', '\n', 7), kHalt,  // 0: start
      Pattern::make_take_word(1), edge('a', 'a', 4), kHalt,              // 4: a+
      Pattern::make_take_word(2), kHalt,                                 // 7: LF
      Pattern::make_take_word(3), kHalt,                                 // 9: x
  };
  return table;
}

// Rule 1 = 'b': the second start condition.
const std::vector<Op>& b_table() {
  static const std::vector<Op> table = {
      edge('b', 'b', 2), kHalt,           // 0: start
      Pattern::make_take_word(1), kHalt,  // 2: b
  };
  return table;
}

// A start state without edges: nothing ever matches, every byte is echoed.
const Op kNothing[] = {kHalt};

struct Token {
  int condition;
  size_t rule;
  std::string text;
  bool operator==(const Token& o) const {
    return condition == o.condition && rule == o.rule && text == o.text;
  }
};

std::ostream& operator<<(std::ostream& os, const Token& t) {
  return os << "{" << t.condition << "," << t.rule << ",\"" << t.text << "\"}";
}

// A Lexer class as generated code makes it, over one or two conditions, that
// records its tokens. `on_rule` may act on a token; returning true leaves
// the scanner.
class Lexer : public tarnik::AbstractLexer<tarnik::Matcher> {
 public:
  explicit Lexer(const tarnik::Input& input = tarnik::Input(), std::ostream* os = nullptr)
      : AbstractLexer(input, os) {}

  virtual int lex() {
    static const Pattern first(abx_table().data(), nullptr);
    static const Pattern second(b_table().data(), nullptr);
    static const Pattern* const one[] = {&first};
    static const Pattern* const two[] = {&first, &second};
    auto actions = [this](int condition, size_t rule) {
      tokens.push_back({condition, rule, std::string(matcher->text, matcher->length)});
      return on_rule ? on_rule(condition, rule) : false;
    };
    auto at_end = [this] { ++ends; };
    if (two_conditions) return tarnik::scaffold::run(*this, two, options, actions, at_end);
    return tarnik::scaffold::run(*this, one, options, actions, at_end);
  }

  bool two_conditions = false;
  const char* options = nullptr;
  std::function<bool(int, size_t)> on_rule;
  std::vector<Token> tokens;
  int ends = 0;
};

TEST(LexerScan, TokensAndEchoedBytes) {
  std::ostringstream out;
  Lexer lexer(tarnik::Input("aa\nxb\ta"), &out);
  EXPECT_EQ(lexer.lex(), 0);
  std::vector<Token> expected = {{0, 1, "aa"}, {0, 2, "\n"}, {0, 3, "x"}, {0, 1, "a"}};
  EXPECT_EQ(lexer.tokens, expected);
  EXPECT_EQ(out.str(), "b\t");
  EXPECT_EQ(lexer.ends, 1);
}

TEST(LexerScan, EmptyInputEndsAtOnceAndAgainOnTheNextCall) {
  std::ostringstream out;
  Lexer lexer(tarnik::Input(""), &out);
  EXPECT_EQ(lexer.lex(), 0);
  EXPECT_EQ(lexer.ends, 1);
  ASSERT_NE(lexer.matcher, nullptr);
  EXPECT_TRUE(lexer.matcher->at_end);
  EXPECT_EQ(lexer.matcher->end, 0u);
  EXPECT_EQ(lexer.lex(), 0);
  EXPECT_EQ(lexer.ends, 2);
  EXPECT_TRUE(lexer.tokens.empty());
  EXPECT_EQ(out.str(), "");
}

TEST(LexerScan, ActionCanLeaveTheScannerAndTheNextCallContinues) {
  std::ostringstream out;
  Lexer lexer(tarnik::Input("axa"), &out);
  lexer.on_rule = [](int, size_t rule) { return rule == 3; };
  EXPECT_EQ(lexer.lex(), 0);
  EXPECT_EQ(lexer.ends, 0);
  EXPECT_EQ(lexer.tokens.size(), 2u);
  lexer.on_rule = nullptr;
  EXPECT_EQ(lexer.lex(), 0);
  std::vector<Token> expected = {{0, 1, "a"}, {0, 3, "x"}, {0, 1, "a"}};
  EXPECT_EQ(lexer.tokens, expected);
  EXPECT_EQ(lexer.ends, 1);
}

TEST(LexerScan, EchoGivesBackTheByteThatTerminatedTextReplaced) {
  std::ostringstream out;
  Lexer lexer(tarnik::Input("aab\n"), &out);
  lexer.on_rule = [&lexer](int, size_t rule) {
    if (rule == 1) {
      EXPECT_STREQ(lexer.matcher->terminated_text(), "aa");
    }
    return false;
  };
  lexer.lex();
  EXPECT_EQ(out.str(), "b");
  EXPECT_EQ(lexer.tokens.back().text, "\n");
}

TEST(LexerScan, NullOutputStreamEchoesToStandardOutput) {
  Lexer lexer(tarnik::Input("bcd"), nullptr);
  testing::internal::CaptureStdout();
  lexer.lex();
  std::cout.flush();
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "bcd");
}

TEST(LexerScan, StartConditionsSwitchAndAnOutOfRangeOneFallsBackToZero) {
  std::ostringstream out;
  Lexer lexer(tarnik::Input("xbba"), &out);
  lexer.two_conditions = true;
  lexer.on_rule = [&lexer](int condition, size_t) {
    lexer.start_condition = condition == 0 ? 1 : 7;
    return false;
  };
  lexer.lex();
  // x switches to condition 1, b there to 7, which the next pass resets to 0,
  // where b matches nothing and is echoed.
  std::vector<Token> expected = {{0, 3, "x"}, {1, 1, "b"}, {0, 1, "a"}};
  EXPECT_EQ(lexer.tokens, expected);
  EXPECT_EQ(out.str(), "b");
  EXPECT_EQ(lexer.start_condition, 1);
}

TEST(LexerScan, OneConditionScannerIgnoresTheStartCondition) {
  std::ostringstream out;
  Lexer lexer(tarnik::Input("ab"), &out);
  lexer.start_condition = 5;
  lexer.lex();
  std::vector<Token> expected = {{0, 1, "a"}};
  EXPECT_EQ(lexer.tokens, expected);
  EXPECT_EQ(lexer.start_condition, 5);
}

// Errors thrown from the action of rule 3 (x).
struct ErrorCase {
  const char* input;
  const char* options;
  const char* message;
  const char* expected;
};

TEST(LexerError, MessageLineAndColumn) {
  const ErrorCase cases[] = {
      {"\n\nx", nullptr, nullptr, "lexer error at 3:0"},
      {"x", nullptr, "bad token", "bad token at 1:0"},
      {"\tabx", nullptr, nullptr, "lexer error at 1:10"},
      {"\xE2\x82\xACx", nullptr, nullptr, "lexer error at 1:1"},  // one 3-byte character
      {"a\n\xC3\xA9\xC3\xA9 x", nullptr, nullptr, "lexer error at 2:3"},
      {"ab\tx", "T=4", nullptr, "lexer error at 1:4"},
      {"abcd\tx", "T=4", nullptr, "lexer error at 1:8"},
      {"\t\tx", "T=2", nullptr, "lexer error at 1:4"},
      {"\n\ta\n\t\tx", nullptr, nullptr, "lexer error at 3:16"},
  };
  for (const ErrorCase& c : cases) {
    SCOPED_TRACE(c.input);
    std::ostringstream out;
    Lexer lexer(tarnik::Input(c.input), &out);
    lexer.options = c.options;
    lexer.on_rule = [&](int, size_t rule) {
      if (rule == 3) lexer.throw_error(c.message);
      return false;
    };
    try {
      lexer.lex();
      ADD_FAILURE() << "no error thrown";
    } catch (const std::runtime_error& e) {
      EXPECT_STREQ(e.what(), c.expected);
    }
  }
}

TEST(LexerError, ColumnAfterTheBufferDroppedTheStartOfALongLine) {
  // More than the 0x80000 bytes of the first buffer on one line: the buffer
  // keeps only 0x40000 bytes of the line before the match, but the line
  // number was counted before anything was dropped.
  std::string input = "a\nb\n" + std::string(0x90000, 'b') + "x";
  std::ostringstream out;
  Lexer lexer(tarnik::Input(input), &out);
  std::string what;
  lexer.on_rule = [&](int, size_t rule) {
    if (rule == 3) {
      try {
        lexer.throw_error(nullptr);
      } catch (const std::runtime_error& e) {
        what = e.what();
      }
    }
    return false;
  };
  lexer.lex();
  EXPECT_EQ(what.substr(0, what.find(':')), "lexer error at 3");
}

TEST(LexerError, WithoutAMatcherReportsTheStartOfTheInput) {
  Lexer lexer;
  EXPECT_THROW(
      {
        try {
          lexer.throw_error("early");
        } catch (const std::runtime_error& e) {
          EXPECT_STREQ(e.what(), "early at 1:0");
          throw;
        }
      },
      std::runtime_error);
}

TEST(LexerColumn, CountsCharactersAndTabStops) {
  struct Row {
    const char* line;
    unsigned tab;
    size_t column;
  } rows[] = {
      {"", 8, 0},         {"abc", 8, 3},        {"\t", 8, 8},     {"a\t", 8, 8},
      {"\ta", 8, 9},      {"\xC3\xA9", 8, 1},   {"\xF0\x9F\x98\x80\t", 8, 8},
      {"\t", 4, 4},       {"\t\t", 1, 2},       {"abc\t", 3, 4},  // (2 & ~3) + 1
      {"ab\t", 0, 0},     // tab size 0: the formula adds -col
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.line);
    const char* end = r.line + std::string(r.line).size();
    EXPECT_EQ(tarnik::detail::lexer_column(r.line, end, r.tab), r.column);
  }
  const char* s = "abc";
  EXPECT_EQ(tarnik::detail::lexer_column(s + 2, s + 1, 8), 0u);  // line_begin past text
}

TEST(LexerMatcher, CreateMatcherInheritsPatternAndTabSizeOnly) {
  std::ostringstream out;
  Lexer lexer(tarnik::Input("aaxa"), &out);
  lexer.options = "AW T=4";
  lexer.on_rule = [](int, size_t rule) { return rule == 3; };
  lexer.lex();
  ASSERT_NE(lexer.matcher, nullptr);
  ASSERT_EQ(lexer.matcher->options.T, 4);
  ASSERT_TRUE(lexer.matcher->options.A);

  Lexer::Matcher* made = lexer.create_matcher(tarnik::Input("aaa\n"), nullptr);
  ASSERT_NE(made, lexer.matcher);
  EXPECT_EQ(made->lexer, &lexer);
  EXPECT_EQ(made->pattern, lexer.matcher->pattern);
  EXPECT_EQ(made->options.T, 4);
  EXPECT_FALSE(made->options.A);
  EXPECT_FALSE(made->options.N);
  EXPECT_FALSE(made->options.W);
  EXPECT_EQ(made->match(0), 1u);  // reads its own input from the start
  EXPECT_EQ(std::string(made->text, made->length), "aaa");
  delete made;

  made = lexer.create_matcher(tarnik::Input("x"), "N");
  EXPECT_TRUE(made->options.N);
  EXPECT_EQ(made->options.T, 8);
  delete made;
}

TEST(LexerMatcher, EmptyReadEndsTheInputForTheBaseClass) {
  Lexer lexer(tarnik::Input("a"));
  lexer.lex();
  EXPECT_FALSE(lexer.matcher->resume_after_end());
}

// A lexer that has more to offer when its input first runs out.
class Chained : public Lexer {
 public:
  using Lexer::Lexer;
  int finished_at_end() override {
    if (next == nullptr) return 1;
    matcher->in = tarnik::Input(next);
    next = nullptr;
    return 0;
  }
  const char* next = nullptr;
};

TEST(LexerMatcher, FinishedAtEndZeroMakesTheMatcherReadAgain) {
  std::ostringstream out;
  Chained lexer(tarnik::Input("aa"), &out);
  lexer.next = "axa";
  lexer.lex();
  // The match of a+ runs on across the join.
  std::vector<Token> expected = {{0, 1, "aaa"}, {0, 3, "x"}, {0, 1, "a"}};
  EXPECT_EQ(lexer.tokens, expected);
  EXPECT_EQ(lexer.ends, 1);
}

TEST(LexerMatcher, LexerDeletesItsMatcherAndAClientMayDropIt) {
  std::ostringstream out;
  Lexer lexer(tarnik::Input("a"), &out);
  lexer.lex();
  delete lexer.matcher;
  lexer.matcher = nullptr;
  lexer.in = tarnik::Input("aa");
  lexer.lex();  // makes a new matcher from the lexer's input
  EXPECT_EQ(lexer.tokens.back().text, "aa");
  EXPECT_EQ(lexer.ends, 2);
}

// Standard input is replaced by a file for the tests that must show that it
// is, or is not, read.
class StdinLexer : public testing::Test {
 protected:
  void SetUp() override {
    std::string path = testing::TempDir() + "lexer_test_stdin_" + std::to_string(getpid()) + ".txt";
    FILE* f = fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    fputs("\xEF\xBB\xBF" "aa\nx", f);  // with a UTF-8 byte-order mark
    fclose(f);
    ASSERT_NE(freopen(path.c_str(), "rb", stdin), nullptr);
  }
};

TEST_F(StdinLexer, EmptyInputReadsStandardInputAfterItsByteOrderMark) {
  std::ostringstream out;
  Lexer lexer(tarnik::Input(), &out);
  lexer.lex();
  EXPECT_EQ(lexer.in.file, stdin);
  std::vector<Token> expected = {{0, 1, "aa"}, {0, 2, "\n"}, {0, 3, "x"}};
  EXPECT_EQ(lexer.tokens, expected);
  EXPECT_EQ(out.str(), "");
}

TEST_F(StdinLexer, GivenBufferIsScannedInPlaceAndStandardInputNever) {
  char text[] = "xaab.";  // the last byte is the NUL's place: never scanned
  std::ostringstream out;
  Lexer lexer(tarnik::Input(), &out);
  lexer.buffer(text, 5);
  EXPECT_EQ(lexer.given_buffer, text);
  lexer.lex();
  EXPECT_EQ(lexer.in.file, nullptr);
  EXPECT_EQ(lexer.given_buffer, nullptr);
  EXPECT_EQ(lexer.given_size, 0u);
  EXPECT_EQ(lexer.matcher->buffer, text);
  EXPECT_FALSE(lexer.matcher->owns_buffer);
  std::vector<Token> expected = {{0, 3, "x"}, {0, 1, "aa"}};
  EXPECT_EQ(lexer.tokens, expected);
  EXPECT_EQ(out.str(), "b");
}

TEST_F(StdinLexer, BufferOfSizeZeroIsDroppedBeforeTheMatcherExists) {
  char text[] = "aa";
  std::ostringstream out;
  Lexer lexer(tarnik::Input(), &out);
  lexer.buffer(text, 0);
  lexer.lex();
  EXPECT_EQ(lexer.given_buffer, nullptr);
  EXPECT_NE(lexer.matcher->buffer, text);
  EXPECT_TRUE(lexer.matcher->owns_buffer);
  EXPECT_TRUE(lexer.tokens.empty());  // the empty input stays empty
  EXPECT_EQ(lexer.ends, 1);
}

TEST(LexerBuffer, BufferOfSizeZeroIsDroppedWhenAMatcherExists) {
  std::ostringstream out;
  Lexer lexer(tarnik::Input("a"), &out);
  lexer.lex();
  char* own = lexer.matcher->buffer;
  size_t end = lexer.matcher->end;
  char text[] = "aa";
  lexer.buffer(text, 0);
  EXPECT_EQ(lexer.matcher->buffer, own);
  EXPECT_EQ(lexer.matcher->end, end);
  EXPECT_TRUE(lexer.matcher->owns_buffer);
  EXPECT_EQ(lexer.given_buffer, nullptr);
  lexer.lex();
  EXPECT_EQ(lexer.ends, 2);
}

TEST(LexerBuffer, BufferHandedToAnExistingMatcherIsAdoptedAtOnce) {
  std::ostringstream out;
  Lexer lexer(tarnik::Input("a"), &out);
  lexer.lex();
  char text[] = "x\naaa";
  lexer.buffer(text, sizeof text);  // sizeof counts the NUL
  EXPECT_EQ(lexer.matcher->buffer, text);
  EXPECT_EQ(lexer.matcher->end, sizeof text - 1);
  EXPECT_TRUE(lexer.matcher->at_end);
  EXPECT_EQ(lexer.matcher->lineno, 1u);
  lexer.lex();
  std::vector<Token> expected = {{0, 1, "a"}, {0, 3, "x"}, {0, 2, "\n"}, {0, 1, "aaa"}};
  EXPECT_EQ(lexer.tokens, expected);
}

// The scaffold's own refill, driven directly: the match core refills by
// itself before it reports no match, so a scanner seldom gets here.
TEST(LexerRefill, ReadsNoMoreThanTheFreeRoomWhateverTheBlockSize) {
  // A block larger than the whole buffer: a read of `block` bytes would run
  // past the buffer's end.
  std::string input(0x180000, 'q');
  for (size_t i = 0; i < input.size(); i += 977) input[i] = static_cast<char>('a' + i % 26);
  std::ostringstream out;
  Lexer lexer(tarnik::Input(input), &out);
  const Pattern nothing(kNothing, nullptr);
  tarnik::scaffold::ensure_matcher(lexer, nothing, nullptr);
  lexer.matcher->block = 0x200000;
  while (!tarnik::scaffold::end_of_input(lexer)) {
  }
  EXPECT_EQ(out.str(), input);
  EXPECT_TRUE(lexer.matcher->at_end);
  EXPECT_LT(lexer.matcher->end, lexer.matcher->capacity);
}

}  // namespace
