// The matcher objects: option strings, the state after construction and
// reset, the buffer (refills, growth and shifting, the in-place buffer),
// lazy line counting, the single-character reader with the held byte,
// copying, and the set_pattern forms.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <random>
#include <sstream>
#include <string>

#include "matcher_fixture.h"
#include "tarnik/matcher"

using namespace testing_matcher;
using tarnik::Input;
using tarnik::Matcher;
using tarnik::Pattern;

namespace {

struct OptionCase {
  const char* options;
  bool A, N, W;
  int T;
};

TEST(MatcherOptions, LettersAndTabSize) {
  const OptionCase cases[] = {
      {"T=8", false, false, false, 8}, {"T8", false, false, false, 8},
      {"T=4", false, false, false, 4}, {"T0", false, false, false, 0},
      {"Tx", false, false, false, 0},  {"T=x", false, false, false, 0},
      {"T", false, false, false, 0},   {"T=", false, false, false, 0},
      {"AWN", true, true, true, 8},    {"NAW", true, true, true, 8},
      {"", false, false, false, 8},    {"zAq", true, false, false, 8},
      {"TAN", false, true, false, 0},  // 'A' is the tab size's character
      {"T=3W", false, false, true, 3},
  };
  for (const OptionCase& c : cases) {
    Matcher m(nullptr, Input(), "AW");  // set first, so that parsing clears
    m.reset(c.options);
    EXPECT_EQ(c.A, m.options.A) << c.options;
    EXPECT_EQ(c.N, m.options.N) << c.options;
    EXPECT_EQ(c.W, m.options.W) << c.options;
    EXPECT_EQ(c.T, m.options.T) << c.options;
  }
}

TEST(MatcherOptions, NullKeepsTheValues) {
  Matcher m(nullptr, Input(), "AT=3");
  m.reset(nullptr);
  EXPECT_TRUE(m.options.A);
  EXPECT_EQ(3, m.options.T);
  Matcher plain;
  EXPECT_FALSE(plain.options.A || plain.options.N || plain.options.W);
  EXPECT_EQ(8, plain.options.T);
}

TEST(MatcherBuffer, FreshAndAfterReset) {
  Matcher m(nullptr, Input("abc\ndef"));
  for (int pass = 0; pass < 2; ++pass) {
    EXPECT_EQ(1u, m.lineno);
    EXPECT_EQ(tarnik::AbstractMatcher::no_previous, m.previous);
    EXPECT_EQ(0u, m.end);
    EXPECT_EQ(0, m.buffer[0]);
    EXPECT_EQ(0x80000u, m.capacity);
    EXPECT_EQ(0u, reinterpret_cast<uintptr_t>(m.buffer) % 4096);
    EXPECT_TRUE(m.owns_buffer);
    EXPECT_FALSE(m.at_end);
    EXPECT_EQ(m.buffer, m.text);
    m.next_char();
    m.reset(nullptr);  // the input reads on: reset does not rewind it
  }
}

TEST(MatcherBuffer, NextCharReadsToTheEnd) {
  Matcher m(nullptr, Input("ab"));
  EXPECT_EQ('a', m.next_char());
  EXPECT_EQ('a', m.previous);
  EXPECT_EQ(1u, m.current);
  EXPECT_EQ('b', m.next_char());
  EXPECT_EQ(-1, m.next_char());
  EXPECT_EQ(-1, m.previous);
  EXPECT_TRUE(m.at_end);
  EXPECT_EQ(-1, m.next_char());
}

TEST(MatcherBuffer, GrowWithRoomChangesNothing) {
  Matcher m(nullptr, Input("abc"));
  m.next_char();
  char* before = m.buffer;
  size_t end = m.end;
  EXPECT_FALSE(m.grow(100));
  EXPECT_EQ(before, m.buffer);
  EXPECT_EQ(end, m.end);
}

// A refill never reads more than the free room: a block larger than what a
// shift frees makes room of its own size.
TEST(MatcherBuffer, LargeBlockStaysInsideTheBuffer) {
  std::string data(0x300000, 'x');
  ChunkedMatcher m(nullptr, Input(data), 0x1000000);
  m.block = 0x100000;
  size_t seen = 0;
  while (m.next_char() != -1) {
    ++seen;
    ASSERT_LT(m.end, m.capacity);
    // Keep the text at the read position so that shifts can drop bytes.
    m.text = m.buffer + m.position;
  }
  EXPECT_EQ(data.size(), seen);
  EXPECT_LE(m.asked_max, m.capacity);
  EXPECT_LE(m.asked_max, 0x100000u);
}

// Shifting keeps the line of the text, but at most line_keep bytes of it
// before the text; lines are counted before bytes are dropped.
TEST(MatcherBuffer, ShiftKeepsTheLineAndItsNumber) {
  std::string data;
  for (int i = 0; i < 5000; ++i) data += "line " + std::to_string(i) + "\n";
  const size_t head = data.size();
  data += std::string(0x300000, 'q') + "Z";
  Matcher m(nullptr, Input(data));
  m.block = 0x1000;
  while (m.next_char() != -1) m.text = m.buffer + m.position - 1;
  ASSERT_EQ('Z', *m.text);
  EXPECT_EQ(5001u, m.line_number());
  // The buffer does not grow with the line: one doubling makes room for
  // line_keep bytes and a refill.
  EXPECT_LE(m.capacity, 0x100000u);
  EXPECT_GE(m.shifted_total, head + 0x300000 - m.capacity);
}

TEST(MatcherLines, LazyCountFromLineBegin) {
  Matcher m(nullptr, Input("ab\ncd\n\nef"));
  while (m.next_char() != -1) {}
  const struct {
    size_t offset, line, column_start;
  } cases[] = {{0, 1, 0}, {2, 1, 0}, {3, 2, 3}, {5, 2, 3}, {6, 3, 6}, {7, 4, 7}, {8, 4, 7}};
  for (const auto& c : cases) {
    m.text = m.buffer + c.offset;
    EXPECT_EQ(c.line, m.line_number()) << c.offset;
    EXPECT_EQ(c.column_start, static_cast<size_t>(m.line_begin - m.buffer)) << c.offset;
  }
}

// The lazy count against a plain count of the newlines before the text,
// with the text moved forward in random steps, over stretches long enough
// for the vector count to sum its lanes several times, and bytes that
// differ from a newline only in the top bit.
TEST(MatcherLines, CountAgreesWithAPlainCount) {
  std::mt19937 rng(5);
  for (int density : {2, 40, 5000}) {
    std::string data;
    for (int i = 0; i < 200000; ++i) data += rng() % density == 0 ? '\n' : "ab\x8a \xff"[rng() % 5];
    Matcher m(nullptr, Input(data));
    while (m.next_char() != -1) {}
    ASSERT_EQ(data.size(), m.end);  // all of it in one buffer
    for (size_t at = 0; at < data.size(); at += rng() % 20000) {
      m.text = m.buffer + at;
      const size_t lines = 1 + static_cast<size_t>(std::count(data.begin(), data.begin() + at, '\n'));
      ASSERT_EQ(lines, m.line_number()) << "density " << density << " at " << at;
    }
  }
}

TEST(MatcherInPlace, AdoptAndTerminate) {
  char* base = static_cast<char*>(std::malloc(4));
  std::memcpy(base, "xyz", 4);
  {
    Matcher m(nullptr, Input("ignored"));
    m.adopt_buffer(base, 4);
    EXPECT_FALSE(m.owns_buffer);
    EXPECT_TRUE(m.at_end);
    EXPECT_EQ(3u, m.end);
    EXPECT_EQ('x', m.next_char());
    EXPECT_EQ('y', m.next_char());
    EXPECT_EQ('z', m.next_char());
    EXPECT_EQ(-1, m.next_char());
  }
  std::free(base);  // the matcher never frees an adopted buffer
}

TEST(MatcherInPlace, SizeOneIsEmptySizeZeroAdoptsNothing) {
  char one[1] = {0};
  Matcher m(nullptr, Input("abc"));
  m.adopt_buffer(one, 1);
  EXPECT_EQ(0u, m.end);
  EXPECT_TRUE(m.at_end);
  EXPECT_EQ(-1, m.next_char());

  Matcher z(nullptr, Input("abc"));
  char* own = z.buffer;
  z.adopt_buffer(one, 0);
  EXPECT_EQ(own, z.buffer);
  EXPECT_TRUE(z.owns_buffer);
  EXPECT_EQ('a', z.next_char());
}

// The held byte is the one under the NUL; next_char and the next match see
// it, not the NUL.
TEST(MatcherText, TerminatedTextHoldsTheByte) {
  Matcher m(nullptr, Input("hello world"));
  for (int i = 0; i < 5; ++i) m.next_char();
  m.text = m.buffer;
  m.length = 5;
  m.position = 5;
  EXPECT_STREQ("hello", m.terminated_text());
  EXPECT_EQ(' ', m.held);
  EXPECT_STREQ("hello", m.terminated_text());  // a second call changes nothing
  EXPECT_EQ(' ', m.next_char());
}

// A text that ends at the end of the buffered input is terminated in the
// free byte there, and nothing is held: the next refill's first byte must
// not be overwritten by a put-back.
TEST(MatcherText, TerminatedTextAtTheEndHoldsNothing) {
  std::string data = "abcdef";
  ChunkedMatcher m(nullptr, Input(data), 3);
  for (int i = 0; i < 3; ++i) m.next_char();
  ASSERT_EQ(3u, m.end);
  m.text = m.buffer;
  m.length = 3;
  EXPECT_STREQ("abc", m.terminated_text());
  EXPECT_EQ(0, m.held);
  EXPECT_EQ('d', m.next_char());  // refilled into the byte that held the NUL
  TablePattern p(trie_states({"zz"}));
  m.set_pattern(p.get());
  m.scan();                       // puts nothing back over 'd'
  EXPECT_EQ('d', m.buffer[3]);
}

TEST(MatcherCopy, CloneStartsOnANewBufferOverTheInput) {
  std::istringstream is("abcdef");
  TablePattern p(trie_states({"a"}));
  Matcher m(p.get(), Input(is), "AT=4");
  m.stops = {4, 8};
  m.pending_dedents = 1;
  m.next_char();
  m.save_stops();
  std::unique_ptr<Matcher> c(m.clone());
  EXPECT_NE(m.buffer, c->buffer);
  EXPECT_EQ(p.get(), c->pattern);
  EXPECT_FALSE(c->owns_pattern);
  EXPECT_TRUE(c->options.A);
  EXPECT_EQ(4, c->options.T);
  EXPECT_TRUE(c->stop_stack.empty());
  EXPECT_EQ(0u, c->end);
  EXPECT_EQ(c.get(), c->scan.matcher);
  // The copy reads on from the stream, not from m's buffered bytes.
  EXPECT_EQ(-1, c->next_char());
}

TEST(MatcherCopy, AssignmentKeepsEachBufferItsOwn) {
  TablePattern p(trie_states({"b"}));
  Matcher a(p.get(), Input("abc"), "N");
  Matcher b(nullptr, Input("xyz"));
  char* b_buffer = b.buffer;
  b = a;
  EXPECT_EQ(b_buffer, b.buffer);
  EXPECT_EQ(p.get(), b.pattern);
  EXPECT_TRUE(b.options.N);
  EXPECT_EQ(&b, b.find.matcher);
  EXPECT_EQ(1u, b.find());
  EXPECT_EQ(1u, b.length);
  b = b;
  EXPECT_EQ(b_buffer, b.buffer);
}

TEST(MatcherPattern, NoPatternMatchesNothing) {
  Matcher m(nullptr, Input("abc"));
  for (int method = 0; method < 4; ++method) EXPECT_EQ(0u, m.match(method)) << method;
  EXPECT_FALSE(m.scan_ahead());
  m.restore_stops();  // nothing saved: nothing happens
  EXPECT_TRUE(m.stops.empty());
}

TEST(MatcherPattern, SetPatternForms) {
  TablePattern p1(trie_states({"a"})), p2(trie_states({"b"}));
  Matcher m(p1.get(), Input("ab"), "A");
  m.skip_ready = true;
  m.set_pattern(*p1);
  EXPECT_TRUE(m.skip_ready);  // the installed pattern: nothing changes
  m.set_pattern(p2.get());
  EXPECT_EQ(p2.get(), m.pattern);
  EXPECT_FALSE(m.skip_ready);
  Matcher other(p1.get(), Input(), "W");
  m.set_pattern(other);
  EXPECT_EQ(p1.get(), m.pattern);
  EXPECT_TRUE(m.options.W);
  EXPECT_FALSE(m.options.A);
  // None of them moves the position.
  EXPECT_EQ(1u, m.scan());
  EXPECT_EQ(0u, m.scan());
}

// A pattern compiled from regex text belongs to the matcher that compiled
// it: a clone shares it without owning it, and another set_pattern frees it.
TEST(MatcherPattern, OwnedPatternAndItsClone) {
  std::string in = "xxabyyab";
  Matcher m(nullptr, Input(in));
  m.set_pattern("ab");
  ASSERT_NE(nullptr, m.pattern);
  EXPECT_TRUE(m.owns_pattern);
  {
    std::unique_ptr<Matcher> c(m.clone());
    EXPECT_EQ(m.pattern, c->pattern);
    EXPECT_FALSE(c->owns_pattern);
    EXPECT_EQ(1u, c->find());
  }
  EXPECT_EQ(1u, m.find());
  EXPECT_EQ(2u, static_cast<size_t>(m.text - m.buffer));
  m.set_pattern(std::string("y+"));
  EXPECT_TRUE(m.owns_pattern);
  EXPECT_EQ(1u, m.find());
  EXPECT_EQ("yy", std::string(m.text, m.length));
}

}  // namespace
