// Tests of wordlist: the program's output line, the words of each of its
// seven samples fed one kind of input at a time, the input operations
// (assigning, setting, deleting the matcher, in-place buffers), and the
// free-function interface. The lexer's sources are compiled into this test.
#include <cstdint>
#include <cstring>
#include <functional>
#include <cstdio>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "../examples/wordlist/wordlist.cc"
#include "program_run.h"

namespace {

using Words = std::vector<std::string>;

TEST(WordlistProgram, PrintsTheWordsOfTheSevenSamples) {
  if (!program_run::built("wordlist")) GTEST_SKIP() << "wordlist not built";
  program_run::Result r = program_run::run("wordlist", "stdin is never read");
  EXPECT_EQ(r.out,
            "Lorem ipsum dolor sit amet consectetur adipiscing elit Quisque at accumsan turpis "
            "non feugiat magna Quisque sed fringilla felis Ut at ullamcorper metus eu ornare "
            "lorem \n");
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.status, 0);
}

TEST(WordlistSamples, FeedSamplesCollectsInSampleOrder) {
  yyFlexLexer lexer;
  feed_samples(lexer);
  EXPECT_EQ(lexer.word_list,
            (Words{"Lorem", "ipsum", "dolor", "sit", "amet", "consectetur", "adipiscing", "elit",
                   "Quisque", "at", "accumsan", "turpis", "non", "feugiat", "magna", "Quisque",
                   "sed", "fringilla", "felis", "Ut", "at", "ullamcorper", "metus", "eu", "ornare",
                   "lorem"}));
  // The last sample's matcher stays for the destructor.
  EXPECT_NE(lexer.matcher, nullptr);
}

// Each sample on a lexer of its own, through the kind of input that
// feed_samples gives it.
TEST(WordlistSamples, EachSampleThroughItsInput) {
  std::string first("Lorem ipsum dolor sit amet,");
  std::wstring wide(L"Ut at ullamcorper metus,");
  char in_place[29];
  std::memcpy(in_place, "Quisque sed fringilla felis.", sizeof in_place);
  struct Case {
    const char* what;
    std::function<void(yyFlexLexer&)> feed;
    Words expected;
  } cases[] = {
      {"std::string assigned", [&](yyFlexLexer& l) { l.assign_input(tarnik::Input(first)); },
       {"Lorem", "ipsum", "dolor", "sit", "amet"}},
      {"C string", [](yyFlexLexer& l) { l.set_input("consectetur adipiscing elit."); },
       {"consectetur", "adipiscing", "elit"}},
      {"C string 2", [](yyFlexLexer& l) { l.set_input("Quisque at accumsan turpis,"); },
       {"Quisque", "at", "accumsan", "turpis"}},
      {"C string 3", [](yyFlexLexer& l) { l.set_input("non feugiat magna."); },
       {"non", "feugiat", "magna"}},
      {"in-place buffer over another input",
       [&](yyFlexLexer& l) {
         l.set_input("not read");
         l.buffer(in_place, 28);
       },
       {"Quisque", "sed", "fringilla", "felis"}},
      {"std::wstring", [&](yyFlexLexer& l) { l.set_input(tarnik::Input(wide.c_str())); },
       {"Ut", "at", "ullamcorper", "metus"}},
      {"wide C string", [](yyFlexLexer& l) { l.set_input(tarnik::Input(L"eu ornare lorem.")); },
       {"eu", "ornare", "lorem"}},
  };
  for (const Case& c : cases) {
    yyFlexLexer lexer;
    c.feed(lexer);
    EXPECT_EQ(lexer_scan(&lexer), 0) << c.what;
    EXPECT_EQ(lexer.word_list, c.expected) << c.what;
  }
  // The buffer's reserved last byte still holds the full stop.
  EXPECT_EQ(in_place[27], '.');
}

TEST(WordlistInputs, NonAsciiBytesAreNoWordBytes) {
  yyFlexLexer lexer;
  lexer.set_input("caf\xc3\xa9 na\xc3\xafve x_1\n2");
  lexer.yylex();
  EXPECT_EQ(lexer.word_list, (Words{"caf", "na", "ve", "x_1", "2"}));
}

TEST(WordlistInputs, SettingAnInputRestartsTheMatcherAssigningDoesNot) {
  yyFlexLexer lexer;
  lexer.set_input("one two");
  lexer.yylex();
  ASSERT_NE(lexer.matcher, nullptr);
  EXPECT_TRUE(lexer.matcher->at_end);
  // Assigned to the matcher that stands at the end: nothing more is read.
  lexer.assign_input("three");
  EXPECT_EQ(lexer.yylex(), 0);
  EXPECT_EQ(lexer.word_list, (Words{"one", "two"}));
  // Set: the matcher is reset and reads the new input in full.
  lexer.set_input("four five");
  lexer.yylex();
  EXPECT_EQ(lexer.word_list, (Words{"one", "two", "four", "five"}));
  // A scan after the end repeats the end and reads nothing.
  EXPECT_EQ(lexer.yylex(), 0);
  EXPECT_EQ(lexer.word_list.size(), 4u);
}

TEST(WordlistInputs, InPlaceBuffers) {
  // Only size - 1 bytes are scanned, with a matcher made later...
  char early[] = "ab cd";
  yyFlexLexer lexer;
  lexer.set_input("never read");
  lexer.buffer(early, 5);
  lexer.yylex();
  EXPECT_EQ(lexer.word_list, (Words{"ab", "c"}));
  // ... and with the matcher there already, which adopts it at once.
  char late[] = "xy zw!";
  lexer.buffer(late, 6);
  lexer.yylex();
  EXPECT_EQ(lexer.word_list, (Words{"ab", "c", "xy", "zw"}));
  // A buffer of size 0 is dropped: the lexer's input is scanned instead.
  yyFlexLexer other;
  char dropped[] = "dropped";
  other.set_input("kept");
  other.buffer(dropped, 0);
  other.yylex();
  EXPECT_EQ(other.word_list, (Words{"kept"}));
  EXPECT_EQ(other.given_buffer, nullptr);
}

TEST(WordlistFreeFunctions, CreateDestroyFlagAndDatum) {
  yyFlexLexer* lexer = nullptr;
  lexer_create(&lexer);
  ASSERT_NE(lexer, nullptr);
  EXPECT_EQ(lexer->matcher, nullptr);
  EXPECT_EQ(lexer_flag(lexer), 0);
  lexer_set_flag(7, lexer);
  EXPECT_EQ(lexer_flag(lexer), 7);
  int datum = 0;
  lexer_set_extra(&datum, lexer);
  EXPECT_EQ(lexer_extra(lexer), &datum);
  lexer_destroy(lexer);

  int other = 0;
  lexer_create_extra(&other, &lexer);
  EXPECT_EQ(lexer_extra(lexer), &other);
  lexer->set_input("a b");
  EXPECT_EQ(lexer_scan(lexer), 0);
  EXPECT_EQ(lexer->word_list, (Words{"a", "b"}));
  lexer_destroy(lexer);
  lexer_destroy(nullptr);  // ignored
}

TEST(WordlistFreeFunctions, InputFiles) {
  yyFlexLexer* lexer = nullptr;
  lexer_create(&lexer);
  lexer->set_input("string");
  EXPECT_EQ(lexer_input_file(lexer), nullptr);
  const std::string path = program_run::temp_path("wordlist_file");
  program_run::spit(path, "from a file\n");
  FILE* f = fopen(path.c_str(), "r");
  ASSERT_NE(f, nullptr);
  lexer_set_input_file(f, lexer);
  EXPECT_EQ(lexer_input_file(lexer), f);  // the lexer's, before any matcher
  lexer_scan(lexer);
  EXPECT_EQ(lexer_input_file(lexer), f);  // the matcher's
  EXPECT_EQ(lexer->word_list, (Words{"from", "a", "file"}));
  // Handed to the existing matcher too, which reads it from the start.
  rewind(f);
  lexer_set_input_file(f, lexer);
  lexer_scan(lexer);
  EXPECT_EQ(lexer->word_list.size(), 6u);
  lexer_destroy(lexer);
  fclose(f);
  std::remove(path.c_str());
}

// Text, length and line number of the current match, stepped through with
// the lexer's own matcher and rules.
TEST(WordlistFreeFunctions, MatchTextAndLineNumbers) {
  yyFlexLexer* lexer = nullptr;
  lexer_create(&lexer);
  // Before any matcher: an empty match on line 1; setting a line does nothing.
  EXPECT_STREQ(lexer_text(lexer), "");
  EXPECT_EQ(lexer_length(lexer), 0u);
  EXPECT_EQ(lexer_lineno(lexer), 1u);
  lexer_set_lineno(5, lexer);
  EXPECT_EQ(lexer_lineno(lexer), 1u);

  static const tarnik::Pattern rules("(?m)(\\w+)|(.|\\n)", nullptr);
  lexer->set_input("one\ntwo three\nfour");
  tarnik::scaffold::ensure_matcher(*lexer, rules, nullptr);
  auto next_word = [&] {
    size_t rule;
    while ((rule = lexer->matcher->scan()) == 2) {
    }
    return rule;
  };
  ASSERT_EQ(next_word(), 1u);
  EXPECT_STREQ(lexer_text(lexer), "one");
  ASSERT_EQ(next_word(), 1u);
  EXPECT_STREQ(lexer_text(lexer), "two");  // NUL-terminated in place
  EXPECT_EQ(lexer_length(lexer), 3u);
  EXPECT_EQ(lexer_lineno(lexer), 2u);
  // The line ends before "two" are counted first, so only later ones add.
  lexer_set_lineno(10, lexer);
  ASSERT_EQ(next_word(), 1u);
  EXPECT_STREQ(lexer_text(lexer), "three");
  EXPECT_EQ(lexer_lineno(lexer), 10u);
  ASSERT_EQ(next_word(), 1u);
  EXPECT_STREQ(lexer_text(lexer), "four");
  EXPECT_EQ(lexer_lineno(lexer), 11u);
  // A negative line is stored converted to the unsigned counter.
  lexer_set_lineno(-1, lexer);
  EXPECT_EQ(lexer_lineno(lexer), SIZE_MAX);
  lexer_destroy(lexer);
}

TEST(WordlistFreeFunctions, SetLinenoCountsUpToTheTextFirst) {
  yyFlexLexer* lexer = nullptr;
  lexer_create(&lexer);
  static const tarnik::Pattern rules("(?m)(\\w+)|(.|\\n)", nullptr);
  lexer->set_input("a\n\n\nb\nc");
  tarnik::scaffold::ensure_matcher(*lexer, rules, nullptr);
  for (int steps = 0; steps < 8; ++steps)
    if (lexer->matcher->scan() == 1 && std::string(lexer_text(lexer)) == "b") break;
  ASSERT_STREQ(lexer_text(lexer), "b");
  // No line counted yet: the three line ends before "b" are counted first
  // and do not add to the line set here.
  lexer_set_lineno(100, lexer);
  while (lexer->matcher->scan() == 2) {
  }
  EXPECT_STREQ(lexer_text(lexer), "c");
  EXPECT_EQ(lexer_lineno(lexer), 101u);
  lexer_destroy(lexer);
}

}  // namespace
