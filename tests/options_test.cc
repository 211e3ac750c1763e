// The option string of the regex compiler, and the stopwatch's lap rule.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "stopwatch.h"
#include "tarnik/pattern"

namespace {

using tarnik::Pattern;

const Pattern::Opcode halt_table[] = {0x00FFFFFF};

struct Probe : Pattern {
  Probe() : Pattern(halt_table) {}
  using Pattern::read_options;
};

// The flags as a string of their letters, in the record's order.
std::string flags(const Pattern::PatternOptions& o) {
  std::string s;
  const struct {
    char letter;
    bool on;
  } all[] = {{'b', o.b}, {'i', o.i}, {'m', o.m}, {'o', o.o}, {'p', o.p},
             {'q', o.q}, {'r', o.r}, {'s', o.s}, {'w', o.w}, {'x', o.x}};
  for (const auto& f : all)
    if (f.on)
      s += f.letter;
  return s;
}

std::string files(const Pattern::PatternOptions& o) {
  std::string s;
  for (const std::string& f : o.f)
    s += "[" + f + "]";
  return s;
}

TEST(ReadOptions, Table) {
  struct Case {
    const char* options;
    const char* flags;
    int e;
    const char* files;
    const char* name;
    const char* ns;
  } cases[] = {
      {nullptr, "", '\\', "", "", ""},
      {"", "", '\\', "", "", ""},
      {"imsx", "imsx", '\\', "", "", ""},
      {"bopqrw", "bopqrw", '\\', "", "", ""},
      // Unknown letters, upper case, digits and separators do nothing.
      {"I;M 9,S\tA", "", '\\', "", "", ""},
      {"i;m", "im", '\\', "", "", ""},
      // e takes the next byte after an optional '='; ';' or the end: none.
      {"e=;", "", 256, "", "", ""},
      {"e=;i", "i", 256, "", "", ""},
      {"e", "", 256, "", "", ""},
      {"ie", "i", 256, "", "", ""},
      {"e=", "", 256, "", "", ""},
      {"e=#", "", '#', "", "", ""},
      {"e#i", "i", '#', "", "", ""},
      {"ei", "", 'i', "", "", ""},
      {"e==", "", '=', "", "", ""},
      {"e ;", "", ' ', "", "", ""},
      {"e\x80", "", 0x80, "", "", ""},
      {"e=\xFF;", "", 0xFF, "", "", ""},
      // f and n share one parser: a token with '.' is a file, else the name.
      {"f=lex.h,lex.gv;n=Lexer;", "", '\\', "[lex.h][lex.gv]", "Lexer", ""},
      {"f=a.h b.cc", "", '\\', "[a.h][b.cc]", "", ""},
      {"f=a.h\tb.cc\nc.cpp\v\f\rd.hpp", "", '\\', "[a.h][b.cc][c.cpp][d.hpp]", "", ""},
      {"f=,, a.h ,,", "", '\\', "[a.h]", "", ""},
      {"n=x.gv", "", '\\', "[x.gv]", "", ""},
      {"f=Lexer", "", '\\', "", "Lexer", ""},
      {"f=One,Two", "", '\\', "", "Two", ""},
      {"fi", "", '\\', "", "i", ""},
      {"f;i", "i", '\\', "", "", ""},
      {"f", "", '\\', "", "", ""},
      {"nLexer;fout.cc;w", "w", '\\', "[out.cc]", "Lexer", ""},
      {"f=stdout.gv;i", "i", '\\', "[stdout.gv]", "", ""},
      // z: white space separates, ',' belongs to the token, the last counts.
      {"z=ns::inner;", "", '\\', "", "", "ns::inner"},
      {"z=a,b", "", '\\', "", "", "a,b"},
      {"z=a b", "", '\\', "", "", "b"},
      {"z= a\t;x", "x", '\\', "", "", "a"},
      {"z=", "", '\\', "", "", ""},
      // Values are skipped as a whole: the letters inside them set nothing.
      {"n=imsx;r", "r", '\\', "", "imsx", ""},
  };
  for (const auto& c : cases) {
    Probe p;
    p.read_options(c.options);
    const char* shown = c.options ? c.options : "(null)";
    EXPECT_EQ(flags(p.options), c.flags) << shown;
    EXPECT_EQ(p.options.e, c.e) << shown;
    EXPECT_EQ(files(p.options), c.files) << shown;
    EXPECT_EQ(p.options.n, c.name) << shown;
    EXPECT_EQ(p.options.z, c.ns) << shown;
  }
}

// A second read resets the flags and the escape character but keeps the
// files, the name and the namespace.
TEST(ReadOptions, SecondReadKeepsValues) {
  Probe p;
  p.read_options("e=#imf=a.h;n=Name;z=ns");
  p.read_options("x;f=b.cc");
  EXPECT_EQ(flags(p.options), "x");
  EXPECT_EQ(p.options.e, '\\');
  EXPECT_EQ(files(p.options), "[a.h][b.cc]");
  EXPECT_EQ(p.options.n, "Name");
  EXPECT_EQ(p.options.z, "ns");
  p.read_options(nullptr);
  EXPECT_EQ(flags(p.options), "");
  EXPECT_EQ(files(p.options), "[a.h][b.cc]");
}

TEST(ReadOptions, RegexConstructorsReadTheOptions) {
  Pattern a("a", "is;n=Name");
  EXPECT_TRUE(a.options.i);
  EXPECT_TRUE(a.options.s);
  EXPECT_EQ(a.options.n, "Name");
  Pattern b(std::string("a"), "e=;");
  EXPECT_EQ(b.options.e, 256);
}

TEST(Stopwatch, LapRule) {
  struct Case {
    tarnik::Stopwatch from, to;
    float want;
  } cases[] = {
      {{100, 0}, {100, 0}, 0.0f},
      {{100, 250000}, {101, 750000}, 1500.0f},
      // The microseconds may run back while the seconds run on.
      {{10, 900000}, {11, 100000}, 200.0f},
      // A clock set back by a second reads as 59 seconds.
      {{101, 0}, {100, 0}, 59000.0f},
      {{100, 500}, {100, 0}, 59999.5f},
  };
  for (const auto& c : cases)
    EXPECT_FLOAT_EQ(tarnik::stopwatch_lap_between(c.from, c.to), c.want)
        << c.from.seconds << "." << c.from.microseconds << " -> " << c.to.seconds << "."
        << c.to.microseconds;
}

TEST(Stopwatch, LapSetsTheWatchAgain) {
  tarnik::Stopwatch t;
  tarnik::stopwatch_start(t);
  tarnik::Stopwatch before = t;
  float lap = tarnik::stopwatch_lap(t);
  EXPECT_GE(lap, 0.0f);
  EXPECT_TRUE(t.seconds > before.seconds ||
              (t.seconds == before.seconds && t.microseconds >= before.microseconds));
  // A watch set half a minute ahead gives a negative lap, reported one
  // minute on.
  tarnik::Stopwatch ahead = t;
  ahead.seconds += 30;
  float back = tarnik::stopwatch_lap(ahead);
  EXPECT_GE(back, 30000.0f);
  EXPECT_LT(back, 60000.0f);
}

}  // namespace
