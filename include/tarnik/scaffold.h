// The scanner scaffold that every generated lexer class runs on.
//
// A generated scanner keeps one static pattern per start condition and hands
// them to scaffold::run together with its rule actions. run makes the
// lexer's matcher on the first call, then loops: install the condition's
// pattern, scan one token, and dispatch on the rule number. Rule number 0
// means no rule matched here: one character is echoed to the output, or, at
// the end of the input, the end-of-input action runs and the scanner returns.
//
//   int Lexer::lex() {
//     static const tarnik::Pattern rules(REGEX, nullptr);
//     static const tarnik::Pattern* const conditions[] = {&rules};
//     return tarnik::scaffold::run(*this, conditions, nullptr,
//         [&](int condition, size_t rule) { switch (rule) { ... } return false; },
//         [&] { ... });
//   }
//
// The action callback returns true to leave the scanner (which then returns
// 0), false to scan on. Rule numbers without an action fall through to
// false. A lexer class derived non-publicly from the generated class passes
// the generated class as the lexer, e.g. static_cast<yyFlexLexer&>(*this).
#pragma once

#include <cstddef>
#include <cstdio>
#include <iostream>
#include <type_traits>
#include <typeinfo>

#include "tarnik/flexlexer.h"

namespace tarnik {
namespace scaffold {

namespace detail {
// Tells lexers on the yyFlexLexer interface from those on the bare base.
template <class M>
constexpr bool flex_interface(const FlexLexer<M>*) {
  return true;
}
constexpr bool flex_interface(const void*) { return false; }

// One scan, as the matcher's scan member makes it. A matcher of exactly
// the class the scaffold makes (E), when that class does not override
// match, scans inline, so the row loop and the token loop share their
// registers (`at`, the position the last scan left, among them); any
// other gets the virtual call. One type_info object per type in a program
// makes the pointer test exact; where a type had two, the test would only
// fail and take the virtual call.
template <class E, class M>
size_t scan(M& m, size_t& at) {
  constexpr bool plain = std::is_same<decltype(&E::match), size_t (Matcher::*)(int)>::value;
  if (plain && &typeid(m) == &typeid(E)) return m.scan_token(at);
  return m.match(Matcher::scan_method);
}
}  // namespace detail

// Makes the lexer's matcher when it has none: over the first condition's
// pattern and a copy of the lexer's input, which becomes stdin when it is
// empty and no in-place buffer waits. A waiting buffer is adopted; one of
// size 0 is dropped.
template <class L>
void ensure_matcher(L& lexer, const Pattern& first, const char* options) {
  if (lexer.matcher != nullptr) return;
  if (tarnik::detail::input_is_empty(lexer.in) && lexer.given_buffer == nullptr)
    lexer.in = Input(stdin);
  auto* made = new typename L::Matcher(&first, lexer.in, options);
  made->lexer = &lexer;
  lexer.matcher = made;
  if (lexer.given_buffer != nullptr) {
    if (lexer.given_size != 0) made->adopt_buffer(lexer.given_buffer, lexer.given_size);
    lexer.given_buffer = nullptr;
    lexer.given_size = 0;
  }
}

// Consumes the next character unmatched and copies it to the output. The
// byte at the end of the match text may be a NUL put there by
// terminated_text; the byte it replaced is echoed.
template <class L>
void echo(L& lexer) {
  auto& m = *lexer.matcher;
  if constexpr (detail::flex_interface(static_cast<L*>(nullptr))) {
    int c = static_cast<unsigned char>(m.buffer[m.position]);
    if (m.held != 0 && m.buffer + m.position == m.text + m.length) c = m.held;
    m.position += 1;
    m.previous = c;
    m.current = m.position;
    char byte = static_cast<char>(c);
    lexer.write_output(&byte, 1);
  } else {
    int c = m.next_char();
    (lexer.out != nullptr ? lexer.out : &std::cout)->put(static_cast<char>(c));
  }
}

// A switch of input that the end-of-input hook made while a token was in
// progress: true when scanning goes on in the new input.
template <class L>
bool take_waiting_switch(L& lexer) {
  if constexpr (detail::flex_interface(static_cast<L*>(nullptr)))
    return lexer.take_waiting_switch();
  else
    return false;
}

// After a scan that matched nothing: echoes one character and returns false,
// or returns true when the input has ended. Reads more input when the
// buffered bytes are used up, never more than the buffer's free room. At
// the end, an input that the end-of-input hook switched to is taken up
// (false, nothing echoed).
template <class L>
bool end_of_input(L& lexer) {
  auto& m = *lexer.matcher;
  for (;;) {
    if (m.position < m.end) {
      echo(lexer);
      return false;
    }
    if (!m.at_end) {
      if (m.end + m.block + 1 >= m.capacity) m.grow(0x40000);
      size_t room = m.capacity - m.end - 1;
      size_t ask = m.block != 0 && m.block < room ? m.block : room;
      m.end += m.get(m.buffer + m.end, ask);
      if (m.position < m.end) continue;  // echo on the next turn
      if (m.resume_after_end()) continue;
      m.at_end = true;
    }
    return !take_waiting_switch(lexer);
  }
}

// The scanner loop over N start conditions. With more than one condition, a
// start condition out of range is reset to 0 and the condition's pattern is
// installed before every scan (a pointer comparison when it is in place).
template <class L, size_t N, class Actions, class AtEnd>
int run(L& lexer, const Pattern* const (&conditions)[N], const char* options, Actions&& actions,
        AtEnd&& at_end) {
  static_assert(N > 0, "a scanner has at least one start condition");
  ensure_matcher(lexer, *conditions[0], options);
  size_t at = lexer.matcher->position;
  for (;;) {
    int condition = 0;
    if (N > 1) {
      if (lexer.start_condition < 0 || static_cast<size_t>(lexer.start_condition) >= N)
        lexer.start_condition = 0;
      condition = lexer.start_condition;
      lexer.matcher->set_pattern(*conditions[condition]);
    }
    size_t rule = detail::scan<typename L::Matcher>(*lexer.matcher, at);
    if (rule != 0) {
      if (actions(condition, rule)) return 0;
    } else if (end_of_input(lexer)) {
      at_end();
      return 0;
    } else {
      at = lexer.matcher->position;
    }
  }
}

}  // namespace scaffold
}  // namespace tarnik
