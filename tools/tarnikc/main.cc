// tarnikc: the build-time regex compiler. Compiles one regex under an option
// string, so that the options' output names (f=...) receive the opcode-table
// source (and, under option p, the predict table; under o the generated
// function; ".gv" names the graph), exactly as a run-time compilation would
// write them. Programs that carry precompiled tables run it from CMake.
//
//   tarnikc REGEX [OPTIONS...]
//   tarnikc -f FILE [OPTIONS...]     the regex is the file's bytes, less one
//                                    final line feed
//
// Several OPTIONS arguments are joined with ';', so a build script need not
// quote the separator. The pattern's exports skip an output they cannot
// write without a word; this tool does not: it exits with status 1 when any
// named output could not be opened or written completely, or when the regex
// fails to compile, and with status 2 on a usage error.
#include <cstdio>
#include <cstring>
#include <string>

#include "export_output.h"
#include "tarnik/pattern"

namespace {

const char usage[] =
    "usage: tarnikc REGEX [OPTIONS...]\n"
    "       tarnikc -f FILE [OPTIONS...]\n";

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
  int arg = 1;
  std::string regex;
  if (arg < argc && std::strcmp(argv[arg], "-f") == 0) {
    if (arg + 1 >= argc) {
      std::fputs(usage, stderr);
      return 2;
    }
    if (!read_file(argv[arg + 1], regex)) {
      std::fprintf(stderr, "tarnikc: cannot read %s\n", argv[arg + 1]);
      return 1;
    }
    arg += 2;
  } else if (arg < argc) {
    regex = argv[arg++];
  } else {
    std::fputs(usage, stderr);
    return 2;
  }
  std::string options;
  for (; arg < argc; ++arg) {
    if (!options.empty())
      options += ';';
    options += argv[arg];
  }

  unsigned long failures_before = tarnik::Pattern::output_failures();
  bool ok = true;
  try {
    tarnik::Pattern pattern(regex, options.c_str());
    for (const std::string& name : pattern.options.f) {
      if ((tarnik::is_source_output(name) || tarnik::is_graphviz_output(name)) &&
          !output_exists(name)) {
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
