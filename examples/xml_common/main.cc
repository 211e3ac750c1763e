// The main of xmlnest, xmlnestraw and xmltags: one lexer over standard
// input, one scan, exit status 0 whatever the scan found.
#include <iostream>

#include "lexer.h"

int main() {
  Lexer lexer(tarnik::Input(), &std::cout);
  lexer.lex();
  return 0;
}
