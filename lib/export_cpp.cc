// C++ code export: under option o, writes the DFA as the source of one
// function, void tarnik_code_<name>(tarnik::Matcher& matcher), to every source
// name of option f. Each state becomes a label named after its word index in
// the opcode table, so the function can stand in for the table: it reads
// with m.FSM_CHAR() on a tarnik::FsmRun, which keeps the read position in
// locals for the run, records accepts and lookahead through the FSM_ hooks,
// and follows byte edges with comparisons and gotos, highest first, as the
// table's first-match order wants (a switch where there are many, a
// vector skip for a loop left by few bytes, and a lookup in a table of
// loop bytes for any other loop). Meta edges become nested if/else tests
// whose branches add the actions of the states behind them and then follow
// those states' byte edges; a byte none of them takes falls out to the
// edges of the state around the branch, as in the interpreter. Labels
// need no FAR words, so large tables come out as plain jumps.
#include <bitset>
#include <cstdio>
#include <iterator>
#include <utility>
#include <vector>

#include "export_output.h"
#include "tarnik/pattern"

namespace tarnik {

namespace {

typedef Pattern::DfaState DfaState;

// The characters a meta test takes: both (NWE, BWE, EWE), the next one
// (EOL, EOB) or none.
void meta_needs(int meta, bool& read, bool& prev) {
  if (meta == Pattern::NWE || meta == Pattern::BWE || meta == Pattern::EWE)
    read = prev = true;
  else if (meta == Pattern::EOL || meta == Pattern::EOB)
    read = true;
}

void write_meta_test(FILE* out, int meta) {
  if (meta == Pattern::NWE || meta == Pattern::BWE || meta == Pattern::EWE)
    std::fprintf(out, "if (m.FSM_META_%s(c0, c1)) {\n", Pattern::meta_name(meta));
  else if (meta == Pattern::EOL || meta == Pattern::EOB)
    std::fprintf(out, "if (m.FSM_META_%s(c1)) {\n", Pattern::meta_name(meta));
  else
    std::fprintf(out, "if (m.FSM_META_%s()) {\n", Pattern::meta_name(meta));
}

bool is_meta_edge(const DfaState::Edges::value_type& edge) {
  return Pattern::is_meta_symbol(edge.first);
}

// A halt edge standing lowest covers whatever no other edge took: the halt
// at the end of the state does the same, so it gets no test of its own.
bool is_final_halt(const DfaState* state, DfaState::Edges::const_reverse_iterator edge) {
  return edge->second.second == nullptr && std::next(edge) == state->edges.rend();
}

// A state behind a meta test steps the byte read from its own byte edges
// when one with a target holds it.
bool has_byte_goto(const DfaState* state) {
  for (const auto& edge : state->edges)
    if (!Pattern::is_meta_symbol(edge.first) && edge.second.second != nullptr)
      return true;
  return false;
}

// The comparison of c1 with an edge's range, "if (...)", at the indent;
// `literal` writes one byte in its decimal form.
typedef void (*LiteralWriter)(FILE* out, int c, bool hex);
void write_byte_test(FILE* out, int indent, int lo, int hi, LiteralWriter literal) {
  std::fprintf(out, "%*sif (", indent, "");
  if (lo == hi) {
    std::fputs("c1 == ", out);
    literal(out, lo, false);
  } else if (hi == 255) {
    literal(out, lo, false);
    std::fputs(" <= c1", out);
  } else {
    literal(out, lo, false);
    std::fputs(" <= c1 && c1 <= ", out);
    literal(out, hi, false);
  }
  std::fputc(')', out);
}

// A state's byte edges, in the order they are tried: the first that holds
// the byte wins, and edges may overlap (a keyword's letter before the
// identifier range around it).
struct ByteTest {
  int lo;
  int hi;
  const DfaState* target;  // null: the run halts
};

// Up to this many byte tests stay a chain of comparisons; more become a
// switch, which the compiler turns into a jump table or a search, where a
// chain costs a comparison per edge passed.
constexpr size_t max_if_tests = 4;
// The bytes besides NUL that a loop's skip can stop at.
constexpr size_t max_skip_stops = 4;

// Which test each byte takes: the index of the first that holds it, -1
// for none.
void first_tests(const std::vector<ByteTest>& tests, int owner[256]) {
  for (int b = 0; b < 256; ++b) owner[b] = -1;
  for (size_t i = 0; i < tests.size(); ++i)
    for (int b = tests[i].lo; b <= tests[i].hi; ++b)
      if (owner[b] < 0) owner[b] = static_cast<int>(i);
}

// A state's byte tests, highest edge first, up to a final halt edge; and
// whether it has meta edges.
std::vector<ByteTest> byte_tests_of(const DfaState* state, bool& has_meta) {
  std::vector<ByteTest> tests;
  has_meta = false;
  for (auto edge = state->edges.rbegin(); edge != state->edges.rend(); ++edge) {
    if (is_meta_edge(*edge)) {
      has_meta = true;
      continue;
    }
    if (is_final_halt(state, edge))
      break;
    tests.push_back(ByteTest{edge->first, edge->second.first, edge->second.second});
  }
  return tests;
}

// The bytes besides NUL on which a state does not go back to itself.
std::vector<int> loop_stops(const DfaState* state, const std::vector<ByteTest>& tests) {
  int owner[256];
  first_tests(tests, owner);
  std::vector<int> stops;
  for (int b = 1; b < 256; ++b)
    if (owner[b] < 0 || tests[static_cast<size_t>(owner[b])].target != state)
      stops.push_back(b);
  return stops;
}

// The bytes on which a state goes to `target`.
std::bitset<256> bytes_to(const std::vector<ByteTest>& tests, const DfaState* target) {
  int owner[256];
  first_tests(tests, owner);
  std::bitset<256> bytes;
  for (int b = 0; b < 256; ++b)
    if (owner[b] >= 0 && tests[static_cast<size_t>(owner[b])].target == target)
      bytes.set(static_cast<size_t>(b));
  return bytes;
}

// The loops of states that go back to themselves on some bytes, where the
// skip cannot be a vector one: a bit of the function's table of loop bytes
// (8 states a row), tested once a byte in place of the state's tests.
struct LoopBits {
  std::vector<const DfaState*> states;  // slot k: row k / 8, bit k % 8
  std::vector<std::bitset<256>> bytes;  // per slot, the bytes of its loop
  int slot_of(const DfaState* state) const {
    for (size_t k = 0; k < states.size(); ++k)
      if (states[k] == state)
        return static_cast<int>(k);
    return -1;
  }
};

// A state that goes back to itself on every byte but NUL and at most four
// others (the inside of a comment, a string, a line) passes over such
// bytes sixteen at a time: "m.FSM_SKIP(" the other bytes ");". Another
// state that goes back to itself, with slot `slot` of the loop table,
// passes over its loop bytes one at a time with a lookup each:
// "m.FSM_SKIP(loops[" row "], " bit ");".
void write_loop_skip(FILE* out, const DfaState* state, const std::vector<ByteTest>& tests,
                     int slot, LiteralWriter literal) {
  if (slot >= 0) {
    std::fprintf(out, "  m.FSM_SKIP(loops[%d], %d);\n", slot / 8, 1 << (slot % 8));
    return;
  }
  const std::vector<int> stops = loop_stops(state, tests);
  if (stops.size() > max_skip_stops)
    return;
  std::fputs("  m.FSM_SKIP(", out);
  for (size_t i = 0; i < stops.size(); ++i) {
    if (i > 0)
      std::fputs(", ", out);
    literal(out, stops[i], false);
  }
  std::fputs(");\n", out);
}

// The tests as one switch over c1: each byte's case is the first test that
// holds it, grouped by outcome in the order the tests stand; bytes that no
// test holds (and the end of input, -1) take no case.
void write_byte_switch(FILE* out, const std::vector<ByteTest>& tests, const char* halt,
                       LiteralWriter literal) {
  int owner[256];
  first_tests(tests, owner);
  std::fputs("  switch (c1) {\n", out);
  std::vector<bool> written(tests.size(), false);
  for (size_t i = 0; i < tests.size(); ++i) {
    if (written[i])
      continue;
    // One group per outcome: tests with the same target share it.
    int labels = 0;
    for (size_t j = i; j < tests.size(); ++j) {
      if (written[j] || tests[j].target != tests[i].target)
        continue;
      written[j] = true;
      for (int b = 0; b < 256; ++b) {
        if (owner[b] != static_cast<int>(j))
          continue;
        std::fputs(labels % 8 == 0 ? "  case " : " case ", out);
        literal(out, b, false);
        std::fputs(++labels % 8 == 0 ? ":\n" : ":", out);
      }
    }
    if (labels == 0)
      continue;  // every byte was taken by an earlier test
    if (labels % 8 != 0)
      std::fputc('\n', out);
    if (tests[i].target != nullptr)
      std::fprintf(out, "    goto S%u;\n", tests[i].target->index);
    else
      std::fprintf(out, "    %s", halt);
  }
  std::fputs("  }\n", out);
}

// The states that loop through the table: those, other than the start,
// without meta edges, that go back to themselves on some byte and have no
// vector skip.
LoopBits loop_table(const DfaState* start) {
  LoopBits loops;
  for (const DfaState* state = start->next; state != nullptr; state = state->next) {
    bool has_meta = false;
    const std::vector<ByteTest> tests = byte_tests_of(state, has_meta);
    if (has_meta || loop_stops(state, tests).size() <= max_skip_stops)
      continue;
    const std::bitset<256> bytes = bytes_to(tests, state);
    if (bytes.none())
      continue;
    loops.states.push_back(state);
    loops.bytes.push_back(bytes);
  }
  return loops;
}

// "  static const unsigned char loops[" rows "][256] = {" with a row per
// eight loop states, byte b of a row holding the bits of the states that
// go back to themselves on b; nothing without loop states.
void write_loop_table(FILE* out, const LoopBits& loops) {
  if (loops.states.empty())
    return;
  const size_t rows = (loops.states.size() + 7) / 8;
  std::fprintf(out, "  static const unsigned char loops[%zu][256] = {\n", rows);
  for (size_t row = 0; row < rows; ++row) {
    unsigned bits[256] = {};
    for (size_t k = row * 8; k < loops.states.size() && k < row * 8 + 8; ++k)
      for (size_t b = 0; b < 256; ++b)
        if (loops.bytes[k][b])
          bits[b] |= 1u << (k % 8);
    for (int b = 0; b < 256; ++b)
      std::fprintf(out, "%s%u%s", b % 16 == 0 ? (b == 0 ? "    {" : "     ") : " ", bits[b],
                   b == 255 ? "},\n" : b % 16 == 15 ? ",\n" : ",");
  }
  std::fputs("  };\n", out);
}

// A state's byte tests where most of its bytes lead to a loop state T of
// the table (the letters and digits after a keyword's first letters lead
// into the identifier loop): the bytes of T's loop that go elsewhere are
// tested first, by the bytes they go to, then one lookup in the table
// stands for all the bytes that lead to T, where a comparison per range
// or a switch of many cases would be. T is the loop state that the most
// bytes lead to, when they are all in its loop and take two ranges or
// more; the tests as they are otherwise.
std::vector<ByteTest> tests_around_loop(const std::vector<ByteTest>& tests, const LoopBits& loops,
                                        int& loop_slot) {
  loop_slot = -1;
  size_t most = 0;
  for (size_t k = 0; k < loops.states.size(); ++k) {
    const std::bitset<256> bytes = bytes_to(tests, loops.states[k]);
    if (bytes.count() > most && (bytes & ~loops.bytes[k]).none()) {
      size_t ranges = 0;
      for (size_t b = 0; b < 256; ++b)
        ranges += bytes[b] && (b == 0 || !bytes[b - 1]);
      if (ranges >= 2) {
        most = bytes.count();
        loop_slot = static_cast<int>(k);
      }
    }
  }
  if (loop_slot < 0)
    return tests;
  const DfaState* loop = loops.states[static_cast<size_t>(loop_slot)];
  const std::bitset<256>& in_loop = loops.bytes[static_cast<size_t>(loop_slot)];
  int owner[256];
  first_tests(tests, owner);
  // Each byte that does not lead to T and must be tested first (it leads
  // somewhere, or the lookup would take it into T), by runs of one target.
  std::vector<ByteTest> before;
  for (int b = 0; b < 256; ++b) {
    const DfaState* target = owner[b] < 0 ? nullptr : tests[static_cast<size_t>(owner[b])].target;
    if (target == loop || (target == nullptr && !in_loop[static_cast<size_t>(b)]))
      continue;
    if (!before.empty() && before.back().hi == b - 1 && before.back().target == target)
      before.back().hi = b;
    else
      before.push_back(ByteTest{b, b, target});
  }
  return before;
}

// The start state's tests, where there are many, as a table of cases: per
// c1 + 1 (from the end of input, -1, to 255) the number of its outcome,
// 0 for the halt and k for the k-th target in the order of their first
// bytes.
// Every token's first byte goes through it, and a switch over the dense
// case numbers becomes one jump through one table, where a switch over the
// bytes becomes a tree of comparisons in front of several tables, whose
// branches the bytes of a text mispredict.
struct Dispatch {
  std::vector<const DfaState*> targets;  // case k: targets[k - 1]
  int cases[257] = {};
};

bool dispatch_of(const DfaState* start, Dispatch& dispatch) {
  bool has_meta = false;
  const std::vector<ByteTest> tests = byte_tests_of(start, has_meta);
  if (has_meta || tests.size() <= max_if_tests)
    return false;
  int owner[256];
  first_tests(tests, owner);
  for (int b = 0; b < 256; ++b) {
    if (owner[b] < 0)
      continue;
    const DfaState* target = tests[static_cast<size_t>(owner[b])].target;
    if (target == nullptr)
      continue;
    size_t k = 0;
    while (k < dispatch.targets.size() && dispatch.targets[k] != target)
      ++k;
    if (k == dispatch.targets.size())
      dispatch.targets.push_back(target);
    dispatch.cases[b + 1] = static_cast<int>(k + 1);
  }
  return true;
}

// "  static const unsigned char cases[257] = {" (unsigned short past 255
// targets), sixteen numbers a line.
void write_dispatch_table(FILE* out, const Dispatch& dispatch) {
  std::fprintf(out, "  static const %s cases[257] = {\n",
               dispatch.targets.size() > 255 ? "unsigned short" : "unsigned char");
  for (int i = 0; i < 257; ++i)
    std::fprintf(out, "%s%d%s", i % 16 == 0 ? "    " : " ", dispatch.cases[i],
                 i == 256 ? "\n" : i % 16 == 15 ? ",\n" : ",");
  std::fputs("  };\n", out);
}

void write_dispatch_switch(FILE* out, const Dispatch& dispatch, const char* halt) {
  std::fputs("  switch (cases[c1 + 1]) {\n", out);
  for (size_t k = 0; k < dispatch.targets.size(); ++k)
    std::fprintf(out, "  case %zu:\n    goto S%u;\n", k + 1, dispatch.targets[k]->index);
  std::fprintf(out, "  default:\n    %s  }\n", halt);
}

}  // namespace

struct Pattern::LoopTable : LoopBits {};

void Pattern::write_state_code(FILE* out, DfaState* state, bool is_start, const LoopTable& loops) {
  bool has_meta = false;
  const int loop_slot = loops.slot_of(state);
  const std::vector<ByteTest> all_tests = byte_tests_of(state, has_meta);
  std::fprintf(out, "\nS%u:\n", state->index);
  if (is_start)
    std::fputs("  m.FSM_FIND();\n", out);
  // The skip comes before the actions: they are what a turn of the loop
  // does again at each byte, and only the last turn's are seen.
  if (!is_start && !has_meta)
    write_loop_skip(out, state, all_tests, loop_slot, &write_char_literal);
  if (state->redo)
    std::fputs("  m.FSM_REDO();\n", out);
  else if (state->accept > 0)
    std::fprintf(out, "  m.FSM_TAKE(%u);\n", state->accept);
  for (uint16_t n : state->tails)
    std::fprintf(out, "  m.FSM_TAIL(%u);\n", static_cast<unsigned>(n));
  for (uint16_t n : state->heads)
    std::fprintf(out, "  m.FSM_HEAD(%u);\n", static_cast<unsigned>(n));
  if (!state->edges.empty()) {
    const auto& highest = *state->edges.rbegin();
    if (highest.first == Pattern::DED && highest.second.second != nullptr)
      std::fprintf(out, "  if (m.FSM_DENT()) goto S%u;\n", highest.second.second->index);
  }

  // First pass: does the state read a character, and keep the one before?
  // The interpreter reads the next character for every meta step, whatever
  // the tests need: the read moves the position that an accept behind a
  // test and the indentation measure count from, and may end the input.
  bool read = false;
  bool prev = false;
  for (auto edge = state->edges.rbegin(); edge != state->edges.rend(); ++edge) {
    if (is_meta_edge(*edge)) {
      read = true;
      for (int m = edge->first; m <= edge->second.first; ++m) {
        meta_needs(m, read, prev);
        if (prev)
          break;
        scan_meta_needs(edge->second.second, 1, read, prev);
      }
    } else if (is_final_halt(state, edge)) {
      break;
    } else {
      read = true;
    }
  }

  // Second pass: the read, the meta tests, then the byte edges.
  // The tests in the order the interpreter visits them: meta edges from the
  // highest down, the symbols of a run from its lowest up.
  std::vector<std::pair<int, DfaState*> > tests;
  for (auto edge = state->edges.rbegin(); edge != state->edges.rend() && is_meta_edge(*edge); ++edge)
    for (int m = edge->first; m <= edge->second.first; ++m)
      tests.emplace_back(m, edge->second.second);
  size_t und = tests.size();
  for (size_t i = 0; i < tests.size(); ++i)
    if (tests[i].first == Pattern::UND)
      und = i;
  if (read)
    std::fputs(prev ? "  c0 = c1, c1 = m.FSM_CHAR();\n" : "  c1 = m.FSM_CHAR();\n", out);
  for (size_t i = 0; i < tests.size(); ++i) {
    std::fputs(i > 0 ? "  else " : "  ", out);
    write_meta_test(out, tests[i].first);
    if (i < und && und < tests.size()) {
      // UND acts on every visit, also behind a test that held, and takes
      // over when the indentation was measured (always so behind IND or
      // DED): it is tested in the branch, and the branch's own state is
      // the one behind the test only when UND fails.
      std::fputs("    ", out);
      write_meta_test(out, Pattern::UND);
      write_meta_branch(out, tests[und].second, 3, read);
      std::fputs("    }\n    else {\n", out);
      write_meta_branch(out, tests[i].second, 3, read);
      std::fputs("    }\n", out);
    } else {
      write_meta_branch(out, tests[i].second, 2, read);
    }
    std::fputs("  }\n", out);
  }
  const char* halt = read ? "return m.FSM_HALT(c1);\n" : "return m.FSM_HALT();\n";
  Dispatch dispatch;
  if (is_start && dispatch_of(state, dispatch)) {
    write_dispatch_switch(out, dispatch, halt);
    return;
  }
  int into = -1;
  const std::vector<ByteTest> byte_tests = tests_around_loop(all_tests, loops, into);
  if (byte_tests.size() > max_if_tests) {
    write_byte_switch(out, byte_tests, halt, &write_char_literal);
  } else {
    for (const ByteTest& test : byte_tests) {
      write_byte_test(out, 2, test.lo, test.hi, &write_char_literal);
      if (test.target != nullptr)
        std::fprintf(out, " goto S%u;\n", test.target->index);
      else
        std::fprintf(out, " %s", halt);
    }
  }
  if (into >= 0)
    std::fprintf(out, "  if (0 <= c1 && (loops[%d][c1] & %d)) goto S%u;\n", into / 8, 1 << (into % 8),
                 loops.states[static_cast<size_t>(into)]->index);
  std::fprintf(out, "  %s", halt);
}

void Pattern::scan_meta_needs(DfaState* state, int depth, bool& read, bool& prev) {
  if (depth > 5 || state == nullptr)
    return;
  // Its byte edges are written down to the innermost branch; its meta
  // tests one level less deep.
  if (has_byte_goto(state))
    read = true;
  if (depth > 4)
    return;
  for (auto edge = state->edges.rbegin(); edge != state->edges.rend(); ++edge) {
    if (!is_meta_edge(*edge))
      continue;
    for (int m = edge->first; m <= edge->second.first; ++m) {
      meta_needs(m, read, prev);
      if (read && prev)
        break;
      scan_meta_needs(edge->second.second, depth + 1, read, prev);
    }
  }
}

void Pattern::write_meta_branch(FILE* out, DfaState* state, int level, bool read) {
  if (state == nullptr)
    return;
  const int indent = 2 * level;
  if (state->redo)
    std::fprintf(out, "%*s%s", indent, "", read ? "m.FSM_REDO(c1);\n" : "m.FSM_REDO();\n");
  else if (state->accept > 0)
    std::fprintf(out, read ? "%*sm.FSM_TAKE(%u, c1);\n" : "%*sm.FSM_TAKE(%u);\n", indent, "",
                 state->accept);
  for (uint16_t n : state->tails)
    std::fprintf(out, "%*sm.FSM_TAIL(%u);\n", indent, "", static_cast<unsigned>(n));
  for (uint16_t n : state->heads)
    std::fprintf(out, read ? "%*sm.FSM_HEAD(%u, c1);\n" : "%*sm.FSM_HEAD(%u);\n", indent, "",
                 static_cast<unsigned>(n));
  bool written = false;
  for (auto edge = state->edges.rbegin(); level <= 5 && edge != state->edges.rend(); ++edge) {
    if (!is_meta_edge(*edge))
      continue;
    for (int m = edge->first; m <= edge->second.first; ++m) {
      // Indentation is measured only in the state where the tests began.
      if (m == Pattern::IND || m == Pattern::DED)
        continue;
      std::fprintf(out, "%*s%s", indent, "", written ? "else " : "");
      write_meta_test(out, m);
      write_meta_branch(out, edge->second.second, level + 1, read);
      std::fprintf(out, "%*s}\n", indent, "");
      written = true;
    }
  }
  // The byte edges that lead somewhere; on the others control falls out
  // of the branch to the edges of the state around it, as the interpreter
  // tries the state before when the last one reached halts.
  for (auto edge = state->edges.rbegin(); edge != state->edges.rend(); ++edge) {
    if (is_meta_edge(*edge) || edge->second.second == nullptr)
      continue;
    write_byte_test(out, indent, edge->first, edge->second.first, &write_char_literal);
    std::fprintf(out, " goto S%u;\n", edge->second.second->index);
  }
}

void Pattern::write_fsm_code(DfaState* start) {
  if (!options.o)
    return;
  LoopTable loops;
  static_cast<LoopBits&>(loops) = loop_table(start);
  write_each_output(options.f, is_source_output, [&](FILE* out) {
    std::fputs(
        "#include <tarnik/matcher>\n\n"
        "#if defined(OS_WIN)\n#pragma warning(disable:4101 4102)\n"
        "#elif defined(__GNUC__)\n"
        "#pragma GCC diagnostic ignored \"-Wunused-variable\"\n"
        "#pragma GCC diagnostic ignored \"-Wunused-label\"\n"
        "#elif defined(__clang__)\n"
        "#pragma clang diagnostic ignored \"-Wunused-variable\"\n"
        "#pragma clang diagnostic ignored \"-Wunused-label\"\n"
        "#endif\n\n",
        out);
    emit_namespace_begin(out);
    std::fprintf(out, "void tarnik_code_%s(tarnik::Matcher& matcher)\n{\n", export_name());
    write_loop_table(out, loops);
    Dispatch dispatch;
    if (dispatch_of(start, dispatch))
      write_dispatch_table(out, dispatch);
    std::fputs("  tarnik::FsmRun m(matcher);\n  int c0 = 0, c1 = 0;\n  m.FSM_INIT(c1);\n", out);
    for (DfaState* state = start; state != nullptr; state = state->next)
      write_state_code(out, state, state == start, loops);
    std::fputs("}\n\n", out);
    if (options.p)
      write_predict_table(out);
    emit_namespace_end(out);
  });
}

}  // namespace tarnik
