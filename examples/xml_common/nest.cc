// The scanner of xmlnest and xmlnestraw: one outline line per start and
// end tag, indented by the nesting depth, and the balance summary at the
// end. NEST_RULES names the namespace of the program's two rule texts; both
// programs share the actions, xmlnestraw simply having no invalid rule.
#include <cstddef>

#include "lexer.h"
#include "report.h"
#include "rules.h"
#include "tarnik/pattern"
#include "tarnik/scaffold.h"

namespace {

enum Condition { CONTENT = 0, TAG = 1 };

// The nesting depth; it goes negative when end tags outnumber start tags.
int level = 0;

// Shortens the match by its last byte, which the next scan reads again.
void give_back_last_byte(tarnik::Matcher& m) {
  if (m.held != 0) {
    m.text[m.length] = static_cast<char>(m.held);
    m.held = 0;
  }
  m.length -= 1;
  m.current = m.position = static_cast<size_t>(m.text - m.buffer) + m.length;
}

// True stops the scan.
bool act(tarnik::Matcher& m, int condition, int& start_condition, size_t rule) {
  if (condition == CONTENT) {
    switch (rule) {
      case 3:  // "<?name": TAG runs on to the instruction's "?>"
        start_condition = TAG;
        break;
      case 4:  // "<name"
        xml::print_indented(level, m.text + 1, m.length - 1);
        level += 1;
        start_condition = TAG;
        break;
      case 5:  // "</name>": the ">" is left to the next scan, which skips it
        give_back_last_byte(m);
        level -= 1;
        xml::print_indented(level, m.text + 2, m.length - 2);
        break;
      case 7:
        xml::report_invalid_encoding();
        return true;
    }
  } else {
    switch (rule) {
      case 1:  // "/>"
        level -= 1;
        start_condition = CONTENT;
        break;
      case 2:  // "?>"
      case 3:  // ">"
        start_condition = CONTENT;
        break;
      case 7:
        xml::report_invalid_encoding();
        return true;
    }
  }
  return false;
}

}  // namespace

int Lexer::lex() {
  static const tarnik::Pattern content(NEST_RULES::kContent, nullptr);
  static const tarnik::Pattern tag(NEST_RULES::kTag, nullptr);
  static const tarnik::Pattern* const conditions[] = {&content, &tag};
  return tarnik::scaffold::run(
      *this, conditions, nullptr,
      [&](int condition, size_t rule) { return act(*matcher, condition, start_condition, rule); },
      [] { xml::print_summary(level); });
}
