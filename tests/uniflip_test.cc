// Tests of the uniflip program: conversions by option, the command-line
// messages and the help text byte for byte, the perror lines and exit
// statuses of unreadable input and failed output, and random byte strings
// converted to UTF-16 and UTF-32 against the byte-at-a-time UTF-8 decoding
// written out here over tarnik::Input.

#include <random>

#include "input_helpers.h"
#include "uniflip_run.h"

using input_test::bytes;
using input_test::file_of;
using input_test::hex;
using uniflip_test::run;

namespace {

const char* const help_text =
    "Usage: uniflip [-b] [-f ENCODING] [-t ENCODING] [FILE]\n"
    "\n"
    "    -b, --with-bom\n"
    "            Include the UTF BOM in the output.  This is the default for options\n"
    "            -t UTF-16 and -t UTF-32.\n"
    "    -f ENCODING, --from=ENCODING\n"
    "            The input file encoding.  The possible values of ENCODING can be:\n"
    "            `binary', `ASCII', `UTF-8', `UTF-16',\n"
    "            `UTF-16BE', `UTF-16LE', `UTF-32', `UTF-32BE',\n"
    "            `UTF-32LE', `ISO-8859-1', `ISO-8869-2', `ISO-8869-3',\n"
    "            `ISO-8869-4', `ISO-8869-5', `ISO-8869-6', `ISO-8869-7',\n"
    "            `ISO-8869-8', `ISO-8869-9', `ISO-8869-10', `ISO-8869-11',\n"
    "            `ISO-8869-13', `ISO-8869-14', `ISO-8869-15', `ISO-8869-16',\n"
    "            `MAC', `MACROMAN', `EBCDIC', `CP437',\n"
    "            `CP850', `CP858', `CP1250', `CP1251',\n"
    "            `CP1252', `CP1253', `CP1254', `CP1255',\n"
    "            `CP1256', `CP1257', `CP1258', `KOI8-R',\n"
    "            `KOI8-U', `KOI8-RU'.\n"
    "    -t ENCODING, --to=ENCODING\n"
    "            The output file encoding.  The possible values of ENCODING can be:\n"
    "            `UTF-8', `UTF-16', `UTF-32'.\n"
    "    -?, -h, --help\n"
    "            Print a help message.\n"
    "\n";

#define MARK16 "FE FF "
#define MARK32 "00 00 FE FF "

struct ConvertCase {
  std::vector<std::string> args;
  const char* input;
  const char* output;
};

const ConvertCase convert_cases[] = {
    {{}, "41 42 0A", "41 42 0A"},
    {{}, "", ""},
    {{}, "EF BB BF 41", "41"},
    {{}, "FE FF 00 41 00 E9", "41 C3 A9"},
    {{}, "FF FE 41 00 E9 00", "41 C3 A9"},
    {{}, "00 00 FE FF 00 01 F6 00", "F0 9F 98 80"},
    {{}, "C3 28 80 FF", "C3 28 80 FF"},  // UTF-8 output passes bytes unchanged
    {{"-"}, "41", "41"},
    {{"-b"}, "", "EF BB BF"},
    {{"--with-bom"}, "41", "EF BB BF 41"},
    {{"-t", "UTF-16"}, "41", MARK16 "00 41"},
    {{"-t", "UTF-32"}, "41", MARK32 "00 00 00 41"},
    {{"--to=UTF-32"}, "", MARK32},
    {{"-tUTF-16"}, "", MARK16},
    {{"-b", "-t", "UTF-16"}, "", MARK16},
    {{"-t", "UTF-8"}, "41", "41"},
    {{"-f", "UTF-16LE", "-t", "UTF-16"}, "41 00 E9 00", MARK16 "00 41 00 E9"},
    {{"-f", "ISO-8859-1"}, "E9", "C3 A9"},
    {{"-fISO-8859-1"}, "E9", "C3 A9"},
    {{"-f=ISO-8859-1"}, "E9", "C3 A9"},
    {{"--from=ISO-8859-1"}, "E9", "C3 A9"},
    {{"-f", "ISO-8869-2"}, "B1", "C4 85"},
    {{"-bf", "CP1252"}, "80", "EF BB BF E2 82 AC"},
    {{"-f", "CP1252", "-f", "KOI8-R"}, "C1", "D0 B0"},  // later values replace earlier ones
    {{"-f", "CP1252"}, "FE FF 00 41", "41"},            // a mark in the input wins
    {{"-f", "EBCDIC"}, "C1 C2", "41 42"},
    {{"-f", "KOI8-RU"}, "AE BE", "D1 9E D0 8E"},  // short u, as iconv reads them
    {{"-f", "MAC"}, "0D", "0A"},
    {{"-f", "UTF-16BE", "-t", "UTF-32"}, "D8 3D DE 00", MARK32 "00 01 F6 00"},
    // A high surrogate that does not pair: the marker, and the unit after it kept.
    {{"-f", "UTF-16LE"}, "00 D8 41 00", "F8 88 80 80 80 41"},
    {{"-f", "UTF-16LE", "-t", "UTF-16"}, "00 D8 41 00", MARK16 "FF FD 00 41"},
    {{"-t", "UTF-16"}, "F0 9F 98 80", MARK16 "D8 3D DE 00"},
    {{"-t", "UTF-16"}, "6E 61 C3 AF 76 65 20 63 61 66 C3 A9",
     MARK16 "00 6E 00 61 00 EF 00 76 00 65 00 20 00 63 00 61 00 66 00 E9"},
    {{"-t", "UTF-16"}, "C3", MARK16 "FF FD"},
    {{"-t", "UTF-16"}, "80", MARK16 "FF FD"},
    {{"-t", "UTF-16"}, "ED A0 80", MARK16 "D8 00"},
    {{"-t", "UTF-32"}, "80 C0 41", MARK32 "00 20 00 00 00 20 00 00 00 00 00 41"},
    {{"-t", "UTF-32"}, "C0 80 C1 81", MARK32 "00 00 00 00 00 20 00 00"},
    {{"-t", "UTF-32"}, "E0 80 80 E0 A0 80", MARK32 "00 20 00 00 00 00 08 00"},
    {{"-t", "UTF-32"}, "F0 8F BF BF F4 90 80 80 F4 8F BF BF", MARK32 "00 20 00 00 00 20 00 00 00 10 FF FF"},
    {{"-t", "UTF-32"}, "F5 80 41", MARK32 "00 20 00 00 00 00 00 41"},
    {{"-t", "UTF-32"}, "E2 82 41", MARK32 "00 20 00 00 00 00 00 41"},
    {{"-t", "UTF-32"}, "C3 A9 A9 A9 42", MARK32 "00 00 00 E9 00 00 00 42"},
    {{"-t", "UTF-32"}, "F8 88 80 80 80 41", MARK32 "00 20 00 00 00 00 00 41"},
};

TEST(Uniflip, Conversions) {
  for (const ConvertCase& c : convert_cases) {
    std::string args;
    for (const std::string& a : c.args) args += " " + a;
    uniflip_test::Result r = run(c.args, bytes(c.input));
    EXPECT_EQ(r.status, 0) << args;
    EXPECT_EQ(hex(r.out), hex(bytes(c.output))) << "args:" << args << ", input " << c.input;
    EXPECT_EQ(r.err, "") << args;
  }
}

TEST(Uniflip, FileArgument) {
  const std::string path = uniflip_test::temp_path("named");
  uniflip_test::spit(path, bytes("FF FE 41 00"));
  uniflip_test::Result r = run({"-t", "UTF-16", path}, "not this");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(hex(r.out), MARK16 "00 41");
  std::remove(path.c_str());
}

struct MessageCase {
  std::vector<std::string> args;
  const char* line;  // the message line before the help text; "" for none
};

const MessageCase message_cases[] = {
    {{"-h"}, ""},
    {{"-?"}, ""},
    {{"--help"}, ""},
    {{"-bh"}, ""},
    {{"-x"}, "uniflip: invalid option -x\n"},
    {{"-bx9"}, "uniflip: invalid option -x9\n"},
    {{"--from", "UTF-8"}, "uniflip: invalid option --from\n"},
    {{"--bogus=1"}, "uniflip: invalid option --bogus=1\n"},
    {{"--"}, "uniflip: invalid option --\n"},
    {{"a", "b"}, "uniflip: one input file argument can be specified, also found b\n"},
    {{"a", "-"}, "uniflip: one input file argument can be specified, also found -\n"},
    {{"-f", "ISO-8859-2"}, "uniflip: invalid --from value\n"},
    {{"-f", "utf-8"}, "uniflip: invalid --from value\n"},
    {{"-t", "UTF-16LE"}, "uniflip: invalid --to value\n"},
    {{"-f"}, "uniflip: missing code for option -f\n"},
    {{"-b", "-t"}, "uniflip: missing code for option -t\n"},
    // A message ends the run before the file is opened.
    {{"-t", "X", "/nonexistent/file"}, "uniflip: invalid --to value\n"},
};

TEST(Uniflip, MessagesAndHelpText) {
  for (const MessageCase& c : message_cases) {
    std::string args;
    for (const std::string& a : c.args) args += " " + a;
    uniflip_test::Result r = run(c.args, "");
    EXPECT_EQ(r.status, 1) << args;
    EXPECT_EQ(r.out, std::string(c.line) + help_text) << args;
    EXPECT_EQ(r.err, "") << args;
  }
}

struct FailureCase {
  std::vector<std::string> args;
  std::string input;
  const char* output;  // shell redirection of standard output
  const char* err;
};

TEST(Uniflip, UnreadableInputAndFailedOutput) {
  const std::string big(100000, 'x');
  const FailureCase cases[] = {
      {{"/nonexistent/file"}, "", "", "Cannot open file for reading: No such file or directory\n"},
      {{"/"}, "", "", "Cannot open file for reading: Is a directory\n"},
      {{}, "A", "> /dev/full", "Cannot write: No space left on device\n"},
      {{"-b"}, "", "> /dev/full", "Cannot write: No space left on device\n"},
      {{}, big, "> /dev/full", "Cannot write: No space left on device\n"},
      {{"-t", "UTF-32"}, big, "> /dev/full", "Cannot write: No space left on device\n"},
      {{}, "A", ">&-", "Cannot write: Bad file descriptor\n"},
      {{"-t", "UTF-16"}, big, ">&-", "Cannot write: Bad file descriptor\n"},
  };
  for (const FailureCase& c : cases) {
    std::string args;
    for (const std::string& a : c.args) args += " " + a;
    uniflip_test::Result r = run(c.args, c.input, c.output);
    EXPECT_EQ(r.status, 1) << args << " " << c.output;
    EXPECT_EQ(r.err, c.err) << args << " " << c.output;
    EXPECT_EQ(r.out, "") << args;
  }
}

// The UTF-16 and UTF-32 output as the byte-at-a-time algorithm gives it:
// tarnik::Input read with requests of one byte, one byte of lookahead.
std::string byte_at_a_time(const std::string& data, bool utf32) {
  FILE* f = file_of(data);
  tarnik::Input in(f);
  std::string out = utf32 ? bytes("00 00 FE FF") : bytes("FE FF");
  auto put16 = [&out](uint32_t u) {
    out += static_cast<char>(u >> 8);
    out += static_cast<char>(u);
  };
  char b;
  bool have = in.get(&b, 1) == 1;
  while (have) {
    unsigned char b0 = static_cast<unsigned char>(b);
    unsigned char cont[5];
    size_t count = 0;
    have = in.get(&b, 1) == 1;
    if (b0 >= 0xC0) {
      while (have && (static_cast<unsigned char>(b) & 0xC0) == 0x80) {
        if (count < 5) cont[count] = static_cast<unsigned char>(b);
        ++count;
        have = in.get(&b, 1) == 1;
      }
    }
    uint32_t c = tarnik::invalid_unicode;
    if (b0 < 0x80)
      c = b0;
    else if (b0 == 0xC0 && count >= 1 && cont[0] == 0x80)
      c = 0;
    else if (b0 >= 0xC2 && b0 < 0xE0 && count >= 1)
      c = ((b0 & 0x1Fu) << 6) | (cont[0] & 0x3Fu);
    else if (b0 >= 0xE0 && b0 < 0xF0 && count >= 2 && !(b0 == 0xE0 && cont[0] < 0xA0))
      c = ((b0 & 0x0Fu) << 12) | ((cont[0] & 0x3Fu) << 6) | (cont[1] & 0x3Fu);
    else if (b0 >= 0xF0 && b0 < 0xF5 && count >= 3 && !(b0 == 0xF0 && cont[0] < 0x90) &&
             !(b0 == 0xF4 && cont[0] > 0x8F))
      c = ((b0 & 0x07u) << 18) | ((cont[0] & 0x3Fu) << 12) | ((cont[1] & 0x3Fu) << 6) | (cont[2] & 0x3Fu);
    if (utf32) {
      put16(c >> 16);
      put16(c & 0xFFFF);
    } else if (c == tarnik::invalid_unicode) {
      put16(0xFFFD);
    } else if (c < 0x10000) {
      put16(c);
    } else {
      put16(0xD800 + ((c - 0x10000) >> 10));
      put16(0xDC00 + ((c - 0x10000) & 0x3FF));
    }
  }
  std::fclose(f);
  return out;
}

TEST(Uniflip, RandomBytesAgainstByteAtATimeDecoding) {
  std::mt19937 rng(2024);
  const unsigned char picks[] = {0x41, 0x80, 0xA0, 0xBF, 0xC0, 0xC2, 0xDF, 0xE0, 0xED, 0xEF,
                                 0xF0, 0xF4, 0xF5, 0xF8, 0xFF, 0x8F, 0x90, 0x9F, 0x00, 0xFE};
  for (int round = 0; round < 12; ++round) {
    // Long enough that characters straddle the program's 16384-byte blocks.
    std::string data;
    size_t len = round < 4 ? 1 + rng() % 40 : 20000 + rng() % 30000;
    for (size_t i = 0; i < len; ++i)
      data += static_cast<char>(rng() % 2 ? picks[rng() % sizeof picks] : rng() % 256);
    for (bool utf32 : {false, true}) {
      uniflip_test::Result r = run({"-t", utf32 ? "UTF-32" : "UTF-16"}, data);
      EXPECT_EQ(r.status, 0);
      EXPECT_TRUE(r.out == byte_at_a_time(data, utf32)) << "round " << round << (utf32 ? " UTF-32" : " UTF-16");
    }
  }
}

}  // namespace
