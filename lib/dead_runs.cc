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
// The interpreter's scans keep marks of their own, made on the way (every
// dead_step bytes since the run's last accept) and looked up as they go.
#include <algorithm>

#include "edge_scan.h"
#include "tarnik/matcher"

namespace tarnik {

namespace {
constexpr int32_t no_mark = -1;
// Marks further behind the run being marked than this are dropped.
constexpr size_t dead_keep = 4096;
}  // namespace

void Matcher::DeadMarks::open(uint64_t input_serial, uint64_t first_k, uint64_t last_k) {
  if (input != input_serial) {
    marks.clear();
    input = input_serial;
  }
  // A run apart from the span kept starts a new one.
  if (marks.empty() || first_k > first + marks.size() || last_k < first) {
    marks.clear();
    first = first_k;
  } else if (first_k < first) {
    marks.insert(marks.begin(), static_cast<size_t>(first - first_k), no_mark);
    first = first_k;
  } else if (first_k - first > dead_keep) {
    const size_t drop = static_cast<size_t>(first_k - first) - dead_keep / 2;
    marks.erase(marks.begin(), marks.begin() + static_cast<ptrdiff_t>(drop));
    first += drop;
  }
  if (first + marks.size() <= last_k) marks.resize(static_cast<size_t>(last_k - first + 1), no_mark);
}

void Matcher::mark_dead_run(size_t cur, ptrdiff_t row, size_t p) {
  ByteRows& b = byte_rows;
  const uint64_t first = (shifted_total + cur) / dead_step + 1;
  const uint64_t last = (shifted_total + p - 1) / dead_step;
  if (first > last) return;
  b.dead.open(input_serial, first, last);
  const int32_t* const rows = b.rows.data();
  const unsigned char* const base = reinterpret_cast<const unsigned char*>(buffer);
  for (size_t x = cur; x < p; ++x) {
    const uint64_t abs = shifted_total + x;
    if (x > cur && abs % dead_step == 0 && (row & row_accepts) == 0)
      b.dead.set(abs / dead_step, static_cast<int32_t>(row));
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
  return byte_rows.dead.ahead(input_serial, shifted_total + position);
}

bool Matcher::plant_dead_mark(size_t from) {
  const DeadMarks& d = byte_rows.dead;
  if (d.marks.empty() || d.input != input_serial) return false;
  uint64_t k = std::max<uint64_t>((shifted_total + from) / dead_step + 1, d.first);
  for (; k < d.first + d.marks.size(); ++k) {
    if (d.at(k) == no_mark) continue;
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
  if (byte_rows.dead.at((shifted_total + at) / dead_step) == static_cast<int32_t>(row)) return true;
  plant_dead_mark(at);
  return false;
}

// The interpreter's runs follow a state at a place by the bytes alone too,
// unless a test on their way looks at where the run began (a test "at the
// start of the match", which a leading anchor may leave a few states on)
// or at the indentation: such states, and every state that leads to one,
// get no marks.
void Matcher::find_unmarked_states(TestedMarks& t) const {
  const Pattern::Opcode* const code = pattern->code;
  const size_t size = pattern->code_size;
  // The states begin at word 0 and at every edge's target; a state's words
  // run to the next state's first.
  std::vector<uint8_t> begins(size + 1, 0);
  begins[0] = 1;
  for (size_t i = 0; i < size; ++i) {
    const Pattern::Opcode w = code[i];
    if (!edge_scan::is_byte_edge(w) && (w >> 24) >= 0xFB) continue;  // an action word
    const size_t target = edge_scan::edge_target(code, i);
    if ((w & 0xFFFF) == edge_scan::far_target) ++i;
    if (target < size) begins[target] = 1;
  }
  std::vector<uint32_t> state_of(size, 0);
  std::vector<std::vector<uint32_t>> before(size);  // per state: the states with edges to it
  t.unmarked.assign(size, 0);
  std::vector<uint32_t> work;
  uint32_t state = 0;
  for (size_t i = 0; i < size; ++i) {
    if (begins[i]) state = static_cast<uint32_t>(i);
    state_of[i] = state;
    const Pattern::Opcode w = code[i];
    const bool byte = edge_scan::is_byte_edge(w);
    if (!byte && (w >> 24) >= 0xFB) continue;
    const size_t target = edge_scan::edge_target(code, i);
    if ((w & 0xFFFF) == edge_scan::far_target) ++i;
    if (target < size) before[target].push_back(state);
    if (byte) continue;
    const int meta = static_cast<int>(w >> 24) + 0x100;
    if (meta == Pattern::NWB || meta == Pattern::BWB || meta == Pattern::EWB || meta == Pattern::BOL ||
        meta == Pattern::BOB || meta == Pattern::UND || meta == Pattern::IND || meta == Pattern::DED) {
      if (!t.unmarked[state]) work.push_back(state);
      t.unmarked[state] = 1;
    }
  }
  while (!work.empty()) {
    const uint32_t s = work.back();
    work.pop_back();
    for (uint32_t b : before[s]) {
      if (!t.unmarked[b]) {
        t.unmarked[b] = 1;
        work.push_back(b);
      }
    }
  }
}

Matcher::TestedMarks* Matcher::marks_for_scan() {
  // A table whose size is unknown (an adopted one) cannot be looked over.
  if (!interpreter_marks || pattern == nullptr || pattern->code == nullptr || pattern->code_size == 0)
    return nullptr;
  for (TestedMarks& t : tested_marks) {
    if (is_installed(t)) return t.usable ? &t : nullptr;
  }
  // The marks of the pattern scanned longest ago make way.
  constexpr size_t kept = 4;
  if (tested_marks.size() < kept) {
    tested_marks.emplace_back();
  } else {
    std::swap(tested_marks[tested_next], tested_marks.back());
    tested_next = (tested_next + 1) % kept;
  }
  TestedMarks& t = tested_marks.back();
  take_installed(t);
  t.dead.marks.clear();
  // Past this size the map of states would cost more than it saves.
  t.usable = pattern->code_size <= 0x100000;
  if (t.usable) find_unmarked_states(t);
  return t.usable ? &t : nullptr;
}

void Matcher::commit_pending_marks(TestedMarks& marks) {
  marks.dead.open(input_serial, pending_marks.front().first / dead_step,
                  pending_marks.back().first / dead_step);
  for (const auto& m : pending_marks) marks.dead.set(m.first / dead_step, m.second);
  pending_marks.clear();
}

}  // namespace tarnik
