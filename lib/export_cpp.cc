// C++ code export: under option o, writes the DFA as the source of one
// function, void tarnik_code_<name>(tarnik::Matcher& matcher), to every source
// name of option f. Each state becomes a label named after its word index in
// the opcode table, so the function can stand in for the table: it reads
// with m.FSM_CHAR() on a tarnik::FsmRun, which keeps the read position in
// locals for the run, records accepts and lookahead through the FSM_ hooks,
// and follows byte edges with comparisons and gotos, highest first, as the
// table's first-match order wants (a switch where there are many, and a
// vector skip for a loop left by few bytes). Meta edges become nested if/else tests
// whose branches add the actions of the states behind them and then follow
// those states' byte edges; a byte none of them takes falls out to the
// edges of the state around the branch, as in the interpreter. Labels
// need no FAR words, so large tables come out as plain jumps.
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

// A state that goes back to itself on every byte but NUL and at most four
// others (the inside of a comment, a string, a line) passes over such
// bytes sixteen at a time: "m.FSM_SKIP(" the other bytes ");".
void write_loop_skip(FILE* out, const DfaState* state, const std::vector<ByteTest>& tests,
                     LiteralWriter literal) {
  int owner[256];
  first_tests(tests, owner);
  std::vector<int> stops;
  for (int b = 1; b < 256; ++b)
    if (owner[b] < 0 || tests[static_cast<size_t>(owner[b])].target != state)
      stops.push_back(b);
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

}  // namespace

void Pattern::write_state_code(FILE* out, DfaState* state, bool is_start) {
  std::vector<ByteTest> byte_tests;
  bool has_meta = false;
  for (auto edge = state->edges.rbegin(); edge != state->edges.rend(); ++edge) {
    if (is_meta_edge(*edge)) {
      has_meta = true;
      continue;
    }
    if (is_final_halt(state, edge))
      break;
    byte_tests.push_back(ByteTest{edge->first, edge->second.first, edge->second.second});
  }
  std::fprintf(out, "\nS%u:\n", state->index);
  if (is_start)
    std::fputs("  m.FSM_FIND();\n", out);
  // The skip comes before the actions: they are what a turn of the loop
  // does again at each byte, and only the last turn's are seen.
  if (!is_start && !has_meta)
    write_loop_skip(out, state, byte_tests, &write_char_literal);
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
    std::fprintf(out,
                 "void tarnik_code_%s(tarnik::Matcher& matcher)\n{\n"
                 "  tarnik::FsmRun m(matcher);\n"
                 "  int c0 = 0, c1 = 0;\n  m.FSM_INIT(c1);\n",
                 export_name());
    for (DfaState* state = start; state != nullptr; state = state->next)
      write_state_code(out, state, state == start);
    std::fputs("}\n\n", out);
    if (options.p)
      write_predict_table(out);
    emit_namespace_end(out);
  });
}

}  // namespace tarnik
