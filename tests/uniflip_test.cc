// Tests of the uniflip program: conversions by option, the command-line
// messages and the help text byte for byte, the perror lines and exit
// statuses of unreadable input and failed output, and random malformed
// UTF-8, UTF-16 and UTF-32 converted to each form against Python's codecs
// with errors replaced.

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
#define BAD16 "FF FD "
#define BAD32 "00 20 00 00 "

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
    // Malformed UTF-8: one replacement for each maximal part of it, as
    // Python's decoder with errors="replace" gives them.
    {{"-t", "UTF-16"}, "C3", MARK16 BAD16},
    {{"-t", "UTF-16"}, "80", MARK16 BAD16},
    {{"-t", "UTF-16"}, "C3 A9 A9", MARK16 "00 E9 " BAD16},
    {{"-t", "UTF-16"}, "ED A0 80", MARK16 BAD16 BAD16 BAD16},
    {{"-t", "UTF-16"}, "ED 9F BF", MARK16 "D7 FF"},
    {{"-t", "UTF-32"}, "80 C0 41", MARK32 BAD32 BAD32 "00 00 00 41"},
    {{"-t", "UTF-32"}, "C0 80 C1 81", MARK32 BAD32 BAD32 BAD32 BAD32},
    {{"-t", "UTF-32"}, "E0 80 80 E0 A0 80", MARK32 BAD32 BAD32 BAD32 "00 00 08 00"},
    {{"-t", "UTF-32"}, "F0 8F BF BF F4 90 80 80 F4 8F BF BF",
     MARK32 BAD32 BAD32 BAD32 BAD32 BAD32 BAD32 BAD32 BAD32 "00 10 FF FF"},
    {{"-t", "UTF-32"}, "F5 80 41", MARK32 BAD32 BAD32 "00 00 00 41"},
    {{"-t", "UTF-32"}, "E2 82 41", MARK32 BAD32 "00 00 00 41"},
    {{"-t", "UTF-32"}, "C3 A9 A9 A9 42", MARK32 "00 00 00 E9 " BAD32 BAD32 "00 00 00 42"},
    {{"-t", "UTF-32"}, "F8 88 80 80 80 41", MARK32 BAD32 BAD32 BAD32 BAD32 BAD32 "00 00 00 41"},
    // Units of other encodings that are no code point come as the marker
    // F8 88 80 80 80, which stands for one character.
    {{"-f", "UTF-16BE", "-t", "UTF-16"}, "DC 00 00 41", MARK16 BAD16 "00 41"},
    {{"-f", "UTF-32BE", "-t", "UTF-16"}, "00 00 D8 00 00 00 DF FF", MARK16 BAD16 BAD16},
    {{"-f", "UTF-32LE", "-t", "UTF-32"}, "00 00 11 00", MARK32 BAD32},
    // An incomplete last unit is no longer dropped.
    {{"-f", "UTF-16LE"}, "41 00 42", "41 F8 88 80 80 80"},
    {{"-f", "UTF-16LE", "-t", "UTF-16"}, "41 00 42", MARK16 "00 41 " BAD16},
    {{"-f", "UTF-32BE", "-t", "UTF-32"}, "00 00 00 41 00 00 00", MARK32 "00 00 00 41 " BAD32},
    {{}, "FE FF 00 41 00", "41 F8 88 80 80 80"},
};

TEST(Uniflip, Conversions) {
  for (const ConvertCase& c : convert_cases) {
    std::string args;
    for (const std::string& a : c.args) args += " " + a;
    uniflip_test::Result r = run(c.args, bytes(c.input));
    EXPECT_EQ(r.status, 0) << args;
    // The expected text also goes through bytes() and hex(), so the space left at the end by a
    // mark standing alone makes no difference.
    EXPECT_EQ(hex(r.out), hex(bytes(c.output))) << "args:" << args << ", input " << c.input;
    EXPECT_EQ(r.err, "") << args;
  }
}

TEST(Uniflip, FileArgument) {
  const std::string path = uniflip_test::temp_path("named");
  uniflip_test::spit(path, bytes("FF FE 41 00"));
  // Standard input holds other text, so the output is right only if the named file was read. The
  // file's little-endian mark selects its decoding; the output is big-endian all the same.
  uniflip_test::Result r = run({"-t", "UTF-16", path}, "not this");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(hex(r.out), MARK16 "00 41");
  std::remove(path.c_str());
}

struct MessageCase {
  std::vector<std::string> args;
  const char* line;  // the message line before the help text; "" for none
};

// Short options are read letter by letter, and a bad one is reported with the rest of its
// argument: -bx9 accepts b, then complains of -x9. A long option takes its value after '=', so
// --from alone is invalid, and encoding names are case-sensitive.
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
    // A request for help ends with status 1 just as an error does, and both write to standard
    // output, so standard error must stay empty.
    EXPECT_EQ(r.status, 1) << args;
    EXPECT_EQ(r.out, std::string(c.line) + help_text) << args;
    EXPECT_EQ(r.err, "") << args;
  }
}

// An empty output leaves run() to capture standard output in its own file; otherwise the
// redirection takes its place.
struct FailureCase {
  std::vector<std::string> args;
  std::string input;
  const char* output;  // shell redirection of standard output
  const char* err;
};

TEST(Uniflip, UnreadableInputAndFailedOutput) {
  // One byte can wait in a buffer until the end of the run, whereas 100000 bytes exceed the
  // program's blocks, so failures may be met late or in the middle.
  const std::string big(100000, 'x');
  // The part after the colon is the system's text for the error, so these lines depend on the C
  // library's wording and on the locale.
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
    // run() deletes its capture file before the command, so output of an earlier case cannot show
    // up here.
    EXPECT_EQ(r.out, "") << args;
  }
}

// One conversion for Python to make: `data` decoded as `from` with every
// malformed part replaced by U+FFFD, encoded as `to`.
struct PythonJob {
  std::string data;
  const char* from;
  const char* to;
};

// Python's results for all jobs, from one process (its start-up is the
// slow part).
std::vector<std::string> python_convert(const std::vector<PythonJob>& jobs) {
  std::string batch;
  for (const PythonJob& j : jobs)
    batch += std::string(j.from) + " " + j.to + " " + std::to_string(j.data.size()) + "\n" + j.data;
  const std::string in = uniflip_test::temp_path("python_in");
  uniflip_test::spit(in, batch);
  const char* script =
      "import sys\n"
      "i, o = sys.stdin.buffer, sys.stdout.buffer\n"
      "for line in iter(i.readline, b''):\n"
      "    f, t, n = line.split()\n"
      "    r = i.read(int(n)).decode(f.decode(), 'replace').encode(t.decode())\n"
      "    o.write(b'%d\\n' % len(r) + r)\n";
  program_run::Result r = program_run::run_command("python3 -c " + program_run::quote(script), in);
  std::remove(in.c_str());
  EXPECT_EQ(r.status, 0) << r.err;
  std::vector<std::string> results;
  for (size_t at = 0; at < r.out.size() && results.size() < jobs.size();) {
    size_t eol = r.out.find('\n', at);
    size_t n = std::stoul(r.out.substr(at, eol - at));
    results.push_back(r.out.substr(eol + 1, n));
    at = eol + 1 + n;
  }
  results.resize(jobs.size());
  return results;
}

// Our output with each invalid character written as Python writes its
// replacement: the marker stands for U+FFFD in UTF-8 and UTF-32.
std::string as_replaced(const std::string& out, int form) {
  const std::string marker = form == 8 ? "\xF8\x88\x80\x80\x80" : std::string("\x00\x20\x00\x00", 4);
  const std::string replacement = form == 8 ? "\xEF\xBF\xBD" : std::string("\x00\x00\xFF\xFD", 4);
  if (form == 16) return out;
  std::string mapped;
  for (size_t i = 0; i < out.size();) {
    bool at_unit = form == 8 || i % 4 == 0;
    if (at_unit && out.compare(i, marker.size(), marker) == 0) {
      mapped += replacement;
      i += marker.size();
    } else {
      mapped += out[i++];
    }
  }
  return mapped;
}

struct Form {
  const char* to;      // uniflip's -t value
  const char* python;  // Python's codec
  int form;
  std::string mark;
};

const Form forms[] = {
    {"UTF-8", "utf-8", 8, ""},
    {"UTF-16", "utf-16-be", 16, "\xFE\xFF"},
    {"UTF-32", "utf-32-be", 32, std::string("\x00\x00\xFE\xFF", 4)},
};

// Random bytes rich in lead bytes, continuation bytes at the edges of their
// ranges and bytes that are never UTF-8, long enough in some rounds that
// characters straddle the program's 16384-byte blocks.
TEST(Uniflip, RandomUtf8AgainstPython) {
  if (!program_run::have_python()) GTEST_SKIP() << "python3 not found";
  std::mt19937 rng(2024);
  const unsigned char picks[] = {0x41, 0x80, 0xA0, 0xBF, 0xC0, 0xC1, 0xC2, 0xDF, 0xE0, 0xED, 0xEF,
                                 0xF0, 0xF4, 0xF5, 0xF8, 0xFF, 0x8F, 0x90, 0x9F, 0x00, 0xFE};
  std::vector<PythonJob> jobs;
  std::vector<const Form*> job_forms;
  for (int round = 0; round < 16; ++round) {
    std::string data;
    size_t len = round < 8 ? 1 + rng() % 40 : 20000 + rng() % 30000;
    for (size_t i = 0; i < len; ++i)
      data += static_cast<char>(rng() % 2 ? picks[rng() % sizeof picks] : rng() % 256);
    // A first byte that may open a byte-order mark would change the encoding.
    if (std::string("\x00\xEF\xFE\xFF", 4).find(data[0]) != std::string::npos) data[0] = 'A';
    // UTF-8 to UTF-8 copies the bytes, which the conversion table shows.
    for (const Form& f : forms) {
      if (f.form == 8) continue;
      jobs.push_back({data, "utf-8", f.python});
      job_forms.push_back(&f);
    }
  }
  std::vector<std::string> theirs = python_convert(jobs);
  for (size_t i = 0; i < jobs.size(); ++i) {
    const Form& f = *job_forms[i];
    uniflip_test::Result r = run({"-t", f.to}, jobs[i].data);
    EXPECT_EQ(r.status, 0);
    EXPECT_TRUE(as_replaced(r.out, f.form) == f.mark + theirs[i])
        << "to " << f.to << ", input " << hex(jobs[i].data.substr(0, 64));
  }
}

// Random UTF-16 and UTF-32 units with lone and paired surrogates, values
// above 10FFFF and an incomplete last unit, named with -f, to each form.
TEST(Uniflip, RandomUnitsAgainstPython) {
  if (!program_run::have_python()) GTEST_SKIP() << "python3 not found";
  const struct Wide {
    const char* from;
    const char* python;
    size_t width;
    bool le;
  } inputs[] = {{"UTF-16LE", "utf-16-le", 2, true},
                {"UTF-16BE", "utf-16-be", 2, false},
                {"UTF-32LE", "utf-32-le", 4, true},
                {"UTF-32BE", "utf-32-be", 4, false}};
  static const uint32_t picks[] = {0x0041, 0x00E9, 0x07FF, 0x20AC, 0xD800, 0xDBFF, 0xDC00,
                                   0xDFFF, 0xFEFF, 0xFFFD, 0xFFFF, 0x10FFFF, 0x110000};
  std::mt19937 rng(77);
  std::vector<PythonJob> jobs;
  std::vector<std::pair<const Wide*, const Form*>> job_kinds;
  for (int round = 0; round < 24; ++round) {
    const Wide& in = inputs[round % 4];
    std::string data;
    size_t units = round < 16 ? 1 + rng() % 30 : 10000 + rng() % 10000;
    for (size_t i = 0; i < units; ++i) {
      // The first unit is A, so that the file opens with no byte-order mark.
      uint32_t u = i == 0 ? 0x41 : rng() % 3 == 0 ? rng() : picks[rng() % (sizeof picks / sizeof picks[0])];
      if (in.width == 2) u &= 0xFFFF;
      for (size_t j = 0; j < in.width; ++j)
        data += static_cast<char>(u >> (8 * (in.le ? j : in.width - 1 - j)));
    }
    if (round % 2 == 0) data += std::string(1 + rng() % (in.width - 1), '\x42');  // incomplete last unit
    for (const Form& f : forms) {
      jobs.push_back({data, in.python, f.python});
      job_kinds.push_back({&in, &f});
    }
  }
  std::vector<std::string> theirs = python_convert(jobs);
  for (size_t i = 0; i < jobs.size(); ++i) {
    const Wide& in = *job_kinds[i].first;
    const Form& f = *job_kinds[i].second;
    uniflip_test::Result r = run({"-f", in.from, "-t", f.to}, jobs[i].data);
    EXPECT_EQ(r.status, 0);
    EXPECT_TRUE(as_replaced(r.out, f.form) == f.mark + theirs[i])
        << "from " << in.from << " to " << f.to << ", input " << hex(jobs[i].data.substr(0, 64));
  }
}

}  // namespace
