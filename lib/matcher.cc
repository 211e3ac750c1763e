// The matcher objects, their option string and their buffer: construction,
// copying and reset, the refill step that reads input into the free room,
// growing and shifting the buffer (only the line of the current match text
// is kept, at most line_keep bytes of it before the text), the lazy line
// count, the single-character reader and the in-place buffer.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

#include "tarnik/matcher"

#if defined(__SSE2__)
#include <emmintrin.h>
#elif defined(__aarch64__) && defined(__ARM_NEON)
#include <arm_neon.h>
#endif

namespace tarnik {

AbstractMatcher::AbstractMatcher(const Input& input, const char* opts)
    : scan{this, 0}, find{this, 1}, split{this, 2}, in(input) {
  reset_buffer(opts);
}

AbstractMatcher::AbstractMatcher(const AbstractMatcher& other)
    : scan{this, 0}, find{this, 1}, split{this, 2}, in(other.in) {
  reset_buffer(nullptr);
  options = other.options;
}

// The buffer stays this matcher's own (a fresh one when it had adopted
// one); nothing of other's buffer is shared, so no buffer is freed twice.
AbstractMatcher& AbstractMatcher::operator=(const AbstractMatcher& other) {
  if (this == &other) return *this;
  in = other.in;
  reset_buffer(nullptr);
  options = other.options;
  return *this;
}

AbstractMatcher::~AbstractMatcher() {
  if (owns_buffer) std::free(buffer);
}

void AbstractMatcher::reset(const char* opts) { reset_buffer(opts); }

size_t AbstractMatcher::get(char* s, size_t n) { return in.get(s, n); }

bool AbstractMatcher::resume_after_end() { return false; }

AbstractMatcher& AbstractMatcher::set_input(const Input& input) {
  in = input;
  reset(nullptr);
  return *this;
}

void AbstractMatcher::restart_with_new_buffer(const char* opts) {
  owns_buffer = false;
  reset(opts);
}

// "T" takes one more character after an optional '=': a digit is the tab
// size, anything else (or nothing) gives 0.
void AbstractMatcher::parse_options(const char* opts) {
  if (opts == nullptr) return;
  options = MatcherOptions();
  for (const char* s = opts; *s != '\0'; ++s) {
    switch (*s) {
      case 'A': options.A = true; break;
      case 'N': options.N = true; break;
      case 'W': options.W = true; break;
      case 'T':
        if (s[1] == '=') ++s;
        if (s[1] == '\0') {
          options.T = 0;
          return;
        }
        ++s;
        options.T = (*s >= '0' && *s <= '9') ? static_cast<uint8_t>(*s - '0') : 0;
        break;
      default: break;
    }
  }
}

void AbstractMatcher::reset_buffer(const char* opts) {
  parse_options(opts);
  if (!owns_buffer) {
    void* block_mem = nullptr;
    if (posix_memalign(&block_mem, 4096, initial_capacity) != 0) throw std::bad_alloc();
    buffer = static_cast<char*>(block_mem);
    capacity = initial_capacity;
  }
  buffer[0] = 0;
  length = accepted = current = position = end = indent_pos = block = 0;
  previous = no_previous;
  held = 0;
  text = line_begin = counted_to = buffer;
  event_handler = nullptr;
  lineno = 1;
  shifted_total = 0;
  owns_buffer = true;
  at_end = false;
  ++input_serial;
  close_gate();
}

bool AbstractMatcher::grow(size_t need) {
  if (capacity - end > need) return false;
  line_number();
  if (event_handler == nullptr && line_begin + line_keep < text) line_begin = text - line_keep;
  size_t shift = static_cast<size_t>(line_begin - buffer);
  if (shift > 0) {
    if (event_handler != nullptr) event_handler->shift(*this, buffer, shift, shifted_total);
    std::memmove(buffer, buffer + shift, end - shift);
    text -= shift;
    counted_to -= shift;
    indent_pos -= shift;
    current -= shift;
    position -= shift;
    end -= shift;
    shifted_total += shift;
  }
  line_begin = buffer;
  if (capacity - end < need) {
    size_t grown = capacity;
    while (grown < end + need) grown *= 2;
    char* moved = static_cast<char*>(std::realloc(buffer, grown));
    if (moved == nullptr) throw std::bad_alloc();
    text = moved + (text - buffer);
    counted_to = moved + (counted_to - buffer);
    line_begin = moved;
    buffer = moved;
    capacity = grown;
  }
  return true;
}

// One byte of the buffer stays free for the NUL of terminated_text. A block
// larger than a refill's usual room gets room of its own size, and a read
// never asks for more than the free room.
bool AbstractMatcher::refill() {
  for (;;) {
    if (at_end) return false;
    if (end + block + 1 >= capacity) grow(std::max(refill_room, block + 1));
    size_t room = capacity - end - 1;
    size_t ask = block != 0 && block < room ? block : room;
    size_t got = ask == 0 ? 0 : get(buffer + end, ask);
    if (got > 0) {
      end += std::min(got, ask);
      return true;
    }
    if (!resume_after_end()) {
      at_end = true;
      return false;
    }
  }
}

// The newlines in [from, to), eight bytes per step: a byte of x = word ^
// "\n\n..." is zero exactly at a newline, and (x & 0x7F..) + 0x7F.. | x has
// its top bit clear exactly at the zero bytes, with no carry between bytes.
// The bytes are compared as they are, whatever the signedness of char.
static size_t count_newlines_scalar(const char* from, const char* to) {
  size_t n = 0;
  constexpr uint64_t ones = 0x0101010101010101ull;
  constexpr uint64_t low7 = 0x7F7F7F7F7F7F7F7Full;
  for (; to - from >= 8; from += 8) {
    uint64_t word;
    std::memcpy(&word, from, 8);
    const uint64_t x = word ^ (ones * '\n');
    const uint64_t t = ((x & low7) + low7) | x;
    // One bit per newline byte, summed into the top byte.
    n += static_cast<size_t>((((~t >> 7) & ones) * ones) >> 56);
  }
  for (; from < to; ++from) n += *from == '\n';
  return n;
}

// Sixteen bytes per step: each lane counts its newlines (a compare gives
// 0xFF, that is -1, per newline) for at most 255 steps before the lanes
// are summed, so no lane overflows. The steps of a round are counted
// beforehand, so that the loop tests nothing but its count.
static size_t count_newlines(const char* from, const char* to) {
#if defined(TARNIK_SCALAR) && TARNIK_SCALAR
  return count_newlines_scalar(from, to);
#elif defined(__SSE2__)
  size_t n = 0;
  const __m128i nl = _mm_set1_epi8('\n');
  for (size_t blocks = static_cast<size_t>(to - from) / 16; blocks > 0;) {
    const size_t steps = blocks < 255 ? blocks : 255;
    blocks -= steps;
    __m128i lanes = _mm_setzero_si128();
    for (const char* stop = from + 16 * steps; from != stop; from += 16) {
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from));
      lanes = _mm_sub_epi8(lanes, _mm_cmpeq_epi8(v, nl));
    }
    const __m128i sums = _mm_sad_epu8(lanes, _mm_setzero_si128());
    n += static_cast<size_t>(_mm_cvtsi128_si32(sums)) +
         static_cast<size_t>(_mm_cvtsi128_si32(_mm_srli_si128(sums, 8)));
  }
  return n + count_newlines_scalar(from, to);
#elif defined(__aarch64__) && defined(__ARM_NEON)
  size_t n = 0;
  const uint8x16_t nl = vdupq_n_u8('\n');
  for (size_t blocks = static_cast<size_t>(to - from) / 16; blocks > 0;) {
    const size_t steps = blocks < 255 ? blocks : 255;
    blocks -= steps;
    uint8x16_t lanes = vdupq_n_u8(0);
    for (const char* stop = from + 16 * steps; from != stop; from += 16) {
      const uint8x16_t v = vld1q_u8(reinterpret_cast<const uint8_t*>(from));
      lanes = vsubq_u8(lanes, vceqq_u8(v, nl));
    }
    n += vaddlvq_u8(lanes);
  }
  return n + count_newlines_scalar(from, to);
#else
  return count_newlines_scalar(from, to);
#endif
}

size_t AbstractMatcher::line_number() {
  if (counted_to >= text) return lineno;
  const char* from = line_begin;
  size_t span = static_cast<size_t>(text - from);
  const void* last = span == 0 ? nullptr : memrchr(from, '\n', span);
  if (last != nullptr) {
    const char* nl = static_cast<const char*>(last);
    lineno += count_newlines(from, nl + 1);
    line_begin = const_cast<char*>(nl + 1);
  }
  counted_to = text;
  return lineno;
}

int AbstractMatcher::next_char() {
  for (;;) {
    if (position < end) {
      int c = static_cast<unsigned char>(buffer[position]);
      if (held != 0 && buffer + position == text + length) c = held;
      ++position;
      previous = c;
      current = position;
      return c;
    }
    if (!refill()) {
      close_gate();
      previous = -1;
      current = position;
      return -1;
    }
  }
}

void AbstractMatcher::adopt_buffer(char* base, size_t size) {
  if (size == 0) return;  // no room even for the NUL: nothing to adopt
  if (owns_buffer) std::free(buffer);
  buffer = text = line_begin = counted_to = base;
  length = accepted = current = position = 0;
  indent_pos = block = 0;
  end = size - 1;
  capacity = size;
  previous = no_previous;
  held = 0;
  event_handler = nullptr;
  lineno = 1;
  shifted_total = 0;
  owns_buffer = false;
  at_end = true;
  ++input_serial;
  close_gate();
}

// A text that ends at `end` gets its NUL in the free byte there, which is
// not held: a later refill puts input at that place, which must not be
// overwritten when the held byte goes back.
const char* AbstractMatcher::terminated_text() {
  if (held == 0) {
    close_gate();
    char* after = text + length;
    if (after < buffer + end) {
      held = static_cast<unsigned char>(*after);
    }
    *after = '\0';
  }
  return text;
}

Matcher::Matcher(const Pattern* p, const Input& input, const char* opts)
    : PatternMatcher<Pattern>(p, input, opts) {}

Matcher::Matcher(const Matcher& other)
    : PatternMatcher<Pattern>(other),
      pending_dedents(other.pending_dedents),
      stops(other.stops),
      rare1(other.rare1),
      rare2(other.rare2),
      prefix_line_start(other.prefix_line_start),
      prefix_word_start(other.prefix_word_start),
      prefix_word_end(other.prefix_word_end),
      rare3(other.rare3),
      prefix_steps(other.prefix_steps),
      level_classes(other.level_classes),
      plain_table(other.plain_table),
      plain_start(other.plain_start),
      start_sets_on(other.start_sets_on),
      walk_on(other.walk_on) {
  level_class[0] = other.level_class[0];
  level_class[1] = other.level_class[1];
  skip_ready = other.skip_ready;
}

Matcher& Matcher::operator=(const Matcher& other) {
  if (this == &other) return *this;
  PatternMatcher<Pattern>::operator=(other);
  pending_dedents = other.pending_dedents;
  indent_col = 0;
  stops = other.stops;
  lookahead.clear();
  stop_stack.clear();
  fsm_bol = fsm_allow_empty = false;
  fsm_char = 0;
  rare1 = other.rare1;
  rare2 = other.rare2;
  prefix_line_start = other.prefix_line_start;
  prefix_word_start = other.prefix_word_start;
  prefix_word_end = other.prefix_word_end;
  rare3 = other.rare3;
  prefix_steps = other.prefix_steps;
  level_class[0] = other.level_class[0];
  level_class[1] = other.level_class[1];
  level_classes = other.level_classes;
  plain_table = other.plain_table;
  plain_start = other.plain_start;
  start_sets_on = other.start_sets_on;
  walk_on = other.walk_on;
  skip_ready = other.skip_ready;
  find_ready = TableOf();
  indent_measured = boundary_tested = finding = false;
  return *this;
}

Matcher::~Matcher() {}

void Matcher::reset(const char* opts) {
  AbstractMatcher::reset(opts);
  pending_dedents = 0;
  stops.clear();
  skip_ready = false;
  find_ready = TableOf();
}

int Matcher::read_past_end() {
  while (position >= end) {
    if (!refill()) return -1;
  }
  return static_cast<unsigned char>(buffer[position++]);
}

}  // namespace tarnik
