// The sources of tarnik::Input: byte strings and standard streams pass their
// bytes unchanged, wide strings are converted unit by unit straight into the
// caller's block, and a C stream is examined for a byte-order mark when the
// input is made and then read through the decoding reader (decode.cc). A
// UTF-8 form that straddles the end of a request waits in `pending` and is
// handed out before anything new is read.

#include <algorithm>

#include "decode.h"
#include "tarnik/input.h"

namespace tarnik {

size_t utf8_encode(int c, char* out) {
  uint32_t u = static_cast<uint32_t>(c);
  if (u < 0x80) {
    out[0] = static_cast<char>(u);
    return 1;
  }
  if (u >= 0x110000) {
    // The invalid marker 0x200000 in the five-byte form.
    out[0] = static_cast<char>(0xF8);
    out[1] = static_cast<char>(0x88);
    out[2] = static_cast<char>(0x80);
    out[3] = static_cast<char>(0x80);
    out[4] = static_cast<char>(0x80);
    return 5;
  }
  if (u < 0x800) {
    out[0] = static_cast<char>(0xC0 | ((u >> 6) & 0x1F));
    out[1] = static_cast<char>(0x80 | (u & 0x3F));
    return 2;
  }
  if (u < 0x10000) {
    out[0] = static_cast<char>(0xE0 | ((u >> 12) & 0x0F));
    out[1] = static_cast<char>(0x80 | ((u >> 6) & 0x3F));
    out[2] = static_cast<char>(0x80 | (u & 0x3F));
    return 3;
  }
  out[0] = static_cast<char>(0xF0 | ((u >> 18) & 0x07));
  out[1] = static_cast<char>(0x80 | ((u >> 12) & 0x3F));
  out[2] = static_cast<char>(0x80 | ((u >> 6) & 0x3F));
  out[3] = static_cast<char>(0x80 | (u & 0x3F));
  return 4;
}

namespace {

// The character that a wide string holds at w, and how many units it takes.
uint32_t wide_char(const wchar_t* w, int* units) {
  uint32_t u = static_cast<uint32_t>(w[0]);
  *units = 1;
  if (detail::is_high_surrogate(u)) {
    // w[1] exists: at worst it is the terminating 0, which does not pair.
    uint32_t v = static_cast<uint32_t>(w[1]);
    if (!detail::is_low_surrogate(v)) return invalid_unicode;
    *units = 2;
    return 0x10000 + ((u - 0xD800) << 10) + (v - 0xDC00);
  }
  if (detail::is_low_surrogate(u) || u > 0x10FFFF) return invalid_unicode;
  return u;
}

}  // namespace

size_t Input::get(char* s, size_t n) {
  if (n == 0) return 0;
  if (cstring != nullptr) {
    size_t k = std::min(n, size);
    std::memcpy(s, cstring, k);
    cstring += k;
    size -= k;
    return k;
  }
  if (wstring != nullptr) {
    size_t k = 0;
    if (pending_count > 0) {
      k = std::min(n, static_cast<size_t>(pending_count));
      std::memcpy(s, pending + pending_index, k);
      pending_index += static_cast<uint16_t>(k);
      pending_count -= static_cast<uint16_t>(k);
    }
    while (k < n && *wstring != 0) {
      uint32_t u = static_cast<uint32_t>(*wstring);
      if (u < 0x80) {
        s[k++] = static_cast<char>(u);
        ++wstring;
        continue;
      }
      int units;
      uint32_t c = wide_char(wstring, &units);
      wstring += units;
      if (n - k >= 5) {
        k += utf8_encode(static_cast<int>(c), s + k);
        continue;
      }
      size_t len = utf8_encode(static_cast<int>(c), pending);
      size_t fit = std::min(len, n - k);
      std::memcpy(s + k, pending, fit);
      k += fit;
      pending_index = static_cast<uint16_t>(fit);
      pending_count = static_cast<uint16_t>(len - fit);
    }
    if (size >= k) size -= k;
    return k;
  }
  if (file != nullptr) {
    for (;;) {
      size_t r = file_read(s, n);
      if (r > 0) return r;
      if (std::feof(file) || retry_handler == nullptr || retry_handler->retry() == 0) return 0;
    }
  }
  if (stream != nullptr) {
    size_t k;
    if (n == 1) {
      int c = stream->get();
      if (c != std::char_traits<char>::eof()) s[0] = static_cast<char>(c);
      k = static_cast<size_t>(stream->gcount());
    } else {
      stream->read(s, static_cast<std::streamsize>(n));
      k = stream->fail() || stream->bad() ? static_cast<size_t>(stream->gcount()) : n;
    }
    if (size >= k) size -= k;
    return k;
  }
  return 0;
}

bool Input::good() const {
  if (pending_count > 0) return true;
  if (cstring != nullptr) return size != 0;
  if (wstring != nullptr) return *wstring != 0;
  if (file != nullptr) return held_unit != 0 || (!std::feof(file) && !std::ferror(file));
  if (stream != nullptr) return stream->good();
  return false;
}

void Input::detect_bom(int) {
  encoding = binary;
  for (;;) {
    if (std::fread(pending, 1, 1, file) == 1) break;
    if (retry_handler == nullptr || std::feof(file) || retry_handler->retry() == 0) return;
  }
  pending_count = 1;
  unsigned char b0 = static_cast<unsigned char>(pending[0]);
  if (b0 != 0x00 && b0 != 0xEF && b0 != 0xFE && b0 != 0xFF) return;
  if (std::fread(pending + 1, 1, 1, file) != 1) return;
  pending_count = 2;
  unsigned char b1 = static_cast<unsigned char>(pending[1]);
  auto byte = [this](int i) { return static_cast<unsigned char>(pending[i]); };
  if (b0 == 0x00 && b1 == 0x00) {
    size_t got = std::fread(pending + 2, 1, 2, file);
    pending_count = static_cast<uint16_t>(2 + got);
    if (got == 2 && byte(2) == 0xFE && byte(3) == 0xFF) {
      size = 0;
      pending_count = 0;
      encoding = utf32be;
    }
  } else if (b0 == 0xFE && b1 == 0xFF) {
    size = 0;
    pending_count = 0;
    encoding = utf16be;
  } else if (b0 == 0xFF && b1 == 0xFE) {
    size_t got = std::fread(pending + 2, 1, 2, file);
    if (got < 2) {
      pending_count = static_cast<uint16_t>(2 + got);
      return;
    }
    size = 0;
    if (byte(2) == 0x00 && byte(3) == 0x00) {
      pending_count = 0;
      encoding = utf32le;
      return;
    }
    encoding = utf16le;
    // The two bytes after the mark are the first unit: decode it now, so
    // that what is pending is UTF-8 like everything handed out later.
    uint32_t u = byte(2) | (static_cast<uint32_t>(byte(3)) << 8);
    if (u < 0x80) {
      pending_index = 2;
      pending_count = 1;
    } else {
      pending_index = 0;
      pending_count = static_cast<uint16_t>(detail::utf16_char(*this, u, true, pending));
    }
  } else if (b0 == 0xEF && b1 == 0xBB) {
    size_t got = std::fread(pending + 2, 1, 1, file);
    if (got == 1 && byte(2) == 0xBF) {
      if (size >= 3) size -= 3;
      pending_count = 0;
      encoding = utf8;
    } else {
      pending_count = static_cast<uint16_t>(2 + got);
    }
  }
}

void Input::measure_wide_string() {
  if (wstring == nullptr) return;
  for (const wchar_t* w = wstring; *w != 0;) {
    int units;
    uint32_t c = wide_char(w, &units);
    w += units;
    size += c < 0x80 ? 1 : c < 0x800 ? 2 : c < 0x10000 ? 3 : c <= 0x10FFFF ? 4 : 5;
  }
}

void Input::measure_file() {
  if (file == nullptr) return;
  off_t pos = ftello(file);
  if (pos < 0) {
    std::clearerr(file);
    return;
  }
  if (encoding == binary || encoding == utf8 || encoding > custom) {
    if (fseeko(file, 0, SEEK_END) == 0) {
      off_t end = ftello(file);
      if (end >= pos) size = static_cast<size_t>(end - pos);
    }
  } else {
    // Decode the rest with the reader itself, so the count follows its rules
    // exactly; a copy keeps this input's own state untouched.
    Input rest = *this;
    rest.pending_count = 0;
    rest.size = 0;
    char block[4096];
    size_t r;
    while ((r = rest.file_read(block, sizeof block)) > 0) size += r;
  }
  std::clearerr(file);
  fseeko(file, pos, SEEK_SET);
  std::clearerr(file);
}

void Input::measure_stream() {
  if (stream == nullptr) return;
  std::streamoff pos = stream->tellg();
  if (pos < 0) return;
  stream->seekg(0, std::ios::end);
  std::streamoff end = stream->tellg();
  if (end >= pos) size = static_cast<size_t>(end - pos);
  stream->seekg(pos, std::ios::beg);
}

}  // namespace tarnik
