// wordcount: prints the line, word and byte counts of standard input. Its
// lexer class `wc` derives privately from the generated yyFlexLexer and
// scans with `run`; yylex is a stub that must never be called.
#include <cstdint>
#include <iostream>

#include "program_output.h"
#include "rules.h"
#include "tarnik/flexlexer.h"

class yyFlexLexer : public tarnik::FlexLexer<tarnik::Matcher> {
 public:
  explicit yyFlexLexer(const tarnik::Input& input = tarnik::Input(), std::ostream* os = &std::cout)
      : FlexLexer(input, os) {}
};

class wc : private yyFlexLexer {
 public:
  explicit wc(const tarnik::Input& input = tarnik::Input(), std::ostream* os = &std::cout)
      : yyFlexLexer(input, os) {}

  int yylex() override {
    fatal_error("yyFlexLexer::yylex invoked but %option lex=run is used");
    return 0;
  }
  virtual int run();

  // 64-bit, so that inputs past 2 GiB count on.
  int64_t chars = 0;
  int64_t words = 0;
  int64_t lines = 0;
};

int wc::run() { return wordcount::scan(static_cast<yyFlexLexer&>(*this), *this); }

int main() {
  wc lexer(tarnik::Input(), &std::cout);
  lexer.run();
  return program_output::finish();
}
