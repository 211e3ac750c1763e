// uniflip: converts a text file (or standard input) from any encoding that
// tarnik::Input reads into UTF-8, UTF-16 big-endian or UTF-32 big-endian on
// standard output. A byte-order mark in the input decides its encoding;
// otherwise -f names it. UTF-8 output copies what the input hands out; for
// UTF-16 and UTF-32 the UTF-8 is decoded here, and every malformed part of
// it becomes U+FFFD (0x200000 in UTF-32) without taking the characters
// around it.

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>

#include "tarnik/input.h"

namespace {

struct EncodingName {
  const char* name;
  uint16_t code;
};

const EncodingName encoding_table[] = {
    {"binary", 0},       {"ASCII", 1},        {"UTF-8", 1},        {"UTF-16", 2},
    {"UTF-16BE", 2},     {"UTF-16LE", 3},     {"UTF-32", 4},       {"UTF-32BE", 4},
    {"UTF-32LE", 5},     {"ISO-8859-1", 6},   {"ISO-8869-2", 20},  {"ISO-8869-3", 21},
    {"ISO-8869-4", 22},  {"ISO-8869-5", 23},  {"ISO-8869-6", 24},  {"ISO-8869-7", 25},
    {"ISO-8869-8", 26},  {"ISO-8869-9", 27},  {"ISO-8869-10", 28}, {"ISO-8869-11", 29},
    {"ISO-8869-13", 30}, {"ISO-8869-14", 31}, {"ISO-8869-15", 32}, {"ISO-8869-16", 33},
    {"MAC", 34},         {"MACROMAN", 34},    {"EBCDIC", 10},      {"CP437", 7},
    {"CP850", 8},        {"CP858", 9},        {"CP1250", 11},      {"CP1251", 12},
    {"CP1252", 13},      {"CP1253", 14},      {"CP1254", 15},      {"CP1255", 16},
    {"CP1256", 17},      {"CP1257", 18},      {"CP1258", 19},      {"KOI8-R", 35},
    {"KOI8-U", 36},      {"KOI8-RU", 37},
};
const size_t encoding_count = sizeof encoding_table / sizeof encoding_table[0];
static_assert(sizeof encoding_table / sizeof encoding_table[0] == 42, "42 encoding names");

enum OutputForm { out_utf8 = 0, out_utf16 = 1, out_utf32 = 2 };

struct Bom {
  const char* bytes;
  size_t len;
};
const Bom bom_table[] = {{"\xEF\xBB\xBF", 3}, {"\xFE\xFF", 2}, {"\x00\x00\xFE\xFF", 4}};

const uint32_t invalid = tarnik::invalid_unicode;

[[noreturn]] void help(const char* message, const char* argument) {
  if (message != nullptr) std::cout << "uniflip: " << message << (argument != nullptr ? argument : "") << std::endl;
  std::cout << "Usage: uniflip [-b] [-f ENCODING] [-t ENCODING] [FILE]\n"
               "\n"
               "    -b, --with-bom\n"
               "            Include the UTF BOM in the output.  This is the default for options\n"
               "            -t UTF-16 and -t UTF-32.\n"
               "    -f ENCODING, --from=ENCODING\n"
               "            The input file encoding.  The possible values of ENCODING can be:";
  for (size_t i = 0; i < encoding_count; ++i) {
    if (i > 0) std::cout << ",";
    std::cout << (i % 4 == 0 ? "\n            " : " ") << "`" << encoding_table[i].name << "'";
  }
  std::cout << ".\n"
               "    -t ENCODING, --to=ENCODING\n"
               "            The output file encoding.  The possible values of ENCODING can be:\n"
               "            `UTF-8', `UTF-16', `UTF-32'.\n"
               "    -?, -h, --help\n"
               "            Print a help message.\n"
            << std::endl;
  exit(1);
}

void write_or_die(const void* data, size_t len) {
  if (len > 0 && std::fwrite(data, 1, len, stdout) != len) {
    perror("Cannot write");
    exit(1);
  }
}

// Collects UTF-16 or UTF-32 code units in a block and writes it when full.
template <OutputForm form>
class UnitWriter {
 public:
  void put(uint32_t c) {
    if (end_ > sizeof buf_ - 4) flush();
    unsigned char* p = buf_ + end_;
    if (form == out_utf32) {
      p[0] = static_cast<unsigned char>(c >> 24);
      p[1] = static_cast<unsigned char>(c >> 16);
      p[2] = static_cast<unsigned char>(c >> 8);
      p[3] = static_cast<unsigned char>(c);
      end_ += 4;
    } else if (c < 0x10000) {
      p[0] = static_cast<unsigned char>(c >> 8);
      p[1] = static_cast<unsigned char>(c);
      end_ += 2;
    } else if (c <= 0x10FFFF) {
      uint32_t hi = 0xD800 + ((c - 0x10000) >> 10);
      uint32_t lo = 0xDC00 + ((c - 0x10000) & 0x3FF);
      p[0] = static_cast<unsigned char>(hi >> 8);
      p[1] = static_cast<unsigned char>(hi);
      p[2] = static_cast<unsigned char>(lo >> 8);
      p[3] = static_cast<unsigned char>(lo);
      end_ += 4;
    } else {
      p[0] = 0xFF;  // U+FFFD for the invalid marker
      p[1] = 0xFD;
      end_ += 2;
    }
  }

  void flush() {
    write_or_die(buf_, end_);
    end_ = 0;
  }

 private:
  unsigned char buf_[65536];
  size_t end_ = 0;
};

// Decodes UTF-8 fed in blocks, a malformed sequence giving the marker once
// for each of its maximal parts, as the Unicode standard recommends and
// Python's decoder with errors="replace" does: a lead byte opens a
// character, and every byte after it must fall in the range that keeps the
// sequence a prefix of a shortest form. A byte outside it ends the
// character as invalid and is read anew as the next lead, so a stray
// continuation byte, an overlong form (C0 80) and an encoded surrogate
// (ED A0 80) each give one marker per byte that no valid prefix takes.
// The input's own five-byte marker is read whole when `whole_markers` says
// the UTF-8 comes from a decoder, which writes it for one bad unit.
template <class Writer>
class Utf8Decoder {
 public:
  Utf8Decoder(Writer& out, bool whole_markers) : out_(out), whole_markers_(whole_markers) {}

  void feed(const unsigned char* p, size_t n) {
    size_t i = 0;
    while (i < n) {
      unsigned char x = p[i];
      if (need_ == 0) {
        ++i;
        if (x < 0x80)
          out_.put(x);
        else
          start(x);
      } else if (x < low_ || x > high_) {
        out_.put(invalid);  // x is not consumed: it starts the next character
        need_ = 0;
      } else {
        ++i;
        value_ = (value_ << 6) | (x & 0x3Fu);
        low_ = 0x80;
        high_ = 0xBF;
        if (--need_ == 0) out_.put(marker_ ? invalid : value_);
      }
    }
  }

  void finish() {
    if (need_ != 0) out_.put(invalid);  // a truncated character
    need_ = 0;
  }

 private:
  // Opens the character of lead byte x: how many continuation bytes it
  // needs and the range of the first one.
  void start(unsigned char x) {
    marker_ = false;
    low_ = 0x80;
    high_ = 0xBF;
    if (x >= 0xC2 && x <= 0xDF) {
      need_ = 1;
      value_ = x & 0x1Fu;
    } else if (x >= 0xE0 && x <= 0xEF) {
      need_ = 2;
      value_ = x & 0x0Fu;
      if (x == 0xE0) low_ = 0xA0;   // no overlong form
      if (x == 0xED) high_ = 0x9F;  // no surrogate
    } else if (x >= 0xF0 && x <= 0xF4) {
      need_ = 3;
      value_ = x & 0x07u;
      if (x == 0xF0) low_ = 0x90;   // no overlong form
      if (x == 0xF4) high_ = 0x8F;  // nothing above 10FFFF
    } else if (x == 0xF8 && whole_markers_) {
      need_ = 4;
      marker_ = true;
    } else {
      out_.put(invalid);  // a continuation byte without lead, C0, C1, F5 to FF
    }
  }

  Writer& out_;
  const bool whole_markers_;
  size_t need_ = 0;  // continuation bytes still to come
  unsigned char low_ = 0x80, high_ = 0xBF;
  uint32_t value_ = 0;
  bool marker_ = false;
};

// Whole blocks go through the decoder, which keeps a character that
// straddles two blocks: the same result as reading byte by byte.
template <OutputForm form>
void write_units(tarnik::Input& input, char* block, size_t size) {
  static UnitWriter<form> units;
  bool decoded = input.encoding >= tarnik::Input::utf16be && input.encoding <= tarnik::Input::custom;
  Utf8Decoder<UnitWriter<form>> decoder(units, decoded);
  size_t n;
  while ((n = input.get(block, size)) > 0) decoder.feed(reinterpret_cast<unsigned char*>(block), n);
  decoder.finish();
  units.flush();
}

// The value of the option letter before rest: rest without one leading '=',
// or the next argument when rest is empty.
const char* option_value(int argc, char** argv, int* i, const char* rest, const char* missing) {
  if (*rest != '\0') return *rest == '=' ? rest + 1 : rest;
  if (*i + 1 >= argc) help(missing, nullptr);
  return argv[++*i];
}

}  // namespace

int main(int argc, char** argv) {
  bool with_bom = false;
  const char* from_encoding = nullptr;
  const char* to_encoding = nullptr;
  const char* file_argument = nullptr;

  for (int i = 1; i < argc; ++i) {
    const char* arg = argv[i];
    if (arg[0] == '-' && arg[1] != '\0') {
      for (const char* p = arg + 1; *p != '\0'; ++p) {
        if (*p == 'b') {
          with_bom = true;
        } else if (*p == 'f') {
          from_encoding = option_value(argc, argv, &i, p + 1, "missing code for option -f");
          break;
        } else if (*p == 't') {
          to_encoding = option_value(argc, argv, &i, p + 1, "missing code for option -t");
          break;
        } else if (*p == 'h' || *p == '?') {
          help(nullptr, nullptr);
        } else if (*p == '-') {
          const char* name = p + 1;
          if (std::strncmp(name, "from=", 5) == 0)
            from_encoding = name + 5;
          else if (std::strncmp(name, "to=", 3) == 0)
            to_encoding = name + 3;
          else if (std::strcmp(name, "with-bom") == 0)
            with_bom = true;
          else if (std::strcmp(name, "help") == 0)
            help(nullptr, nullptr);
          else
            help("invalid option --", name);
          break;
        } else {
          help("invalid option -", p);
        }
      }
    } else {
      if (file_argument != nullptr) help("one input file argument can be specified, also found ", arg);
      file_argument = arg;
    }
  }

  uint16_t input_code = 0;
  if (from_encoding != nullptr) {
    size_t row = 0;
    while (row < encoding_count && std::strcmp(encoding_table[row].name, from_encoding) != 0) ++row;
    if (row == encoding_count) help("invalid --from value", nullptr);
    input_code = encoding_table[row].code;
  }

  OutputForm form = out_utf8;
  if (to_encoding == nullptr || std::strcmp(to_encoding, "UTF-8") == 0) {
    form = out_utf8;
  } else if (std::strcmp(to_encoding, "UTF-16") == 0) {
    form = out_utf16;
    with_bom = true;
  } else if (std::strcmp(to_encoding, "UTF-32") == 0) {
    form = out_utf32;
    with_bom = true;
  } else {
    help("invalid --to value", nullptr);
  }

  FILE* file = stdin;
  if (file_argument != nullptr && std::strcmp(file_argument, "-") != 0) {
    file = std::fopen(file_argument, "r");
    if (file == nullptr) {
      perror("Cannot open file for reading");
      exit(1);
    }
  }

  tarnik::Input input(file);
  if (input.encoding == tarnik::Input::binary) input.set_file_encoding(input_code);

  if (with_bom) write_or_die(bom_table[form].bytes, bom_table[form].len);

  static char block[16384];
  if (form == out_utf8) {
    while (input.good()) {
      size_t n = input.get(block, sizeof block);
      if (n == 0) break;
      write_or_die(block, n);
    }
  } else if (form == out_utf16) {
    write_units<out_utf16>(input, block, sizeof block);
  } else {
    write_units<out_utf32>(input, block, sizeof block);
  }

  // A read error must not pass for the end of the input.
  if (std::ferror(file)) {
    perror("Cannot open file for reading");
    exit(1);
  }
  if (file != stdin) std::fclose(file);
  if (std::fflush(stdout) != 0) {
    perror("Cannot write");
    exit(1);
  }
  exit(0);
}
