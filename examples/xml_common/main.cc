// The main of xmlnest, xmlnestraw and xmltags: one lexer over standard
// input, one scan, exit status 0 whatever the scan found (1 when the
// output could not be written).
#include <iostream>

#include "lexer.h"
#include "program_output.h"

int main() {
  Lexer lexer(tarnik::Input(), &std::cout);
  lexer.lex();
  return program_output::finish();
}
