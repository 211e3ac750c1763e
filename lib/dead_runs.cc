// Dead marks of the row scan. A longest-match run that reads far past its
// last accept and then fails (an opener whose closer never comes) would be
// read again by the run of every later token that starts inside it, which
// makes a lexer quadratic on such text. But a run of a table of byte edges
// goes on from a state at a place by the bytes alone: a later run that
// meets the failed run's state at the same place of the same input accepts
// nothing more either, and may stop there. So the failed run's path is
// walked once more and its state recorded every dead_step bytes, per byte
// rows (the states are their rows) and per input; later scans stop at the
// next mark by a NUL planted there, which the row loop takes for its
// sentinel, and end when their state is the marked one. A run that dies at
// a mark marks its own path in turn, so the marks stay ahead of the scans.
#include <algorithm>

#include "tarnik/matcher"

namespace tarnik {

namespace {
constexpr int32_t no_mark = -1;
// Marks further behind the run being marked than this are dropped.
constexpr size_t dead_keep = 4096;
}  // namespace

void Matcher::mark_dead_run(size_t cur, ptrdiff_t row, size_t p) {
  ByteRows& b = byte_rows;
  if (b.dead_input != input_serial) {
    b.dead.clear();
    b.dead_input = input_serial;
  }
  const uint64_t first = (shifted_total + cur) / dead_step + 1;
  const uint64_t last = (shifted_total + p - 1) / dead_step;
  if (first > last) return;
  // The marks kept are one span: a run apart from it starts a new one.
  if (b.dead.empty() || first > b.dead_first + b.dead.size() || last < b.dead_first) {
    b.dead.clear();
    b.dead_first = first;
  } else if (first < b.dead_first) {
    b.dead.insert(b.dead.begin(), static_cast<size_t>(b.dead_first - first), no_mark);
    b.dead_first = first;
  } else if (first - b.dead_first > dead_keep) {
    const size_t drop = static_cast<size_t>(first - b.dead_first) - dead_keep / 2;
    b.dead.erase(b.dead.begin(), b.dead.begin() + static_cast<ptrdiff_t>(drop));
    b.dead_first += drop;
  }
  if (b.dead_first + b.dead.size() <= last)
    b.dead.resize(static_cast<size_t>(last - b.dead_first + 1), no_mark);
  const int32_t* const rows = b.rows.data();
  const unsigned char* const base = reinterpret_cast<const unsigned char*>(buffer);
  for (size_t x = cur; x < p; ++x) {
    const uint64_t abs = shifted_total + x;
    if (x > cur && abs % dead_step == 0 && (row & row_accepts) == 0)
      b.dead[static_cast<size_t>(abs / dead_step - b.dead_first)] = static_cast<int32_t>(row);
    const unsigned char c = base[x];
    ptrdiff_t next = row_word(rows, row, c == 0 ? 257 : c);
    if (next < 0) {
      // Only the marks of edges out of an accepting state or into a loop;
      // any other entry (a state the rows do not cover) ends the walk.
      const uint32_t kind = static_cast<uint32_t>(next) & row_kind;
      if (kind != row_saves && kind != row_accel) break;
      next &= row_offset;
    }
    row = next;
  }
  close_gate();  // the next scans plant the marks
}

bool Matcher::dead_marks_ahead() const {
  const ByteRows& b = byte_rows;
  return !b.dead.empty() && b.dead_input == input_serial &&
         (b.dead_first + b.dead.size()) * dead_step > shifted_total + position;
}

bool Matcher::plant_dead_mark(size_t from) {
  const ByteRows& b = byte_rows;
  if (b.dead.empty() || b.dead_input != input_serial) return false;
  uint64_t k = std::max<uint64_t>((shifted_total + from) / dead_step + 1, b.dead_first);
  for (; k < b.dead_first + b.dead.size(); ++k) {
    if (b.dead[static_cast<size_t>(k - b.dead_first)] == no_mark) continue;
    const uint64_t at = k * dead_step - shifted_total;
    if (at >= end) return false;
    planted_at = static_cast<size_t>(at);
    planted_byte = buffer[planted_at];
    buffer[planted_at] = 0;
    return true;
  }
  return false;
}

bool Matcher::dead_mark_met(ptrdiff_t row) {
  const size_t at = planted_at;
  unplant();
  const ByteRows& b = byte_rows;
  const uint64_t k = (shifted_total + at) / dead_step;
  if (b.dead[static_cast<size_t>(k - b.dead_first)] == static_cast<int32_t>(row)) return true;
  plant_dead_mark(at);
  return false;
}

}  // namespace tarnik
