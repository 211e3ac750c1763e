// Byte rows: the scan path's faster form of a table's byte edges. The
// interpreter finds a byte's edge by a linear scan of the state's words;
// for a state made only of byte edges (after at most one TAKE) the answer
// for each of the 256 bytes is fixed, so the state's first visit computes
// them into a row and the scan becomes one lookup of the row's entry for
// the byte (the loop itself is Matcher::scan_token, inline in the header,
// so that a scanner's loop holds it). Rows are derived from the installed
// pattern's words and kept beside it in the matcher, for the last few
// patterns installed; the pattern and its table are never changed. States
// with other words, and states past the row limit, run through the
// interpreter as before.
#include "edge_scan.h"
#include "simd.h"
#include "tarnik/matcher"

namespace tarnik {

using namespace edge_scan;

bool Matcher::kept_rows_selected() {
  if (is_installed(byte_rows)) return true;
  for (ByteRows& kept : rows_kept) {
    if (is_installed(kept)) {
      std::swap(kept, byte_rows);
      return true;
    }
  }
  return false;
}

void Matcher::select_byte_rows() {
  if (kept_rows_selected()) return;
  if (byte_rows.pattern != nullptr) {
    // The rows in use are kept; the oldest kept ones are rebuilt for the
    // installed pattern.
    if (rows_kept.size() < kept_rows) {
      rows_kept.emplace_back();
      std::swap(rows_kept.back(), byte_rows);
    } else {
      std::swap(rows_kept[kept_next], byte_rows);
      kept_next = (kept_next + 1) % kept_rows;
    }
  }
  ByteRows& b = byte_rows;
  for (uint32_t at : b.built) b.slot[at] = 0;
  b.built.clear();
  // The first block is never a row, so that no entry of a row reads as 0.
  b.rows.assign(row_words, row_ends);
  b.rows[256] = 0;  // block 0 stands for no accept
  b.rows[258] = 0;
  take_installed(b);
  b.dead.marks.clear();  // marks name rows of the rows replaced
  b.stops.clear();
  if (b.slot.size() < b.size) b.slot.resize(b.size, 0);
  b.start = row_slot(0);
}

uint32_t Matcher::row_slot(uint32_t state) {
  ByteRows& b = byte_rows;
  if (b.slot[state] != 0) return b.slot[state];
  const Opcode* code = b.code;
  size_t at = state;
  bool takes = false;
  uint32_t rule = 0;
  if ((code[at] >> 24) == 0xFE) {
    takes = true;
    rule = code[at++] & 0xFFFFFF;
  }
  uint32_t entry = row_interp | state;
  // A TAKE of rule 0 (only a table made by hand has one) forgets the accept
  // before it: such a state is left to the interpreter, so that an accept
  // in the rows always names a rule.
  const bool forgets = takes && rule == 0;
  if (forgets) {
    // the interpreter's
  } else if (code[at] == 0x00FFFFFF) {
    // HALT: the run ends on entry, with the state's accept if it has one.
    entry = takes ? row_halts | rule : static_cast<uint32_t>(row_ends);
  } else if (is_byte_edge(code[at]) && b.rows.size() <= max_rows * row_words) {
    const size_t offset = b.rows.size() + (takes ? 1 : 0);
    b.rows.resize(b.rows.size() + row_words, row_ends);
    int32_t* row = &b.rows[offset];
    const int32_t ends = takes ? static_cast<int32_t>(row_takes | rule) : row_ends;
    uint32_t leaving = 0, exits = 0;  // the bytes 1 .. 255 that leave the state
    // A byte that stays in the state leads to this row at once: a skip over
    // the loop (loop_end) never looks its entry up, but a walk may.
    const int32_t self = static_cast<int32_t>(offset * sizeof(int32_t));
    for (int c = 0; c < 256; ++c) {
      const size_t target = edge_target(code, find_edge(code, at, c));
      row[c] = target == halt_target ? ends
               : target == state     ? self
                                     : static_cast<int32_t>(row_unbuilt | target);
      if (c != 0 && target != state && exits++ < 4) leaving |= static_cast<uint32_t>(c) << (8 * (exits - 1));
    }
    row[257] = row[0];
    row[0] = static_cast<int32_t>(row_sentinel);
    row[256] = static_cast<int32_t>(rule);
    // A loop left by NUL alone is not worth a mark of its own.
    row[258] = exits <= 4 ? static_cast<int32_t>(leaving) : 0;
    if (row[258] != 0) {
      const size_t at_stops = offset / row_words * 64;
      if (b.stops.size() < at_stops + 64) b.stops.resize(at_stops + 64);
      simd::splat_stops(leaving, &b.stops[at_stops]);
    }
    entry = static_cast<uint32_t>(offset * sizeof(int32_t));
  }
  b.slot[state] = entry;
  b.built.push_back(state);
  return entry;
}

int32_t Matcher::rows_next(int32_t next, int32_t row) {
  for (;;) {
    // Taken again on every turn: building a row may move the rows.
    int32_t* const rows = byte_rows.rows.data();
    const uint32_t kind = static_cast<uint32_t>(next) & row_kind;
    if (static_cast<uint32_t>(next) == row_sentinel) {
      if (position == planted_at) {
        if (dead_mark_met(row)) return row_stops;
        const int c = static_cast<unsigned char>(buffer[position]);
        next = row_word(rows, row, c == 0 ? 257 : static_cast<size_t>(c));
        continue;
      }
      if (position < end) {
        next = row_word(rows, row, 257);  // a NUL of the input
        continue;
      }
      // The end of the buffered input: the sentinel was not a byte. A
      // refill may move the buffer, so nothing stays planted.
      unplant();
      if (read_past_end() == -1) return row_stops;
      --position;
      if (buffer[end] != 0) buffer[end] = 0;
      next = row_word(rows, row, static_cast<unsigned char>(buffer[position]));
      continue;
    }
    if (kind == row_unbuilt) {
      const uint32_t entry = row_slot(static_cast<uint32_t>(next) & 0xFFFFFF);
      int32_t* const moved = byte_rows.rows.data();
      next = static_cast<int32_t>(entry);
      const bool into_loop = (entry & row_kind) == 0 && static_cast<int32_t>(entry) != row &&
                             row_word(moved, static_cast<ptrdiff_t>(entry), 258) != 0;
      // An edge from an accepting state to one that does not accept keeps
      // the accept that the scan would otherwise lose; to a state that
      // halts without accepting, the match ends before the byte.
      if (into_loop) {
        next = static_cast<int32_t>(row_accel | entry);
      } else if ((row & row_accepts) != 0) {
        if ((entry & row_kind) == 0 && (entry & row_accepts) == 0)
          next = static_cast<int32_t>(row_saves | entry);
        else if (next == row_ends)
          next = static_cast<int32_t>(row_takes | static_cast<uint32_t>(row_word(moved, row, 256)));
      }
      const int c = static_cast<unsigned char>(buffer[position]);
      moved[static_cast<size_t>(row) / sizeof(int32_t) + (c == 0 ? 257 : static_cast<size_t>(c))] = next;
      continue;
    }
    if (kind != row_interp) return next;
    // A state the rows do not cover: the interpreter enters it after the
    // byte, and the call ends as match() ends it.
    unplant();
    const int c = static_cast<unsigned char>(buffer[position++]);
    finding = false;
    bool allow_empty = false;
    run_table(c, false, allow_empty, nullptr, static_cast<uint32_t>(next) & 0xFFFFFF);
    const size_t text_off = static_cast<size_t>(text - buffer);
    if (accepted == 0 || current == text_off) {
      match_method_run(scan_method, rows_ran);
    } else {
      length = current - text_off;
      position = current;
      previous = static_cast<unsigned char>(buffer[current - 1]);
    }
    return static_cast<int32_t>(row_done);
  }
}

size_t Matcher::rows_resume(RowAt at) {
  for (;;) {
    // The last accept so far, for the interpreter or the end of the input.
    if (at.row & row_accepts) {
      accepted = static_cast<size_t>(row_word(byte_rows.rows.data(), at.row, 256));
      current = position;
    } else {
      accepted = static_cast<size_t>(row_word(byte_rows.rows.data(), at.taken, 256));
    }
    at.next = rows_next(static_cast<int32_t>(at.next), static_cast<int32_t>(at.row));
    if (static_cast<uint32_t>(at.next) == row_done) return accepted;
    if ((static_cast<uint32_t>(at.next) & row_kind) == row_accel) {
      rows_skip(at);
      continue;
    }
    const size_t result = row_run(at, &at);
    if (result != rows_pending) return result;
  }
}

void Matcher::rows_skip(RowAt& at) {
  // An accepting state left for the loop is the last accept, made at
  // `position` (rows_resume has set `current`).
  if (at.row & row_accepts) at.taken = at.row;
  at.row = static_cast<ptrdiff_t>(static_cast<uint32_t>(at.next) & row_offset);
  const unsigned char* const p =
      loop_end(reinterpret_cast<const unsigned char*>(buffer) + position + 1, at.row);
  position = static_cast<size_t>(p - reinterpret_cast<const unsigned char*>(buffer));
  at.next = row_word(byte_rows.rows.data(), at.row, *p);
}

// The NUL at `end` stops the skip; whole vectors stay below it.
const unsigned char* Matcher::loop_end(const unsigned char* p, ptrdiff_t row) {
  // A branch, not a select, so that the processor goes on past it with the
  // place kept.
  if (row != byte_rows.loop_row) remember_loop(row);
  const uint8_t* const splat = byte_rows.stops.data() + byte_rows.loop_stops;
  const uint32_t stops = static_cast<uint32_t>(row_word(byte_rows.rows.data(), row, 258));
  const unsigned char* const last = reinterpret_cast<const unsigned char*>(buffer) + end;
  for (; last - p >= 16; p += 16) {
    const uint32_t mask = simd::stop_mask(reinterpret_cast<const char*>(p), splat);
    if (mask != 0) return p + __builtin_ctz(mask);
  }
  while (*p != 0 && *p != (stops & 0xFF) && *p != ((stops >> 8) & 0xFF) && *p != ((stops >> 16) & 0xFF) &&
         *p != (stops >> 24))
    ++p;
  return p;
}

void Matcher::remember_loop(ptrdiff_t row) {
  byte_rows.loop_row = row;
  byte_rows.loop_stops = static_cast<size_t>(row) / (row_words * sizeof(int32_t)) * 64;
}

size_t Matcher::rows_rewalk(size_t start, const unsigned char* p, ptrdiff_t next) {
  const int32_t* const rows = byte_rows.rows.data();
  const unsigned char* const base = reinterpret_cast<const unsigned char*>(buffer);
  ptrdiff_t row = byte_rows.start;
  for (const unsigned char* q = base + start; q < p; ++q) {
    row = row_word(rows, row, *q);
    row &= row_offset;  // the loop entered from the start (scan_rows)
  }
  length = 0;
  position = static_cast<size_t>(p - base);
  current = start;
  return rows_resume(RowAt{row, 0, next});
}

// Opens the gate when the matcher's own state lets the rows run: rows for
// the installed pattern whose start accepts nothing, no dedents, no end
// read yet, and the match start where the position is; the held byte,
// lookahead and per-attempt flags are cleared as a scan clears them. Any
// other case is the interpreter's, with the gate closed.
size_t Matcher::scan_token_other() {
  // A pattern installed again finds its rows kept: the search data that
  // the interpreter would compute first are needed by find alone, which
  // computes them when skip_ready is still clear.
  if (pattern == nullptr || !kept_rows_selected() || pending_dedents != 0 || previous == -1 ||
      byte_rows.start < 0 || (byte_rows.start & row_accepts) != 0 || current != position) {
    close_gate();
    return match_method_run(scan_method, call_start);
  }
  rows_for = pattern;
  if (held != 0) {
    text[length] = static_cast<char>(held);
    held = 0;
  }
  lookahead.clear();
  boundary_tested = false;
  indent_measured = false;
  indent_col = 0;
  rows_gate = pattern;
  size_t at = position;
  // The caller's byte at the end of an adopted buffer is left as it was,
  // and no planted NUL outlives the scan.
  struct Restore {
    Matcher& m;
    char* at;
    char byte;
    ~Restore() {
      m.unplant();
      if (!m.owns_buffer) *at = byte;
    }
  } restore{*this, buffer + end, buffer[end]};
  buffer[end] = 0;
  // While dead marks lie ahead, every scan comes this way to plant the next.
  const bool marked = plant_dead_mark(at);
  const size_t rule = scan_rows(at);
  if (marked && dead_marks_ahead()) close_gate();
  return rule;
}

// A table of byte edges and accepts scans over its byte rows.
size_t Matcher::match(int method) {
  if (method == scan_method) return scan_token();
  close_gate();
  return match_method_run(method, call_start);
}

}  // namespace tarnik
