// Pieces of the C-stream decoders that byte-order-mark detection shares with
// the decoding readers: reading one UTF-16 character from a first unit on.
#pragma once
#include <cstddef>
#include <cstdint>

#include "tarnik/input.h"

namespace tarnik {
namespace detail {

inline bool is_high_surrogate(uint32_t u) { return u - 0xD800 < 0x400; }
inline bool is_low_surrogate(uint32_t u) { return u - 0xDC00 < 0x400; }

// Decodes the UTF-16 character whose first unit u is already read, reading
// the unit after a high surrogate from the file (or the held unit). A unit
// that does not pair is kept in `held_unit` and decoded on its own next.
// Writes the UTF-8 form at out (at most 5 bytes) and returns its length.
size_t utf16_char(Input& in, uint32_t u, bool little_endian, char* out);

}  // namespace detail
}  // namespace tarnik
