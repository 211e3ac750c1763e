// uniflip: converts a text file (or standard input) from any encoding that
// tarnik::Input reads into UTF-8, UTF-16 big-endian or UTF-32 big-endian on
// standard output. A byte-order mark in the input decides its encoding;
// otherwise -f names it. UTF-8 output copies what the input hands out; for
// UTF-16 and UTF-32 the UTF-8 is decoded here, one lead byte and its
// continuation bytes at a time, so a malformed sequence costs one character
// and never the characters around it.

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

// Decodes UTF-8 fed in blocks: a lead byte from C0 on gathers the
// continuation bytes after it; the first byte that is none starts the next
// character. Continuation bytes beyond those a lead calls for are dropped.
template <class Writer>
class Utf8Decoder {
 public:
  explicit Utf8Decoder(Writer& out) : out_(out) {}

  void feed(const unsigned char* p, size_t n) {
    for (size_t i = 0; i < n; ++i) {
      unsigned char x = p[i];
      if (lead_ == 0) {
        // Fast path: ASCII, and two- and three-byte forms whose end is
        // seen in this block (the byte after them is no continuation).
        if (x < 0x80) {
          out_.put(x);
          continue;
        }
        if (x >= 0xC2 && x < 0xE0 && i + 2 < n && is_cont(p[i + 1]) && !is_cont(p[i + 2])) {
          out_.put(((x & 0x1Fu) << 6) | (p[i + 1] & 0x3Fu));
          i += 1;
          continue;
        }
        if (x >= 0xE0 && x < 0xF0 && i + 3 < n && is_cont(p[i + 1]) && is_cont(p[i + 2]) && !is_cont(p[i + 3]) &&
            (x != 0xE0 || p[i + 1] >= 0xA0)) {
          out_.put(((x & 0x0Fu) << 12) | ((p[i + 1] & 0x3Fu) << 6) | (p[i + 2] & 0x3Fu));
          i += 2;
          continue;
        }
      } else {
        if ((x & 0xC0) == 0x80) {
          if (count_ < 3) cont_[count_] = x;
          ++count_;
          continue;
        }
        out_.put(character());
        lead_ = 0;
      }
      if (x < 0x80)
        out_.put(x);
      else if (x < 0xC0)
        out_.put(invalid);
      else {
        lead_ = x;
        count_ = 0;
      }
    }
  }

  void finish() {
    if (lead_ != 0) out_.put(character());
    lead_ = 0;
  }

 private:
  static bool is_cont(unsigned char b) { return (b & 0xC0) == 0x80; }

  uint32_t character() const {
    uint32_t b0 = lead_, b1 = cont_[0], b2 = cont_[1], b3 = cont_[2];
    if (b0 < 0xC2) return b0 == 0xC0 && count_ >= 1 && b1 == 0x80 ? 0 : invalid;
    if (b0 < 0xE0) return count_ >= 1 ? ((b0 & 0x1F) << 6) | (b1 & 0x3F) : invalid;
    if (b0 < 0xF0) {
      if (count_ < 2 || (b0 == 0xE0 && b1 < 0xA0)) return invalid;
      return ((b0 & 0x0F) << 12) | ((b1 & 0x3F) << 6) | (b2 & 0x3F);
    }
    if (b0 < 0xF5) {
      if (count_ < 3 || (b0 == 0xF0 && b1 < 0x90) || (b0 == 0xF4 && b1 > 0x8F)) return invalid;
      return ((b0 & 0x07) << 18) | ((b1 & 0x3F) << 12) | ((b2 & 0x3F) << 6) | (b3 & 0x3F);
    }
    return invalid;
  }

  Writer& out_;
  unsigned char lead_ = 0;
  unsigned char cont_[3] = {};
  size_t count_ = 0;
};

// Whole blocks go through the decoder, which keeps a character that
// straddles two blocks: the same result as reading byte by byte.
template <OutputForm form>
void write_units(tarnik::Input& input, char* block, size_t size) {
  static UnitWriter<form> units;
  Utf8Decoder<UnitWriter<form>> decoder(units);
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
