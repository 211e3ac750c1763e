// The input class and uniflip against the C library's iconv: every byte of
// every code page that iconv also knows, to UTF-8 (the library), UTF-16 and
// UTF-32 (the program), equal to iconv's output except at the positions
// listed below where our tables deliberately differ; and real text in
// UTF-16 and UTF-32 round-tripped through uniflip and iconv byte for byte.
// A static cross build cannot load iconv's charset modules: such tests skip.

#include <errno.h>
#include <iconv.h>

#include "input_helpers.h"
#include "uniflip_run.h"

using input_test::file_of;
using tarnik::Input;

namespace {

// Converts with iconv; false when iconv cannot open the pair or rejects
// the input.
bool convert(const char* from, const char* to, const std::string& in, std::string* out, bool* opened = nullptr) {
  iconv_t cd = iconv_open(to, from);
  if (opened != nullptr) *opened = cd != reinterpret_cast<iconv_t>(-1);
  if (cd == reinterpret_cast<iconv_t>(-1)) return false;
  out->clear();
  std::string src = in;
  char* ip = &src[0];
  size_t il = src.size();
  bool ok = true;
  char block[4096];
  while (il > 0) {
    char* op = block;
    size_t ol = sizeof block;
    size_t r = iconv(cd, &ip, &il, &op, &ol);
    out->append(block, op - block);
    if (r == static_cast<size_t>(-1) && errno != E2BIG) {
      ok = false;
      break;
    }
  }
  // Pages with combining marks hold a base letter back until the end.
  char* op = block;
  size_t ol = sizeof block;
  if (ok && iconv(cd, nullptr, nullptr, &op, &ol) != static_cast<size_t>(-1)) out->append(block, op - block);
  iconv_close(cd);
  return ok;
}

struct Page {
  uint16_t code;
  const char* name;  // iconv's name, which uniflip also accepts unless noted
  const char* flag;  // uniflip's -f value
};

const Page pages[] = {
    {Input::latin1, "ISO-8859-1", "ISO-8859-1"}, {Input::cp437, "CP437", "CP437"},
    {Input::cp850, "CP850", "CP850"},           {Input::cp858, "CP858", "CP858"},
    {Input::cp1250, "CP1250", "CP1250"},        {Input::cp1251, "CP1251", "CP1251"},
    {Input::cp1252, "CP1252", "CP1252"},        {Input::cp1253, "CP1253", "CP1253"},
    {Input::cp1254, "CP1254", "CP1254"},        {Input::cp1255, "CP1255", "CP1255"},
    {Input::cp1256, "CP1256", "CP1256"},        {Input::cp1257, "CP1257", "CP1257"},
    {Input::cp1258, "CP1258", "CP1258"},        {Input::iso8859_2, "ISO-8859-2", "ISO-8869-2"},
    {Input::iso8859_3, "ISO-8859-3", "ISO-8869-3"},   {Input::iso8859_4, "ISO-8859-4", "ISO-8869-4"},
    {Input::iso8859_5, "ISO-8859-5", "ISO-8869-5"},   {Input::iso8859_6, "ISO-8859-6", "ISO-8869-6"},
    {Input::iso8859_7, "ISO-8859-7", "ISO-8869-7"},   {Input::iso8859_8, "ISO-8859-8", "ISO-8869-8"},
    {Input::iso8859_9, "ISO-8859-9", "ISO-8869-9"},   {Input::iso8859_10, "ISO-8859-10", "ISO-8869-10"},
    {Input::iso8859_11, "ISO-8859-11", "ISO-8869-11"}, {Input::iso8859_13, "ISO-8859-13", "ISO-8869-13"},
    {Input::iso8859_14, "ISO-8859-14", "ISO-8869-14"}, {Input::iso8859_15, "ISO-8859-15", "ISO-8869-15"},
    {Input::iso8859_16, "ISO-8859-16", "ISO-8869-16"}, {Input::macroman, "MACINTOSH", "MACROMAN"},
    {Input::koi8_r, "KOI8-R", "KOI8-R"},        {Input::koi8_u, "KOI8-U", "KOI8-U"},
    {Input::koi8_ru, "KOI8-RU", "KOI8-RU"},
};

// Where our tables deliberately differ from iconv's (beyond the positions
// iconv leaves undefined, which give the byte itself): {code, first byte,
// last byte}; the value is what our table holds there.
struct Difference {
  uint16_t code;
  int first, last;
};

const Difference differences[] = {
    {Input::cp437, 0x01, 0x1F},      // display symbols for the control bytes
    {Input::cp437, 0x7F, 0x7F},
    {Input::cp1253, 0xFF, 0xFF},     // 03CF where iconv has nothing
    {Input::cp1255, 0xCA, 0xCA},     // 05BA as Microsoft now publishes it
    {Input::cp1258, 0x90, 0x90},     // 00F4 where iconv has nothing
    {Input::iso8859_8, 0xD9, 0xDD},  // the euro and sheqel signs, direction marks
    {Input::iso8859_8, 0xFB, 0xFC},
    {Input::macroman, 0x0D, 0x0D},   // carriage return read as line feed
    // Apple's published page has INCREMENT 2206 and the Apple logo F8FF;
    // iconv keeps GREEK CAPITAL DELTA 0394 and a private-use E01E.
    {Input::macroman, 0xC6, 0xC6},
    {Input::macroman, 0xF0, 0xF0},
};

bool deliberate(uint16_t code, int b) {
  for (const Difference& d : differences)
    if (d.code == code && b >= d.first && b <= d.last) return true;
  return false;
}

// The code point each byte should give: iconv's, else (a deliberate
// difference, or a position iconv leaves undefined) our table's, which must
// then be the byte itself unless listed above.
bool expected_points(const Page& p, std::vector<uint32_t>* points) {
  const uint16_t* table = p.code == Input::latin1 ? nullptr : Input::charset_tables[p.code - Input::cp437];
  points->clear();
  for (int b = 0; b < 256; ++b) {
    std::string utf32;
    bool opened;
    bool defined = convert(p.name, "UTF-32BE", std::string(1, static_cast<char>(b)), &utf32, &opened);
    if (!opened) return false;
    uint32_t ours = table != nullptr ? table[b] : static_cast<uint32_t>(b);
    if (deliberate(p.code, b)) {
      points->push_back(ours);
      continue;
    }
    if (!defined || utf32.size() != 4) {
      EXPECT_EQ(ours, static_cast<uint32_t>(b)) << p.name << " undefined byte " << std::hex << b;
      points->push_back(static_cast<uint32_t>(b));
      continue;
    }
    uint32_t v = 0;
    for (unsigned char c : utf32) v = (v << 8) | c;
    points->push_back(v);
  }
  return true;
}

std::string encode(const std::vector<uint32_t>& points, int form) {
  std::string out;
  char u8[8];
  auto put16 = [&out](uint32_t u) {
    out += static_cast<char>(u >> 8);
    out += static_cast<char>(u);
  };
  for (uint32_t c : points) {
    if (form == 8) {
      out.append(u8, tarnik::utf8_encode(static_cast<int>(c), u8));
    } else if (form == 32) {
      put16(c >> 16);
      put16(c & 0xFFFF);
    } else if (c < 0x10000) {
      put16(c);
    } else {
      put16(0xD800 + ((c - 0x10000) >> 10));
      put16(0xDC00 + ((c - 0x10000) & 0x3FF));
    }
  }
  return out;
}

std::string all_bytes() {
  std::string s;
  for (int b = 0; b < 256; ++b) s += static_cast<char>(b);
  return s;
}

TEST(Iconv, EveryByteOfEveryCodePage) {
  int compared = 0;
  for (const Page& p : pages) {
    std::vector<uint32_t> points;
    if (!expected_points(p, &points)) continue;
    ++compared;
    // The library, byte by byte: a one-byte file each, so that each byte
    // is also the first one that detection reads and re-decodes.
    for (int b = 0; b < 256; ++b) {
      FILE* f = file_of(std::string(1, static_cast<char>(b)));
      Input in(f);
      in.set_file_encoding(p.code);
      EXPECT_EQ(input_test::read_all(in, 8), encode({points[b]}, 8)) << p.name << " byte " << std::hex << b;
      std::fclose(f);
    }
    // The program, all bytes in one file, to each output form.
    const std::string data = all_bytes();
    const struct {
      const char* to;
      int form;
    } forms[] = {{"UTF-8", 8}, {"UTF-16", 16}, {"UTF-32", 32}};
    for (const auto& f : forms) {
      uniflip_test::Result r = uniflip_test::run({"-f", p.flag, "-t", f.to}, data);
      std::string mark = f.form == 32 ? std::string("\0\0\xFE\xFF", 4) : f.form == 16 ? "\xFE\xFF" : "";
      EXPECT_EQ(r.status, 0) << p.flag;
      EXPECT_TRUE(r.out == mark + encode(points, f.form)) << p.flag << " to " << f.to;
    }
  }
  if (compared == 0) GTEST_SKIP() << "iconv cannot open the code pages here";
}

std::string data_file(const char* name) {
  return uniflip_test::slurp(std::string(TARNIK_SOURCE_DIR) + "/../shared/bench/data/" + name);
}

TEST(Iconv, RealTextRoundTrips) {
  int texts = 0;
  for (const char* name : {"subtitles-ru.txt", "subtitles-en.txt"}) {
    const std::string text = data_file(name);
    if (text.empty()) continue;
    ++texts;
    for (const char* enc : {"UTF-16LE", "UTF-16BE", "UTF-32LE", "UTF-32BE"}) {
      std::string encoded;
      bool opened;
      bool ok = convert("UTF-8", enc, text, &encoded, &opened);
      if (!opened) GTEST_SKIP() << "iconv cannot open " << enc;
      ASSERT_TRUE(ok) << name << " is not UTF-8";
      // Encoded text without a mark, named with -f, back to UTF-8.
      uniflip_test::Result back = uniflip_test::run({"-f", enc}, encoded);
      EXPECT_EQ(back.status, 0);
      EXPECT_TRUE(back.out == text) << name << " from " << enc;
    }
    for (const char* to : {"UTF-16", "UTF-32"}) {
      // UTF-8 text to UTF-16 or UTF-32 with a mark, equal to iconv's...
      uniflip_test::Result r = uniflip_test::run({"-t", to}, text);
      EXPECT_EQ(r.status, 0);
      std::string theirs;
      ASSERT_TRUE(convert("UTF-8", std::string(to) == "UTF-16" ? "UTF-16BE" : "UTF-32BE", text, &theirs));
      std::string mark = std::string(to) == "UTF-16" ? std::string("\xFE\xFF") : std::string("\0\0\xFE\xFF", 4);
      EXPECT_TRUE(r.out == mark + theirs) << name << " to " << to;
      // ... which iconv and uniflip (by its mark) both read back to the text.
      std::string again;
      ASSERT_TRUE(convert(to, "UTF-8", r.out, &again));
      EXPECT_TRUE(again == text) << name << " through iconv from " << to;
      uniflip_test::Result back = uniflip_test::run({}, r.out);
      EXPECT_TRUE(back.out == text) << name << " through uniflip from " << to;
    }
  }
  if (texts == 0) GTEST_SKIP() << "no bench texts";
}

}  // namespace
