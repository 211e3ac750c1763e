// The lexer base that every generated lexer class derives from.
//
// An AbstractLexer holds what outlives one matcher: the input, the output
// stream, the start condition, an in-place buffer waiting for the next
// matcher, and the matcher itself, which it owns. Its nested Matcher class
// keeps a back pointer to the lexer, so that the matcher can ask the lexer
// whether an empty read really ends the input. Errors are reported with the
// line and the column of the current match text.
#pragma once

#include <cstddef>
#include <ostream>
#include <stdexcept>
#include <string>

#include "tarnik/input.h"
#include "tarnik/matcher"

namespace tarnik {

namespace detail {

// Column of `text` on the line that starts at `line_begin`: UTF-8 characters
// from 0, a tab advancing by (((tab - 1) & ~col) + 1), the next multiple of
// the tab size when that is a power of two.
size_t lexer_column(const char* line_begin, const char* text, unsigned tab);

// "MESSAGE at LINE:COLUMN", with "lexer error" for a null message.
std::string lexer_error_text(const char* message, size_t line, size_t column);

// An input with no source at all; the scanner replaces it by stdin.
inline bool input_is_empty(const Input& input) {
  return input.cstring == nullptr && input.wstring == nullptr && input.file == nullptr &&
         input.stream == nullptr;
}

}  // namespace detail

template <class M>
class AbstractLexer {
 public:
  // The matcher a lexer makes: a plain matcher that knows its lexer.
  class Matcher : public M {
   public:
    Matcher(const Pattern* pattern, const Input& input, const char* options)
        : M(pattern, input, options) {}
    ~Matcher() override {}
    // An empty read ends the input unless the lexer says it has more.
    bool resume_after_end() override { return lexer->finished_at_end() == 0; }

    AbstractLexer* lexer = nullptr;
  };

  explicit AbstractLexer(const Input& input = Input(), std::ostream* os = nullptr)
      : in(input), out(os) {}
  AbstractLexer(const AbstractLexer&) = delete;
  AbstractLexer& operator=(const AbstractLexer&) = delete;

  virtual ~AbstractLexer() { delete matcher; }

  virtual void set_flag(int value) { flag_value = value; }
  virtual int flag() { return flag_value; }

  // 1: the input ends when it ends. A lexer that switched its input in the
  // meantime returns 0 to have the matcher read again.
  virtual int finished_at_end() { return 1; }

  // A new matcher on the current matcher's pattern, reading `input` from its
  // start; a null option string passes on the current tab size and nothing
  // else. Without a current matcher the new one has no pattern until the
  // caller installs one. The caller owns the result.
  virtual Matcher* create_matcher(const Input& input, const char* options = nullptr) {
    const Pattern* pattern = nullptr;
    char inherited[] = {'T', '=', '8', '\0'};
    if (matcher != nullptr) {
      pattern = matcher->pattern;
      inherited[2] = static_cast<char>('0' + matcher->options.T);
    }
    Matcher* made = new Matcher(pattern, input, options != nullptr ? options : inherited);
    made->lexer = this;
    return made;
  }

  // Throws std::runtime_error "MESSAGE at LINE:COLUMN" for the current match
  // text. Before any matcher exists nothing has been read: line 1, column 0.
  virtual void throw_error(const char* message = nullptr) {
    if (matcher == nullptr) throw std::runtime_error(detail::lexer_error_text(message, 1, 0));
    // line_number() first: it moves line_begin to the start of the text's line.
    size_t line = matcher->line_number();
    size_t column = detail::lexer_column(matcher->line_begin, matcher->text, matcher->options.T);
    throw std::runtime_error(detail::lexer_error_text(message, line, column));
  }

  // Scans base[0 .. size - 2] in place; base[size - 1] is kept for the NUL
  // that terminated_text may write. Adopted at once by a current matcher,
  // otherwise kept for the next one. A size of 0 holds no room for even the
  // NUL, so such a buffer is dropped. The lexer never frees the buffer.
  void buffer(char* base, size_t size) {
    if (matcher == nullptr) {
      given_buffer = base;
      given_size = size;
    } else if (size != 0) {
      matcher->adopt_buffer(base, size);
    }
  }

  Input in;
  std::ostream* out = nullptr;  // null: std::cout
  char* given_buffer = nullptr;
  size_t given_size = 0;  // counts the final NUL byte
  Matcher* matcher = nullptr;
  int start_condition = 0;
  int flag_value = 0;
};

}  // namespace tarnik
