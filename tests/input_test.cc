// Tests of tarnik::Input's sources: the UTF-8 encoder, byte strings, wide
// strings read in requests of every size, byte-order-mark detection of C
// streams, standard streams, good(), the measure operations and the retry
// handler.

#include <fcntl.h>
#include <unistd.h>

#include <sstream>

#include "input_helpers.h"

using input_test::bytes;
using input_test::file_of;
using input_test::hex;
using input_test::read_all;
using tarnik::Input;

namespace {

// Stands for a value with no valid UTF-8 form, such as a lone surrogate in wide or UTF-16 input or
// a code above 0x10FFFF. F8 cannot lead a character in standard UTF-8, so no encoded character
// looks like it. Written in hex() form to compare directly.
const char* const marker = "F8 88 80 80 80";

// The cases sit on both sides of each length change: 0x7FF still takes two bytes, 0x800 takes
// three. A surrogate such as 0xD800 gets the plain three-byte form here; turning a lone one into
// the marker is left to the reading of units.
TEST(Utf8Encode, FormsByThreshold) {
  struct Case {
    uint32_t c;
    const char* expected;
  } cases[] = {
      {0x00, "00"},         {0x41, "41"},           {0x7F, "7F"},
      {0x80, "C2 80"},      {0x7FF, "DF BF"},       {0x800, "E0 A0 80"},
      {0xD800, "ED A0 80"}, {0xFFFF, "EF BF BF"},   {0x10000, "F0 90 80 80"},
      {0x1F600, "F0 9F 98 80"}, {0x10FFFF, "F4 8F BF BF"}, {0x110000, marker},
      {0x200000, marker},   {0xFFFFFFFF, marker},
  };
  for (const Case& c : cases) {
    char out[8];
    // The parameter is an int, so 0xFFFFFFFF arrives as a negative number and must give the marker
    // too.
    size_t len = tarnik::utf8_encode(static_cast<int>(c.c), out);
    EXPECT_EQ(hex(std::string(out, len)), c.expected) << std::hex << c.c;
  }
}

TEST(ByteString, HandsOutEveryByteIncludingNul) {
  // The explicit length keeps the NUL and what follows it; built from the pointer alone, the
  // string would end after "ab".
  const std::string text("ab\0cd\xFF", 6);
  for (size_t n = 1; n <= 8; ++n) {
    Input in(text);
    EXPECT_EQ(in.size, 6u);
    EXPECT_EQ(read_all(in, n), text) << "n = " << n;
    EXPECT_EQ(in.size, 0u);
    EXPECT_FALSE(in.good());
  }
  Input c("xyz");
  EXPECT_EQ(c.size, 3u);
  EXPECT_EQ(read_all(c, 2), "xyz");
}

TEST(ByteString, NullIsEmptyInput) {
  // The cast selects the byte-string constructor, since a bare nullptr would fit the FILE* one as
  // well.
  Input in(static_cast<const char*>(nullptr));
  char b[4];
  EXPECT_FALSE(in.good());
  EXPECT_EQ(in.get(b, 4), 0u);
  Input none;
  EXPECT_FALSE(none.good());
  EXPECT_EQ(none.get(b, 4), 0u);
}

// A return of 0 also means end of input, so each source is read to its end afterwards to prove
// that nothing was lost.
TEST(Get, ZeroRequestReturnsAtOnceAndConsumesNothing) {
  char b[8];
  Input s("ab");
  EXPECT_EQ(s.get(b, 0), 0u);
  EXPECT_EQ(read_all(s, 8), "ab");

  Input w(L"\u20AC");
  EXPECT_EQ(w.get(b, 0), 0u);
  EXPECT_EQ(hex(read_all(w, 8)), "E2 82 AC");

  FILE* f = file_of("hello");
  Input fi(f);
  EXPECT_EQ(fi.get(b, 0), 0u);
  EXPECT_EQ(read_all(fi, 8), "hello");
  std::fclose(f);

  std::istringstream is("hi");
  Input st(is);
  EXPECT_EQ(st.get(b, 0), 0u);
  EXPECT_EQ(read_all(st, 8), "hi");
}

struct WideCase {
  std::vector<uint32_t> units;  // without the terminating 0
  const char* expected;
};

// D83D DE00 joins to 0x10000 + (0x3D << 10) + 0x200 = 0x1F600. In D800 D800 DC00 the first unit
// becomes the marker and the second still pairs with DC00. The low half of 0x1DC00 looks like a
// low surrogate, so the pair check must compare the whole unit. Values above 0xFFFF need a 32-bit
// wchar_t.
const WideCase wide_cases[] = {
    {{0x41, 0x42}, "41 42"},
    {{0xE9, 0x20AC, 0x10FFFF}, "C3 A9 E2 82 AC F4 8F BF BF"},
    {{0xD83D, 0xDE00}, "F0 9F 98 80"},
    {{0xD800, 0x41}, "F8 88 80 80 80 41"},
    {{0xDC00}, marker},
    {{0x110000}, marker},
    {{0x80000000}, marker},
    {{0xD800, 0x1DC00}, "F8 88 80 80 80 F0 9D B0 80"},
    {{0xD800}, marker},
    {{0xD800, 0xD800, 0xDC00}, "F8 88 80 80 80 F0 90 80 80"},
    {{0xDC00, 0xD83D, 0xDE00, 0x41}, "F8 88 80 80 80 F0 9F 98 80 41"},
};

std::wstring wide(const std::vector<uint32_t>& units) {
  std::wstring w;
  for (uint32_t u : units) w += static_cast<wchar_t>(u);
  return w;
}

TEST(WideString, EveryRequestSize) {
  for (const WideCase& c : wide_cases) {
    std::wstring w = wide(c.units);
    // The longest expected output is 10 bytes, so the sizes run from splitting every multi-byte
    // form to taking everything in one request.
    for (size_t n = 1; n <= 12; ++n) {
      Input in(w);
      EXPECT_EQ(hex(read_all(in, n)), c.expected) << "case " << c.expected << ", n = " << n;
      EXPECT_FALSE(in.good());
    }
  }
}

TEST(WideString, StraddlingFormWaitsAndAdvances) {
  Input in(L"\u20AC");
  char b[2];
  ASSERT_EQ(in.get(b, 2), 2u);
  EXPECT_EQ(hex(std::string(b, 2)), "E2 82");
  EXPECT_EQ(in.pending_count, 1);
  // The string itself is used up, but the byte AC still waits in pending, so the input must count
  // as good.
  EXPECT_TRUE(in.good());
  ASSERT_EQ(in.get(b, 2), 1u);
  EXPECT_EQ(hex(std::string(b, 1)), "AC");
  EXPECT_EQ(in.get(b, 2), 0u);
  EXPECT_EQ(in.get(b, 2), 0u);

  // The marker read one byte at a time: the pending index moves on.
  Input m(L"\xDC00");
  ASSERT_EQ(m.get(b, 1), 1u);
  EXPECT_EQ(m.pending_index, 1);
  // Index plus count stays at 5, the marker's length, while its bytes go out one by one.
  EXPECT_EQ(m.pending_count, 4);
  ASSERT_EQ(m.get(b, 1), 1u);
  EXPECT_EQ(static_cast<unsigned char>(b[0]), 0x88);
  EXPECT_EQ(m.pending_index, 2);
  EXPECT_EQ(m.pending_count, 3);
}

TEST(WideString, MeasureMatchesWhatIsHandedOut) {
  for (const WideCase& c : wide_cases) {
    std::wstring w = wide(c.units);
    Input in(w);
    in.measure_wide_string();
    // Saved before reading, because size falls to 0 as bytes are handed out. It counts UTF-8
    // bytes, not units: D83D DE00 measures 4.
    size_t measured = in.size;
    std::string out = read_all(in, 3);
    EXPECT_EQ(measured, out.size()) << c.expected;
    EXPECT_EQ(in.size, 0u) << c.expected;
  }
}

struct BomCase {
  const char* file;
  // 0 means no mark, 1 UTF-8, 2 and 3 UTF-16 big and little endian, 4 and 5 UTF-32 big and little
  // endian.
  uint16_t encoding;
  const char* pending;  // pending bytes right after detection
  const char* output;   // everything get hands out
};

// FF FE begins both little-endian marks, so two more bytes are needed to decide: 00 00 makes it
// UTF-32, anything else is already the first UTF-16 unit and waits decoded in pending. If the file
// ends before those two bytes, encoding stays 0 and the bytes read are handed out as plain data.
// Detection stops at the first byte that rules out a mark, hence only 41 pending for 41 42 43.
const BomCase bom_cases[] = {
    {"", 0, "", ""},
    {"EF BB BF", 1, "", ""},
    {"EF BB BF 41 42", 1, "", "41 42"},
    {"FE FF 00 41", 2, "", "41"},
    {"FF FE 41 00", 3, "41", "41"},
    {"FF FE E9 00 42 00", 3, "C3 A9", "C3 A9 42"},
    {"FF FE 3D D8 00 DE", 3, "F0 9F 98 80", "F0 9F 98 80"},
    // A high surrogate without its low one: the marker, then the unit after
    // it on its own.
    {"FF FE 00 D8 41 00 42 00", 3, marker, "F8 88 80 80 80 41 42"},
    {"FF FE 00 D8 00 D8 00 DC", 3, marker, "F8 88 80 80 80 F0 90 80 80"},
    {"FF FE 00 D8", 3, marker, marker},
    {"FF FE 00 DC 41 00", 3, marker, "F8 88 80 80 80 41"},
    {"FF FE 00 00", 5, "", ""},
    {"FF FE 00 00 41 00 00 00", 5, "", "41"},
    {"00 00 FE FF", 4, "", ""},
    {"00 00 FE FF 00 00 00 41", 4, "", "41"},
    {"FF FE", 0, "FF FE", "FF FE"},
    {"FF FE 41", 0, "FF FE 41", "FF FE 41"},
    {"EF BB 41 43", 0, "EF BB 41", "EF BB 41 43"},
    {"EF BB", 0, "EF BB", "EF BB"},
    {"00 00 00 41", 0, "00 00 00 41", "00 00 00 41"},
    {"00 00 FE", 0, "00 00 FE", "00 00 FE"},
    {"00 41 00 42", 0, "00 41", "00 41 00 42"},
    {"FE 41", 0, "FE 41", "FE 41"},
    {"FF", 0, "FF", "FF"},
    {"41 42 43", 0, "41", "41 42 43"},
};

TEST(ByteOrderMark, DetectionAndReadingAtEveryRequestSize) {
  for (const BomCase& c : bom_cases) {
    for (size_t n = 1; n <= 12; ++n) {
      FILE* f = file_of(bytes(c.file));
      ASSERT_NE(f, nullptr);
      Input in(f);
      EXPECT_EQ(in.encoding, c.encoding) << c.file;
      EXPECT_EQ(hex(std::string(in.pending + in.pending_index, in.pending_count)), c.pending) << c.file;
      EXPECT_EQ(hex(read_all(in, n)), c.output) << c.file << ", n = " << n;
      std::fclose(f);
    }
  }
}

TEST(ByteOrderMark, LittleEndianAsciiUnitStaysAtIndexTwo) {
  FILE* f = file_of(bytes("FF FE 41 00"));
  Input in(f);
  EXPECT_EQ(in.encoding, Input::utf16le);
  // Detection read FF FE 41 00 into pending. The unit's UTF-8 form is its own low byte, already at
  // index 2, so only the start and count have to skip the mark and the 00.
  EXPECT_EQ(in.pending_index, 2);
  EXPECT_EQ(in.pending_count, 1);
  std::fclose(f);
}

TEST(Good, SingleByteFileStaysGoodUntilHandedOut) {
  FILE* f = file_of(bytes("FF"));
  Input in(f);
  // FF could start a mark, so detection has read on to the end of the file; the pending byte alone
  // keeps the input good.
  EXPECT_TRUE(in.good());
  char b[4];
  EXPECT_EQ(in.get(b, 4), 1u);
  EXPECT_FALSE(in.good());
  EXPECT_EQ(in.get(b, 4), 0u);
  std::fclose(f);

  Input w(L"a");
  EXPECT_TRUE(w.good());
  EXPECT_EQ(w.get(b, 4), 1u);
  EXPECT_FALSE(w.good());
}

TEST(Stream, ReadsBytesUnchanged) {
  const std::string text("one\0two\xC3\xA9", 9);
  for (size_t n = 1; n <= 10; ++n) {
    std::istringstream is(text);
    Input in(is);
    EXPECT_EQ(read_all(in, n), text) << "n = " << n;
    EXPECT_FALSE(in.good());
  }
}

TEST(Measure, FileAndStreamSizes) {
  FILE* f = file_of("hello world");
  Input in(f);  // detection read "h", so the file stands at byte 1
  in.measure_file();
  // Only bytes still in the file are counted. The pending "h" is not, so the read below returns 11
  // bytes.
  EXPECT_EQ(in.size, 10u);
  EXPECT_EQ(read_all(in, 4), "hello world");
  std::fclose(f);

  // A decoded file counts the UTF-8 it gives, and reading on is unchanged.
  FILE* g = file_of(bytes("FE FF 00 41 20 AC D8 3D DE 00 DC 00"));
  Input u(g);
  u.measure_file();
  // A, the euro sign, the pair D83D DE00, and the marker for the lone DC00.
  EXPECT_EQ(u.size, 1u + 3 + 4 + 5);
  EXPECT_EQ(hex(read_all(u, 5)), "41 E2 82 AC F0 9F 98 80 F8 88 80 80 80");
  EXPECT_EQ(u.size, 0u);
  std::fclose(g);

  std::istringstream is("abcdef");
  Input s(is);
  char b[2];
  EXPECT_EQ(s.get(b, 2), 2u);
  s.measure_stream();
  // Two of the six bytes are gone; measuring must also put the stream back where it stood, or
  // "cdef" would not follow.
  EXPECT_EQ(s.size, 4u);
  EXPECT_EQ(read_all(s, 3), "cdef");
}

// Refills a non-blocking pipe when the input finds it empty.
struct Refill : Input::RetryHandler {
  int fd;
  FILE* file;
  std::vector<std::string> chunks;
  size_t calls = 0;
  // Returns 1 to have the read tried again, 0 to give up. A partial write counts as giving up.
  int retry() override {
    // The failed read left the stream's error flag set, and it stays set until cleared.
    std::clearerr(file);
    if (calls == chunks.size()) return 0;
    const std::string& c = chunks[calls++];
    return write(fd, c.data(), c.size()) == static_cast<ssize_t>(c.size()) ? 1 : 0;
  }
};

TEST(Retry, HandlerIsAskedAfterFailedReads) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  // The write end stays open, so a blocking read of the empty pipe would hang instead of failing
  // and reaching the handler.
  fcntl(fds[0], F_SETFL, O_NONBLOCK);
  FILE* f = fdopen(fds[0], "r");
  ASSERT_NE(f, nullptr);
  Refill refill;
  refill.fd = fds[1];
  refill.file = f;
  refill.chunks = {bytes("FE FF 00 41"), bytes("00 42")};
  // Set up by hand because the FILE* constructor detects the mark at once, before a handler could
  // be attached.
  Input in;
  in.file = f;
  in.retry_handler = &refill;
  in.detect_bom();  // nothing there yet: retried once, then the mark
  EXPECT_EQ(in.encoding, Input::utf16be);
  // A pipe gives short reads, so this reads on to the end by hand.
  std::string out;
  char b[16];
  for (size_t r; (r = in.get(b, sizeof b)) > 0;) out.append(b, r);
  EXPECT_EQ(out, "AB");
  // The second call to retry that adds data is the last one counted; the final one finds no chunk
  // left and returns 0, which ends the loop.
  EXPECT_EQ(refill.calls, 2u);
  // Also closes fds[0], so only the write end is left to close.
  std::fclose(f);
  close(fds[1]);
}

}  // namespace
