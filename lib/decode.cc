// The decoding readers of a C stream source: file_read turns the file's
// UTF-16, UTF-32, Latin-1 or code-page bytes into UTF-8, and
// set_file_encoding switches the encoding after byte-order-mark detection,
// decoding anew the bytes detection had read. A unit that is no code point
// (a lone surrogate, a value above 10FFFF) and an incomplete unit at the end
// of the file each become the invalid marker: nothing read is dropped.
//
// A request is filled in two phases. While at least five bytes of room are
// left, a run of units is read with one fread into the end of the caller's
// block and decoded forward in place: a unit of w bytes gives at most E bytes
// of UTF-8 (E = 5 for UTF-16 and UTF-32, 3 for a code page, 2 for Latin-1),
// so reading room / E units there keeps the write position behind the units
// still to be decoded. The last few bytes of room are filled one character at
// a time, and a form that does not fit waits in `pending`.

#include <algorithm>

#include "decode.h"
#include "tarnik/input.h"

namespace tarnik {

namespace {

inline uint32_t unit16(const unsigned char* p, bool le) {
  return le ? (p[0] | (static_cast<uint32_t>(p[1]) << 8)) : ((static_cast<uint32_t>(p[0]) << 8) | p[1]);
}

inline uint32_t unit32(const unsigned char* p, bool le) {
  return le ? (p[0] | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
               (static_cast<uint32_t>(p[3]) << 24))
            : ((static_cast<uint32_t>(p[0]) << 24) | (static_cast<uint32_t>(p[1]) << 16) |
               (static_cast<uint32_t>(p[2]) << 8) | p[3]);
}

// The next UTF-16 unit: the held one, else two bytes of the file. Returns
// the bytes read: 2 for a unit, 1 for an incomplete last unit, 0 at the end.
size_t next_unit16(Input& in, bool le, uint32_t* u) {
  if (in.held_unit != 0) {
    *u = in.held_unit - 0x10000;
    in.held_unit = 0;
    return 2;
  }
  unsigned char b[2];
  size_t got = std::fread(b, 1, 2, in.file);
  if (got == 2) *u = unit16(b, le);
  return got;
}

// An incomplete unit at the end of the file is one invalid character of its
// own, unless the last whole unit before it is a high surrogate, whose
// marker stands for both (as decoders that replace errors count them).
bool tail_has_own_marker(const unsigned char* raw, size_t units, bool le) {
  return units == 0 || !detail::is_high_surrogate(unit16(raw + 2 * (units - 1), le));
}

// A UTF-32 unit that is no code point (a surrogate, or above 10FFFF) is the
// marker: a lone surrogate is not text, in UTF-8 or any other form.
inline size_t utf32_char(uint32_t u, char* out) {
  bool valid = u <= 0x10FFFF && !detail::is_high_surrogate(u) && !detail::is_low_surrogate(u);
  return utf8_encode(valid ? static_cast<int>(u) : invalid_unicode, out);
}

inline size_t byte_char(const Input& in, unsigned char b, char* out) {
  uint32_t c = in.encoding == Input::latin1 ? b : in.code_page[b];
  if (c < 0x80) {
    *out = static_cast<char>(c);
    return 1;
  }
  return utf8_encode(static_cast<int>(c), out);
}

// Writes the form at s + k when it fits in room; otherwise the part that fits
// and the rest waits in pending. Returns the new k.
size_t put_form(Input& in, const char* form, size_t len, char* s, size_t k, size_t room) {
  if (len <= room - k) {
    std::memcpy(s + k, form, len);
    return k + len;
  }
  size_t fit = room - k;
  std::memcpy(s + k, form, fit);
  std::memcpy(in.pending, form, len);
  in.pending_index = static_cast<uint16_t>(fit);
  in.pending_count = static_cast<uint16_t>(len - fit);
  return room;
}

// Decodes `units` UTF-16 units at raw into out and returns the UTF-8 length.
// A high surrogate that ends the run pairs with the next unit of the file
// when `more` says the file may have one. out may lie before raw in one
// buffer: no unit gives more than 5 bytes, and a unit is read before its
// form is written.
size_t decode_units16(Input& in, const unsigned char* raw, size_t units, bool le, bool more, char* out) {
  size_t k = 0;
  for (size_t i = 0; i < units; ++i) {
    uint32_t u = unit16(raw + 2 * i, le);
    if (u < 0x800) {
      // One or two bytes, without a branch on which: text that mixes ASCII
      // and another script would mispredict it. The second byte is written
      // either way; the room of five bytes a unit covers it.
      out[k] = static_cast<char>(u < 0x80 ? u : 0xC0 | (u >> 6));
      out[k + 1] = static_cast<char>(0x80 | (u & 0x3F));
      k += 1 + (u >= 0x80);
    } else if (!detail::is_high_surrogate(u)) {
      k += utf8_encode(detail::is_low_surrogate(u) ? invalid_unicode : static_cast<int>(u), out + k);
    } else if (i + 1 < units) {
      uint32_t v = unit16(raw + 2 * i + 2, le);
      if (detail::is_low_surrogate(v)) {
        k += utf8_encode(static_cast<int>(0x10000 + ((u - 0xD800) << 10) + (v - 0xDC00)), out + k);
        ++i;
      } else {
        k += utf8_encode(invalid_unicode, out + k);  // v is decoded on its own next
      }
    } else if (more) {
      k += detail::utf16_char(in, u, le, out + k);
    } else {
      k += utf8_encode(invalid_unicode, out + k);
    }
  }
  return k;
}

size_t read_utf16(Input& in, char* s, size_t room, bool le) {
  size_t k = 0;
  while (k < room) {
    if (room - k < 5 || in.held_unit != 0) {
      uint32_t u;
      size_t got = next_unit16(in, le, &u);
      if (got == 0) break;
      char form[5];
      size_t len = got == 2 ? detail::utf16_char(in, u, le, form) : utf8_encode(invalid_unicode, form);
      k = put_form(in, form, len, s, k, room);
      if (got < 2) break;
      continue;
    }
    size_t m = (room - k) / 5;
    unsigned char* raw = reinterpret_cast<unsigned char*>(s + room - 2 * m);
    size_t got = std::fread(raw, 1, 2 * m, in.file);
    k += decode_units16(in, raw, got / 2, le, got == 2 * m, s + k);
    // A short read decoded at most m - 1 units, so the marker has room.
    if (got % 2 != 0 && tail_has_own_marker(raw, got / 2, le)) k += utf8_encode(invalid_unicode, s + k);
    if (got < 2 * m) break;
  }
  return k;
}

size_t read_utf32(Input& in, char* s, size_t room, bool le) {
  size_t k = 0;
  while (room - k >= 5) {
    size_t m = (room - k) / 5;
    unsigned char* raw = reinterpret_cast<unsigned char*>(s + room - 4 * m);
    size_t got = std::fread(raw, 1, 4 * m, in.file);
    size_t units = got / 4;
    for (size_t i = 0; i < units; ++i) {
      uint32_t u = unit32(raw + 4 * i, le);
      if (u < 0x80)
        s[k++] = static_cast<char>(u);
      else
        k += utf32_char(u, s + k);
    }
    if (got < 4 * m) {
      // An incomplete last unit; a short read left room for its marker.
      if (got % 4 != 0) k += utf8_encode(invalid_unicode, s + k);
      return k;
    }
  }
  while (k < room) {
    unsigned char b[4];
    size_t got = std::fread(b, 1, 4, in.file);
    if (got == 0) break;
    char form[5];
    size_t len = got == 4 ? utf32_char(unit32(b, le), form) : utf8_encode(invalid_unicode, form);
    k = put_form(in, form, len, s, k, room);
    if (got < 4) break;
  }
  return k;
}

size_t read_bytes(Input& in, char* s, size_t room) {
  const size_t expand = in.encoding == Input::latin1 ? 2 : 3;
  size_t k = 0;
  while (room - k >= expand) {
    size_t m = (room - k) / expand;
    unsigned char* raw = reinterpret_cast<unsigned char*>(s + room - m);
    size_t got = std::fread(raw, 1, m, in.file);
    if (in.encoding == Input::latin1) {
      for (size_t i = 0; i < got; ++i) {
        unsigned char b = raw[i];
        if (b < 0x80) {
          s[k++] = static_cast<char>(b);
        } else {
          s[k++] = static_cast<char>(0xC0 | (b >> 6));
          s[k++] = static_cast<char>(0x80 | (b & 0x3F));
        }
      }
    } else {
      for (size_t i = 0; i < got; ++i) k += byte_char(in, raw[i], s + k);
    }
    if (got < m) return k;
  }
  while (k < room) {
    unsigned char b;
    if (std::fread(&b, 1, 1, in.file) != 1) break;
    char form[3];
    k = put_form(in, form, byte_char(in, b, form), s, k, room);
  }
  return k;
}

}  // namespace

namespace detail {

size_t utf16_char(Input& in, uint32_t u, bool le, char* out) {
  if (u < 0x80) {
    *out = static_cast<char>(u);
    return 1;
  }
  if (is_low_surrogate(u)) return utf8_encode(invalid_unicode, out);
  if (!is_high_surrogate(u)) return utf8_encode(static_cast<int>(u), out);
  uint32_t v;
  if (next_unit16(in, le, &v) != 2) return utf8_encode(invalid_unicode, out);
  if (is_low_surrogate(v)) return utf8_encode(static_cast<int>(0x10000 + ((u - 0xD800) << 10) + (v - 0xDC00)), out);
  in.held_unit = v + 0x10000;
  return utf8_encode(invalid_unicode, out);
}

}  // namespace detail

size_t Input::file_read(char* s, size_t n) {
  if (n == 0 || file == nullptr) return 0;
  size_t k = 0;
  if (pending_count > 0) {
    k = std::min(n, static_cast<size_t>(pending_count));
    std::memcpy(s, pending + pending_index, k);
    pending_index = static_cast<uint16_t>(pending_index + k);
    pending_count = static_cast<uint16_t>(pending_count - k);
  }
  if (k < n) {
    switch (encoding) {
      case utf16be:
      case utf16le:
        k += read_utf16(*this, s + k, n - k, encoding == utf16le);
        break;
      case utf32be:
      case utf32le:
        k += read_utf32(*this, s + k, n - k, encoding == utf32le);
        break;
      case binary:
      case utf8:
        k += std::fread(s + k, 1, n - k, file);
        break;
      default:
        // Without a table (fields set by hand) a code page reads plain bytes,
        // as set_file_encoding makes code 38 without a table do.
        if (encoding > custom || (encoding != latin1 && code_page == nullptr))
          k += std::fread(s + k, 1, n - k, file);
        else
          k += read_bytes(*this, s + k, n - k);
        break;
    }
  }
  if (size >= k) size -= k;
  return k;
}

void Input::set_file_encoding(uint16_t code, const uint16_t* page) {
  if (file == nullptr || encoding == code) return;
  if (code >= cp437 && code < custom) {
    code_page = charset_tables[code - cp437];
  } else if (code == custom) {
    code_page = page;
    if (page == nullptr) code = binary;
  } else {
    code_page = nullptr;
  }
  if (held_unit != 0 && code != utf16be && code != utf16le) {
    // A unit read under the old UTF-16 encoding is decoded as it was read.
    uint32_t u = held_unit - 0x10000;
    held_unit = 0;
    std::memmove(pending, pending + pending_index, pending_count);
    pending_index = 0;
    pending_count = static_cast<uint16_t>(
        pending_count + utf8_encode(detail::is_high_surrogate(u) || detail::is_low_surrogate(u)
                                        ? invalid_unicode
                                        : static_cast<int>(u),
                                    pending + pending_count));
  }
  if (encoding == binary && pending_count > 0) {
    // The pending bytes are the raw start of the file: decode them in the new
    // encoding so the input reads as if decoded from its first byte.
    unsigned char raw[4];
    size_t count = pending_count;
    std::memcpy(raw, pending + pending_index, count);
    size_t len = count;
    char out[pending_size];
    switch (code) {
      case utf16be:
      case utf16le:
      case utf32be:
      case utf32le: {
        count += std::fread(raw + count, 1, 4 - count, file);
        bool le = code == utf16le || code == utf32le;
        if (code == utf32be || code == utf32le) {
          len = count == 4 ? utf32_char(unit32(raw, le), out) : utf8_encode(invalid_unicode, out);
        } else {
          len = decode_units16(*this, raw, count / 2, le, count == 4, out);
          if (count % 2 != 0 && tail_has_own_marker(raw, count / 2, le))
            len += utf8_encode(invalid_unicode, out + len);
        }
        break;
      }
      case binary:
      case utf8:
        std::memcpy(out, raw, count);
        break;
      default:
        if (code > custom) {
          std::memcpy(out, raw, count);
        } else {
          encoding = code;  // byte_char reads the encoding and the table
          len = 0;
          for (size_t i = 0; i < count; ++i) len += byte_char(*this, raw[i], out + len);
        }
        break;
    }
    std::memcpy(pending, out, len);
    pending_index = 0;
    pending_count = static_cast<uint16_t>(len);
  }
  size = 0;
  encoding = code;
}

}  // namespace tarnik
