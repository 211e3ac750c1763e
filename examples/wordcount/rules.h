// What wordcount and wordcountflex are both built from: one start
// condition with three rules (line end, word, any other byte), their
// counting actions, the line printed at the end of input, and the scanner
// body that both lexer classes run.
#pragma once

#include <cstddef>
#include <cstdint>
#include <iomanip>
#include <iostream>
#include <ostream>

#include "tarnik/pattern"
#include "tarnik/scaffold.h"

namespace wordcount {

// Rule 1: LF or CR LF. Rule 2: a run of bytes other than tab, LF, CR and
// space. Rule 3: any other byte (tab, space, a CR not followed by LF).
constexpr const char kRules[] = R"re((?m)((?:\r?\n))|((?:[^\x09\x0a\x0d\x20])+)|(.))re";

// The actions of the three rules on a lexer class holding the counters
// `chars`, `words` and `lines`. Never leaves the scanner.
template <class Counters>
bool count(Counters& counters, size_t rule, size_t length) {
  switch (rule) {
    case 1:
      counters.lines += 1;
      counters.chars += static_cast<int64_t>(length);
      break;
    case 2:
      counters.words += 1;
      counters.chars += static_cast<int64_t>(length);
      break;
    case 3:
      counters.chars += 1;
      break;
  }
  return false;
}

// The end-of-input action: the three counts right-aligned in 8 columns,
// a blank always standing between two of them so that counts of 8 digits
// and more stay apart.
template <class Counters>
void print(std::ostream& os, const Counters& counters) {
  os << std::setw(8) << counters.lines << ' ' << std::setw(7) << counters.words << ' '
     << std::setw(7) << counters.chars << std::endl;
}

// The scanner: the rules are compiled at the first call. `lexer` is the
// generated yyFlexLexer part of the lexer object, `counters` the object.
template <class Lexer, class Counters>
int scan(Lexer& lexer, Counters& counters) {
  static const tarnik::Pattern rules(kRules, nullptr);
  static const tarnik::Pattern* const conditions[] = {&rules};
  return tarnik::scaffold::run(
      lexer, conditions, nullptr,
      [&](int, size_t rule) { return count(counters, rule, lexer.matcher->length); },
      [&] { print(lexer.out != nullptr ? *lexer.out : std::cout, counters); });
}

}  // namespace wordcount
