// The Graphviz export: the exact text for small DFAs built by hand (the
// header and name, the comments and node forms of accepting, lookahead and
// negative states, byte labels as escape sequences, meta edges), and over
// regex text that the graph is written under options o and p too and shows
// the edges before the encoder merges them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "hand_dfa.h"
#include "temp_dir.h"

namespace {

using hand_dfa::State;
using tarnik::Pattern;

struct Graph : hand_dfa::Dfa {
  using Pattern::write_graphviz;

  // The graph of the chain, through an output file.
  std::string write() {
    std::string dir = make_temp_dir("graphviz");
    EXPECT_FALSE(dir.empty());
    options.f = {dir + "/g.gv"};
    write_graphviz(first);
    return read_file(options.f[0]);
  }
};

// A node's name, as the export writes it.
std::string N(const void* state) {
  char name[64];
  std::snprintf(name, sizeof name, "N%p", state);
  return name;
}

std::string header(const char* name, const char* label, const State* start) {
  return std::string("digraph ") + name +
         " {\n\t\trankdir=LR;\n\t\tconcentrate=true;\n\t\tnode [fontname=\"ArialNarrow\"];\n"
         "\t\tedge [fontname=\"Courier\"];\n\n\t\tinit [root=true,peripheries=0,label=\"" +
         label + "\",fontname=\"Courier\"];\n\t\tinit -> " + N(start) + ";\n";
}

TEST(ExportGraphviz, AcceptingStartStateWithAndWithoutName) {
  for (const char* name : {"", "Lexer"}) {
    Graph g;
    g.options.n = name;
    State* s = g.add();
    s->accept = 1;
    EXPECT_EQ(g.write(),
              header(*name ? name : "FSM", name, s) + "\n/*START*/\t\n/*ACCEPT 1*/\t" + N(s) +
                  " [label=\"[1]\",peripheries=2];\n}\n")
        << name;
  }
}

TEST(ExportGraphviz, StateForms) {
  Graph g;
  State* s = g.add();
  State* both = g.add();  // accept 3, tail 2, head 1
  both->accept = 3;
  both->tails = {2};
  both->heads = {1};
  State* tail = g.add();
  tail->tails = {4, 5};
  State* head = g.add();
  head->heads = {0};
  State* redo = g.add();
  redo->redo = true;
  State* redo_accept = g.add();
  redo_accept->redo = true;
  redo_accept->accept = 2;
  State* plain = g.add();
  g.edge(s, 'a', 'a', both);

  std::string want = header("FSM", "", s) + "\n/*START*/\t" + N(s) + " [label=\"\"];\n" +
                     "\t\t" + N(s) + " -> " + N(both) + " [label=\"a\"];\n" +
                     "\n/*ACCEPT 3*/\t\n/*HEAD 1*/\t\n/*TAIL 2*/\t" + N(both) +
                     " [label=\"[3]2><1\",peripheries=2];\n" +
                     "\n/*TAIL 4*/\t\n/*TAIL 5*/\t" + N(tail) + " [label=\"4>5>\"];\n" +
                     "\n/*HEAD 0*/\t" + N(head) + " [label=\"<0\",style=dashed,peripheries=2];\n" +
                     "\n/*REDO*/\t\n/*STATE*/\t" + N(redo) +
                     " [label=\"\",style=dashed,peripheries=1];\n" + "\t\t" + N(redo) + " -> R" +
                     N(redo).substr(1) + ";\n\t\tR" + N(redo).substr(1) +
                     " [peripheries=0,label=\"redo\"];\n" + "\n/*REDO*/\t" + N(redo_accept) +
                     " [label=\"\",style=dashed,peripheries=1];\n" + "\t\t" + N(redo_accept) +
                     " -> R" + N(redo_accept).substr(1) + ";\n\t\tR" + N(redo_accept).substr(1) +
                     " [peripheries=0,label=\"redo\"];\n" + "\n/*STATE*/\t" + N(plain) +
                     " [label=\"\"];\n}\n";
  EXPECT_EQ(g.write(), want);
}

TEST(ExportGraphviz, ByteLabels) {
  const struct {
    int lo, hi;
    const char* label;  // as it stands in the file
  } cases[] = {
      {'a', 'z', "a-z"},
      {0, 8, "\\\\0-\\\\b"},
      {' ', ' ', "\\\\x20"},
      {0x7F, 0x7F, "\\\\x7f"},
      {'"', '"', "\\\""},
      {'\\', '\\', "\\\\"},
      {'\n', '\r', "\\\\n-\\\\r"},
      {7, 7, "\\\\a"},
      {6, 6, "\\\\6"},
      {14, 31, "\\\\x0e-\\\\x1f"},
      {'!', '~', "!-~"},
      {0x80, 0xFF, "\\\\x80-\\\\xff"},
  };
  for (const auto& c : cases) {
    Graph g;
    State* s = g.add();
    State* t = g.add();
    g.edge(s, static_cast<uint16_t>(c.lo), static_cast<uint16_t>(c.hi), t);
    std::string want = "\t\t" + N(s) + " -> " + N(t) + " [label=\"" + c.label + "\"];\n";
    EXPECT_NE(g.write().find(want), std::string::npos) << c.label;
  }
}

TEST(ExportGraphviz, EdgesInOrderWithMetaEdgesDashed) {
  Graph g;
  State* s = g.add();
  State* t = g.add();
  State* u = g.add();
  g.edge(s, Pattern::BOL, Pattern::EOL, t);
  g.edge(s, 'x', 'x', u);
  g.edge(s, 'a', 'b', t);
  std::string text = g.write();
  std::string want = "\t\t" + N(s) + " -> " + N(t) + " [label=\"a-b\"];\n" + "\t\t" + N(s) +
                     " -> " + N(u) + " [label=\"x\"];\n" + "\t\t" + N(s) + " -> " + N(t) +
                     " [label=\"BOL\",style=\"dashed\"];\n" + "\t\t" + N(s) + " -> " + N(t) +
                     " [label=\"EOL\",style=\"dashed\"];\n";
  EXPECT_NE(text.find(want), std::string::npos) << text;
}

TEST(ExportGraphviz, OnlyGraphvizNamesAreWritten) {
  std::string dir = make_temp_dir("graphviz_names");
  ASSERT_FALSE(dir.empty());
  std::string opts = "f=" + dir + "/a.gv," + dir + "/b.h,+" + dir + "/c.gv";
  {
    // Appending writes a second graph after the first.
    Pattern twice("x", opts.c_str());
    Pattern again("x", opts.c_str());
  }
  std::string a = read_file(dir + "/a.gv");
  std::string c = read_file(dir + "/c.gv");
  EXPECT_EQ(a.find("digraph FSM {"), 0u);
  EXPECT_EQ(a.find("digraph", 1), std::string::npos);
  EXPECT_NE(c.find("digraph", c.find("digraph") + 1), std::string::npos);
  EXPECT_EQ(read_file(dir + "/b.h").find("digraph"), std::string::npos);
  // Too short to be a graph's name: nothing is written.
  Graph g;
  g.add();
  std::remove(".gv");
  g.options.f = {".gv"};
  g.write_graphviz(g.first);
  EXPECT_FALSE(std::ifstream(".gv").good());
}

// Addresses replaced by 1, 2, ... in the order they first appear, so that
// N0x5610... becomes N1 and its redo node R1.
std::string numbered(const std::string& text) {
  std::string out;
  std::vector<std::string> seen;
  for (size_t at = 0; at < text.size();) {
    size_t hex = text.find("0x", at);
    if (hex == std::string::npos) {
      out += text.substr(at);
      break;
    }
    size_t end = text.find_first_not_of("0123456789abcdef", hex + 2);
    std::string address = text.substr(hex, end - hex);
    size_t n = std::find(seen.begin(), seen.end(), address) - seen.begin();
    if (n == seen.size()) seen.push_back(address);
    out += text.substr(at, hex - at) + std::to_string(n + 1);
    at = end;
  }
  return out;
}

// Regexes whose DFA is small enough to follow by hand: the states after the
// header.
TEST(ExportGraphviz, GraphsOfSmallRegexes) {
  const struct {
    const char* regex;
    const char* want;
  } cases[] = {
      {"a",
       "\n/*START*/\tN1 [label=\"\"];\n\t\tN1 -> N2 [label=\"a\"];\n"
       "\n/*ACCEPT 1*/\tN2 [label=\"[1]\",peripheries=2];\n"},
      {"a(?=b)",
       "\n/*START*/\tN1 [label=\"\"];\n\t\tN1 -> N2 [label=\"a\"];\n"
       "\n/*HEAD 0*/\tN2 [label=\"<0\",style=dashed,peripheries=2];\n"
       "\t\tN2 -> N3 [label=\"b\"];\n"
       "\n/*ACCEPT 1*/\t\n/*TAIL 0*/\tN3 [label=\"[1]0>\",peripheries=2];\n"},
      {"(?^ab)",
       "\n/*START*/\tN1 [label=\"\"];\n\t\tN1 -> N2 [label=\"a\"];\n"
       "\n/*STATE*/\tN2 [label=\"\"];\n\t\tN2 -> N3 [label=\"b\"];\n"
       // The negative state accepts rule 1 too: no STATE comment, no [1].
       "\n/*REDO*/\tN3 [label=\"\",style=dashed,peripheries=1];\n"
       "\t\tN3 -> R3;\n\t\tR3 [peripheries=0,label=\"redo\"];\n"},
      {"\\Aa",
       "\n/*START*/\tN1 [label=\"\"];\n\t\tN1 -> N2 [label=\"a\"];\n"
       "\n/*STATE*/\tN2 [label=\"\"];\n\t\tN2 -> N3 [label=\"BOB\",style=\"dashed\"];\n"
       "\n/*ACCEPT 1*/\tN3 [label=\"[1]\",peripheries=2];\n"},
      {"[\\x00-\\x08 \"\\\\]",
       "\n/*START*/\tN1 [label=\"\"];\n\t\tN1 -> N2 [label=\"\\\\0-\\\\b\"];\n"
       "\t\tN1 -> N2 [label=\"\\\\x20\"];\n\t\tN1 -> N2 [label=\"\\\"\"];\n"
       "\t\tN1 -> N2 [label=\"\\\\\"];\n"
       "\n/*ACCEPT 1*/\tN2 [label=\"[1]\",peripheries=2];\n"},
  };
  std::string dir = make_temp_dir("graphviz_regexes");
  ASSERT_FALSE(dir.empty());
  for (const auto& c : cases) {
    Pattern p(c.regex, ("f=" + dir + "/r.gv").c_str());
    EXPECT_EQ(numbered(read_file(dir + "/r.gv")),
              "digraph FSM {\n\t\trankdir=LR;\n\t\tconcentrate=true;\n"
              "\t\tnode [fontname=\"ArialNarrow\"];\n\t\tedge [fontname=\"Courier\"];\n\n"
              "\t\tinit [root=true,peripheries=0,label=\"\",fontname=\"Courier\"];\n"
              "\t\tinit -> N1;\n" +
                  std::string(c.want) + "}\n")
        << c.regex;
  }
}

// The graph comes before edge merging: [ac]x|b gives edges on 'a' and 'c' to
// one state around 'b', which the encoder then writes as one edge 'a'-'c'.
TEST(ExportGraphviz, WrittenUnderOptionsOAndPBeforeMerging) {
  std::string dir = make_temp_dir("graphviz_regex");
  ASSERT_FALSE(dir.empty());
  std::string opts = "o;p;n=Lx;f=" + dir + "/lx.gv," + dir + "/lx.h";
  Pattern p("[ac]x|b", opts.c_str());
  std::string text = read_file(dir + "/lx.gv");
  EXPECT_EQ(text.find("digraph Lx {"), 0u);
  EXPECT_NE(text.find("label=\"Lx\""), std::string::npos);
  EXPECT_NE(text.find(" [label=\"a\"];\n"), std::string::npos) << text;
  EXPECT_NE(text.find(" [label=\"b\"];\n"), std::string::npos);
  EXPECT_NE(text.find(" [label=\"c\"];\n"), std::string::npos);
  EXPECT_EQ(text.find("a-c"), std::string::npos);
  bool merged = false;
  for (uint32_t i = 0; i < p.code_size; ++i)
    merged |= (p.code[i] >> 16) == 0x6163;  // the edge 'a'-'c'
  EXPECT_TRUE(merged);
  EXPECT_NE(read_file(dir + "/lx.h").find("void tarnik_code_Lx("), std::string::npos);
}

}  // namespace
