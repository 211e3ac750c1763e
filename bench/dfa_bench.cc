// Compile times of the regex compiler on realistic and on pathological
// regexes: keyword lists, a small lexer (also behind the keywords, whose
// trie then merges with the identifier rule), a 5,000-word dictionary, and the
// "n-th symbol from the end" family whose DFA doubles with every step; the
// largest of those must stop with "exceeds complexity limits" early. Then
// the shapes the fuzzer found slow or memory-hungry: long bounded repeats
// (states of hundreds of positions), a lazy repeat before one, repeats of
// repeats, and a DFA that only the table limit stops.
//
//   dfa_bench            every case
//   dfa_bench NAME       one case (for /usr/bin/time -v, which measures the
//                        peak memory of the whole process)
#include <sys/time.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "tarnik/pattern"

namespace {

double now_ms() {
  timeval t;
  gettimeofday(&t, nullptr);
  return t.tv_sec * 1000.0 + t.tv_usec / 1000.0;
}

// 100 keywords of C++ and its extensions, as alternatives.
std::string keywords() {
  static const char* const words[] = {
      "alignas", "alignof", "and", "and_eq", "asm", "atomic_cancel", "atomic_commit",
      "atomic_noexcept", "auto", "bitand", "bitor", "bool", "break", "case", "catch",
      "char", "char8_t", "char16_t", "char32_t", "class", "compl", "concept", "const",
      "consteval", "constexpr", "constinit", "const_cast", "continue", "co_await",
      "co_return", "co_yield", "decltype", "default", "delete", "do", "double",
      "dynamic_cast", "else", "enum", "explicit", "export", "extern", "false", "float",
      "for", "friend", "goto", "if", "inline", "int", "long", "mutable", "namespace",
      "new", "noexcept", "not", "not_eq", "nullptr", "operator", "or", "or_eq",
      "private", "protected", "public", "reflexpr", "register", "reinterpret_cast",
      "requires", "return", "short", "signed", "sizeof", "static", "static_assert",
      "static_cast", "struct", "switch", "synchronized", "template", "this",
      "thread_local", "throw", "true", "try", "typedef", "typeid", "typename", "union",
      "unsigned", "using", "virtual", "void", "volatile", "wchar_t", "while", "xor",
      "xor_eq", "final", "override", "import"};
  std::string regex;
  for (const char* w : words)
    regex += (regex.empty() ? "" : "|") + std::string(w);
  return regex;
}

std::string lexer() {
  return "[A-Za-z_][A-Za-z0-9_]*"
         "|[0-9]+(\\.[0-9]*)?([eE][-+]?[0-9]+)?"
         "|0[xX][0-9A-Fa-f]+"
         "|\"([^\"\\\\\\n]|\\\\.)*\""
         "|'([^'\\\\\\n]|\\\\.)'"
         "|//.*|/\\*([^*]|\\*+[^*/])*\\*+/"
         "|[-+*/%=<>!&|^~]=?|[(){}\\[\\];,.]"
         "|[ \\t\\r\\n]+";
}

// 5,000 words: from the system dictionary when there is one (letters only,
// no repeats), else made up from syllables.
std::string dictionary() {
  std::vector<std::string> words;
  std::ifstream in("/usr/share/dict/words");
  std::string line;
  std::string previous;
  while (words.size() < 5000 && std::getline(in, line)) {
    bool letters = !line.empty();
    for (unsigned char c : line)
      letters = letters && ((c | 0x20) >= 'a' && (c | 0x20) <= 'z');
    if (letters && line != previous)
      words.push_back(line);
    previous = line;
  }
  static const char* const syllables[] = {"ka", "lo", "mi", "nu", "pe", "ra", "si", "to",
                                          "ve", "zu", "bar", "den", "fil", "gor", "hum"};
  for (unsigned k = 0; words.size() < 5000; ++k) {
    std::string w;
    for (unsigned n = k + 15; n != 0; n /= 15)
      w += syllables[n % 15];
    words.push_back(w);
  }
  std::string regex;
  for (const std::string& w : words)
    regex += (regex.empty() ? "" : "|") + w;
  return regex;
}

std::string nth_from_end(int n) { return "(a|b)*a(a|b){" + std::to_string(n) + "}"; }

struct Case {
  const char* name;
  std::string regex;
};

void run(const Case& c) {
  double t0 = now_ms();
  try {
    tarnik::Pattern p(c.regex);
    double t1 = now_ms();
    std::printf("%-12s %9.1f ms  %8zu states %9zu edges %9u words  (parse %.1f, dfa %.1f, moves %.1f, finalize %.1f ms)\n",
                c.name, t1 - t0, p.state_count, p.edge_count, p.code_size, p.parse_ms, p.dfa_ms,
                p.moves_ms, p.finalize_ms);
  } catch (const tarnik::regex_error& e) {
    double t1 = now_ms();
    std::printf("%-12s %9.1f ms  error %d at %zu: exceeds complexity limits\n", c.name, t1 - t0,
                e.code, e.pos);
  }
  std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
  const Case cases[] = {
      {"keywords", keywords()},         {"lexer", lexer()},
      {"kwlexer", keywords() + "|" + lexer()},
      {"dictionary", dictionary()},     {"nth16", nth_from_end(16)},
      {"nth20", nth_from_end(20)},      {"nth24", nth_from_end(24)},
      {"repeat400", "a+[ab]{400}"},     {"lazy400", "a{3,}?.{400}"},
      {"nested", "((ae'f\"?quot0$\xff?{1010})){10}"},
      {"nested13", "((\x05" "a{1+.............z){10}){10}"},
      {"limit100", "x[ab]*a[ab]{100}"},
  };
  for (const Case& c : cases)
    if (argc < 2 || std::strcmp(argv[1], c.name) == 0)
      run(c);
  return 0;
}
