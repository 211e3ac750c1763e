// The opcode-table and predict-table sources: the exact text for small
// tables, the comment of every word form (also edges on the bytes from 0xFB
// up, which look like action words to a reader that tests the kind first),
// the namespace lines, the rules that pick and open the output files
// (written into a temporary directory), and predict tables that are written,
// read back as numbers and loaded by the table constructor.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "export_output.h"
#include "hand_dfa.h"
#include "temp_dir.h"

namespace {

using hand_dfa::Dfa;
using hand_dfa::Opcode;
using hand_dfa::Pattern;

// Compares the generated C++ text byte for byte at three levels: tables set by hand, output files
// opened by name, and whole compilations of a regex. Tests of the first kind fill a Dfa through
// set_code or its predict fields, then source or predict_source runs one writer on a temporary
// stream and returns the text. ExportFiles adds a fresh directory with one small table, whose text
// rendered that way is what the files must hold. The compilation tests build a Pattern instead,
// and its constructor writes the output, so stdout capture has to start before it.
const char kHeader[] =
    "#ifndef TARNIK_CODE_DECL\n#include <tarnik/pattern>\n"
    "#define TARNIK_CODE_DECL const tarnik::Pattern::Opcode\n#endif\n\n";

// The words are copied to the heap because callers pass initializer lists that end with the call.
// The raw pointer carries no length, so code and code_size must be set together.
void set_code(Dfa& d, const std::vector<Opcode>& words) {
  Opcode* table = new Opcode[words.size()];
  std::copy(words.begin(), words.end(), table);
  d.code = table;
  d.code_size = static_cast<uint32_t>(words.size());
}

// What a writer puts on a stream, read back.
template <class Write>
std::string render(Write write) {
  // The writers take a FILE*, so the text goes through an unnamed temporary file that disappears
  // when it is closed.
  FILE* f = std::tmpfile();
  write(f);
  std::string text;
  // A stream may not switch from writing to reading without a flush or a seek between; rewind does
  // both jobs, and reading starts at the first byte.
  std::rewind(f);
  char buf[4096];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0)
    text.append(buf, n);
  std::fclose(f);
  return text;
}

std::string source(Dfa& d) {
  return render([&](FILE* f) { d.write_opcode_source(f); });
}

bool exists(const std::string& path) { return std::ifstream(path).good(); }

TEST(ExportTable, TwoWordTable) {
  Dfa d;
  set_code(d, {0xFE000001, 0x00FFFFFF});
  EXPECT_EQ(source(d), std::string(kHeader) +
                           "extern TARNIK_CODE_DECL tarnik_code_FSM[2] =\n{\n"
                           "  0xFE000001, // 0: TAKE 1\n  0x00FFFFFF, // 1: HALT\n};\n\n");
}

// An edge word holds lo in the top byte, hi in the next and the target index in the low 16 bits:
// 0x30390005 is '0' to '9', go to 5. Target 0xFFFF means HALT. If hi is below lo the word is no
// byte edge: 0x07000003 is the meta edge BOL, and 0xFEFDFFFF is TAKE with the low 24 bits,
// 0xFDFFFF = 16646143. 0x00FFFFFF on its own is a plain HALT, not an edge on 00-ff.
TEST(ExportTable, WordComments) {
  struct Case {
    Opcode word;
    const char* comment;
  };
  const Case cases[] = {
      {0x61610002, "GOTO 2 ON 'a'"},
      {0x0009FFFF, "HALT ON 00-'\\t'"},
      {0x07000003, "GOTO 3 ON BOL"},
      {0x0D00FFFF, "HALT ON DED"},
      {0x30390005, "GOTO 5 ON '0'-'9'"},
      {0x62FFFFFF, "HALT ON 'b'-ff"},
      {0x5C5C0001, "GOTO 1 ON '\\\\'"},
      {0x27270001, "GOTO 1 ON '\\''"},
      {0x20200001, "GOTO 1 ON ' '"},
      {0x7F7F0001, "GOTO 1 ON 7f"},
      {0x00000001, "GOTO 1 ON 00"},
      {0xFD000000, "REDO"},
      {0xFE000007, "TAKE 7"},
      {0xFEFDFFFF, "TAKE 16646143"},
      {0xFC000002, "TAIL 2"},
      {0xFB000001, "HEAD 1"},
      {0x00FFFFFF, "HALT"},
      // Byte edges whose lo is an action kind: told apart by hi >= lo.
      {0xFBFF0005, "GOTO 5 ON fb-ff"},
      {0xFCFD0001, "GOTO 1 ON fc-fd"},
      {0xFDFD0000, "GOTO 0 ON fd"},
      {0xFEFEFFFF, "HALT ON fe"},
      {0xFFFF0003, "GOTO 3 ON ff"},
  };
  for (const Case& c : cases) {
    Dfa d;
    set_code(d, {c.word});
    char line[64];
    // The closing brace right after the comment pins its end, so that "GOTO 1 ON fc" cannot pass
    // for "GOTO 1 ON fc-fd".
    std::snprintf(line, sizeof line, "  0x%08X, // 0: %s\n};", c.word, c.comment);
    EXPECT_NE(source(d).find(line), std::string::npos) << line << "\n" << source(d);
  }
}

// A target of 0xFFFE says that the real index is in the low 24 bits of the next word: 0xFF012345
// gives 0x012345 = 74565. The second line repeats the bytes of the edge before it, since its own
// word holds none. Seven HALT words come first so that the line numbers also cross from one digit
// to two.
TEST(ExportTable, FarWordsHaveTheirOwnLine) {
  Dfa d;
  std::vector<Opcode> words(7, 0x00FFFFFF);
  words.insert(words.end(), {0x6161FFFE, 0xFF012345, 0xFBFFFFFE, 0xFF000010, 0x00FFFFFF});
  set_code(d, words);
  std::string text = source(d);
  EXPECT_NE(text.find("  0x6161FFFE, // 7: GOTO\n  0xFF012345, // 8:  FAR 74565 ON 'a'\n"
                      "  0xFBFFFFFE, // 9: GOTO\n  0xFF000010, // 10:  FAR 16 ON fb-ff\n"
                      "  0x00FFFFFF, // 11: HALT\n};\n\n"),
            std::string::npos)
      << text;
}

// The last argument picks hex or decimal, which matters only for bytes with no quoted form: 14 is
// 0e or 14, and 6 is 06 or 6, padded in hex only. Bytes 6 and 14 sit just outside the named
// escapes, 0x7F just above the printable range.
TEST(ExportTable, CharLiterals) {
  struct Case {
    int c;
    const char* hex;
    const char* decimal;
  };
  const Case cases[] = {
      {7, "'\\a'", "'\\a'"},   {13, "'\\r'", "'\\r'"}, {9, "'\\t'", "'\\t'"},
      {'\\', "'\\\\'", "'\\\\'"}, {'\'', "'\\''", "'\\''"}, {'"', "'\"'", "'\"'"},
      {' ', "' '", "' '"},     {'~', "'~'", "'~'"},   {0, "00", "0"},
      {6, "06", "6"},          {14, "0e", "14"},      {0x7F, "7f", "127"},
      {0xC8, "c8", "200"},     {0xFF, "ff", "255"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(render([&](FILE* f) { Dfa::write_char_literal(f, c.c, true); }), c.hex) << c.c;
    EXPECT_EQ(render([&](FILE* f) { Dfa::write_char_literal(f, c.c, false); }), c.decimal) << c.c;
  }
}

// The name is split at "::" into one nested namespace per part. Option p puts the predict table
// after the opcode table and inside the same namespaces; with no prefix and no minimum length it
// is just its two leading bytes.
TEST(ExportTable, NameAndNamespaces) {
  Dfa d;
  set_code(d, {0x00FFFFFF});
  d.options.n = "Lexer";
  d.options.z = "ns::inner";
  d.options.p = true;
  EXPECT_EQ(source(d), std::string(kHeader) +
                           "namespace ns {\nnamespace inner {\n\n"
                           "extern TARNIK_CODE_DECL tarnik_code_Lexer[1] =\n{\n"
                           "  0x00FFFFFF, // 0: HALT\n};\n\n"
                           "extern const tarnik::Pattern::Pred tarnik_pred_Lexer[2] = {\n"
                           "    0,  0,\n};\n\n"
                           "} // namespace ns\n\n} // namespace inner\n\n");
  d.options.z = "one";
  std::string text = source(d);
  EXPECT_NE(text.find("#endif\n\nnamespace one {\n\nextern"), std::string::npos);
  EXPECT_NE(text.find("};\n\n} // namespace one\n\n"), std::string::npos);
}

// A name counts by its ending, in lower case, with at least one character before it. So "dir.h/x"
// is no source, and a leading "+" does not matter.
TEST(ExportTable, OutputNames) {
  struct Case {
    const char* name;
    bool source;
    bool graphviz;
  };
  const Case cases[] = {
      {"x.h", true, false},     {".h", false, false},       {"x.hpp", true, false},
      {".hpp", false, false},   {"a.hpp", true, false},     {"x.cc", true, false},
      {".cc", false, false},    {"x.c", false, false},      {"x.H", false, false},
      {"x.gv", false, true},    {".gv", false, false},      {"stdout.h", true, false},
      {"+out.cc", true, false}, {"dir.h/x", false, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(tarnik::is_source_output(c.name), c.source) << c.name;
    EXPECT_EQ(tarnik::is_graphviz_output(c.name), c.graphviz) << c.name;
  }
}

// Directory, table and expected text are made anew for each test, so the tests do not depend on
// files left by another.
class ExportFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = make_temp_dir("export_table");
    ASSERT_FALSE(dir.empty());
    set_code(d, {0xFE000001, 0x00FFFFFF});
    expected = source(d);
  }
  void TearDown() override {
    // std::remove deletes a directory only when it is empty, so a file created without going
    // through path() would leave the directory behind. Names that were never created just fail to
    // be removed.
    for (const std::string& f : made)
      std::remove(f.c_str());
    std::remove(dir.c_str());
  }
  // Records the name for TearDown, also when the test expects no such file, and returns the full
  // path.
  std::string path(const char* name) {
    made.push_back(dir + "/" + name);
    return made.back();
  }

  std::string dir;
  std::vector<std::string> made;
  Dfa d;
  std::string expected;
};

TEST_F(ExportFiles, EachSourceNameGetsACopy) {
  d.options.f = {path("x.h"), path("x.hpp"), path("x.cc"), path("x.gv"), path("x.c")};
  d.write_opcode_table();
  EXPECT_EQ(read_file(dir + "/x.h"), expected);
  EXPECT_EQ(read_file(dir + "/x.hpp"), expected);
  EXPECT_EQ(read_file(dir + "/x.cc"), expected);
  EXPECT_FALSE(exists(dir + "/x.gv"));
  EXPECT_FALSE(exists(dir + "/x.c"));
}

TEST_F(ExportFiles, AppendAndReplace) {
  std::string app = path("app.h");
  std::string w = path("w.h");
  // The temporary ofstream closes at the end of the statement, so its text is on disk before the
  // table writer opens the file.
  std::ofstream(app) << "// before\n";
  std::ofstream(w) << "// before\n";
  // With "+" each opening appends, giving the old line and two copies. Without it each opening
  // truncates, so the second writing replaces the first and one copy remains.
  d.options.f = {"+" + app, "+" + app, w, w};
  d.write_opcode_table();
  EXPECT_EQ(read_file(app), "// before\n" + expected + expected);
  EXPECT_EQ(read_file(w), expected);
}

TEST_F(ExportFiles, UnopenableNamesAreSkippedAndCounted) {
  // The counter belongs to the class and not to one Pattern, so only its growth is checked. The
  // good name comes last to show that a failed opening does not end the loop.
  unsigned long before = Pattern::output_failures();
  d.options.f = {dir + "/missing/x.h", "+" + dir + "/missing/y.h", path("z.h")};
  d.write_opcode_table();
  EXPECT_EQ(Pattern::output_failures(), before + 2);
  EXPECT_EQ(read_file(dir + "/z.h"), expected);
}

TEST_F(ExportFiles, StandardOutput) {
  // This name stands for the standard output stream; no file of that name is involved.
  d.options.f = {"stdout.h"};
  ::testing::internal::CaptureStdout();
  d.write_opcode_table();
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), expected);
  // Standard output stays open.
  EXPECT_EQ(std::fflush(stdout), 0);
}

TEST_F(ExportFiles, NothingWithoutATableOrUnderOptionO) {
  d.options.f = {path("o.h")};
  d.options.o = true;
  d.write_opcode_table();
  EXPECT_FALSE(exists(dir + "/o.h"));
  // Option o is switched off again first, so that the missing table is the only reason left for
  // writing nothing.
  d.options.o = false;
  d.clear();
  d.write_opcode_table();
  EXPECT_FALSE(exists(dir + "/o.h"));
}

std::string predict_source(Dfa& d) {
  return render([&](FILE* f) { d.write_predict_table(f); });
}

// The first number is the prefix length. The second is the minimum length, with 16 added when the
// prefix is the whole pattern. The prefix bytes follow, so the array has 2 + prefix_len entries: 2
// + 4 = 6 for "abcd".
TEST(PredictSource, SmallTables) {
  Dfa d;
  std::memcpy(d.prefix, "ab", 2);
  d.prefix_len = 2;
  EXPECT_EQ(predict_source(d),
            "extern const tarnik::Pattern::Pred tarnik_pred_FSM[4] = {\n    2,  0, 97, 98,\n};\n\n");
  std::memcpy(d.prefix, "abcd", 4);
  d.prefix_len = 4;
  d.one_string = true;
  EXPECT_EQ(predict_source(d),
            "extern const tarnik::Pattern::Pred tarnik_pred_FSM[6] = {\n"
            "    4, 16, 97, 98, 99,100,\n};\n\n");
}

// The two leading numbers count toward the first line: 20, 0 and the bytes 0 to 13 make sixteen,
// and 14 to 19 go on the next.
TEST(PredictSource, PrefixLinesBreakEverySixteenBytes) {
  Dfa d;
  d.prefix_len = 20;
  for (int i = 0; i < 20; ++i)
    d.prefix[i] = static_cast<uint8_t>(i);
  EXPECT_EQ(predict_source(d),
            "extern const tarnik::Pattern::Pred tarnik_pred_FSM[22] = {\n"
            "   20,  0,  0,  1,  2,  3,  4,  5,  6,  7,  8,  9, 10, 11, 12, 13,"
            "\n   14, 15, 16, 17, 18, 19,\n};\n\n");
}

// The size is 2 + 256 + 4096 = 4354: a minimum length of 3 brings in the bitap table and the pair
// table. Table bytes are written inverted, 0xF8 as 7 and 0x3F as 192, so filling both with 0xFF
// leaves zeros around the two entries under test.
TEST(PredictSource, TablesStartOnTheirOwnLines) {
  Dfa d;
  d.min_len = 3;
  std::memset(d.bitap, 0xFF, 256);
  std::memset(d.hash_pairs, 0xFF, 4096);
  d.bitap['a'] = 0xF8;
  d.hash_pairs[1] = 0x3F;
  std::string text = predict_source(d);
  const std::string head =
      "extern const tarnik::Pattern::Pred tarnik_pred_FSM[4354] = {\n    0,  3,\n    0,  0,";
  EXPECT_EQ(text.substr(0, head.size()), head);
  // Entry 0x61 of the bitap table is the second on its line; the pair table
  // starts on a line of its own.
  EXPECT_NE(text.find("\n    0,  7,  0,"), std::string::npos);
  // Pair entry 1 is second on its line, which shows that the line began with entry 0 and not with
  // the end of the bitap table.
  EXPECT_NE(text.find("  0,  0,\n    0,192,  0,"), std::string::npos);
  const std::string tail = "  0,  0,\n};\n\n";
  EXPECT_EQ(text.substr(text.size() - tail.size()), tail);
}

// The numbers of a predict source, in order.
std::vector<uint8_t> parse_numbers(const std::string& text) {
  std::vector<uint8_t> bytes;
  // Starting after the brace keeps the declared array size out of the numbers.
  std::istringstream in(text.substr(text.find('{') + 1));
  unsigned v;
  char comma;
  // Each number has a comma after it, the last one too. The loop ends when the closing brace fails
  // to read as a number.
  while (in >> v >> comma)
    bytes.push_back(static_cast<uint8_t>(v));
  return bytes;
}

TEST(PredictSource, LoadsBackThroughTheTableConstructor) {
  // The fixed seed gives the same table bytes on every run.
  std::mt19937 rng(7);
  // Pairs of prefix length and minimum length, chosen around the limits where tables come and go
  // (1, 2 and 4) and up to 255, the longest prefix one byte can state.
  const size_t shapes[][2] = {{0, 0}, {0, 1}, {0, 2}, {0, 3}, {0, 4}, {0, 8},
                              {3, 0}, {3, 1}, {3, 5}, {255, 8}, {2, 4}};
  for (const auto& shape : shapes) {
    Dfa d;
    d.prefix_len = shape[0];
    d.min_len = shape[1];
    d.one_string = shape[1] == 0 && shape[0] > 0;
    for (auto* table : {d.prefix, d.bitap})
      for (int i = 0; i < 256; ++i)
        table[i] = static_cast<uint8_t>(rng());
    for (auto* table : {d.hash_bits, d.hash_pairs})
      for (int i = 0; i < 4096; ++i)
        table[i] = static_cast<uint8_t>(rng());
    std::string text = predict_source(d);
    std::vector<uint8_t> bytes = parse_numbers(text);
    size_t declared = std::strtoul(text.c_str() + text.find('[') + 1, nullptr, 10);
    // Must stop the test on a mismatch: the constructor gets only a pointer, so it would read past
    // the end of a table that is too short.
    ASSERT_EQ(bytes.size(), declared) << shape[0] << "/" << shape[1];
    Pattern p(hand_dfa::halt_table(), bytes.data());
    EXPECT_EQ(p.prefix_len, d.prefix_len);
    EXPECT_EQ(p.min_len, d.min_len);
    EXPECT_EQ(p.one_string, d.one_string);
    EXPECT_EQ(std::memcmp(p.prefix, d.prefix, d.prefix_len), 0);
    // Only tables that the shape calls for are compared. Bitap needs a minimum length of 2 or more
    // and no prefix; hash_bits serves 4 and up, hash_pairs 1 to 3. The random fill makes a table
    // that was not loaded differ.
    if (d.min_len >= 2 && d.prefix_len == 0) {
      EXPECT_EQ(std::memcmp(p.bitap, d.bitap, 256), 0);
    }
    if (d.min_len >= 4) {
      EXPECT_EQ(std::memcmp(p.hash_bits, d.hash_bits, 4096), 0);
    } else if (d.min_len >= 1) {
      EXPECT_EQ(std::memcmp(p.hash_pairs, d.hash_pairs, 4096), 0);
    }
  }
}

// The sources of whole compilations, as the options write them.
TEST(CompiledSources, OneByte) {
  ::testing::internal::CaptureStdout();
  Pattern p("a", "f=stdout.h;p");
  EXPECT_EQ(::testing::internal::GetCapturedStdout(),
            std::string(kHeader) +
                "extern TARNIK_CODE_DECL tarnik_code_FSM[4] =\n{\n"
                "  0x61610002, // 0: GOTO 2 ON 'a'\n"
                "  0x00FFFFFF, // 1: HALT\n"
                "  0xFE000001, // 2: TAKE 1\n"
                "  0x00FFFFFF, // 3: HALT\n"
                "};\n\n"
                "extern const tarnik::Pattern::Pred tarnik_pred_FSM[3] = {\n"
                "    1, 16, 97,\n};\n\n");
}

// 'a', 'b' and 'd' lead to one state and 'c' to another. The 'c' edge stands first, so 'a'-'d' can
// cover the gap: "cz" goes through 3 to 7 and takes 2, while "az" goes through 5 to 9 and takes 1.
// In the other order 'c' would be caught by the range.
TEST(CompiledSources, TrieAndRegex) {
  ::testing::internal::CaptureStdout();
  Pattern p("[abd]z|cz", "f=stdout.h");
  EXPECT_EQ(::testing::internal::GetCapturedStdout(),
            std::string(kHeader) +
                "extern TARNIK_CODE_DECL tarnik_code_FSM[11] =\n{\n"
                "  0x63630003, // 0: GOTO 3 ON 'c'\n"
                "  0x61640005, // 1: GOTO 5 ON 'a'-'d'\n"
                "  0x00FFFFFF, // 2: HALT\n"
                "  0x7A7A0007, // 3: GOTO 7 ON 'z'\n"
                "  0x00FFFFFF, // 4: HALT\n"
                "  0x7A7A0009, // 5: GOTO 9 ON 'z'\n"
                "  0x00FFFFFF, // 6: HALT\n"
                "  0xFE000002, // 7: TAKE 2\n"
                "  0x00FFFFFF, // 8: HALT\n"
                "  0xFE000001, // 9: TAKE 1\n"
                "  0x00FFFFFF, // 10: HALT\n"
                "};\n\n");
}

// Each of the 40001 states takes two words, an edge or TAKE and then HALT, plus one more where the
// edge is far. States 0 to 16382 have near edges, so state 16383 starts at word 2 * 16383 = 32766,
// and from there all 40000 - 16383 = 23617 edges are far. That gives 80002 + 23617 = 103619 words.
TEST_F(ExportFiles, FarWordsOfACompiledTable) {
  std::string out = path("far.h");
  Pattern p("[a-z]{40000}", ("f=" + out).c_str());
  std::string text = read_file(out);
  size_t words = 0, far = 0;
  for (size_t at = 0; (at = text.find("\n  0x", at)) != std::string::npos; ++at)
    ++words;
  for (size_t at = 0; (at = text.find(":  FAR ", at)) != std::string::npos; ++at)
    ++far;
  EXPECT_EQ(words, 103619u);
  EXPECT_EQ(far, 23617u);
  EXPECT_NE(text.find("extern TARNIK_CODE_DECL tarnik_code_FSM[103619] =\n"), std::string::npos);
  // The first far edge fills words 32766 and 32767 and its HALT is 32768, so the next state is at
  // 32769 = 0x8001.
  EXPECT_NE(text.find("\n  0x617AFFFE, // 32766: GOTO\n"
                      "  0xFF008001, // 32767:  FAR 32769 ON 'a'-'z'\n"),
            std::string::npos);
}

TEST_F(ExportFiles, OptionsNameNamespaceAndAppend) {
  std::string out = path("lex.cc");
  std::ofstream(out) << "// first\n";
  Pattern p("a", ("f=+" + out + ";n=Lexer;z=ns::inner").c_str());
  std::string text = read_file(out);
  EXPECT_EQ(text.compare(0, 9, "// first\n"), 0);
  EXPECT_NE(text.find("namespace ns {\nnamespace inner {\n\n"
                      "extern TARNIK_CODE_DECL tarnik_code_Lexer[4] =\n"),
            std::string::npos);
  // Without option p no predict table is written.
  EXPECT_EQ(text.find("tarnik_pred_"), std::string::npos);
}

}  // namespace
