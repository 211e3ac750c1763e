// The parts of the lexer framework that do not depend on the matcher type:
// the column of a lexer error and the error's text.
#include <cstdint>
#include <sstream>

#include "tarnik/lexer.h"

namespace tarnik {
namespace detail {

size_t lexer_column(const char* line_begin, const char* text, unsigned tab) {
  uint64_t col = 0;
  for (const char* p = line_begin; p < text; ++p) {
    unsigned char b = static_cast<unsigned char>(*p);
    if (b == '\t')
      col += ((static_cast<uint64_t>(tab) - 1) & ~col) + 1;
    else if ((b & 0xC0) != 0x80)  // continuation bytes belong to the character before
      ++col;
  }
  return static_cast<size_t>(col);
}

std::string lexer_error_text(const char* message, size_t line, size_t column) {
  std::ostringstream text;
  text << (message != nullptr ? message : "lexer error") << " at " << line << ":" << column;
  return text.str();
}

}  // namespace detail
}  // namespace tarnik
