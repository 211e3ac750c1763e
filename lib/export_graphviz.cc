// Graphviz export: writes the DFA as a DOT graph to every ".gv" name of
// option f, for looking at what a regex compiled to. It runs before edge
// merging, so the graph shows the edges as the construction made them. Each
// state is a node named after its address; accepting states get a double
// periphery, lookahead heads a dashed one, and a state that accepts a
// negative pattern a dashed edge to a "redo" node. Byte labels are written
// as the escape sequences Graphviz shows, so the DOT string holds escaped
// backslashes.
#include <cstdio>

#include "export_output.h"
#include "tarnik/pattern"

namespace tarnik {

namespace {

// One byte of an edge label inside the DOT string.
void write_byte_label(FILE* out, int c) {
  if (c >= 7 && c <= 13)
    std::fprintf(out, "\\\\%c", "abtnvfr"[c - 7]);
  else if (c == '"')
    std::fputs("\\\"", out);
  else if (c == '\\')
    std::fputs("\\\\", out);
  else if (c >= 0x21 && c <= 0x7E)
    std::fputc(c, out);
  else if (c < 8)
    std::fprintf(out, "\\\\%u", static_cast<unsigned>(c));
  else
    std::fprintf(out, "\\\\x%02x", static_cast<unsigned>(c));
}

void write_state(FILE* out, const Pattern::DfaState* state, bool is_start) {
  if (is_start)
    std::fputs("\n/*START*/\t", out);
  if (state->redo)
    std::fputs("\n/*REDO*/\t", out);
  else if (state->accept > 0)
    std::fprintf(out, "\n/*ACCEPT %u*/\t", state->accept);
  for (uint16_t n : state->heads)
    std::fprintf(out, "\n/*HEAD %u*/\t", static_cast<unsigned>(n));
  for (uint16_t n : state->tails)
    std::fprintf(out, "\n/*TAIL %u*/\t", static_cast<unsigned>(n));
  if (!is_start && state->accept == 0 && state->heads.empty() && state->tails.empty())
    std::fputs("\n/*STATE*/\t", out);

  std::fprintf(out, "N%p [label=\"", static_cast<const void*>(state));
  if (state->accept > 0 && !state->redo)
    std::fprintf(out, "[%u]", state->accept);
  for (uint16_t n : state->tails)
    std::fprintf(out, "%u>", static_cast<unsigned>(n));
  for (uint16_t n : state->heads)
    std::fprintf(out, "<%u", static_cast<unsigned>(n));
  if (state->redo)
    std::fputs("\",style=dashed,peripheries=1];\n", out);
  else if (state->accept > 0)
    std::fputs("\",peripheries=2];\n", out);
  else if (!state->heads.empty())
    std::fputs("\",style=dashed,peripheries=2];\n", out);
  else
    std::fputs("\"];\n", out);

  for (const auto& edge : state->edges) {
    const int lo = edge.first;
    const int hi = edge.second.first;
    const void* target = edge.second.second;
    if (Pattern::is_meta_symbol(static_cast<uint16_t>(lo))) {
      for (int m = lo; m <= hi; ++m)
        std::fprintf(out, "\t\tN%p -> N%p [label=\"%s\",style=\"dashed\"];\n",
                     static_cast<const void*>(state), target, Pattern::meta_name(m));
      continue;
    }
    std::fprintf(out, "\t\tN%p -> N%p [label=\"", static_cast<const void*>(state), target);
    write_byte_label(out, lo);
    if (hi != lo) {
      std::fputc('-', out);
      write_byte_label(out, hi);
    }
    std::fputs("\"];\n", out);
  }
  if (state->redo) {
    const void* s = state;
    std::fprintf(out, "\t\tN%p -> R%p;\n\t\tR%p [peripheries=0,label=\"redo\"];\n", s, s, s);
  }
}

}  // namespace

void Pattern::write_graphviz(DfaState* start) {
  write_each_output(options.f, is_graphviz_output, [&](FILE* out) {
    std::fprintf(out,
                 "digraph %s {\n\t\trankdir=LR;\n\t\tconcentrate=true;\n"
                 "\t\tnode [fontname=\"ArialNarrow\"];\n\t\tedge [fontname=\"Courier\"];\n\n"
                 "\t\tinit [root=true,peripheries=0,label=\"%s\",fontname=\"Courier\"];\n"
                 "\t\tinit -> N%p;\n",
                 export_name(), options.n.c_str(), static_cast<const void*>(start));
    for (const DfaState* state = start; state != nullptr; state = state->next)
      write_state(out, state, state == start);
    std::fputs("}\n", out);
  });
}

}  // namespace tarnik
