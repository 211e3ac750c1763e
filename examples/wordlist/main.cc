// wordlist: prints the words of its seven built-in samples on one line,
// each followed by a space.
#include <iostream>
#include <string>

#include "program_output.h"
#include "wordlist.h"

int main() {
  yyFlexLexer lexer(tarnik::Input(), &std::cout);
  feed_samples(lexer);
  for (const std::string& word : lexer.word_list) std::cout << word << " ";
  std::cout << std::endl;
  return program_output::finish();
}
