// tarnikc: the build-time regex compiler. Compiles one regex under an option
// string, so that the options' output names (f=...) receive the opcode-table
// source (and, under option p, the predict table; under o the generated
// function; ".gv" names the graph), exactly as a run-time compilation would
// write them. Programs that carry precompiled tables run it from CMake.
//
//   tarnikc [--] REGEX [OPTIONS...]
//   tarnikc -f FILE [OPTIONS...]     the regex is the file's bytes, less one
//                                    final line feed
//   tarnikc -h | --help
//
// Several OPTIONS arguments are joined with ';', so a build script need not
// quote the separator. The pattern's exports skip an output they cannot
// write, or whose name they do not know, without a word; this tool does not:
// it exits with status 1 when a named output is of no kind it writes, could
// not be opened or written completely, or when the regex fails to compile,
// and with status 2 on a usage error (nothing is compiled then).
#include <cstdio>
#include <cstring>
#include <string>

#include "export_output.h"
#include "tarnik/pattern"

namespace {

const char usage[] =
    "usage: tarnikc [--] REGEX [OPTIONS...]\n"
    "       tarnikc -f FILE [OPTIONS...]\n"
    "       tarnikc -h | --help\n";

const char help[] =
    "Compiles REGEX, or the bytes of FILE less one final line feed, under the\n"
    "option string made of the OPTIONS joined with ';', and writes the outputs\n"
    "that its f= names ask for:\n"
    "  f=NAME.h, .hpp, .cc  the opcode table; under o the C++ function instead;\n"
    "                       under p also the predict-match table\n"
    "  f=NAME.gv            the DFA as a Graphviz graph\n"
    "  f=stdout.h           the output on standard output\n"
    "  f=+NAME.h            appended to NAME.h\n"
    "Other options: n=NAME (of the generated arrays), z=NAMESPACE, i m s x q b,\n"
    "e=CHAR (escape character), r (throw on errors), w (print errors).\n"
    "A REGEX that begins with '-' follows \"--\".\n"
    "Exit status: 0 written, 1 a regex error or an output not written, 2 a\n"
    "usage error.\n";

int usage_error(const char* what, const char* arg) {
  std::fprintf(stderr, "tarnikc: %s%s\n", what, arg);
  std::fputs(usage, stderr);
  return 2;
}

// The option string as the pattern reads it, without compiling: a pattern
// over a one-word table compiles nothing.
class OptionReader : public tarnik::Pattern {
 public:
  explicit OptionReader(const std::string& options) : Pattern(&halt, nullptr) {
    read_options(options.c_str());
  }

 private:
  static constexpr Opcode halt = 0x00FFFFFF;
};

bool read_file(const char* path, std::string& text) {
  FILE* in = std::fopen(path, "rb");
  if (in == nullptr)
    return false;
  char buf[65536];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, in)) > 0)
    text.append(buf, n);
  bool ok = std::ferror(in) == 0;
  std::fclose(in);
  if (!text.empty() && text.back() == '\n')
    text.pop_back();
  return ok;
}

// An export that skipped a file leaves nothing behind; this also catches an
// export that opens its outputs in its own way.
bool output_exists(const std::string& name) {
  if (name.compare(0, 7, "stdout.") == 0)
    return true;
  const char* path = name[0] == '+' ? name.c_str() + 1 : name.c_str();
  FILE* f = std::fopen(path, "rb");
  if (f == nullptr)
    return false;
  std::fclose(f);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  std::string regex;
  bool have_regex = false;
  bool flags = true;  // until "--"
  std::string options;
  for (int arg = 1; arg < argc; ++arg) {
    const char* a = argv[arg];
    if (flags && a[0] == '-') {
      if (std::strcmp(a, "--") == 0) {
        flags = false;
      } else if (std::strcmp(a, "-h") == 0 || std::strcmp(a, "--help") == 0) {
        std::fputs(usage, stdout);
        std::fputs(help, stdout);
        return std::fflush(stdout) == 0 ? 0 : 1;
      } else if (std::strcmp(a, "-f") == 0 && !have_regex) {
        if (arg + 1 >= argc)
          return usage_error("-f needs a file name", "");
        if (!read_file(argv[++arg], regex)) {
          std::fprintf(stderr, "tarnikc: cannot read %s\n", argv[arg]);
          return 1;
        }
        have_regex = true;
      } else {
        return usage_error("unknown flag ", a);
      }
    } else if (!have_regex) {
      regex = a;
      have_regex = true;
    } else {
      if (!options.empty())
        options += ';';
      options += a;
    }
  }
  if (!have_regex)
    return usage_error("no regex given", "");

  // A name of no kind the exports know would be passed over by all of them.
  for (const std::string& name : OptionReader(options).options.f) {
    if (!tarnik::is_source_output(name) && !tarnik::is_graphviz_output(name)) {
      std::fprintf(stderr,
                   "tarnikc: %s: not a kind of output tarnikc writes (.h, .hpp, .cc or .gv)\n",
                   name.c_str());
      return 1;
    }
  }

  unsigned long failures_before = tarnik::Pattern::output_failures();
  bool ok = true;
  try {
    tarnik::Pattern pattern(regex, options.c_str());
    for (const std::string& name : pattern.options.f) {
      if (!output_exists(name)) {
        std::fprintf(stderr, "tarnikc: cannot write %s\n", name.c_str());
        ok = false;
      }
    }
  } catch (const tarnik::regex_error& e) {
    std::fputs(e.what(), stderr);
    return 1;
  }
  if (tarnik::Pattern::output_failures() != failures_before) {
    std::fputs("tarnikc: an output could not be written completely\n", stderr);
    ok = false;
  }
  if (std::fflush(stdout) != 0 || std::ferror(stdout) != 0) {
    std::fputs("tarnikc: cannot write to standard output\n", stderr);
    ok = false;
  }
  return ok ? 0 : 1;
}
