// Tests of the decoding readers: UTF-16, UTF-32, Latin-1 and code pages read
// from C streams in requests of every size, re-decoding of the bytes that
// byte-order-mark detection read, the pending area, and random files decoded
// by the reader against a plain unit-by-unit decoder written here.

#include <random>

#include "input_helpers.h"

using input_test::bytes;
using input_test::file_of;
using input_test::hex;
using input_test::read_all;
using tarnik::Input;

namespace {

#define MARKER "F8 88 80 80 80"

// Every byte b decodes to U+2000 + b: three bytes of UTF-8 for each byte.
const uint16_t* three_byte_table() {
  static uint16_t table[256];
  for (int b = 0; b < 256; ++b) table[b] = static_cast<uint16_t>(0x2000 + b);
  return table;
}

struct DecodeCase {
  uint16_t code;  // set with set_file_encoding after detection found no mark
  const char* file;
  const char* expected;
  const uint16_t* table = nullptr;
};

const DecodeCase decode_cases[] = {
    {Input::utf16le, "41 00 E9 00", "41 C3 A9"},
    {Input::utf16be, "20 AC", "E2 82 AC"},
    {Input::utf16be, "D8 3D DE 00", "F0 9F 98 80"},
    // A high surrogate that does not pair gives the marker, and the unit
    // after it is decoded on its own.
    {Input::utf16be, "D8 00 00 41", MARKER " 41"},
    {Input::utf16be, "D8 00 D8 00 DC 00 00 42", MARKER " F0 90 80 80 42"},
    {Input::utf16be, "D8 00 D8 00 D8 00 00 43", MARKER " " MARKER " " MARKER " 43"},
    {Input::utf16be, "D8 00", MARKER},
    {Input::utf16be, "D8 00 DC", MARKER},
    {Input::utf16be, "DC 00", MARKER},
    // An incomplete last unit is one more marker, unless a high surrogate
    // before it already stands for both.
    {Input::utf16be, "00 41 00", "41 " MARKER},
    {Input::utf16le, "41", MARKER},
    {Input::utf16le, "41 00 00 D8 41", "41 " MARKER},
    {Input::utf16be, "D8 00 D8 00 41", MARKER " " MARKER},
    {Input::utf16be, "DC 00 41", MARKER " " MARKER},
    {Input::utf16be, "00 41 00 42", "41 42"},
    {Input::utf16le, "FF 00 41 00", "C3 BF 41"},
    {Input::utf16be, "00 00 D8 3D DE 00", "00 F0 9F 98 80"},
    {Input::utf16be, "00 00 D8 00 D8 00 DC 00", "00 " MARKER " F0 90 80 80"},
    {Input::utf16be, "EF BB D8 00 00 41", "EE BE BB " MARKER " 41"},
    {Input::utf16le, "00 00 00 D8 00 D8 00 DC", "00 " MARKER " F0 90 80 80"},
    {Input::utf32be, "00 00 00 41 00 11 00 00", "41 " MARKER},
    {Input::utf32le, "FF FF FF FF 00 00 00 80", MARKER " " MARKER},
    {Input::utf32be, "00 00 D8 00", MARKER},  // a surrogate is no code point
    {Input::utf32le, "FF DF 00 00 41 00 00 00", MARKER " 41"},
    {Input::utf32be, "00 00 00 41 00 00 00 42", "41 42"},
    {Input::utf32be, "00 00 00 41 00 00", "41 " MARKER},
    {Input::utf32le, "FF 00 00", MARKER},
    {Input::latin1, "E9", "C3 A9"},
    {Input::latin1, "FF 41", "C3 BF 41"},
    {Input::latin1, "00 00 00 FF 80", "00 00 00 C3 BF C2 80"},
    {Input::cp1252, "80 81", "E2 82 AC C2 81"},
    {Input::ebcdic, "C1 F0", "41 30"},
    {Input::macroman, "0D DB", "0A E2 82 AC"},
    {Input::cp437, "0A", "E2 97 99"},
    {Input::cp437, "EF BB B0", "E2 88 A9 E2 95 97 E2 96 91"},
    {Input::cp1251, "C0 A5", "D0 90 D2 90"},
    {Input::iso8859_6, "DA", "D8 BA"},
    {Input::custom, "00 00 00 41 42", "E2 80 80 E2 80 80 E2 80 80 E2 81 81 E2 81 82", three_byte_table()},
    {Input::custom, "FF FE 41", "E2 83 BF E2 83 BE E2 81 81", three_byte_table()},
    {Input::custom, "FF FE 41", "FF FE 41"},  // no table: plain bytes
    {Input::binary, "FF FE 41", "FF FE 41"},
    {Input::utf8, "EF BB 41", "EF BB 41"},
    {99, "00 00 00 41 C3", "00 00 00 41 C3"},
};

TEST(FileRead, EveryEncodingAtEveryRequestSize) {
  for (const DecodeCase& c : decode_cases) {
    for (size_t n : {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 13, 16, 4096}) {
      FILE* f = file_of(bytes(c.file));
      ASSERT_NE(f, nullptr);
      Input in(f);
      ASSERT_EQ(in.encoding, Input::binary) << c.file;
      in.set_file_encoding(c.code, c.table);
      ASSERT_LE(in.pending_count, Input::pending_size);
      EXPECT_EQ(hex(read_all(in, n)), c.expected) << "code " << c.code << ", file " << c.file << ", n = " << n;
      std::fclose(f);
    }
  }
}

TEST(SetFileEncoding, PendingHoldsTheLongestRedecoding) {
  // Four raw bytes through a table of three-byte characters: 12 bytes.
  FILE* f = file_of(bytes("00 00 00 41"));
  Input in(f);
  ASSERT_EQ(in.pending_count, 4);
  in.set_file_encoding(Input::custom, three_byte_table());
  EXPECT_EQ(in.pending_count, 12);
  EXPECT_EQ(in.pending_index, 0);
  std::fclose(f);
}

TEST(SetFileEncoding, NoRedecodingAfterAMark) {
  FILE* f = file_of(bytes("FE FF 00 41 C3 A9"));
  Input in(f);
  ASSERT_EQ(in.encoding, Input::utf16be);
  in.set_file_encoding(Input::utf8);
  EXPECT_EQ(in.encoding, Input::utf8);
  EXPECT_EQ(hex(read_all(in, 4)), "00 41 C3 A9");
  std::fclose(f);

  // The first UTF-16LE unit was decoded by detection; it stays as it is.
  FILE* g = file_of(bytes("FF FE E9 00 41"));
  Input le(g);
  le.set_file_encoding(Input::latin1);
  EXPECT_EQ(hex(read_all(le, 4)), "C3 A9 41");
  std::fclose(g);

  // Same code again, or no file: nothing happens.
  FILE* h = file_of(bytes("41 42"));
  Input same(h);
  same.size = 7;
  same.set_file_encoding(Input::binary);
  EXPECT_EQ(same.size, 7u);
  std::fclose(h);
  Input none("x");
  none.set_file_encoding(Input::utf16be);
  EXPECT_EQ(none.encoding, Input::binary);
}

TEST(FileRead, CodePageWithoutTableReadsPlainBytes) {
  FILE* f = file_of(bytes("41 80 FF"));
  Input in(f);
  in.encoding = Input::custom;  // set by hand, without set_file_encoding
  EXPECT_EQ(hex(read_all(in, 2)), "41 80 FF");
  std::fclose(f);
}

TEST(FileRead, PendingBytesAdvanceAsTheyAreHandedOut) {
  FILE* f = file_of(bytes("DC 00 00 41"));
  Input in(f);
  in.set_file_encoding(Input::utf16be);  // re-decoding leaves the marker and A pending
  ASSERT_EQ(in.pending_count, 6);
  char b[1];
  const char* marker_bytes = "\xF8\x88\x80\x80\x80";
  for (int i = 0; i < 5; ++i) {
    ASSERT_EQ(in.get(b, 1), 1u);
    EXPECT_EQ(b[0], marker_bytes[i]) << i;
    EXPECT_EQ(in.pending_count, 5 - i) << i;
    EXPECT_EQ(in.pending_index, i + 1) << i;
  }
  ASSERT_EQ(in.get(b, 1), 1u);
  EXPECT_EQ(b[0], 'A');
  EXPECT_EQ(in.pending_count, 0);
  EXPECT_EQ(in.get(b, 1), 0u);
  std::fclose(f);
}

TEST(FileRead, KnownSizeFallsWithWhatIsHandedOut) {
  FILE* f = file_of(bytes("FE FF 00 41 20 AC D8 3D DE 00 DC 00 00 42"));
  Input in(f);
  in.measure_file();
  EXPECT_EQ(in.size, 1u + 3 + 4 + 5 + 1);
  char b[3];
  size_t total = 0;
  for (size_t r; (r = in.get(b, sizeof b)) > 0;) {
    total += r;
    EXPECT_EQ(in.size, 14 - total);
  }
  EXPECT_EQ(total, 14u);
  std::fclose(f);
}

// The plain decoder: every unit from the first byte of the file, one at a
// time, by the rules the reader follows.
std::string reference_utf16(const std::string& data, bool le) {
  std::vector<uint32_t> units;
  for (size_t i = 0; i + 1 < data.size(); i += 2) {
    uint32_t a = static_cast<unsigned char>(data[i]), b = static_cast<unsigned char>(data[i + 1]);
    units.push_back(le ? a | (b << 8) : (a << 8) | b);
  }
  std::string out;
  char form[8];
  for (size_t i = 0; i < units.size(); ++i) {
    uint32_t u = units[i], c = u;
    if (u >= 0xD800 && u < 0xDC00) {
      if (i + 1 < units.size() && units[i + 1] >= 0xDC00 && units[i + 1] < 0xE000)
        c = 0x10000 + ((u - 0xD800) << 10) + (units[++i] - 0xDC00);
      else
        c = tarnik::invalid_unicode;
    } else if (u >= 0xDC00 && u < 0xE000) {
      c = tarnik::invalid_unicode;
    }
    out.append(form, tarnik::utf8_encode(static_cast<int>(c), form));
  }
  bool after_high = !units.empty() && units.back() >= 0xD800 && units.back() < 0xDC00;
  if (data.size() % 2 != 0 && !after_high) out.append(form, tarnik::utf8_encode(tarnik::invalid_unicode, form));
  return out;
}

std::string reference_utf32(const std::string& data, bool le) {
  std::string out;
  char form[8];
  for (size_t i = 0; i + 3 < data.size(); i += 4) {
    uint32_t u = 0;
    for (int j = 0; j < 4; ++j) {
      uint32_t b = static_cast<unsigned char>(data[i + j]);
      u |= le ? b << (8 * j) : b << (8 * (3 - j));
    }
    bool valid = u <= 0x10FFFF && (u < 0xD800 || u > 0xDFFF);
    out.append(form, tarnik::utf8_encode(valid ? static_cast<int>(u) : tarnik::invalid_unicode, form));
  }
  if (data.size() % 4 != 0) out.append(form, tarnik::utf8_encode(tarnik::invalid_unicode, form));
  return out;
}

std::string reference_table(const std::string& data, const uint16_t* table) {
  std::string out;
  char form[8];
  for (unsigned char b : data) out.append(form, tarnik::utf8_encode(table[b], form));
  return out;
}

// Random units drawn to hit surrogates, ASCII, the BOM bytes and the edges.
std::string random_file(std::mt19937& rng, size_t units, size_t width) {
  static const uint32_t picks[] = {0x0000, 0x0041, 0x007F, 0x00E9, 0x00FE, 0x00FF, 0x07FF, 0x0800, 0x20AC,
                                   0xD800, 0xDBFF, 0xDC00, 0xDFFF, 0xFEFF, 0xFFFE, 0xFFFF, 0x10FFFF, 0x110000};
  std::string out;
  for (size_t i = 0; i < units; ++i) {
    uint32_t u = rng() % 3 == 0 ? static_cast<uint32_t>(rng()) : picks[rng() % (sizeof picks / sizeof picks[0])];
    for (size_t j = 0; j < width; ++j) out += static_cast<char>(u >> (8 * (width - 1 - j)));
  }
  if (rng() % 4 == 0) out += static_cast<char>(rng());  // a trailing incomplete unit
  return out;
}

TEST(FileRead, RandomFilesAgainstUnitByUnitDecoding) {
  std::mt19937 rng(12345);
  const uint16_t* cp1252 = Input::charset_tables[Input::cp1252 - Input::cp437];
  for (int round = 0; round < 600; ++round) {
    uint16_t code = static_cast<uint16_t>(Input::utf16be + round % 5);
    size_t width = code <= Input::utf16le ? 2 : 4;
    std::string data = random_file(rng, rng() % (round % 3 ? 40 : 400), code == Input::latin1 ? 1 : width);
    if (code == Input::latin1) code = Input::cp1252;
    // Without a mark the whole file decodes from its first byte; a file that
    // happens to start with a mark is read after it in the mark's encoding.
    FILE* probe = file_of(data);
    Input detect(probe);
    bool marked = detect.encoding != Input::binary;
    std::fclose(probe);
    if (marked) continue;
    bool le = code == Input::utf16le || code == Input::utf32le;
    std::string expected = code == Input::cp1252 ? reference_table(data, cp1252)
                           : width == 2          ? reference_utf16(data, le)
                                                 : reference_utf32(data, le);
    size_t n = 1 + rng() % (round % 2 ? 8 : 200);
    FILE* f = file_of(data);
    Input in(f);
    in.set_file_encoding(code);
    EXPECT_EQ(hex(read_all(in, n)), hex(expected)) << "code " << code << ", n = " << n << ", file " << hex(data);
    std::fclose(f);
  }
}

}  // namespace
