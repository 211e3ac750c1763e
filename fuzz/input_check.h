// The input check: fuzzed bytes read through tarnik::Input as a C stream
// (byte-order-mark detection, then optionally an encoding set by code), as
// a wide string, a byte string and a standard stream. Each is read twice, in
// fuzzed request sizes and in one large request, and the two UTF-8 outputs
// must be equal; they must also equal a plain whole-input decoder written
// here unit by unit, and the measure operations must predict their length.
//
// Input layout: encoding code, mode bits, two seed bytes for the request
// sizes, then the content.
#pragma once
#include <cstdio>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "fuzz_bytes.h"
#include "tarnik/input.h"

namespace tarnik_fuzz {

namespace input_detail {

inline void put(std::string& out, uint32_t c) {
  char form[5];
  out.append(form, tarnik::utf8_encode(static_cast<int>(c), form));
}

inline bool high(uint32_t u) { return u - 0xD800 < 0x400; }
inline bool low(uint32_t u) { return u - 0xDC00 < 0x400; }

// The whole content from byte `from` on, decoded in encoding `code` with
// `page` as the table of code 38. A high surrogate that does not pair gives
// the marker and the unit after it is decoded on its own, as in wide strings;
// a UTF-32 surrogate is the marker; an incomplete last unit is one more
// marker, unless it follows a high surrogate whose marker stands for both.
inline std::string decode(const std::string& raw, size_t from, uint16_t code, const uint16_t* page) {
  using tarnik::Input;
  std::string out;
  auto byte = [&](size_t i) { return static_cast<uint32_t>(static_cast<unsigned char>(raw[i])); };
  size_t n = raw.size() > from ? raw.size() - from : 0;
  switch (code) {
    case Input::utf16be:
    case Input::utf16le: {
      bool le = code == Input::utf16le;
      std::vector<uint32_t> units;
      for (size_t i = from; i + 1 < raw.size(); i += 2)
        units.push_back(le ? byte(i) | (byte(i + 1) << 8) : (byte(i) << 8) | byte(i + 1));
      for (size_t i = 0; i < units.size(); ++i) {
        uint32_t u = units[i];
        if (low(u)) {
          put(out, tarnik::invalid_unicode);
        } else if (high(u)) {
          if (i + 1 < units.size() && low(units[i + 1])) {
            put(out, 0x10000 + ((u - 0xD800) << 10) + (units[i + 1] - 0xDC00));
            ++i;
          } else {
            put(out, tarnik::invalid_unicode);
          }
        } else {
          put(out, u);
        }
      }
      if (n % 2 != 0 && (units.empty() || !high(units.back()))) put(out, tarnik::invalid_unicode);
      return out;
    }
    case Input::utf32be:
    case Input::utf32le: {
      bool le = code == Input::utf32le;
      for (size_t i = from; i + 3 < raw.size(); i += 4) {
        uint32_t u = le ? byte(i) | (byte(i + 1) << 8) | (byte(i + 2) << 16) | (byte(i + 3) << 24)
                        : (byte(i) << 24) | (byte(i + 1) << 16) | (byte(i + 2) << 8) | byte(i + 3);
        put(out, high(u) || low(u) || u > 0x10FFFF ? tarnik::invalid_unicode : u);
      }
      if (n % 4 != 0) put(out, tarnik::invalid_unicode);
      return out;
    }
    case Input::latin1:
      for (size_t i = from; i < raw.size(); ++i) put(out, byte(i));
      return out;
    default:
      break;
  }
  const uint16_t* table = nullptr;
  if (code >= Input::cp437 && code < Input::custom) table = Input::charset_tables[code - Input::cp437];
  if (code == Input::custom) table = page;
  if (table == nullptr) return raw.substr(raw.size() > from ? from : raw.size(), n);
  for (size_t i = from; i < raw.size(); ++i) put(out, table[byte(i)]);
  return out;
}

// Where the content starts after a byte-order mark, and the encoding the
// mark names (binary and 0 when there is none).
inline size_t bom(const std::string& raw, uint16_t* code) {
  using tarnik::Input;
  auto at = [&](size_t i) { return i < raw.size() ? static_cast<unsigned char>(raw[i]) : -1; };
  *code = Input::binary;
  if (at(0) == 0x00 && at(1) == 0x00 && at(2) == 0xFE && at(3) == 0xFF) {
    *code = Input::utf32be;
    return 4;
  }
  if (at(0) == 0xFE && at(1) == 0xFF) {
    *code = Input::utf16be;
    return 2;
  }
  if (at(0) == 0xFF && at(1) == 0xFE && raw.size() >= 4) {
    *code = at(2) == 0 && at(3) == 0 ? Input::utf32le : Input::utf16le;
    return *code == Input::utf32le ? 4 : 2;
  }
  if (at(0) == 0xEF && at(1) == 0xBB && at(2) == 0xBF) {
    *code = Input::utf8;
    return 3;
  }
  return 0;
}

// A code-38 table that is not a built-in one: wide values of every length.
inline const uint16_t* custom_table() {
  static uint16_t table[256];
  static bool made = false;
  if (!made) {
    for (int b = 0; b < 256; ++b) table[b] = static_cast<uint16_t>(b * 0x0101 ^ 0x5A3C);
    made = true;
  }
  return table;
}

// Reads `in` to its end, in request sizes from `sizes` (null: one request
// of `whole` bytes at a time). Fails when a request is overfilled or when a
// request is left short before the end.
inline std::string read_all(tarnik::Input& in, Sizes* sizes, size_t whole, std::string* error) {
  std::string out;
  std::vector<char> block;
  bool ended = false;
  for (size_t guard = 0; guard < 1000000; ++guard) {
    size_t n = sizes != nullptr ? sizes->next() : whole;
    block.assign(n + 8, '\x7f');
    size_t r = in.get(block.data(), n);
    if (r > n) {
      *error = failure("get overfilled a request", std::to_string(r) + " > " + std::to_string(n));
      return out;
    }
    for (size_t i = n; i < n + 8; ++i)
      if (block[i] != '\x7f') {
        *error = failure("get wrote past its request");
        return out;
      }
    if (ended && r > 0) {
      *error = failure("get gave bytes after it had returned 0");
      return out;
    }
    if (r == 0) {
      if (ended) return out;
      ended = true;  // once more: the end must stay the end
      continue;
    }
    out.append(block.data(), r);
  }
  *error = failure("input does not end");
  return out;
}

struct FileSetup {
  std::string raw;
  bool set_encoding;
  uint16_t code;
  const uint16_t* page;
};

// A C stream input over the content, with its encoding set as asked.
class FileInput {
 public:
  explicit FileInput(const FileSetup& s) : bytes_(s.raw.begin(), s.raw.end()) {
    bytes_.push_back(0);  // fmemopen wants a buffer even for empty content
    file_ = fmemopen(bytes_.data(), s.raw.size(), "rb");
    if (file_ == nullptr) return;
    in = tarnik::Input(file_);
    if (s.set_encoding) in.set_file_encoding(s.code, s.page);
  }
  ~FileInput() {
    if (file_ != nullptr) std::fclose(file_);
  }
  bool ok() const { return file_ != nullptr; }

  tarnik::Input in;

 private:
  std::vector<char> bytes_;
  FILE* file_ = nullptr;
};

inline std::string check_file(const FileSetup& setup, uint16_t seed, uint8_t spread) {
  std::string error;
  std::string whole, pieces;
  {
    FileInput f(setup);
    if (!f.ok()) return "";
    whole = read_all(f.in, nullptr, 5 * setup.raw.size() + 64, &error);
    if (!error.empty()) return failure("file, one request", error);
    if (f.in.good()) return failure("file: good() after the end");
  }
  {
    FileInput f(setup);
    Sizes sizes(seed, spread);
    pieces = read_all(f.in, &sizes, 0, &error);
    if (!error.empty()) return failure("file, pieces", error);
  }
  if (pieces != whole)
    return failure("file: pieces differ from one request", hex(pieces) + " vs " + hex(whole));
  {
    FileInput f(setup);
    size_t pending = f.in.pending_count;
    f.in.size = 0;
    f.in.measure_file();
    if (f.in.size + pending != whole.size())
      return failure("measure_file", std::to_string(f.in.size) + " + " + std::to_string(pending) +
                                         " pending, read " + std::to_string(whole.size()));
    std::string after = read_all(f.in, nullptr, 5 * setup.raw.size() + 64, &error);
    if (after != whole) return failure("file: measuring changed what is read");
  }
  uint16_t mark;
  size_t from = bom(setup.raw, &mark);
  std::string expect;
  if (mark != tarnik::Input::binary) {
    // Only an encoding set to the one the mark named is decoded alike.
    if (setup.set_encoding && setup.code != mark) return "";
    expect = decode(setup.raw, from, mark, nullptr);
  } else {
    expect = setup.set_encoding ? decode(setup.raw, 0, setup.code, setup.page) : setup.raw;
  }
  if (whole != expect)
    return failure("file: differs from whole-input decoding", hex(whole) + " vs " + hex(expect));
  return "";
}

inline std::string check_wide(const std::string& raw, uint16_t seed, uint8_t spread) {
  std::vector<wchar_t> units;
  for (size_t i = 0; i + 3 < raw.size(); i += 4) {
    uint32_t u = 0;
    std::memcpy(&u, raw.data() + i, 4);
    if (u == 0) break;
    units.push_back(static_cast<wchar_t>(u));
  }
  units.push_back(0);
  std::string expect;
  for (size_t i = 0; units[i] != 0; ++i) {
    uint32_t u = static_cast<uint32_t>(units[i]);
    if (high(u) && low(static_cast<uint32_t>(units[i + 1]))) {
      put(expect, 0x10000 + ((u - 0xD800) << 10) + (static_cast<uint32_t>(units[i + 1]) - 0xDC00));
      ++i;
    } else {
      put(expect, high(u) || low(u) || u > 0x10FFFF ? tarnik::invalid_unicode : u);
    }
  }
  std::string error;
  tarnik::Input measured(units.data());
  measured.measure_wide_string();
  if (measured.size != expect.size())
    return failure("measure_wide_string", std::to_string(measured.size) + " vs " +
                                              std::to_string(expect.size()));
  tarnik::Input a(units.data());
  std::string whole = read_all(a, nullptr, 5 * units.size() + 8, &error);
  if (!error.empty()) return failure("wide string, one request", error);
  tarnik::Input b(units.data());
  Sizes sizes(seed, spread);
  std::string pieces = read_all(b, &sizes, 0, &error);
  if (!error.empty()) return failure("wide string, pieces", error);
  if (whole != expect) return failure("wide string: one request", hex(whole) + " vs " + hex(expect));
  if (pieces != expect) return failure("wide string: pieces", hex(pieces) + " vs " + hex(expect));
  return "";
}

inline std::string check_bytes(const std::string& raw, uint16_t seed, uint8_t spread) {
  std::string error;
  tarnik::Input a(raw);
  Sizes sizes(seed, spread);
  std::string got = read_all(a, &sizes, 0, &error);
  if (!error.empty()) return failure("byte string", error);
  if (got != raw) return failure("byte string: bytes changed");
  std::istringstream is(raw);
  tarnik::Input b(is);
  b.measure_stream();
  if (b.size != raw.size()) return failure("measure_stream", std::to_string(b.size));
  Sizes more(seed, spread);
  got = read_all(b, &more, 0, &error);
  if (!error.empty()) return failure("stream", error);
  if (got != raw) return failure("stream: bytes changed", hex(got) + " vs " + hex(raw));
  return "";
}

}  // namespace input_detail

// Empty when every check holds, else what failed.
inline std::string check_input(const uint8_t* data, size_t size) {
  FuzzBytes in(data, size);
  input_detail::FileSetup setup;
  uint8_t code = in.byte();
  uint8_t mode = in.byte();
  uint16_t seed = in.word();
  setup.raw = in.rest();
  setup.code = code % 41;  // 39 and 40 stand for the codes read as plain bytes
  setup.set_encoding = (mode & 1) != 0;
  setup.page = (mode & 2) != 0 ? input_detail::custom_table() : nullptr;
  uint8_t spread = static_cast<uint8_t>(mode >> 2);
  std::string r = input_detail::check_file(setup, seed, spread);
  if (r.empty() && (mode & 0xC0) == 0) r = input_detail::check_wide(setup.raw, seed, spread);
  if (r.empty() && (mode & 0xC0) == 0x40) r = input_detail::check_bytes(setup.raw, seed, spread);
  return r;
}

}  // namespace tarnik_fuzz
