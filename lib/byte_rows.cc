// Byte rows: the scan path's faster form of a table's byte edges. The
// interpreter finds a byte's edge by a linear scan of the state's words;
// for a state made only of byte edges (after at most one TAKE) the answer
// for each of the 256 bytes is fixed, so the state's first visit computes
// them into a row and the scan becomes `state = row[c]`. Rows are derived
// from the installed pattern's words and kept beside it in the matcher; the
// pattern and its table are never changed. States with other words, and
// states past the row limit, run through the interpreter as before.
#include "edge_scan.h"
#include "tarnik/matcher"

namespace tarnik {

using namespace edge_scan;

void Matcher::select_byte_rows() {
  ByteRows& b = byte_rows;
  if (b.pattern == pattern && b.code == pattern->code && b.size == pattern->code_size) return;
  for (uint32_t at : b.built) b.slot[at] = 0;
  b.built.clear();
  // Row offset 0 is never used, so that no slot of a row reads as 0.
  b.rows.assign(row_words, no_row_target);
  b.pattern = pattern;
  b.code = pattern->code;
  b.size = pattern->code_size;
  if (b.slot.size() < b.size) b.slot.resize(b.size, 0);
  b.start = row_slot(0);
}

// A row entry or slot is one of: the next state's row offset, with
// accept_bit when it accepts; special_bit with halts_bit, accept_bit as it
// has and its row offset, for a state that halts without reading; special
// with interp_bit and the word index, for a state the interpreter enters;
// special and the bare word index, for a target not yet resolved; or
// no_row_target, for a byte that ends the run.
namespace {
constexpr uint32_t special_bit = 0x80000000;
constexpr uint32_t accept_bit = 0x40000000;
constexpr uint32_t halts_bit = 0x20000000;
constexpr uint32_t interp_bit = 0x10000000;
constexpr uint32_t offset_mask = 0x0FFFFFFF;
}  // namespace

uint32_t Matcher::row_slot(uint32_t state) {
  ByteRows& b = byte_rows;
  if (b.slot[state] != 0) return b.slot[state];
  const Opcode* code = b.code;
  size_t at = state;
  uint32_t accept = no_row_target;
  if ((code[at] >> 24) == 0xFE) accept = code[at++] & 0xFFFFFF;
  uint32_t slot = special_bit | interp_bit | state;
  if (is_byte_edge(code[at]) && b.rows.size() <= max_rows * row_words) {
    const size_t offset = b.rows.size();
    slot = static_cast<uint32_t>(offset) | (accept != no_row_target ? accept_bit : 0);
    if (code[at] == 0x00FFFFFF) slot |= special_bit | halts_bit;  // HALT: reads nothing
    b.rows.resize(offset + row_words);
    uint32_t* row = &b.rows[offset];
    for (int c = 0; c < 256; ++c) {
      const size_t target = edge_target(code, find_edge(code, at, c));
      row[c] = target == halt_target ? no_row_target : special_bit | static_cast<uint32_t>(target);
    }
    row[256] = accept;
  }
  b.slot[state] = slot;
  b.built.push_back(state);
  return slot;
}

// The whole scan of a table without meta edges, lookahead or negative
// rules, when the call ends in a non-empty match; false leaves the other
// endings to match(), with the fields as the interpreter's run leaves them.
// The locals stand for `position`, `current` and `accepted`; they are
// stored back before a refill, which may move the buffer and shift them,
// and before a state without a row hands the run to the interpreter.
inline bool Matcher::scan_rows(size_t& rule) {
  if (held != 0) {
    text[length] = static_cast<char>(held);
    held = 0;
  }
  // The search-ahead fields of find are set by every find itself.
  length = 0;
  boundary_tested = false;
  indent_measured = false;
  indent_col = 0;
  indent_pos = position;
  const size_t start = current;
  text = buffer + start;
  lookahead.clear();
  int c = previous;
  size_t pos = position;
  size_t cur = start;
  size_t acc = 0;
  const char* buf = buffer;
  size_t lim = end;
  const uint32_t* rows = byte_rows.rows.data();
  const uint32_t* row = nullptr;
  uint32_t e = byte_rows.start;
  if (!(e & special_bit)) {
    row = rows + (e & offset_mask);
    if (e & accept_bit) {
      acc = row[256];
      cur = pos;
    }
    if (c == -1) goto done;
  }
  for (;;) {
    if (e & special_bit) {
      if (e == no_row_target) break;
      if ((e & (halts_bit | interp_bit)) == 0) {
        const size_t from = static_cast<size_t>(row - rows);
        e = row_slot(e & ~special_bit);
        rows = byte_rows.rows.data();  // a new row may have moved them
        if ((e & interp_bit) == 0) byte_rows.rows[from + static_cast<size_t>(c)] = e;
        continue;
      }
      if (e & halts_bit) {
        if (e & accept_bit) {
          acc = rows[(e & offset_mask) + 256];
          cur = pos;
        }
        break;
      }
      // A state the rows do not cover: the interpreter enters it.
      position = pos;
      current = cur;
      accepted = acc;
      finding = false;
      bool allow_empty = false;
      run_table(c, false, allow_empty, nullptr, e & offset_mask);
      goto ended;
    }
    row = rows + (e & offset_mask);
    if (e & accept_bit) {
      acc = row[256];
      cur = pos;
    }
    if (pos < lim) {
      c = static_cast<unsigned char>(buf[pos++]);
    } else {
      position = pos;
      current = cur;
      accepted = acc;
      c = read_past_end();
      pos = position;
      cur = current;
      buf = buffer;
      lim = end;
      if (c == -1) break;
    }
    e = row[c];
  }
done:
  current = cur;
  accepted = acc;
  if (acc == 0 || cur == static_cast<size_t>(text - buffer)) {
    position = pos;
    return false;
  }
  length = cur - static_cast<size_t>(text - buffer);
  position = cur;
  previous = static_cast<unsigned char>(buffer[cur - 1]);
  rule = acc;
  return true;
ended:
  if (accepted == 0 || current == static_cast<size_t>(text - buffer)) return false;
  length = current - static_cast<size_t>(text - buffer);
  position = current;
  previous = static_cast<unsigned char>(buffer[current - 1]);
  rule = accepted;
  return true;
}

// A table of byte edges and accepts scans over its byte rows; only the
// endings without a non-empty match go on the general way.
size_t Matcher::match(int method) {
  if (method == scan_method && rows_for == pattern && rows_for != nullptr && skip_ready &&
      pending_dedents == 0) {
    size_t rule;
    if (scan_rows(rule)) return rule;
    return match_method_run(method, true);
  }
  return match_method_run(method, false);
}

}  // namespace tarnik
