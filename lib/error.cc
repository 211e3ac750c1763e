// Regex errors: the message table, the three-line message (position, excerpt,
// arrow) and the pattern's reporting hook. The excerpt is cut at multiples of
// 40 bytes with 20 bytes of left context, moved back to a character start,
// and the arrow's column is counted in display columns by the UTF-8 walk.
#include <cstdio>
#include <cstring>
#include <iostream>

#include "tarnik/error.h"
#include "tarnik/pattern"

namespace tarnik {

namespace {

const char* const message_table[] = {
    "mismatched ( )",
    "mismatched { }",
    "mismatched [ ]",
    "mismatched quotation",
    "empty expression",
    "empty character class",
    "invalid character class",
    "invalid character class range",
    "invalid escape",
    "invalid anchor or boundary",
    "invalid repeat",
    "invalid quantifier",
    "invalid modifier",
    "invalid collating element",
    "invalid backreference",
    "invalid syntax",
    "exceeds length limit",
    "exceeds complexity limits",
    "undefined name",
};

const int message_count = sizeof(message_table) / sizeof(message_table[0]);

bool is_continuation(unsigned char c) { return (c & 0xC0) == 0x80; }

// A character from U+1F18E up, which terminals show two columns wide: a lead
// byte above 0xF0, or 0xF0 followed by at least 0x9F 0x86 0x8E. The tests
// stop at the first byte that decides, so they never read past a NUL.
bool starts_wide(const unsigned char* p) {
  if (p[0] > 0xF0)
    return true;
  if (p[0] != 0xF0)
    return false;
  if (p[1] != 0x9F)
    return p[1] > 0x9F;
  if (p[2] != 0x86)
    return p[2] > 0x86;
  return p[3] >= 0x8E;
}

// One walk for both utf8_advance and utf8_columns: at most n bytes, up to a
// NUL.
const char* utf8_walk(const char* s, size_t n, size_t* columns) {
  const unsigned char* p = reinterpret_cast<const unsigned char*>(s);
  size_t cols = 0;
  while (n > 0 && *p != 0) {
    if (*p < 0x80) {
      ++p;
      --n;
      ++cols;
    } else if (starts_wide(p)) {
      if (n < 4) {
        // No room for the whole character: it ends the walk as one column.
        ++p;
        ++cols;
        break;
      }
      ++p;
      for (int k = 0; k < 3 && *p != 0; ++k)
        ++p;
      n -= 4;
      cols += 2;
    } else {
      ++p;
      --n;
      ++cols;
      while (n > 0 && is_continuation(*p)) {
        ++p;
        --n;
      }
    }
  }
  *columns = cols;
  return reinterpret_cast<const char*>(p);
}

}  // namespace

std::string size_to_string(size_t n) {
  char buf[24];
  std::snprintf(buf, sizeof(buf), "%zu", n);
  return buf;
}

const char* utf8_advance(const char* s, size_t n) {
  size_t cols;
  return utf8_walk(s, n, &cols);
}

size_t utf8_columns(const char* s, size_t n) {
  size_t cols;
  utf8_walk(s, n, &cols);
  return cols;
}

regex_error::regex_error(int code, const std::string& regex, size_t pos)
    : std::runtime_error(message_for_code(code, regex.c_str(), pos)), code(code), pos(pos) {}

regex_error::~regex_error() = default;

std::string regex_error::message_for_code(int code, const char* regex, size_t pos) {
  // A code outside the table would read past it; such a code has no text.
  const char* text = code >= 0 && code < message_count ? message_table[code] : "";
  return format_message(text, regex, pos);
}

std::string regex_error::format_message(const char* message, const char* regex, size_t pos) {
  size_t length = std::strlen(regex);
  size_t at = pos < length ? pos : length;
  size_t start = 0;
  size_t column = at % 40;  // in bytes from the excerpt start
  if (at >= 40) {
    start = at / 40 * 40 - 20;
    column += 20;
  }
  while (start > 0 && is_continuation(static_cast<unsigned char>(regex[start]))) {
    --start;
    ++column;
  }
  const char* excerpt = regex + start;
  const char* excerpt_end = utf8_advance(excerpt, 79);
  size_t width = utf8_columns(excerpt, column);
  size_t text_len = std::strlen(message);

  std::string out = "error in regex at position ";
  out += size_to_string(at);
  out += "\n";
  out.append(excerpt, excerpt_end);
  out += "\n";
  if (width >= text_len + 4) {
    // The text stands left of the column, the slash just before it.
    out.append(width - text_len - 4, ' ');
    out += message;
    out += "___/\n";
  } else {
    out.append(width, ' ');
    out += "\\___";
    out += message;
    out += "\n";
  }
  return out;
}

void Pattern::report_error(int code, size_t pos) {
  regex_error err(code, regex, pos);
  if (options.w)
    std::cerr << err.what();
  if (code == regex_error::exceeds_limits || options.r)
    throw err;
}

}  // namespace tarnik
