// The matcher's input side and its pattern slot: tarnik::AbstractMatcher
// holds one input source, the buffer it is read into and the bookkeeping
// around a match (its text, the read position, the character before it, the
// lazily counted line number); tarnik::PatternMatcher adds the installed
// pattern. The buffer keeps only the line of the current match text, so it
// stays small however long the input is; every position in it is an offset
// from `buffer`, so growing or shifting the buffer moves nothing but `text`,
// `line_begin` and `counted_to`.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>

#include "tarnik/input.h"

namespace tarnik {

class Matcher;

class AbstractMatcher {
 public:
  // Results of match besides rule numbers 1 .. 0xFDFFFF; 0 is no match.
  static constexpr size_t negative_match = 0x7FFFFFFF;  // option A only
  static constexpr size_t split_end = 0xFFFFFFFF;       // last piece of a split
  // `previous` before the first byte of the input.
  static constexpr int no_previous = 0x101;
  // A fresh buffer's size; it doubles when a line does not fit.
  static constexpr size_t initial_capacity = 0x80000;
  // Bytes of the current line before the match text that a shift keeps.
  static constexpr size_t line_keep = 0x40000;
  // Free room a refill makes before it reads.
  static constexpr size_t refill_room = 0x40000;

  // `matcher->match(method)` as a callable member: scan, find and split.
  struct MethodCall {
    AbstractMatcher* matcher;
    int method;
    size_t operator()() const;
  };

  struct MatcherOptions {
    bool A = false;  // report negative-pattern matches as negative_match
    bool N = false;  // find may return empty matches
    bool W = false;  // half word boundaries: BWB and EWE test one side only
    uint8_t T = 8;   // tab size for indentation and lexer columns, 0 to 9
  };

  // Told before the buffer contents move down by `shift` bytes.
  class ShiftHandler {
   public:
    virtual void shift(AbstractMatcher& matcher, char* buffer, size_t shift,
                       size_t shifted_before) = 0;

   protected:
    ~ShiftHandler() {}
  };

  AbstractMatcher(const Input& input, const char* options);
  // A fresh buffer over a copy of other's input, read from its start; the
  // options are copied, nothing buffered is.
  AbstractMatcher(const AbstractMatcher& other);
  AbstractMatcher& operator=(const AbstractMatcher& other);

  virtual ~AbstractMatcher();
  virtual Matcher* clone() = 0;
  // Back to the start of the input; a non-null option string is parsed anew.
  virtual void reset(const char* options = nullptr);
  // Reads up to n bytes of input; 0 means none came.
  virtual size_t get(char* s, size_t n);
  // Asked after an empty read: true reads again.
  virtual bool resume_after_end();
  virtual AbstractMatcher& set_input(const Input& input);
  virtual std::pair<const char*, size_t> group(size_t n) = 0;
  virtual std::pair<size_t, const char*> accepted_rule() = 0;
  virtual std::pair<size_t, const char*> group_name() = 0;
  // Leaves the current buffer to whoever holds it and starts on a new one.
  virtual void restart_with_new_buffer(const char* options = nullptr);
  // 0 scan, 1 find, 2 split, 3 match (anchored, may be empty).
  virtual size_t match(int method) = 0;

  // The next input byte (0 to 255), or -1 at the end of the input.
  int next_char();
  // Makes room to read `need` more bytes; true when it shifted or enlarged.
  bool grow(size_t need);
  // Line number of `text`, from 1; counts only bytes not counted before.
  size_t line_number();
  // Scans base[0 .. size - 2] in place; base[size - 1] holds the NUL that
  // terminated_text may write. Nothing is read from the input meanwhile.
  void adopt_buffer(char* base, size_t size);
  // The match text as a C string; the byte it overwrites comes back at the
  // next match.
  const char* terminated_text();

  MethodCall scan;
  MethodCall find;
  MethodCall split;
  Input in;
  MatcherOptions options;
  char* buffer = nullptr;
  char* text = nullptr;
  size_t length = 0;
  size_t accepted = 0;
  size_t current = 0;   // match start while a match runs, its end after
  size_t position = 0;  // next byte to read
  size_t end = 0;       // one past the last buffered byte
  size_t capacity = 0;
  size_t indent_pos = 0;
  size_t block = 0;     // bytes per read; 0: as many as fit
  int previous = no_previous;  // byte before `position`; -1 after the end
  int held = 0;         // byte under the NUL that terminated_text wrote
  char* line_begin = nullptr;
  ShiftHandler* event_handler = nullptr;
  char* counted_to = nullptr;
  size_t lineno = 1;
  size_t shifted_total = 0;
  bool owns_buffer = false;
  bool at_end = false;

 protected:
  // The pattern whose scans may run the inline loop over byte rows with no
  // look at the matcher's own state (search data, rows, lookahead, a held
  // byte, an end already read, the per-attempt flags): the scan checks this
  // and the fields a caller moves itself (position, current, dedents, the
  // NUL after the input). Closed (the address of `gate_closed`, which no
  // pattern has, so that no pattern, not even none, passes) until a scan
  // has found that state clear; every change to it closes it again.
  // Counts the inputs and buffers this matcher has begun: what was learnt
  // of one input's bytes holds while this stays the same.
  uint64_t input_serial = 0;
  static constexpr char gate_closed = 0;
  const void* rows_gate = &gate_closed;
  void close_gate() { rows_gate = &gate_closed; }
  // One refill: makes room, reads once into the free room (asking
  // resume_after_end after an empty read) and returns true when bytes came;
  // false when the input has ended, with `at_end` set.
  bool refill();
  // The byte before offset `pos`, '\n' at the buffer start.
  int byte_before(size_t pos) const {
    return pos == 0 ? '\n' : static_cast<unsigned char>(buffer[pos - 1]);
  }

 private:
  void parse_options(const char* options);
  void reset_buffer(const char* options);
};

inline size_t AbstractMatcher::MethodCall::operator()() const { return matcher->match(method); }

// The installed pattern, of type P. A pattern compiled here from regex text
// is owned and deleted here; any other is only pointed to.
template <class P>
class PatternMatcher : public AbstractMatcher {
 public:
  typedef P Pattern;

  PatternMatcher(const P* p, const Input& input, const char* options)
      : AbstractMatcher(input, options), pattern(p), pattern_serial(serial_of(p)) {}
  // Shares other's pattern without owning it.
  PatternMatcher(const PatternMatcher& other)
      : AbstractMatcher(other), pattern(other.pattern), pattern_serial(other.pattern_serial) {}
  PatternMatcher& operator=(const PatternMatcher& other) {
    if (this == &other) return *this;
    AbstractMatcher::operator=(other);
    if (pattern != other.pattern || pattern_serial != other.pattern_serial) {
      drop_pattern();
      pattern = other.pattern;
      pattern_serial = other.pattern_serial;
    }
    return *this;
  }
  ~PatternMatcher() override { drop_pattern(); }

  // Takes other's options and pattern.
  virtual PatternMatcher& set_pattern(const PatternMatcher& other) {
    options = other.options;
    if (other.pattern == nullptr) return set_pattern(static_cast<const P*>(nullptr));
    return set_pattern(*other.pattern);
  }
  virtual PatternMatcher& set_pattern(const P& p) { return set_pattern(&p); }
  // The installed pattern again is a comparison and nothing else; a
  // pattern made anew at the installed one's address is another pattern.
  virtual PatternMatcher& set_pattern(const P* p) {
    if (p != pattern || serial_of(p) != pattern_serial) {
      drop_pattern();
      pattern = p;
      pattern_serial = serial_of(p);
      skip_ready = false;
      this->close_gate();
    }
    return *this;
  }
  // Compiles regex text into a pattern of its own; the compiler's errors
  // pass through, and then no pattern is installed.
  virtual PatternMatcher& set_pattern(const char* regex) { return compile(regex); }
  virtual PatternMatcher& set_pattern(const std::string& regex) { return compile(regex); }

  const P* pattern = nullptr;
  bool owns_pattern = false;
  // The search-ahead data of the matcher (rare prefix bytes) is computed
  // for the installed pattern; cleared whenever another is installed.
  bool skip_ready = false;

 protected:
  // The installed pattern's serial, read when it was installed: a pattern
  // made later may take a deleted one's address (and its table the old
  // table's), so what was derived from a pattern is known to be its own
  // only when this number is also unchanged.
  uint64_t pattern_serial = 0;
  static uint64_t serial_of(const P* p) { return p != nullptr ? p->serial : 0; }

 private:
  template <class R>
  PatternMatcher& compile(const R& regex) {
    drop_pattern();
    skip_ready = false;
    // A new pattern may take the freed one's address.
    this->close_gate();
    pattern = new P(regex, nullptr);
    pattern_serial = pattern->serial;
    owns_pattern = true;
    return *this;
  }
  void drop_pattern() {
    if (owns_pattern)
      delete pattern;
    pattern = nullptr;
    pattern_serial = 0;
    owns_pattern = false;
  }
};

}  // namespace tarnik
