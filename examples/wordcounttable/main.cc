// wordcounttable: prints the line, word and byte counts of standard input,
// where a word is a run of Unicode letters, decimal digits and punctuation
// in UTF-8. The three rules come as an opcode table compiled at build time,
// so nothing is compiled when the program runs.
#include <cinttypes>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <iostream>

#include "program_output.h"
#include "tarnik/flexlexer.h"
#include "tarnik/pattern"
#include "tarnik/scaffold.h"
#include "wordcounttable_table.h"

// 64-bit, so that inputs past 2 GiB count on.
static int64_t chars = 0;
static int64_t words = 0;
static int64_t lines = 0;

class yyFlexLexer : public tarnik::FlexLexer<tarnik::Matcher> {
 public:
  explicit yyFlexLexer(const tarnik::Input& input = tarnik::Input(), std::ostream* os = &std::cout)
      : FlexLexer(input, os) {}

  int yylex() override;
};

int yyFlexLexer::yylex() {
  static const tarnik::Pattern rules(tarnik_code_wordcounttable, nullptr);
  static const tarnik::Pattern* const conditions[] = {&rules};
  return tarnik::scaffold::run(
      *this, conditions, nullptr,
      [&](int, size_t rule) {
        size_t length = matcher->length;
        switch (rule) {
          case 1:  // line end
            lines += 1;
            chars += static_cast<int64_t>(length);
            break;
          case 2:  // word
            words += 1;
            chars += static_cast<int64_t>(length);
            break;
          case 3:  // any other character, or stray continuation bytes
            chars += static_cast<int64_t>(length);
            break;
        }
        return false;
      },
      // 8 columns a count, and a blank between two counts however wide.
      [] { printf("%8" PRId64 " %7" PRId64 " %7" PRId64 "\n", lines, words, chars); });
}

int main() {
  yyFlexLexer lexer(tarnik::Input(), &std::cout);
  lexer.yylex();
  return program_output::finish();
}
