// tarnik::Input: one source of text (a byte string, a wide string, a C stream
// or a standard stream) handed out as UTF-8 in blocks of any size. A C stream
// is examined for a byte-order mark when the input is made, then decoded from
// UTF-16, UTF-32, Latin-1 or a 256-entry code page. The input is a plain value:
// copies read on by themselves and it owns none of the objects it points to.
// Characters whose UTF-8 form straddles the end of a request wait in `pending`.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <istream>
#include <string>

namespace tarnik {

// Stands for every unit that is no valid code point; written in UTF-8 as the
// five bytes F8 88 80 80 80.
constexpr int invalid_unicode = 0x200000;

// Writes the UTF-8 form of c (taken as unsigned) at out; returns its length,
// 1 to 5 (5 for values at or above 0x110000, written as the invalid marker).
size_t utf8_encode(int c, char* out);

class Input {
 public:
  // Asked whether to read a C stream again after a failed read: non-zero
  // reads again, 0 ends the input.
  class RetryHandler {
   public:
    virtual ~RetryHandler() {}
    virtual int retry() = 0;
  };

  // Encoding of a C stream source. Codes above `custom` read plain bytes.
  enum EncodingCode : uint16_t {
    binary = 0,   // plain bytes; also the code when no byte-order mark was found
    utf8 = 1,
    utf16be = 2,
    utf16le = 3,
    utf32be = 4,
    utf32le = 5,
    latin1 = 6,   // ISO-8859-1, computed
    cp437 = 7,    // codes 7 to 37 use charset_tables[code - 7]
    cp850 = 8,
    cp858 = 9,
    ebcdic = 10,
    cp1250 = 11,
    cp1251 = 12,
    cp1252 = 13,
    cp1253 = 14,
    cp1254 = 15,
    cp1255 = 16,
    cp1256 = 17,
    cp1257 = 18,
    cp1258 = 19,
    iso8859_2 = 20,
    iso8859_3 = 21,
    iso8859_4 = 22,
    iso8859_5 = 23,
    iso8859_6 = 24,
    iso8859_7 = 25,
    iso8859_8 = 26,
    iso8859_9 = 27,
    iso8859_10 = 28,
    iso8859_11 = 29,
    iso8859_13 = 30,
    iso8859_14 = 31,
    iso8859_15 = 32,
    iso8859_16 = 33,
    macroman = 34,
    koi8_r = 35,
    koi8_u = 36,
    koi8_ru = 37,
    custom = 38,  // the table passed to set_file_encoding
  };

  static constexpr int charset_count = 31;
  // The built-in code pages: byte b of code c decodes to charset_tables[c - 7][b].
  static const uint16_t charset_tables[charset_count][256];

  // Room for the longest run of UTF-8 that may wait here: re-decoding four
  // bytes read by byte-order-mark detection through a table of three-byte
  // characters (12), or two UTF-16 markers (10).
  static constexpr size_t pending_size = 12;

  Input() {}
  Input(const char* s) : cstring(s), size(s != nullptr ? std::strlen(s) : 0) {}
  Input(const std::string& s) : cstring(s.data()), size(s.size()) {}
  Input(const wchar_t* w) : wstring(w) {}
  Input(const std::wstring& w) : wstring(w.c_str()) {}
  Input(FILE* f) : file(f) {
    if (f != nullptr) detect_bom();
  }
  Input(std::istream& is) : stream(&is) {}

  // Copies up to n bytes of UTF-8 into s and returns how many; 0 means the
  // input has ended (or n was 0). Fills the whole request while input remains.
  size_t get(char* s, size_t n);

  // True while more input may come.
  bool good() const;

  // Byte-order-mark detection of a fresh C stream input; the argument is unused.
  void detect_bom(int unused = 0);

  // Set `size` to the UTF-8 length still to come (pending bytes not counted).
  void measure_wide_string();
  void measure_file();
  void measure_stream();

  // Reads up to n bytes of UTF-8 decoded from `file`; 0 at end or on error.
  size_t file_read(char* s, size_t n);

  // Switches the encoding of a C stream source before its first read; the
  // bytes that detection read are decoded anew in the new encoding. `page`
  // is the 256-entry table for code `custom`, otherwise unused.
  void set_file_encoding(uint16_t code, const uint16_t* page = nullptr);

  const char* cstring = nullptr;
  const wchar_t* wstring = nullptr;
  FILE* file = nullptr;
  std::istream* stream = nullptr;
  size_t size = 0;
  char pending[pending_size] = {};
  uint16_t pending_index = 0;
  uint16_t pending_count = 0;
  uint16_t encoding = binary;
  const uint16_t* code_page = nullptr;
  RetryHandler* retry_handler = nullptr;
  // A UTF-16 unit already read from `file` that follows a high surrogate it
  // does not pair with; it is decoded on its own next. 0 when none, else the
  // unit plus 0x10000.
  uint32_t held_unit = 0;
};

}  // namespace tarnik
