// The debug-log line writer: opens the log once and writes the header of each
// debug line (local date and time to the microsecond, source file, line).
// Kept out of libtarnik; no program of the system refers to it.
#include "tarnik/debuglog.h"

#include <string.h>
#include <sys/time.h>

extern "C" {
FILE* TARNIK_DBGFD_ = NULL;
}

namespace tarnik {
namespace detail {

void write_debug_header(FILE* out, const struct tm& local, long usec, const char* source_path,
                        int line) {
  const char* slash = strrchr(source_path, '/');
  const char* name = slash != NULL ? slash + 1 : source_path;
  fprintf(out, "\n%02d%02d%02d/%02d%02d%02d.%06ld%14.14s:%-5d", local.tm_year % 100,
          local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec, usec, name,
          line);
}

}  // namespace detail
}  // namespace tarnik

extern "C" void TARNIK_DBGOUT_(const char* log_file, const char* source_path, int line) {
  // Not guarded: a program that logs from several threads opens the log first.
  if (TARNIK_DBGFD_ == NULL) {
    FILE* fd = NULL;
    if (log_file[0] != '.')
      fd = fopen(log_file, "a");
    TARNIK_DBGFD_ = fd != NULL ? fd : stderr;
  }
  struct timeval tv;
  gettimeofday(&tv, NULL);
  time_t seconds = tv.tv_sec;
  struct tm local = {};
  localtime_r(&seconds, &local);
  tarnik::detail::write_debug_header(TARNIK_DBGFD_, local, static_cast<long>(tv.tv_usec),
                                     source_path, line);
}
