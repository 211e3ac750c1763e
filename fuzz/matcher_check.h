// The matcher check: a pattern compiled from fuzzed regex text runs with
// scan, find, split and match over fuzzed input, fed four ways: as one
// string, in small blocks, in place (an adopted buffer of exactly the
// input's size, its last byte not NUL so that a read of it shows) and from a
// standard stream. The four transcripts of results, offsets, lengths and
// line numbers must be equal, every match text must be the input's bytes
// there, scan must tile the input, and find must move forward. For a table
// of byte edges and accepts only (no lookahead, anchor, negative part or
// indentation) and no lazy quantifier, find must agree with a brute-force
// search: the longest match at the leftmost start, taken with the match
// method anchored at each offset, and split must give the gaps between
// those matches. Now and then the input is repeated past the buffer's size
// so that the buffer grows and shifts.
//
// Input layout: compile flags, matcher flags, block size, regex length,
// large-input control, then the regex and the input.
#pragma once
#include <cstring>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "fuzz_bytes.h"
#include "regex_check.h"
#include "tarnik/matcher"

namespace tarnik_fuzz {

namespace matcher_detail {

struct Event {
  int kind;  // 0 a match method's result, 1 next_char after a failed scan
  size_t result;
  size_t offset;
  size_t length;
  size_t line;
  bool operator==(const Event& o) const {
    return kind == o.kind && result == o.result && offset == o.offset && length == o.length &&
           line == o.line;
  }
  bool operator!=(const Event& o) const { return !(*this == o); }
};

inline std::string show(const Event& e) {
  return (e.kind == 0 ? "result " : "char ") + std::to_string(e.result) + " at " +
         std::to_string(e.offset) + "+" + std::to_string(e.length) + " line " + std::to_string(e.line);
}

enum Feed { whole, blocks, in_place, stream };
const char* const feed_names[] = {"whole", "blocks", "in place", "stream"};
const char* const method_names[] = {"scan", "find", "split", "match"};

struct Setup {
  const tarnik::Pattern* pattern;
  std::string options;  // the matcher's
  size_t block;
  bool terminate;  // terminated_text after every result, except when whole
};

// A matcher over `input` fed one way, with what it reads from kept alive.
class Fed {
 public:
  Fed(const Setup& s, const std::string& input, Feed feed) : stream_(input) {
    const char* opts = s.options.c_str();
    switch (feed) {
      case whole:
        m_.reset(new tarnik::Matcher(s.pattern, tarnik::Input(input), opts));
        break;
      case blocks:
        m_.reset(new tarnik::Matcher(s.pattern, tarnik::Input(input), opts));
        m_->block = s.block;
        break;
      case in_place:
        place_.reset(new char[input.size() + 1]);
        std::memcpy(place_.get(), input.data(), input.size());
        place_[input.size()] = 'x';  // not the input: a read of it shows
        m_.reset(new tarnik::Matcher(s.pattern, tarnik::Input(), opts));
        m_->adopt_buffer(place_.get(), input.size() + 1);
        break;
      case stream:
        m_.reset(new tarnik::Matcher(s.pattern, tarnik::Input(stream_), opts));
        m_->block = s.block;
        break;
    }
  }
  tarnik::Matcher& m() { return *m_; }

 private:
  std::istringstream stream_;
  std::unique_ptr<char[]> place_;
  std::unique_ptr<tarnik::Matcher> m_;
};

inline size_t newlines_before(const std::string& s, size_t offset) {
  size_t k = 0;
  for (size_t i = 0; i < offset && i < s.size(); ++i) k += s[i] == '\n';
  return k;
}

// Runs one method to its end, checking each result's text against the
// input; the transcript goes to `out`.
inline std::string run(const Setup& s, const std::string& input, Feed feed, int method,
                       bool count_lines, std::vector<Event>& out) {
  Fed fed(s, input, feed);
  tarnik::Matcher& m = fed.m();
  const size_t n = input.size();
  const size_t limit = 4 * n + 64;
  for (size_t k = 0; k < limit; ++k) {
    size_t r = m.match(method);
    size_t offset = m.shifted_total + static_cast<size_t>(m.text - m.buffer);
    if (m.text < m.buffer || m.text + m.length > m.buffer + m.end)
      return "text outside the buffer";
    if (offset + m.length > n) return "text past the end of the input";
    if (std::memcmp(m.text, input.data() + offset, m.length) != 0)
      return "text differs from the input at " + std::to_string(offset);
    if (r == 0 && method == tarnik::Matcher::find_method) {
      // A failed find leaves the text where its last attempt stood, and
      // which candidates the search ahead could rule out depends on how
      // much input was buffered then: only the result is compared.
      out.push_back({0, r, 0, 0, 0});
    } else {
      out.push_back({0, r, offset, m.length, count_lines ? m.line_number() : 0});
    }
    if (s.terminate && feed != whole) {
      const char* t = m.terminated_text();
      if (t != m.text || t[m.length] != 0) return "terminated_text gives no NUL after the text";
    }
    switch (method) {
      case tarnik::Matcher::scan_method:
        if (r == 0) {
          int c = m.next_char();
          out.push_back({1, static_cast<size_t>(c + 1), 0, 0, 0});
          if (c == -1) return "";
        }
        break;
      case tarnik::Matcher::find_method:
      case tarnik::Matcher::split_method:
        if (r == 0) return "";
        break;
      default:
        return "";
    }
  }
  return std::string(method_names[method]) + " does not end";
}

// Scan results tile the input: each match starts where the one before
// ended, a failed scan is followed by the byte there.
inline std::string check_tiling(const std::vector<Event>& events, const std::string& input) {
  size_t pos = 0;
  for (const Event& e : events) {
    if (e.kind == 1) {
      int c = static_cast<int>(e.result) - 1;
      int want = pos < input.size() ? static_cast<unsigned char>(input[pos]) : -1;
      if (c != want) return "next_char gave " + std::to_string(c) + " at " + std::to_string(pos);
      ++pos;
    } else {
      if (e.offset != pos) return "scan result at " + std::to_string(e.offset) + ", expected " + std::to_string(pos);
      if (e.result != 0) pos += e.length;
    }
  }
  if (pos != input.size() + 1) return "scan ended at " + std::to_string(pos);
  return "";
}

inline std::string check_lines(const std::vector<Event>& events, const std::string& input) {
  for (const Event& e : events)
    if (e.kind == 0 && e.result != 0 && e.line != 1 + newlines_before(input, e.offset))
      return "line " + std::to_string(e.line) + " at " + std::to_string(e.offset);
  return "";
}

inline bool byte_edge(uint32_t w) { return ((w >> 16) & 0xFF) >= (w >> 24); }

inline bool has_redo(const tarnik::Pattern& p) {
  for (uint32_t i = 0; p.code != nullptr && i < p.code_size; ++i)
    if (p.code[i] == 0xFD000000) return true;
  return false;
}

// The table holds byte edges and accepts only.
inline bool plain_table(const tarnik::Pattern& p) {
  if (p.code == nullptr || p.fsm != nullptr) return false;
  for (uint32_t i = 0; i < p.code_size; ++i) {
    uint32_t w = p.code[i];
    if (byte_edge(w)) {
      if ((w & 0xFFFF) == 0xFFFE) ++i;  // its FAR word
    } else if ((w >> 24) != 0xFE) {
      return false;
    }
  }
  return true;
}

inline bool has_lazy(const std::string& regex) {
  for (size_t i = 0; i + 1 < regex.size(); ++i)
    if (regex[i + 1] == '?' && std::strchr("*+?}", regex[i]) != nullptr && regex[i] != 0) return true;
  return false;
}

// The brute-force find: at each offset the longest match anchored there
// (method 3 over the rest of the input in place), then the leftmost.
inline std::vector<Event> brute_find(const Setup& s, const std::string& input, bool allow_empty) {
  const size_t n = input.size();
  std::vector<size_t> rule(n + 1), len(n + 1);
  tarnik::Matcher ref(s.pattern, tarnik::Input(), s.options.c_str());
  for (size_t p = 0; p < n; ++p) {
    std::string rest = input.substr(p) + 'x';
    ref.adopt_buffer(&rest[0], rest.size());
    rule[p] = ref.match(tarnik::Matcher::match_method);
    len[p] = rule[p] != 0 ? ref.length : 0;
  }
  std::vector<Event> out;
  size_t pos = 0;
  while (pos < n) {
    size_t p = pos;
    while (p < n && !(rule[p] != 0 && (len[p] > 0 || allow_empty))) ++p;
    if (p == n) break;
    out.push_back({0, rule[p], p, len[p], 0});
    pos = p + (len[p] > 0 ? len[p] : 1);
  }
  return out;
}

inline std::string compare(const std::vector<Event>& got, const std::vector<Event>& want,
                           const std::string& what, bool lines) {
  size_t k = 0;
  for (; k < got.size() && k < want.size(); ++k) {
    Event g = got[k], w = want[k];
    if (!lines) g.line = w.line = 0;
    if (g != w) return what + ", event " + std::to_string(k) + ": " + show(g) + " vs " + show(w);
  }
  if (got.size() != want.size())
    return what + ": " + std::to_string(got.size()) + " events vs " + std::to_string(want.size());
  return "";
}

// Find over the input repeated past the buffer's first size, whole and in
// blocks: the buffer then grows and shifts.
inline std::string check_large(const Setup& s, const std::string& input) {
  if (input.empty()) return "";
  std::string big;
  while (big.size() < tarnik::AbstractMatcher::initial_capacity + tarnik::AbstractMatcher::line_keep)
    big += input;
  std::vector<Event> a, b;
  Setup large = s;
  large.block = 0x1000 + s.block * 251;
  std::string e = run(large, big, whole, tarnik::Matcher::find_method, false, a);
  if (e.empty()) e = run(large, big, blocks, tarnik::Matcher::find_method, false, b);
  if (e.empty()) e = compare(b, a, "large input, blocks against whole", false);
  return e.empty() ? "" : failure("large input", e);
}

}  // namespace matcher_detail

// Empty when every check holds, else what failed.
inline std::string check_matcher(const uint8_t* data, size_t size) {
  using namespace matcher_detail;
  FuzzBytes in(data, size);
  uint8_t flags = in.byte();
  uint8_t mflags = in.byte();
  uint8_t block = in.byte();
  uint8_t regex_len = in.byte();
  uint8_t large = in.byte();
  std::string regex = in.bytes(regex_len);
  std::string input = in.rest();

  if (large_repeat(regex))
    return "";

  std::string copts;
  for (int i = 0; i < 6; ++i)
    if (flags & (1 << i)) copts += "imsxqb"[i];
  std::unique_ptr<tarnik::Pattern> pattern;
  try {
    if (!compile_within_budget(pattern, regex, copts.c_str()))
      return "";  // too large to be worth matching over (budget.h)
  } catch (const tarnik::regex_error&) {
    return "";  // a limit: the compiler check's business
  }

  Setup s;
  s.pattern = pattern.get();
  if (mflags & 1) s.options += 'A';
  if (mflags & 2) s.options += 'N';
  if (mflags & 4) s.options += 'W';
  s.options += 'T';
  s.options += static_cast<char>('0' + (mflags >> 3) % 10);
  s.terminate = (mflags & 0x80) != 0;
  s.block = (block & 0x80) != 0 ? 1 + (block & 0x7F) * 37 : 1 + block % 16;

  std::vector<Event> base[4];
  for (int method = 0; method < 4; ++method) {
    std::string e = run(s, input, whole, method, true, base[method]);
    if (!e.empty()) return failure(std::string(method_names[method]) + ", whole", e);
    for (int feed = blocks; feed <= stream; ++feed) {
      std::vector<Event> other;
      e = run(s, input, static_cast<Feed>(feed), method, true, other);
      if (e.empty()) e = compare(other, base[method], std::string(feed_names[feed]) + " against whole", true);
      if (!e.empty()) return failure(std::string(method_names[method]) + ", " + feed_names[feed], e);
    }
  }
  const bool plain = plain_table(*pattern);
  std::string e;
  // A negative match is skipped unless option A reports it.
  if ((mflags & 1) || !has_redo(*pattern)) e = check_tiling(base[tarnik::Matcher::scan_method], input);
  if (e.empty()) e = check_lines(base[tarnik::Matcher::scan_method], input);
  if (e.empty()) e = check_lines(base[tarnik::Matcher::find_method], input);
  if (!e.empty()) return failure("scan", e);
  size_t last_end = 0;
  for (const Event& ev : base[tarnik::Matcher::find_method]) {
    if (ev.result == 0) break;
    if (ev.offset < last_end) return failure("find went back", show(ev));
    last_end = ev.offset + ev.length;
  }

  if (plain && !has_lazy(regex)) {
    std::vector<Event> want = brute_find(s, input, (mflags & 2) != 0);
    std::vector<Event> got = base[tarnik::Matcher::find_method];
    if (!got.empty()) got.pop_back();  // the final 0
    e = compare(got, want, "find against brute force", false);
    if (!e.empty()) return failure(e);
    const bool empty_ok = (pattern->code[0] >> 24) == 0xFE && !byte_edge(pattern->code[0]);
    if (!empty_ok) {
      std::vector<Event> pieces;
      size_t from = 0;
      for (const Event& m : want) {
        pieces.push_back({0, m.result, from, m.offset - from, 0});
        from = m.offset + m.length;
      }
      pieces.push_back({0, tarnik::AbstractMatcher::split_end, from, input.size() - from, 0});
      std::vector<Event> split = base[tarnik::Matcher::split_method];
      if (!split.empty() && split.back().result == 0) split.pop_back();
      e = compare(split, pieces, "split against the gaps between matches", false);
      if (!e.empty()) return failure(e);
    }
  }
  // Rare, as one such run costs as much as hundreds of the others.
  if (large == 0xA5) return check_large(s, input);
  return "";
}

}  // namespace tarnik_fuzz
