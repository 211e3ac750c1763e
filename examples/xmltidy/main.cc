// xmltidy: copies XML from standard input to standard output, dropping
// comments, shrinking white space inside tags to one blank, quoting
// unquoted attribute values, closing the elements left open inside an end
// tag, and dropping end tags that close nothing. The open elements are kept
// on `tag_stack`. Well-formed input keeps its elements, attributes and text.
#include <cctype>
#include <cstddef>
#include <deque>
#include <iostream>
#include <string>

#include "program_output.h"
#include "report.h"
#include "rules.h"
#include "tarnik/lexer.h"
#include "tarnik/pattern"
#include "tarnik/scaffold.h"

class Lexer : public tarnik::AbstractLexer<tarnik::Matcher> {
 public:
  explicit Lexer(const tarnik::Input& input = tarnik::Input(), std::ostream* os = &std::cout)
      : AbstractLexer(input, os) {}
};

class Tidy : public Lexer {
 public:
  explicit Tidy(const tarnik::Input& input = tarnik::Input(), std::ostream* os = &std::cout)
      : Lexer(input, os) {}
  ~Tidy() override {
    tag_stack.clear();
    tag_stack.shrink_to_fit();
  }
  virtual int lex();

  std::deque<std::string> tag_stack;  // open elements, innermost last

 private:
  enum Condition { CONTENT = 0, TAG = 1 };

  std::ostream& output() { return out != nullptr ? *out : std::cout; }
  void echo() { output().write(matcher->text, static_cast<std::streamsize>(matcher->length)); }
  void start_tag();
  void end_tag();
  void unquoted_value();
  bool content_action(size_t rule);
  bool tag_action(size_t rule);
};

// "<name": the element is open until its end tag, or until the end tag of
// an element around it closes it. An element inside one of its own name is
// nested, as it is in XML, never taken for a sibling.
void Tidy::start_tag() {
  tag_stack.emplace_back(matcher->text + 1, matcher->length - 1);
  echo();
}

// "</name>": closes the elements opened inside the named one, or is dropped
// when no open element has that name. The name is everything between "</"
// and ">", white space included.
void Tidy::end_tag() {
  std::string name(matcher->text + 2, matcher->length - 3);
  bool open = false;
  for (const std::string& entry : tag_stack) {
    if (entry == name) {
      open = true;
      break;
    }
  }
  if (!open) return;
  while (tag_stack.back() != name) {
    output() << "</" << tag_stack.back() << ">" << std::endl;
    tag_stack.pop_back();
  }
  tag_stack.pop_back();
  echo();
}

// "=" and an unquoted value: the ASCII white space after "=" is dropped and
// the value quoted.
void Tidy::unquoted_value() {
  const char* value = matcher->text + 1;
  const char* stop = matcher->text + matcher->length;
  while (value < stop && std::isspace(static_cast<unsigned char>(*value))) ++value;
  output() << "=\"";
  output().write(value, stop - value);
  output() << "\"";
}

bool Tidy::content_action(size_t rule) {
  switch (rule) {
    case 2:  // processing instruction
    case 5:  // any other character
    case 7:  // CDATA section
    case 8:  // document type declaration
      echo();
      break;
    case 3:
      start_tag();
      start_condition = TAG;
      break;
    case 4:
      end_tag();
      break;
    case 6:
      xml::report_invalid_encoding();
      return true;
  }
  return false;
}

bool Tidy::tag_action(size_t rule) {
  switch (rule) {
    case 1:  // "/>": the element this tag opened is already closed
      echo();
      if (!tag_stack.empty()) tag_stack.pop_back();
      start_condition = CONTENT;
      break;
    case 2:  // "?>"
    case 3:  // ">"
      echo();
      start_condition = CONTENT;
      break;
    case 4:
      unquoted_value();
      break;
    case 5:  // quoted value
    case 7:  // any other character, a lone quote too
      echo();
      break;
    case 6:  // a run of white space
      output() << ' ';
      break;
    case 8:
      xml::report_invalid_encoding();
      return true;
  }
  return false;
}

int Tidy::lex() {
  static const tarnik::Pattern content(xmltidy::kContent, nullptr);
  static const tarnik::Pattern tag(xmltidy::kTag, nullptr);
  static const tarnik::Pattern* const conditions[] = {&content, &tag};
  return tarnik::scaffold::run(
      *this, conditions, nullptr,
      [&](int condition, size_t rule) {
        return condition == CONTENT ? content_action(rule) : tag_action(rule);
      },
      [] {});
}

int main() {
  Tidy tidy(tarnik::Input(), &std::cout);
  tidy.lex();
  return program_output::finish();
}
