// The generated lexer class of xmlnest, xmlnestraw and xmltags: the lexer
// base with the scanner `lex`, which each program defines with its rules.
#pragma once

#include <iostream>

#include "tarnik/lexer.h"

class Lexer : public tarnik::AbstractLexer<tarnik::Matcher> {
 public:
  explicit Lexer(const tarnik::Input& input = tarnik::Input(), std::ostream* os = &std::cout)
      : AbstractLexer(input, os) {}
  virtual int lex();
};
