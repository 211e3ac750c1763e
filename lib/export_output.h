// Output selection shared by the three exports (Graphviz, generated
// function, opcode table): which names of option f an export writes, and how
// a name becomes a stream ("stdout." is standard output, a leading "+"
// appends, anything else is created or truncated). An output that cannot be
// opened is skipped without a message; such skips and failed writes are
// counted for Pattern::output_failures.
#pragma once
#include <cstdio>
#include <string>
#include <vector>

namespace tarnik {

// *out = fopen(name, mode); 0 when the stream opened, else errno.
int open_file(FILE** out, const char* name, const char* mode);

// The Graphviz export's names: longer than 3 bytes, ending in ".gv".
bool is_graphviz_output(const std::string& name);
// The source exports' names: ".h" (longer than 2 bytes), ".hpp" (longer
// than 4) or ".cc" (longer than 3), compared byte for byte.
bool is_source_output(const std::string& name);

// The stream for an output name, or null when it cannot be opened (counted).
FILE* open_output(const std::string& name);
// Closes the stream (standard output is only flushed); a stream with a write
// error or a failing close is counted.
void close_output(FILE* out);

// Calls write(stream) for each name that `selects` takes, in list order,
// each on its own freshly opened stream; names that do not open are skipped.
template <class Write>
void write_each_output(const std::vector<std::string>& names,
                       bool (*selects)(const std::string&), Write write) {
  for (const std::string& name : names) {
    if (!selects(name))
      continue;
    FILE* out = open_output(name);
    if (out == nullptr)
      continue;
    write(out);
    close_output(out);
  }
}

}  // namespace tarnik
