// wordlist's scanner (a word is a run of ASCII letters, digits and
// underscores; every other byte is skipped), the feeding of its samples, and
// the free-function interface.
#include "wordlist.h"

#include <cstring>
#include <string>

#include "tarnik/pattern"
#include "tarnik/scaffold.h"

int yyFlexLexer::yylex() {
  static const tarnik::Pattern rules("(?m)(\\w+)|(.|\\n)", nullptr);
  static const tarnik::Pattern* const conditions[] = {&rules};
  return tarnik::scaffold::run(
      *this, conditions, nullptr,
      [&](int, size_t rule) {
        if (rule == 1) word_list.emplace_back(matcher->text, matcher->length);
        return false;
      },
      [] {});
}

void feed_samples(yyFlexLexer& lexer) {
  // 1. A std::string, assigned before any matcher exists.
  std::string first("Lorem ipsum dolor sit amet,");
  lexer.assign_input(tarnik::Input(first));
  lexer.yylex();
  // 2. A C string on the matcher left by step 1, which it resets.
  lexer.set_input("consectetur adipiscing elit.");
  lexer.yylex();
  lexer.delete_matcher();
  // 3, 4. C strings, each on a new matcher.
  lexer.set_input("Quisque at accumsan turpis,");
  lexer.yylex();
  lexer.delete_matcher();
  lexer.set_input("non feugiat magna.");
  lexer.yylex();
  lexer.delete_matcher();
  // 5. An in-place buffer handed over before the matcher exists; its last
  // byte (the full stop) is the room kept for a terminating NUL.
  char in_place[29];
  std::memcpy(in_place, "Quisque sed fringilla felis.", sizeof in_place);
  lexer.buffer(in_place, 28);
  lexer.yylex();
  lexer.delete_matcher();
  // 6. A std::wstring read up to its terminating zero unit.
  std::wstring wide(L"Ut at ullamcorper metus,");
  lexer.set_input(tarnik::Input(wide.c_str()));
  lexer.yylex();
  lexer.delete_matcher();
  // 7. A wide C string; this matcher stays for the lexer's destructor.
  lexer.set_input(tarnik::Input(L"eu ornare lorem."));
  lexer.yylex();
}

int lexer_scan(yyFlexLexer* lexer) { return lexer->yylex(); }

void lexer_create(yyFlexLexer** out) { *out = new yyFlexLexer(tarnik::Input(), &std::cout); }

void lexer_create_extra(void* value, yyFlexLexer** out) {
  lexer_create(out);
  (*out)->extra = value;
}

void lexer_destroy(yyFlexLexer* lexer) { delete lexer; }

// Before the first scan there is no matcher and no match: an empty text of
// length 0 on line 1.
const char* lexer_text(yyFlexLexer* lexer) {
  return lexer->matcher != nullptr ? lexer->matcher->terminated_text() : "";
}

size_t lexer_length(yyFlexLexer* lexer) {
  return lexer->matcher != nullptr ? lexer->matcher->length : 0;
}

size_t lexer_lineno(yyFlexLexer* lexer) {
  return lexer->matcher != nullptr ? lexer->matcher->line_number() : 1;
}

// Counts up to the match text first, so that later counting adds only the
// line ends after it. Without a matcher there is no line count to set.
void lexer_set_lineno(int line, yyFlexLexer* lexer) {
  tarnik::Matcher* m = lexer->matcher;
  if (m == nullptr) return;
  if (m->counted_to < m->text) m->line_number();
  m->lineno = static_cast<size_t>(line);
}

FILE* lexer_input_file(yyFlexLexer* lexer) {
  return lexer->matcher != nullptr ? lexer->matcher->in.file : lexer->in.file;
}

void lexer_set_input_file(FILE* file, yyFlexLexer* lexer) { lexer->set_input(tarnik::Input(file)); }

int lexer_flag(yyFlexLexer* lexer) { return lexer->flag(); }

void lexer_set_flag(int value, yyFlexLexer* lexer) { lexer->set_flag(value); }

void* lexer_extra(yyFlexLexer* lexer) { return lexer->extra; }

void lexer_set_extra(void* value, yyFlexLexer* lexer) { lexer->extra = value; }
