// pyscan: lists the tokens of a Python source, one line per token with its
// class and text. Outside brackets (start condition 0) line ends give
// NEWLINE and the indentation stops of the matcher give INDENT and DEDENT;
// inside brackets (condition 1) line ends and indentation do not count, so
// the stops are saved at the first opening bracket and restored at the
// closing bracket that matches it. A backslash continuation sets the stops
// aside in the same way until the continued line ends, so the line it
// continues onto opens or closes no indentation, whatever its column. At
// the end of the input an open line gets its NEWLINE and every open
// indentation its DEDENT, as when the input ends with a line end. The first
// input no rule accepts ends the scan with an error line. Both conditions
// are opcode tables compiled at build time.
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <ostream>

#include "program_output.h"
#include "pyscan_condition0.h"
#include "pyscan_condition1.h"
#include "tarnik/lexer.h"
#include "tarnik/pattern"
#include "tarnik/scaffold.h"

class Lexer : public tarnik::AbstractLexer<tarnik::Matcher> {
 public:
  explicit Lexer(const tarnik::Input& input = tarnik::Input(), std::ostream* os = &std::cout)
      : AbstractLexer(input, os) {}

  virtual int lex();

  void print_token(const char* label, const char* text) {
    if (text != nullptr) line_open = true;
    std::ostream& os = out != nullptr ? *out : std::cout;
    os << label;
    if (text != nullptr) os << text;
    os << std::endl;
  }

  int depth = 0;

 private:
  void print_newline() {
    end_continuation();
    line_open = false;
    print_token("NEWLINE", nullptr);
  }
  void end_continuation() {
    if (!continued) return;
    continued = false;
    matcher->restore_stops();
  }
  void end_of_input();
  bool input_ends_after_match();

  bool line_open = false;  // a token since the last NEWLINE
  bool continued = false;  // stops set aside by a backslash continuation

  // Token classes of the rules both conditions share: the rule number less
  // the number of rules that come before them in the condition.
  bool token(size_t shared_rule);
  bool error();
  void print_bracket() { print_token("DELIMITER  ", matcher->terminated_text()); }
};

// Rules shared by both conditions, numbered from 1 (condition 0's rule 11,
// condition 1's rule 5): STRING, BYTES, INTEGER, FLOAT, IMAG, 33 keywords,
// IDENTIFIER, 19 operators, 20 delimiters and the error rule.
bool Lexer::token(size_t rule) {
  static const char* const labels[] = {"STRING     ", "BYTES      ", "INTEGER    ", "FLOAT      ",
                                       "IMAG       "};
  const char* label;
  if (rule <= 5)
    label = labels[rule - 1];
  else if (rule <= 38)
    label = "KEYWORD    ";
  else if (rule == 39)
    label = "IDENTIFIER ";
  else if (rule <= 58)
    label = "OPERATOR   ";
  else if (rule <= 78)
    label = "DELIMITER  ";
  else if (rule == 79)
    return error();
  else
    return false;
  print_token(label, matcher->terminated_text());
  return false;
}

// Outside brackets, ends the input as a final line end would: NEWLINE for an
// open line, then a DEDENT for every stop. Inside brackets nothing is
// reported.
void Lexer::end_of_input() {
  if (start_condition != 0) return;
  if (line_open) print_newline();
  end_continuation();
  for (size_t n = matcher->stops.size(); n > 0; --n) print_token("DEDENT", nullptr);
  matcher->stops.clear();
}

bool Lexer::input_ends_after_match() {
  size_t after = static_cast<size_t>(matcher->text - matcher->buffer) + matcher->length;
  return after >= matcher->end && matcher->fetch_more() < 0;
}

// Stops the scan: the line and the column (tabs to multiples of 8) of the
// character no rule accepts.
bool Lexer::error() {
  size_t line = matcher->line_number();  // moves line_begin to the text's line
  size_t column =
      tarnik::detail::lexer_column(matcher->line_begin, matcher->text, matcher->options.T);
  program_output::flush();  // the tokens before it come first in a shared file
  std::cerr << "Error: invalid input at line " << line << " column " << column << std::endl;
  return true;
}

int Lexer::lex() {
  static const tarnik::Pattern outside(pyscan::tarnik_code_condition0, nullptr);
  static const tarnik::Pattern inside(pyscan::tarnik_code_condition1, nullptr);
  static const tarnik::Pattern* const conditions[] = {&outside, &inside};
  return tarnik::scaffold::run(
      *this, conditions, "T=8",
      [&](int condition, size_t rule) {
        if (condition == 0) {
          switch (rule) {
            case 2:
            case 3:
              print_newline();
              return false;
            case 4:
              // Blanks that end the input are no line: the stop they
              // opened goes again.
              if (input_ends_after_match())
                matcher->stops.pop_back();
              else
                print_token("INDENT", nullptr);
              return false;
            case 5:
            case 6:
              print_token("DEDENT", nullptr);
              return false;
            case 8:
              if (!continued) matcher->save_stops();
              continued = true;
              return false;
            case 10:
              depth = 1;
              matcher->save_stops();
              start_condition = 1;
              print_bracket();
              return false;
            default:  // 1, 7, 9: skipped text
              return rule > 10 && token(rule - 10);
          }
        }
        switch (rule) {
          case 3:
            depth += 1;
            print_bracket();
            return false;
          case 4:
            depth -= 1;
            if (depth == 0) {
              matcher->restore_stops();
              start_condition = 0;
            }
            print_bracket();
            return false;
          default:  // 1, 2: white space and comments
            return rule > 4 && token(rule - 4);
        }
      },
      [&] { end_of_input(); });
}

[[noreturn]] void cannot_read() {
  perror("Cannot open file for reading");
  exit(1);
}

int main(int argc, char** argv) {
  FILE* file = stdin;
  if (argc > 1) {
    file = fopen(argv[1], "r");
    if (file == nullptr) cannot_read();
  }
  tarnik::Input input(file);
  // fopen takes a directory, whose first read (the mark detection) fails;
  // a read error must not pass for the end of the input either.
  if (ferror(file)) cannot_read();
  {
    Lexer lexer{input, &std::cout};
    lexer.lex();
  }
  if (ferror(file)) cannot_read();
  if (file != stdin) fclose(file);
  return program_output::finish();
}
