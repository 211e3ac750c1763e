// The debug-log line writer, a separate object file (debuglog) that a program
// built for debugging links in. TARNIK_DBGOUT_ opens the log on first use and
// writes the time-stamped header of one line; the caller then writes its own
// message to TARNIK_DBGFD_ on the same line.
#pragma once

#include <stdio.h>
#include <time.h>

extern "C" {

// The log stream: null until the first TARNIK_DBGOUT_, then kept open.
extern FILE* TARNIK_DBGFD_;

// Opens the log when it is not open yet (standard error when log_file begins
// with '.' or cannot be opened for appending), then writes the header
// "\nYYMMDD/HHMMSS.uuuuuu<base name of source_path>:<line>".
void TARNIK_DBGOUT_(const char* log_file, const char* source_path, int line);
}

namespace tarnik {
namespace detail {

// Writes one header for the broken-down local time and microseconds given.
void write_debug_header(FILE* out, const struct tm& local, long usec, const char* source_path,
                        int line);

}  // namespace detail
}  // namespace tarnik
