// wordcountflex: prints the line, word and byte counts of standard input,
// with the counters in the generated yyFlexLexer and yylex as the scanner.
#include <cstdint>
#include <iostream>

#include "program_output.h"
#include "rules.h"
#include "tarnik/flexlexer.h"

class yyFlexLexer : public tarnik::FlexLexer<tarnik::Matcher> {
 public:
  explicit yyFlexLexer(const tarnik::Input& input = tarnik::Input(), std::ostream* os = &std::cout)
      : FlexLexer(input, os) {}

  int yylex() override;

  // 64-bit, so that inputs past 2 GiB count on.
  int64_t chars = 0;
  int64_t words = 0;
  int64_t lines = 0;
};

int yyFlexLexer::yylex() { return wordcount::scan(*this, *this); }

int main() {
  yyFlexLexer lexer(tarnik::Input(), &std::cout);
  lexer.yylex();
  return program_output::finish();
}
