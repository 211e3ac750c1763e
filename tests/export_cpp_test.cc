// The C++ code export: the exact function text for small DFAs built by hand
// and encoded (labels are the states' word indexes), covering the byte
// tests and halt edges, meta tests with and without the character read,
// nested meta branches to their depth limit with the byte edges of the
// states behind them, accepts, lookahead, negative
// states and the dedent jump; over regex text the prologue, the name and
// namespace rules, the predict table after the function, the outputs it
// goes to, and a table large enough for FAR words, which the function does
// not need.
#include <gtest/gtest.h>

#include <cstdio>
#include <set>
#include <string>
#include <vector>

#include "hand_dfa.h"
#include "temp_dir.h"

namespace {

using hand_dfa::State;
using tarnik::Pattern;

const char kPrologue[] =
    "#include <tarnik/matcher>\n\n#if defined(OS_WIN)\n#pragma warning(disable:4101 4102)\n"
    "#elif defined(__GNUC__)\n#pragma GCC diagnostic ignored \"-Wunused-variable\"\n"
    "#pragma GCC diagnostic ignored \"-Wunused-label\"\n#elif defined(__clang__)\n"
    "#pragma clang diagnostic ignored \"-Wunused-variable\"\n"
    "#pragma clang diagnostic ignored \"-Wunused-label\"\n#endif\n\n";

const char kFunction[] = "void tarnik_code_FSM(tarnik::Matcher& matcher)\n{\n";
const char kBody[] = "  tarnik::FsmRun m(matcher);\n  int c0 = 0, c1 = 0;\n  m.FSM_INIT(c1);\n";

struct Code : hand_dfa::Dfa {
  using Pattern::write_fsm_code;

  // Merges and encodes the chain, then writes its function to a file.
  std::string write() {
    encode();
    std::string dir = make_temp_dir("cpp_export");
    EXPECT_FALSE(dir.empty());
    options.o = true;
    options.f = {dir + "/f.h"};
    write_fsm_code(first);
    return read_file(options.f[0]);
  }
};

// The whole file for the given state blocks, after the function's tables.
std::string file(const std::string& states, const std::string& tables = "") {
  return std::string(kPrologue) + kFunction + tables + kBody + states + "}\n\n";
}

// A table of the function, "  static const <type> <name>[<rows>]<row size> = {" and
// each row's numbers sixteen a line, "{" before a row of the table and
// "}," after it (for rows of rows); the numbers come from `at`.
template <class At>
std::string table_text(const char* head, size_t rows, int row_size, bool nested, At at) {
  std::string text = std::string("  static const ") + head + " = {\n";
  for (size_t row = 0; row < rows; ++row) {
    for (int i = 0; i < row_size; ++i) {
      text += i % 16 != 0 ? " " : !nested ? "    " : i == 0 ? "    {" : "     ";
      text += std::to_string(at(row, i));
      text += i + 1 == row_size ? (nested ? "},\n" : "\n") : i % 16 == 15 ? ",\n" : ",";
    }
  }
  return text + "  };\n";
}

TEST(ExportCpp, OneEdgeToAnAcceptingState) {
  Code d;
  State* s = d.add();
  State* t = d.add();
  t->accept = 1;
  d.edge(s, 'a', 'a', t);
  EXPECT_EQ(d.write(), file("\nS0:\n  m.FSM_FIND();\n  c1 = m.FSM_CHAR();\n"
                            "  if (c1 == 'a') goto S2;\n  return m.FSM_HALT(c1);\n"
                            "\nS2:\n  m.FSM_TAKE(1);\n  return m.FSM_HALT();\n"));
}

// Rows: the byte edges of a start state to the states 1, 2, ... after it
// (0 is the start state itself), and the code of the whole chain.
TEST(ExportCpp, ByteTestsAndHaltEdges) {
  struct Edge {
    uint16_t lo, hi;
    int target;
  };
  const struct {
    const char* about;
    int states;  // after the start state, all without edges
    std::vector<Edge> edges;
    const char* want;
  } cases[] = {
      {"halt edge [9..0xFF] between [0..8] and [0x80..0xFF]", 2, {{0x80, 0xFF, 1}, {0, 8, 2}},
       "  if (128 <= c1) goto S3;\n  if ('\\t' <= c1) return m.FSM_HALT(c1);\n"
       "  if (0 <= c1 && c1 <= '\\b') goto S4;\n  return m.FSM_HALT(c1);\n"
       "\nS3:\n  return m.FSM_HALT();\n\nS4:\n  return m.FSM_HALT();\n"},
      {"merging makes 'a'-'d' enclose 'c', which is tested first", 2,
       {{'a', 'a', 1}, {'b', 'b', 1}, {'c', 'c', 2}, {'d', 'd', 1}},
       "  if (c1 == 'c') goto S4;\n  if ('a' <= c1 && c1 <= 'd') goto S3;\n"
       "  return m.FSM_HALT(c1);\n\nS3:\n  return m.FSM_HALT();\n\nS4:\n  return m.FSM_HALT();\n"},
      {"edges from 0 up to 0xFF need no halt; a quote and 0xFF as literals", 2,
       {{0, '\'', 1}, {'(', 0xFE, 0}, {0xFF, 0xFF, 2}},
       "  if (c1 == 255) goto S4;\n  if ('(' <= c1 && c1 <= 254) goto S0;\n"
       "  if (0 <= c1 && c1 <= '\\'') goto S3;\n  return m.FSM_HALT(c1);\n"
       "\nS3:\n  return m.FSM_HALT();\n\nS4:\n  return m.FSM_HALT();\n"},
      {"0xFF back to the first target: the merged edge encloses the middle", 1,
       {{0, '\'', 1}, {'(', 0xFE, 0}, {0xFF, 0xFF, 1}},
       "  if ('(' <= c1 && c1 <= 254) goto S0;\n  if (0 <= c1) goto S2;\n"
       "  return m.FSM_HALT(c1);\n\nS2:\n  return m.FSM_HALT();\n"},
  };
  for (const auto& c : cases) {
    Code d;
    std::vector<State*> states = {d.add()};
    for (int i = 0; i < c.states; ++i) states.push_back(d.add());
    for (const Edge& e : c.edges) d.edge(states[0], e.lo, e.hi, states[e.target]);
    EXPECT_EQ(d.write(),
              file(std::string("\nS0:\n  m.FSM_FIND();\n  c1 = m.FSM_CHAR();\n") + c.want))
        << c.about;
  }
}

// More than four tests are a switch. In the start state its cases are
// numbered in a table by c1 + 1 (0 for the end of input and the bytes that
// halt); elsewhere each byte is a case of its own. Either way each byte
// goes where the first test that holds it leads.
TEST(ExportCpp, SwitchesOfManyTests) {
  const struct {
    uint16_t lo, hi;
    int target;  // of the states 1 .. 5 after the switching one
  } edges[] = {{'a', 'a', 1}, {'b', 'b', 2}, {'c', 'c', 3}, {'d', 'd', 4}, {'e', 'e', 5}, {'f', 'f', 1}};
  const std::string targets =
      "\nS6:\n  return m.FSM_HALT();\n\nS7:\n  return m.FSM_HALT();\n"
      "\nS8:\n  return m.FSM_HALT();\n\nS9:\n  return m.FSM_HALT();\n\nS10:\n  return m.FSM_HALT();\n";
  {
    Code d;
    std::vector<State*> states = {d.add()};
    for (int i = 0; i < 5; ++i) states.push_back(d.add());
    for (const auto& e : edges) d.edge(states[0], e.lo, e.hi, states[e.target]);
    // Targets numbered in the order of their first bytes.
    const std::string cases = table_text("unsigned char cases[257]", 1, 257, false, [](size_t, int i) {
      const int c = i - 1;
      return c == 'f' ? 1 : 'a' <= c && c <= 'e' ? c - 'a' + 1 : 0;
    });
    EXPECT_EQ(d.write(), file("\nS0:\n  m.FSM_FIND();\n  c1 = m.FSM_CHAR();\n"
                              "  switch (cases[c1 + 1]) {\n  case 1:\n    goto S6;\n"
                              "  case 2:\n    goto S7;\n  case 3:\n    goto S8;\n"
                              "  case 4:\n    goto S9;\n  case 5:\n    goto S10;\n"
                              "  default:\n    return m.FSM_HALT(c1);\n  }\n" +
                                  targets,
                              cases));
  }
  {
    Code d;
    State* start = d.add();
    std::vector<State*> states = {d.add()};
    d.edge(start, 'x', 'x', states[0]);
    for (int i = 0; i < 5; ++i) states.push_back(d.add());
    for (const auto& e : edges) d.edge(states[0], e.lo, e.hi, states[e.target]);
    const std::string code = d.write();
    EXPECT_NE(code.find("\nS2:\n  c1 = m.FSM_CHAR();\n"
                        "  switch (c1) {\n  case 'e':\n    goto S12;\n  case 'd':\n    goto S11;\n"
                        "  case 'c':\n    goto S10;\n  case 'b':\n    goto S9;\n"
                        "  case 'a': case 'f':\n    goto S8;\n  }\n  return m.FSM_HALT(c1);\n"),
              std::string::npos)
        << code;
    EXPECT_EQ(code.find("cases"), std::string::npos) << code;
  }
}

// A state that goes back to itself on all bytes but NUL and up to four
// others passes over them first, then takes its actions; with a fifth
// other byte it reads byte by byte.
TEST(ExportCpp, LoopsSkipToTheirStopBytes) {
  const struct {
    const char* about;
    std::vector<int> stops;  // bytes other than NUL that leave the loop
    const char* want;        // the loop state's code up to its read
  } cases[] = {
      {"one stop", {'*'}, "\nS2:\n  m.FSM_SKIP('*');\n  m.FSM_TAKE(1);\n  c1 = m.FSM_CHAR();\n"},
      {"four stops, one of them above 127", {'\n', '"', '\\', 200},
       "\nS2:\n  m.FSM_SKIP('\\n', '\"', '\\\\', 200);\n  m.FSM_TAKE(1);\n  c1 = m.FSM_CHAR();\n"},
      {"five stops: a lookup per byte in the loop table",
       {'a', 'b', 'c', 'd', 'e'},
       "\nS2:\n  m.FSM_SKIP(loops[0], 1);\n  m.FSM_TAKE(1);\n  c1 = m.FSM_CHAR();\n"},
  };
  for (const auto& c : cases) {
    Code d;
    State* s = d.add();
    State* loop = d.add();
    State* out = d.add();
    loop->accept = 1;
    d.edge(s, 'x', 'x', loop);
    // The loop's bytes are the ranges between the stops; each stop leads
    // out, and NUL goes back into the loop too.
    int lo = 0;
    for (int stop : c.stops) {
      if (lo < stop) d.edge(loop, static_cast<uint16_t>(lo), static_cast<uint16_t>(stop - 1), loop);
      d.edge(loop, static_cast<uint16_t>(stop), static_cast<uint16_t>(stop), out);
      lo = stop + 1;
    }
    d.edge(loop, static_cast<uint16_t>(lo), 255, loop);
    const std::string code = d.write();
    EXPECT_NE(code.find(c.want), std::string::npos) << c.about << "\n" << code;
    // Only a loop without a vector skip has a row in the table, which holds
    // its bit at the bytes that go back into the loop: NUL and all bytes
    // but the stops.
    const bool table = c.stops.size() > 4;
    const std::string loops =
        table_text("unsigned char loops[1][256]", 1, 256, true, [&](size_t, int b) {
          for (int stop : c.stops)
            if (b == stop) return 0;
          return 1;
        });
    EXPECT_EQ(code.find(loops) != std::string::npos, table) << c.about << "\n" << code;
    EXPECT_EQ(code.find("loops") != std::string::npos, table) << c.about << "\n" << code;
  }
}

// Each loop state without a vector skip has a bit of the loop table, eight
// a row, set at the bytes that lead back into it: here nine states, each
// going back to itself on a digit range of its own and to the next state
// on the letter after, the ninth halting on it.
TEST(ExportCpp, LoopTableRows) {
  Code d;
  State* start = d.add();
  std::vector<State*> loops;
  for (int k = 0; k < 9; ++k) loops.push_back(d.add());
  d.edge(start, 'x', 'x', loops[0]);
  for (int k = 0; k < 9; ++k) {
    loops[k]->accept = 1;
    d.edge(loops[k], static_cast<uint16_t>('0' + k), static_cast<uint16_t>('1' + k), loops[k]);
    if (k < 8) d.edge(loops[k], static_cast<uint16_t>('a' + k), static_cast<uint16_t>('a' + k), loops[k + 1]);
  }
  const std::string code = d.write();
  const std::string table =
      table_text("unsigned char loops[2][256]", 2, 256, true, [](size_t row, int b) {
        unsigned bits = 0;
        for (int k = static_cast<int>(row) * 8; k < 9 && k < static_cast<int>(row) * 8 + 8; ++k)
          if (b == '0' + k || b == '1' + k) bits |= 1u << (k % 8);
        return bits;
      });
  EXPECT_EQ(code.find(std::string(kFunction) + table + kBody), std::string(kPrologue).size()) << code;
  for (int k = 0; k < 9; ++k) {
    const std::string skip = "\nS" + std::to_string(loops[k]->index) + ":\n  m.FSM_SKIP(loops[" +
                             std::to_string(k / 8) + "], " + std::to_string(1 << (k % 8)) + ");\n";
    EXPECT_NE(code.find(skip), std::string::npos) << k << "\n" << code;
  }
}

// Rows: the meta edges of a start state, each to an accepting state of its
// own (rules 1, 2, ...), an optional byte edge 'x', and the start state's
// code.
TEST(ExportCpp, MetaTests) {
  const struct {
    std::vector<uint16_t> metas;
    bool byte_edge;
    const char* want;
  } cases[] = {
      {{Pattern::BOL}, true,
       "  c1 = m.FSM_CHAR();\n  if (m.FSM_META_BOL()) {\n    m.FSM_TAKE(1, c1);\n  }\n"
       "  if (c1 == 'x') goto S5;\n  return m.FSM_HALT(c1);\n"},
      // Tests that need no character still read one, as the interpreter's
      // meta step does: accepts behind them end before it.
      {{Pattern::BOL, Pattern::BOB}, false,
       "  c1 = m.FSM_CHAR();\n  if (m.FSM_META_BOB()) {\n    m.FSM_TAKE(2, c1);\n  }\n"
       "  else if (m.FSM_META_BOL()) {\n    m.FSM_TAKE(1, c1);\n  }\n  return m.FSM_HALT(c1);\n"},
      // UND acts after IND whether IND held or not, and takes over when
      // it holds.
      {{Pattern::UND, Pattern::IND}, false,
       "  c1 = m.FSM_CHAR();\n  if (m.FSM_META_IND()) {\n    if (m.FSM_META_UND()) {\n"
       "      m.FSM_TAKE(1, c1);\n    }\n    else {\n      m.FSM_TAKE(2, c1);\n    }\n  }\n"
       "  else if (m.FSM_META_UND()) {\n    m.FSM_TAKE(1, c1);\n  }\n  return m.FSM_HALT(c1);\n"},
      {{Pattern::BWE}, false,
       "  c0 = c1, c1 = m.FSM_CHAR();\n  if (m.FSM_META_BWE(c0, c1)) {\n    m.FSM_TAKE(1, c1);\n"
       "  }\n  return m.FSM_HALT(c1);\n"},
      {{Pattern::EOB, Pattern::NWB}, false,
       "  c1 = m.FSM_CHAR();\n  if (m.FSM_META_EOB(c1)) {\n    m.FSM_TAKE(1, c1);\n  }\n"
       "  else if (m.FSM_META_NWB()) {\n    m.FSM_TAKE(2, c1);\n  }\n  return m.FSM_HALT(c1);\n"},
      {{Pattern::DED}, true,
       "  if (m.FSM_DENT()) goto S3;\n  c1 = m.FSM_CHAR();\n  if (m.FSM_META_DED()) {\n"
       "    m.FSM_TAKE(1, c1);\n  }\n  if (c1 == 'x') goto S5;\n  return m.FSM_HALT(c1);\n"},
  };
  for (const auto& c : cases) {
    Code d;
    State* s = d.add();
    unsigned rule = 0;
    for (uint16_t meta : c.metas) {
      State* t = d.add();
      t->accept = ++rule;
      d.edge(s, meta, meta, t);
    }
    if (c.byte_edge) d.edge(s, 'x', 'x', d.add());
    std::string text = d.write();
    std::string want = std::string("\nS0:\n  m.FSM_FIND();\n") + c.want + "\nS";
    EXPECT_NE(text.find(want), std::string::npos) << c.want << "\n---\n" << text;
  }
}

// One edge over the run BOL..EOL writes a test for each, in ascending order;
// the characters a meta test behind another needs are read by the state.
TEST(ExportCpp, MetaRunsAndNeedsBehindMetaEdges) {
  Code d;
  State* s = d.add();
  State* t = d.add();
  State* u = d.add();
  u->accept = 1;
  d.edge(s, Pattern::BOL, Pattern::EOL, t);
  d.edge(t, Pattern::EWE, Pattern::EWE, u);
  EXPECT_EQ(d.write(),
            file("\nS0:\n  m.FSM_FIND();\n  c0 = c1, c1 = m.FSM_CHAR();\n"
                 "  if (m.FSM_META_BOL()) {\n    if (m.FSM_META_EWE(c0, c1)) {\n"
                 "      m.FSM_TAKE(1, c1);\n    }\n  }\n"
                 "  else if (m.FSM_META_EOL(c1)) {\n    if (m.FSM_META_EWE(c0, c1)) {\n"
                 "      m.FSM_TAKE(1, c1);\n    }\n  }\n  return m.FSM_HALT(c1);\n"
                 "\nS3:\n  c0 = c1, c1 = m.FSM_CHAR();\n  if (m.FSM_META_EWE(c0, c1)) {\n"
                 "    m.FSM_TAKE(1, c1);\n  }\n  return m.FSM_HALT(c1);\n"
                 "\nS5:\n  m.FSM_TAKE(1);\n  return m.FSM_HALT();\n"));
}

// Six meta edges in a row: five nested tests, the fifth target adds only its
// accept, and the sixth edge is not written.
// A start state and six states, each behind a BOL edge from the one before
// and accepting its number; returns the six.
std::vector<State*> bol_chain(Code& d) {
  std::vector<State*> chain;
  State* from = d.add();
  for (unsigned n = 1; n <= 6; ++n) {
    State* t = d.add();
    t->accept = n;
    d.edge(from, Pattern::BOL, Pattern::BOL, t);
    chain.push_back(t);
    from = t;
  }
  return chain;
}

TEST(ExportCpp, MetaBranchesNestFiveDeep) {
  Code d;
  bol_chain(d);
  std::string text = d.write();
  std::string s0 = text.substr(0, text.find("\nS2:\n"));
  // The fifth test, innermost, holds only its target's accept.
  std::string innermost =
      "          if (m.FSM_META_BOL()) {\n            m.FSM_TAKE(5, c1);\n"
      "          }\n        }\n      }\n    }\n  }\n  return m.FSM_HALT(c1);\n";
  EXPECT_NE(s0.find(innermost), std::string::npos) << text;
  EXPECT_EQ(s0.find("FSM_TAKE(6"), std::string::npos) << text;
}

// The same chain with a byte edge ('1' to '6') from every state to one
// sink: each branch ends with its state's byte edges, down to the fifth
// target's.
TEST(ExportCpp, InnermostBranchStillWritesItsByteEdges) {
  Code d;
  std::vector<State*> chain = bol_chain(d);
  State* sink = d.add();  // index 25: S 2 words, five states of 4, one of 3
  for (unsigned n = 1; n <= 6; ++n) d.edge(chain[n - 1], '0' + n, '0' + n, sink);
  std::string text = d.write();
  std::string want =
      "\nS0:\n  m.FSM_FIND();\n  c1 = m.FSM_CHAR();\n"
      "  if (m.FSM_META_BOL()) {\n    m.FSM_TAKE(1, c1);\n"
      "    if (m.FSM_META_BOL()) {\n      m.FSM_TAKE(2, c1);\n"
      "      if (m.FSM_META_BOL()) {\n        m.FSM_TAKE(3, c1);\n"
      "        if (m.FSM_META_BOL()) {\n          m.FSM_TAKE(4, c1);\n"
      "          if (m.FSM_META_BOL()) {\n            m.FSM_TAKE(5, c1);\n"
      "            if (c1 == '5') goto S25;\n"
      "          }\n          if (c1 == '4') goto S25;\n"
      "        }\n        if (c1 == '3') goto S25;\n"
      "      }\n      if (c1 == '2') goto S25;\n"
      "    }\n    if (c1 == '1') goto S25;\n"
      "  }\n  return m.FSM_HALT(c1);\n\nS2:\n";
  EXPECT_NE(text.find(want), std::string::npos) << text;
}

// A branch writes the byte edges of its state that lead somewhere, after
// its nested tests, with the state's own literal forms; its halt edges get
// no line, so such a byte falls out to the edges of the state around it.
// S0 -BOL-> T (rule 1) -EOL-> V (rule 2); T moves on 'b', V on 0x80-0xFF
// and 0-8 with a halt edge between; S0 moves on 'x'. Indexes: S0 3 words,
// T 4, V 4, then U, W and X one halt word each.
TEST(ExportCpp, MetaBranchesFollowTheByteEdgesOfTheirStates) {
  Code d;
  State* s = d.add();
  State* t = d.add();
  State* v = d.add();
  State* u = d.add();
  State* w = d.add();
  State* x = d.add();
  t->accept = 1;
  v->accept = 2;
  d.edge(s, Pattern::BOL, Pattern::BOL, t);
  d.edge(s, 'x', 'x', x);
  d.edge(t, Pattern::EOL, Pattern::EOL, v);
  d.edge(t, 'b', 'b', u);
  d.edge(v, 0x80, 0xFF, w);
  d.edge(v, 0, 8, u);
  EXPECT_EQ(d.write(),
            file("\nS0:\n  m.FSM_FIND();\n  c1 = m.FSM_CHAR();\n"
                 "  if (m.FSM_META_BOL()) {\n    m.FSM_TAKE(1, c1);\n"
                 "    if (m.FSM_META_EOL(c1)) {\n      m.FSM_TAKE(2, c1);\n"
                 "      if (128 <= c1) goto S12;\n"
                 "      if (0 <= c1 && c1 <= '\\b') goto S11;\n"
                 "    }\n    if (c1 == 'b') goto S11;\n  }\n"
                 "  if (c1 == 'x') goto S13;\n  return m.FSM_HALT(c1);\n"
                 "\nS3:\n  m.FSM_TAKE(1);\n  c1 = m.FSM_CHAR();\n"
                 "  if (m.FSM_META_EOL(c1)) {\n    m.FSM_TAKE(2, c1);\n"
                 "    if (128 <= c1) goto S12;\n"
                 "    if (0 <= c1 && c1 <= '\\b') goto S11;\n  }\n"
                 "  if (c1 == 'b') goto S11;\n  return m.FSM_HALT(c1);\n"
                 "\nS7:\n  m.FSM_TAKE(2);\n  c1 = m.FSM_CHAR();\n  if (128 <= c1) goto S12;\n"
                 "  if ('\\t' <= c1) return m.FSM_HALT(c1);\n"
                 "  if (0 <= c1 && c1 <= '\\b') goto S11;\n  return m.FSM_HALT(c1);\n"
                 "\nS11:\n  return m.FSM_HALT();\n\nS12:\n  return m.FSM_HALT();\n"
                 "\nS13:\n  return m.FSM_HALT();\n"));
}

TEST(ExportCpp, AcceptsLookaheadAndRedo) {
  Code d;
  State* s = d.add();
  s->redo = true;
  s->accept = 4;  // redo wins
  State* t = d.add();
  t->accept = 2;
  t->tails = {3, 1};
  t->heads = {0};
  State* u = d.add();
  u->redo = true;
  u->tails = {1};
  u->heads = {4};  // in the branch the lookahead begins before c1
  d.edge(s, Pattern::EOL, Pattern::EOL, u);
  d.edge(s, 'a', 'a', t);
  EXPECT_EQ(d.write(), file("\nS0:\n  m.FSM_FIND();\n  m.FSM_REDO();\n  c1 = m.FSM_CHAR();\n"
                            "  if (m.FSM_META_EOL(c1)) {\n    m.FSM_REDO(c1);\n"
                            "    m.FSM_TAIL(1);\n    m.FSM_HEAD(4, c1);\n  }\n  if (c1 == 'a') goto S4;\n"
                            "  return m.FSM_HALT(c1);\n"
                            "\nS4:\n  m.FSM_TAKE(2);\n  m.FSM_TAIL(1);\n  m.FSM_TAIL(3);\n"
                            "  m.FSM_HEAD(0);\n  return m.FSM_HALT();\n"
                            "\nS9:\n  m.FSM_REDO();\n  m.FSM_TAIL(1);\n  m.FSM_HEAD(4);\n"
                            "  return m.FSM_HALT();\n"));
}

// Where most bytes of a state lead into a loop state of the table (the
// identifier loop after a keyword's first letter), one lookup in the loop
// table stands for them, after the tests of the loop's other bytes: here
// A leads into T on the letters but 'q', and T loops on letters and
// digits, so 'q' and the digits must halt before the lookup.
TEST(ExportCpp, LoopLookupStandsForTheBytesIntoALoop) {
  Code d;
  State* start = d.add();
  State* a = d.add();
  State* t = d.add();
  t->accept = 1;
  d.edge(start, 'x', 'x', a);
  d.edge(a, 'a', 'p', t);
  d.edge(a, 'q', 'q', nullptr);
  d.edge(a, 'r', 'z', t);
  d.edge(t, '0', '9', t);
  d.edge(t, 'a', 'z', t);
  const std::string code = d.write();
  const std::string into = "  if (0 <= c1 && (loops[0][c1] & 1)) goto S" + std::to_string(t->index) + ";\n";
  EXPECT_NE(code.find("\nS" + std::to_string(a->index) +
                      ":\n  c1 = m.FSM_CHAR();\n"
                      "  if ('0' <= c1 && c1 <= '9') return m.FSM_HALT(c1);\n"
                      "  if (c1 == 'q') return m.FSM_HALT(c1);\n" +
                      into + "  return m.FSM_HALT(c1);\n"),
            std::string::npos)
      << code;
  EXPECT_NE(code.find("\nS" + std::to_string(t->index) +
                      ":\n  m.FSM_SKIP(loops[0], 1);\n  m.FSM_TAKE(1);\n  c1 = m.FSM_CHAR();\n" + into +
                      "  return m.FSM_HALT(c1);\n"),
            std::string::npos)
      << code;
}

// Regexes whose DFA is small enough to follow by hand: the states after the
// start state (whose code is "a" to S2 in every row).
TEST(ExportCpp, FunctionsOfSmallRegexes) {
  const struct {
    const char* regex;
    const char* want;
  } cases[] = {
      {"a", "\nS2:\n  m.FSM_TAKE(1);\n  return m.FSM_HALT();\n"},
      {"\\Aa",
       "\nS2:\n  c1 = m.FSM_CHAR();\n  if (m.FSM_META_BOB()) {\n    m.FSM_TAKE(1, c1);\n  }\n"
       "  return m.FSM_HALT(c1);\n"
       "\nS4:\n  m.FSM_TAKE(1);\n  return m.FSM_HALT();\n"},
      {"a$",
       "\nS2:\n  c1 = m.FSM_CHAR();\n  if (m.FSM_META_EOB(c1)) {\n    m.FSM_TAKE(1, c1);\n  }\n"
       "  return m.FSM_HALT(c1);\n\nS4:\n  m.FSM_TAKE(1);\n  return m.FSM_HALT();\n"},
      {"a(?=b)",
       "\nS2:\n  m.FSM_HEAD(0);\n  c1 = m.FSM_CHAR();\n  if (c1 == 'b') goto S5;\n"
       "  return m.FSM_HALT(c1);\n\nS5:\n  m.FSM_TAKE(1);\n  m.FSM_TAIL(0);\n"
       "  return m.FSM_HALT();\n"},
      {"(?^ab)",
       "\nS2:\n  c1 = m.FSM_CHAR();\n  if (c1 == 'b') goto S4;\n  return m.FSM_HALT(c1);\n"
       "\nS4:\n  m.FSM_REDO();\n  return m.FSM_HALT();\n"},
      // The state behind the test (S4: the test's position and b) is
      // reached only through the branch, which follows its edge on b.
      {"a\\Bb",
       "\nS2:\n  c0 = c1, c1 = m.FSM_CHAR();\n  if (m.FSM_META_NWE(c0, c1)) {\n"
       "    if (c1 == 'b') goto S6;\n  }\n  return m.FSM_HALT(c1);\n"
       "\nS4:\n  c1 = m.FSM_CHAR();\n  if (c1 == 'b') goto S6;\n  return m.FSM_HALT(c1);\n"
       "\nS6:\n  m.FSM_TAKE(1);\n  return m.FSM_HALT();\n"},
      {"a[0-9]+",
       "\nS2:\n  c1 = m.FSM_CHAR();\n  if ('0' <= c1 && c1 <= '9') goto S4;\n"
       "  return m.FSM_HALT(c1);\n\nS4:\n  m.FSM_SKIP(loops[0], 1);\n  m.FSM_TAKE(1);\n"
       "  c1 = m.FSM_CHAR();\n  if ('0' <= c1 && c1 <= '9') goto S4;\n  return m.FSM_HALT(c1);\n"},
  };
  const std::string digits = table_text("unsigned char loops[1][256]", 1, 256, true,
                                        [](size_t, int b) { return '0' <= b && b <= '9' ? 1 : 0; });
  std::string dir = make_temp_dir("cpp_regexes");
  ASSERT_FALSE(dir.empty());
  for (const auto& c : cases) {
    Pattern p(c.regex, ("o;f=" + dir + "/r.h").c_str());
    const bool loops = std::string(c.want).find("loops") != std::string::npos;
    EXPECT_EQ(read_file(dir + "/r.h"),
              file(std::string("\nS0:\n  m.FSM_FIND();\n  c1 = m.FSM_CHAR();\n"
                               "  if (c1 == 'a') goto S2;\n  return m.FSM_HALT(c1);\n") +
                       c.want,
                   loops ? digits : ""))
        << c.regex;
  }
}

struct Probe : Pattern {
  using Pattern::Pattern;
  using Pattern::emit_namespace_begin;
  using Pattern::emit_namespace_end;
  using Pattern::write_predict_table;
};

template <class Write>
std::string render(Write write) {
  FILE* f = std::tmpfile();
  write(f);
  std::rewind(f);
  std::string text;
  char buf[4096];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) text.append(buf, n);
  std::fclose(f);
  return text;
}

TEST(ExportCpp, NameNamespaceAndPredictTable) {
  std::string dir = make_temp_dir("cpp_names");
  ASSERT_FALSE(dir.empty());
  std::string opts = "o;p;n=Lexer;z=ns::inner;f=" + dir + "/x.cc";
  Probe p("a", opts.c_str());
  std::string want =
      std::string(kPrologue) + "namespace ns {\nnamespace inner {\n\n" +
      "void tarnik_code_Lexer(tarnik::Matcher& matcher)\n{\n  tarnik::FsmRun m(matcher);\n"
      "  int c0 = 0, c1 = 0;\n  m.FSM_INIT(c1);\n"
      "\nS0:\n  m.FSM_FIND();\n  c1 = m.FSM_CHAR();\n  if (c1 == 'a') goto S2;\n"
      "  return m.FSM_HALT(c1);\n\nS2:\n  m.FSM_TAKE(1);\n  return m.FSM_HALT();\n}\n\n" +
      render([&](FILE* f) { p.write_predict_table(f); }) +
      "} // namespace ns\n\n} // namespace inner\n\n";
  EXPECT_EQ(read_file(dir + "/x.cc"), want);
  EXPECT_NE(want.find("tarnik_pred_Lexer["), std::string::npos);
}

TEST(ExportCpp, OutputsAndOptionO) {
  std::string dir = make_temp_dir("cpp_outputs");
  ASSERT_FALSE(dir.empty());
  const std::string names[] = {"a.h", "b.hpp", "c.cc", "d.gv", "e.c"};
  std::string list;
  for (const std::string& n : names) list += (list.empty() ? "" : ",") + dir + "/" + n;
  {
    Pattern with_o("ab", ("o;f=" + list).c_str());
  }
  const std::string function = "void tarnik_code_FSM(tarnik::Matcher& matcher)\n";
  for (const char* n : {"a.h", "b.hpp", "c.cc"}) {
    std::string text = read_file(dir + "/" + n);
    EXPECT_EQ(text.find(kPrologue), 0u) << n;
    EXPECT_NE(text.find(function), std::string::npos) << n;
    EXPECT_EQ(text.find("TARNIK_CODE_DECL"), std::string::npos) << n;
  }
  EXPECT_EQ(read_file(dir + "/d.gv").find(function), std::string::npos);
  EXPECT_EQ(read_file(dir + "/e.c"), "");
  {
    Pattern without_o("ab", ("f=" + dir + "/t.h").c_str());
  }
  std::string table = read_file(dir + "/t.h");
  EXPECT_NE(table.find("extern TARNIK_CODE_DECL tarnik_code_FSM["), std::string::npos);
  EXPECT_EQ(table.find(function), std::string::npos);
}

// The numbers that stand between `before` and `after` in the text.
std::set<unsigned long> numbers_after(const std::string& text, const std::string& before,
                                      const std::string& after) {
  std::set<unsigned long> numbers;
  for (size_t at = text.find(before); at != std::string::npos; at = text.find(before, at + 1)) {
    size_t digits = at + before.size();
    size_t end = text.find_first_not_of("0123456789", digits);
    if (end != digits && end != std::string::npos && text.compare(end, after.size(), after) == 0)
      numbers.insert(std::stoul(text.substr(digits, end - digits)));
  }
  return numbers;
}

// A table past 0xFFFE words carries FAR words; the function jumps by label
// to every state, however high its index, and needs none.
TEST(ExportCpp, LargeTablesNeedNoFarWords) {
  std::string dir = make_temp_dir("cpp_large");
  ASSERT_FALSE(dir.empty());
  Pattern p("[a-z]{33000}", ("o;f=" + dir + "/big.h").c_str());
  ASSERT_GT(p.code_size, 0xFFFEu);
  bool far = false;
  uint32_t accepting = 0;
  for (uint32_t i = 0; i < p.code_size; ++i) {
    if (Pattern::is_take_word(p.code[i]) && (p.code[i] >> 24) == 0xFE) accepting = i;
    far |= (p.code[i] >> 24) == 0xFF;
  }
  ASSERT_TRUE(far);
  std::string text = read_file(dir + "/big.h");
  EXPECT_EQ(text.find("FAR"), std::string::npos);
  std::set<unsigned long> labels = numbers_after(text, "\nS", ":\n");
  std::set<unsigned long> targets = numbers_after(text, "goto S", ";");
  EXPECT_EQ(labels.size(), 33001u);
  for (unsigned long t : targets) EXPECT_TRUE(labels.count(t)) << t;
  EXPECT_GT(*labels.rbegin(), 0xFFFEul);
  EXPECT_NE(text.find("\nS" + std::to_string(accepting) + ":\n  m.FSM_TAKE(1);\n"),
            std::string::npos);
}

}  // namespace
