// The scanner of xmltags: every start, empty-element and end tag printed
// whole on a line of its own, indented by the nesting depth, then the
// balance summary. It works on bytes and never checks the encoding.
#include <cstddef>

#include "lexer.h"
#include "report.h"
#include "rules.h"
#include "tarnik/pattern"
#include "tarnik/scaffold.h"

namespace {

// The nesting depth; it goes negative when end tags outnumber start tags.
int level = 0;

}  // namespace

int Lexer::lex() {
  static const tarnik::Pattern rules(xmltags::kRules, nullptr);
  static const tarnik::Pattern* const conditions[] = {&rules};
  return tarnik::scaffold::run(
      *this, conditions, nullptr,
      [&](int, size_t rule) {
        const tarnik::Matcher& m = *matcher;
        switch (rule) {
          case 3:  // empty-element tag
            xml::print_indented(level, m.text, m.length);
            break;
          case 4:  // start tag
            xml::print_indented(level, m.text, m.length);
            level += 1;
            break;
          case 5:  // end tag
            level -= 1;
            xml::print_indented(level, m.text, m.length);
            break;
        }
        return false;
      },
      [] { xml::print_summary(level); });
}
