// The word-collecting lexer of wordlist, the input operations it is fed
// through, and the free-function interface that drives a yyFlexLexer
// through a pointer (each function takes the lexer as its last argument).
#pragma once

#include <cstddef>
#include <cstdio>
#include <iostream>
#include <string>
#include <vector>

#include "tarnik/flexlexer.h"

class yyFlexLexer : public tarnik::FlexLexer<tarnik::Matcher> {
 public:
  explicit yyFlexLexer(const tarnik::Input& input = tarnik::Input(), std::ostream* os = &std::cout)
      : FlexLexer(input, os) {}

  int yylex() override;

  // Overwrites the input the next read comes from (the matcher's, else the
  // lexer's own) without resetting anything.
  void assign_input(const tarnik::Input& input) {
    (matcher != nullptr ? matcher->in : in) = input;
  }
  // The lexer's input, and the current matcher restarted on it.
  void set_input(const tarnik::Input& input) {
    in = input;
    if (matcher != nullptr) matcher->set_input(input);
  }
  void delete_matcher() {
    delete matcher;
    matcher = nullptr;
  }

  void* extra = nullptr;  // the caller's datum; nothing here reads it
  std::vector<std::string> word_list;
};

// Feeds the seven sample texts to the lexer, one kind of input each.
void feed_samples(yyFlexLexer& lexer);

int lexer_scan(yyFlexLexer* lexer);
void lexer_create(yyFlexLexer** out);
void lexer_create_extra(void* value, yyFlexLexer** out);
void lexer_destroy(yyFlexLexer* lexer);
const char* lexer_text(yyFlexLexer* lexer);
size_t lexer_length(yyFlexLexer* lexer);
size_t lexer_lineno(yyFlexLexer* lexer);
void lexer_set_lineno(int line, yyFlexLexer* lexer);
FILE* lexer_input_file(yyFlexLexer* lexer);
void lexer_set_input_file(FILE* file, yyFlexLexer* lexer);
int lexer_flag(yyFlexLexer* lexer);
void lexer_set_flag(int value, yyFlexLexer* lexer);
void* lexer_extra(yyFlexLexer* lexer);
void lexer_set_extra(void* value, yyFlexLexer* lexer);
