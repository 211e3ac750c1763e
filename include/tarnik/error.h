// tarnik::regex_error: the exception of the regex compiler. It carries an
// error code and the byte position in the regex, and its text shows the
// position, an excerpt of the regex around it and an arrow with the message
// under the offending character. Also the UTF-8 walk that places the arrow.
#pragma once
#include <cstddef>
#include <stdexcept>
#include <string>

namespace tarnik {

class regex_error : public std::runtime_error {
 public:
  // The codes are part of the public interface; some have a text but are
  // never raised by the compiler.
  enum ErrorCode {
    mismatched_parens = 0,      // "mismatched ( )"
    mismatched_braces = 1,      // "mismatched { }"
    mismatched_brackets = 2,    // "mismatched [ ]"
    mismatched_quotation = 3,   // "mismatched quotation"
    empty_expression = 4,       // "empty expression"
    empty_class = 5,            // "empty character class"
    invalid_class = 6,          // "invalid character class"
    invalid_class_range = 7,    // "invalid character class range"
    invalid_escape = 8,         // "invalid escape"
    invalid_anchor = 9,         // "invalid anchor or boundary"
    invalid_repeat = 10,        // "invalid repeat"
    invalid_quantifier = 11,    // "invalid quantifier"
    invalid_modifier = 12,      // "invalid modifier"
    invalid_collating = 13,     // "invalid collating element"
    invalid_backreference = 14, // "invalid backreference"
    invalid_syntax = 15,        // "invalid syntax"
    exceeds_length = 16,        // "exceeds length limit"
    exceeds_limits = 17,        // "exceeds complexity limits"
    undefined_name = 18,        // "undefined name"
  };

  regex_error(int code, const std::string& regex, size_t pos);
  regex_error(const regex_error&) = default;
  ~regex_error() override;

  // The three-line message for error `code` at byte `pos` of `regex`.
  static std::string message_for_code(int code, const char* regex, size_t pos);
  // The same layout with a message text of the caller's.
  static std::string format_message(const char* message, const char* regex, size_t pos);

  int code;    // one of ErrorCode
  size_t pos;  // as given, not clamped to the regex length
};

// n in decimal.
std::string size_to_string(size_t n);

// The UTF-8 walk over at most n bytes of s, stopping at a NUL: where it ends,
// and how many display columns it covers (characters from U+1F18E up take
// two columns, every other character one).
const char* utf8_advance(const char* s, size_t n);
size_t utf8_columns(const char* s, size_t n);

}  // namespace tarnik
