// The match core: match(method) runs the installed pattern's opcode words
// (or its generated function) from `current` and reports the rule of the
// last accepting state passed, so the longest match wins. The interpreter is
// a loop over state entries: the action words at the head of a state record
// accepts and lookahead, then the first byte edge that holds the byte read
// gives the next state. Meta edges are tested on the character before and
// the one just read; the states they lead to add their actions, and the
// byte just read is then taken by the byte edges of the last of them (or,
// where those halt, of the states before it). Around the runs
// the methods differ only in what they do when a run ends: scan and match
// report, find moves on with the search ahead, split grows the piece of text
// between matches by one byte. The scan of a table without meta edges
// runs over byte rows (byte_rows.cc), which match() tries first; find's
// attempts run over rows where the table allows (attempt_walk.cc,
// line_attempts.cc), and its start skips the places where no match can
// begin (start_sets.cc, required_literal.cc).
#include <algorithm>
#include <utility>

#include "edge_scan.h"
#include "tarnik/matcher"

namespace tarnik {

using namespace edge_scan;

namespace {
// The states reached in one meta step whose byte edges are retried, latest
// first, when the last one halts: more than a generated function nests.
constexpr size_t meta_retries = 8;
}  // namespace

// Only tables whose every word is a byte edge (with its FAR word), a TAKE
// or HALT; the size of an adopted table is not known, so it never counts.
void Matcher::prepare_search() {
  if (pattern->prefix_len >= 1)
    init_skip(reinterpret_cast<const char*>(pattern->prefix), static_cast<uint8_t>(pattern->prefix_len));
  else
    init_level_classes();
  plain_table = pattern->fsm == nullptr && pattern->code != nullptr && pattern->code_size > 0;
  for (uint32_t i = 0; plain_table && i < pattern->code_size; ++i) {
    const Opcode w = pattern->code[i];
    if (is_byte_edge(w)) {
      if ((w & 0xFFFF) == far_target) ++i;
    } else if ((w >> 24) != 0xFE) {
      plain_table = false;
    }
  }
  plain_start = plain_table && is_byte_edge(pattern->code[0]);
  // An accept of rule 0 (a table made by hand) forgets an earlier one, so
  // an attempt that accepted may still fail: the start sets cannot tell,
  // and the walk's rows keep one accept per state. A literal prefix is
  // found faster by the search ahead than by the sets.
  walk_on = plain_start;
  for (uint32_t i = 0; walk_on && i < pattern->code_size; ++i) {
    const Opcode w = pattern->code[i];
    if (is_byte_edge(w)) {
      if ((w & 0xFFFF) == far_target) ++i;
    } else if (w == 0xFE000000) {
      walk_on = false;
    }
  }
  start_sets_on = walk_on && pattern->prefix_len == 0;
  rows_for = nullptr;
  if (plain_table) {
    select_byte_rows();
    rows_for = pattern;
  }
  skip_ready = true;
}

// What find derives from the installed pattern, made on its first find
// and again only when another table is installed or a reset cleared the
// search data.
void Matcher::prepare_match() {
  if (!skip_ready) prepare_search();
  if (plain_table && rows_for != pattern) {
    // A copy keeps the search data but not the rows.
    select_byte_rows();
    rows_for = pattern;
  }
}

void Matcher::prepare_find() {
  prepare_match();
  select_line_rows();
  select_required_literal();
  line_rows.line_walk = required.line_starts && !required.on;
  if (walk_on) select_walk_rows();
  if (start_sets_on) select_start_sets();
  // A table with indentation tests may report a dedent from an attempt
  // that fails: the test of the predict data only for tables whose
  // attempts depend on the bytes and the line and word tests alone (as the
  // line rows' do), and not where the line attempts pass over the lines
  // that cannot begin a match themselves.
  start_test_on = pattern->fsm == nullptr &&
                  (pattern->prefix_len != 0 ||
                   (line_rows.on && !line_rows.line_walk && pattern->min_len != 0));
  // A search from the call's start would pass over it where the start
  // moves to the next line start after it.
  start_search_on = start_test_on && !required.line_starts;
  if (plain_table && dead_ends.empty()) dead_ends.resize(dead_end_slots, DeadEnd{~uint64_t(0), 0, 0});
  take_installed(find_ready);
}

bool Matcher::attempt_dies(size_t x) const {
  if (!dead_ends_on) return false;
  const size_t at = find_edge(pattern->code, 0, static_cast<unsigned char>(buffer[x]));
  const size_t target = edge_target(pattern->code, at);
  if (target == halt_target) return true;
  const uint64_t pos = shifted_total + x + 1;
  const DeadEnd& slot = dead_ends[pos & (dead_end_slots - 1)];
  return slot.pos == pos && slot.call == find_calls && slot.state == target;
}

int Matcher::run_table(int c, bool bol, bool& allow_empty, DeadEnd* dead, size_t state,
                       TestedMarks* marks) {
  const Opcode* code = pattern->code;
  // Records of positions behind this run are of no further use: later runs
  // of the call start past them.
  const uint64_t from = shifted_total + position;
  for (;;) {
    // Action words stand first; a byte edge or a meta edge ends them.
    size_t at = state;
    Opcode w = code[at];
    while ((w >> 24) >= 0xFB && !is_byte_edge(w)) {
      switch (w >> 24) {
        case 0xFE:
          accepted = w & 0xFFFFFF;
          current = position;
          pending_marks.clear();
          break;
        case 0xFD:
          accepted = negative_match;
          current = position;
          pending_marks.clear();
          break;
        case 0xFC: {
          size_t n = w & 0xFFFF;
          if (n < lookahead.size() && lookahead[n] >= 0)
            current = static_cast<size_t>(text - buffer) + static_cast<size_t>(lookahead[n]);
          break;
        }
        case 0xFB: {
          size_t n = w & 0xFFFF;
          if (n >= lookahead.size()) lookahead.resize(n + 1, -1);
          lookahead[n] = static_cast<int>(position - static_cast<size_t>(text - buffer));
          break;
        }
        default:
          break;  // a FAR word belongs to the edge before it
      }
      w = code[++at];
    }
    if (w == 0x00FFFFFF) return c;  // HALT: no transition at all
    size_t edges = at;              // where the byte edges are scanned from
    if (!is_byte_edge(w)) {
      if ((w >> 24) + 0x100 == Pattern::DED && pending_dedents > 0 && !dedent_jumped) {
        dedent_jumped = true;
        // A pending dedent takes the DED edge without reading.
        size_t target = edge_target(code, at);
        if (target == halt_target) return c;
        allow_empty = true;
        state = target;
        continue;
      }
      if (c == -1) return c;
      const int c0 = c;
      const int c1 = read_char();
      // The first meta test that holds in this state gives the jump; the
      // later ones are not evaluated (UND acts on every visit).
      size_t pending = 0;
      bool jump = false;
      for (;; ++at) {
        w = code[at];
        if (is_byte_edge(w)) break;
        if ((w >> 24) == 0xFF) continue;
        const int meta = static_cast<int>(w >> 24) + 0x100;
        if (meta == Pattern::UND) {
          if (indent_measured) {
            pending = edge_target(code, at);
            jump = true;
          }
          indent_measured = false;
          pending_dedents = 0;
          continue;
        }
        if (meta <= Pattern::EOL) boundary_tested = true;
        if (jump) continue;
        bool holds;
        if (meta == Pattern::IND)
          holds = bol && indent_holds();
        else if (meta == Pattern::DED)
          holds = bol && dedent_holds();
        else
          holds = meta_holds(meta, c0, c1, bol);
        if (holds) {
          pending = edge_target(code, at);
          jump = true;
        }
      }
      edges = at;
      // The states reached by meta jumps add their actions, and the byte
      // c1 is then stepped from the last one's byte edges: a test that holds
      // does not consume c1, so the match goes on from where the tests led.
      // Where that state halts on c1, the one before it is tried, back to
      // the first state, as the nested branches of a generated function
      // fall out to the edges of the state around them. In a compiled table
      // a state behind a test holds the positions of the one before it, so
      // the retries only matter for tables made otherwise.
      // A table made by hand can hold a loop of meta edges whose tests all
      // hold (compiled tables no longer do): the tests see the same
      // characters on every turn, so a state met again would repeat the
      // same jumps without end. Brent's
      // check finds the loop without memory: `mark` moves to the current
      // state after 1, 2, 4, ... jumps, and meeting it again ends the jumps.
      size_t reached[meta_retries];  // byte edges of the last states reached
      size_t count = 0;
      size_t mark = pending, power = 1, since = 0;
      while (jump && pending != halt_target) {
        jump = false;
        size_t r = pending;
        for (;; ++r) {
          w = code[r];
          if (is_byte_edge(w)) break;
          const Opcode kind = w >> 24;
          if (kind >= 0xFB) {
            if (kind == 0xFE || kind == 0xFD) {
              accepted = kind == 0xFE ? (w & 0xFFFFFF) : negative_match;
              current = c1 == -1 ? position : position - 1;
              pending_marks.clear();
            } else if (kind == 0xFC) {
              size_t n = w & 0xFFFF;
              if (n < lookahead.size() && lookahead[n] >= 0)
                current = static_cast<size_t>(text - buffer) + static_cast<size_t>(lookahead[n]);
            } else if (kind == 0xFB) {
              // A lookahead that begins behind a test begins before c1.
              size_t n = w & 0xFFFF;
              if (n >= lookahead.size()) lookahead.resize(n + 1, -1);
              const size_t at = c1 == -1 ? position : position - 1;
              lookahead[n] = static_cast<int>(at - static_cast<size_t>(text - buffer));
            }
            continue;
          }
          if (jump) continue;  // only looking for the byte edges now
          const int meta = static_cast<int>(kind) + 0x100;
          bool holds;
          if (meta == Pattern::UND) {
            holds = indent_measured;
            indent_measured = false;
            pending_dedents = 0;
          } else if (meta == Pattern::IND || meta == Pattern::DED) {
            holds = false;  // measured only in the first state of the step
          } else {
            holds = meta_holds(meta, c0, c1, bol);
          }
          if (holds) {
            pending = edge_target(code, r);
            jump = true;
          }
        }
        reached[count++ % meta_retries] = r;
        if (jump && pending == mark) {
          jump = false;
          break;
        }
        if (++since == power) {
          mark = pending;
          power *= 2;
          since = 0;
        }
      }
      if (jump) return c1;  // a meta edge to halt
      if (c1 == -1) return c1;
      c = c1;
      const size_t oldest = count > meta_retries ? count - meta_retries : 0;
      for (size_t k = count; k > oldest; --k) {
        const size_t from = reached[(k - 1) % meta_retries];
        if (edge_target(code, find_edge(code, from, c)) != halt_target) {
          edges = from;
          break;
        }
      }
    } else {
      if (c == -1) return c;
      c = read_char();
      if (c == -1) return c;
    }
    at = find_edge(code, edges, c);
    size_t target = edge_target(code, at);
    if (target == halt_target) return c;
    // In find, a byte that only leads back to the start state moves the
    // candidate start past it.
    if (target == 0 && finding && accepted == 0 && position == current + 1) current = position;
    if (marks != nullptr) {
      // A state at a place where a failed run of this input was in it
      // accepts nothing more: the run ends with what it has.
      const uint64_t pos = shifted_total + position;
      if (pos % dead_step == 0 && !marks->unmarked[target]) {
        if (marks->dead.at(pos / dead_step) == static_cast<int32_t>(target) &&
            marks->dead.input == input_serial)
          return c;
        pending_marks.emplace_back(pos, static_cast<int32_t>(target));
      }
    }
    if (dead != nullptr) {
      const uint64_t pos = shifted_total + position;
      DeadEnd& slot = dead[pos & (dead_end_slots - 1)];
      if (slot.pos == pos && slot.call == find_calls && slot.state == target) return c;
      // A record ahead of this run's start stays: a run that fails far on
      // (".+" before a byte that never comes) would otherwise leave only
      // the records of its last few thousand bytes, and each later run of
      // the call would go all the way again.
      if (slot.call != find_calls || slot.pos < from) {
        slot.pos = pos;
        slot.call = find_calls;
        slot.state = static_cast<uint32_t>(target);
      }
    }
    state = target;
  }
}

size_t Matcher::match_method_run(int method, RunFrom from) {
  int c = 0;
  bool bol = false;
  bool allow_empty = false;
  bool generated = false;
  DeadEnd* dead = nullptr;
  // Where the search ahead starts: after current, or at current itself
  // where it makes the call's first test of the start.
  size_t ahead_skip = 1;
  unplant();  // nothing but the row loop may see a planted NUL
  if (from == rows_ran) goto ran;
  if (from == fsm_ran) {
    // scan_generated has made the call's set-up and the first run.
    generated = true;
    bol = fsm_bol;
    allow_empty = fsm_allow_empty;
    c = fsm_char;
    goto fsm_ended;
  }
  if (held != 0) {
    text[length] = static_cast<char>(held);
    held = 0;
  }
  length = 0;
  boundary_tested = false;
  if (pattern == nullptr) {
    accepted = 0;
    return 0;
  }
  finding = method == find_method;
  ahead_from = no_ahead;
  if (finding) {
    // One test while the installed table stays; the set-up is made once.
    if (!skip_ready || !is_installed(find_ready)) prepare_find();
    // BWB and EWE read option W, which the line rows were built with.
    if (line_rows.word_option != options.W) forget_line_rows();
  } else {
    prepare_match();
  }
  generated = pattern->fsm != nullptr;
  dead = nullptr;
  dead_ends_on = false;
  if (finding && plain_table) {
    if (++find_calls == 0) {
      // The call number wrapped: forget every entry.
      std::fill(dead_ends.begin(), dead_ends.end(), DeadEnd{~uint64_t(0), 0, 0});
      find_calls = 1;
    }
    dead = dead_ends.data();
    dead_ends_on = plain_start;
    if (start_sets_on) {
      if (sets_rest > 0) {
        --sets_rest;
      } else {
        skip_to_possible_start();
        skip_to_leftmost();
      }
    }
  }
  if (finding && start_search_on) {
    skip_to_possible_start();
    // The search tests the start as it tests its candidates, where the
    // bytes it reads there are buffered: one test, not the start's and
    // then the search's.
    if (current > 0 && current + pattern->prefix_len + pattern->min_len < end) {
      text = buffer + current;
      position = current + 1;
      accepted = 0;
      boundary_tested = false;
      ahead_skip = 0;
      goto no_attempt;
    }
  }
attempt:
  if (finding) {
    skip_to_possible_start();
  tested_start:
    if (start_test_on && start_ruled_out(current)) {
      // No match begins here: on to the search ahead without an attempt,
      // as after one that failed with no test and no slide (the bytes
      // tested are buffered, so no refill either).
      text = buffer + current;
      position = current + 1;
      accepted = 0;
      boundary_tested = false;
      goto no_attempt;
    }
  }
searched:
  c = previous;
  indent_measured = false;
  indent_col = 0;
  indent_pos = position;
  text = buffer + current;

run:
  bol = c == no_previous || c == '\n';
  if (generated) fsm_char = c;
  for (;;) {
    lookahead.clear();
    accepted = 0;
    dedent_jumped = false;
    allow_empty = method == match_method;
    if (generated) {
      fsm_bol = bol;
      fsm_allow_empty = allow_empty;
      pattern->fsm(*this);
    fsm_ended:
      allow_empty = fsm_allow_empty;
      c = fsm_char;
    } else if (pattern->code != nullptr) {
      if (!(finding && ((walk_on && walk_attempt(dead)) || (line_rows.on && line_attempt())))) {
        if (line_moved) {
          // The line attempts moved on to a line start before they gave up.
          line_moved = false;
          c = previous;
          bol = true;
        }
        TestedMarks* const marks = method == scan_method ? marks_for_scan() : nullptr;
        pending_marks.clear();
        c = run_table(c, bol, allow_empty, dead, 0, marks);
        if (marks != nullptr && !pending_marks.empty()) commit_pending_marks(*marks);
      }
    }
    // Nothing to bring up to date unless the run measured or dedents wait.
    if (!(indent_measured || pending_dedents > 0) || !update_indent(bol)) break;
    // Dedents to report: run again from the indentation position.
    bol = false;
    position = indent_pos;
  }

ran:
  if (method == split_method) {
    const size_t text_off = static_cast<size_t>(text - buffer);
    size_t piece_end;
    if (accepted == negative_match && !options.A) {
      // A negative match is no separator: without option A its text joins
      // the piece, and the search for the next separator goes on after it,
      // as find passes over it. An empty one is no match at all.
      accepted = 0;
      const size_t run_off = text_off + length;
      if (current > run_off) {
        piece_end = current;
        goto grow_piece;
      }
      current = run_off;
    }
    if (accepted != 0 && (current != text_off || previous == no_previous)) {
      position = current;
      if (current == 0 && previous == no_previous && end == 0 && !refill()) {
        previous = -1;
        accepted = split_end;
        return split_end;
      }
      previous = byte_before(current);
      return accepted;
    }
    if (current >= end && !refill()) {
      // The rest of the input is the last piece, returned once. (The refill
      // may have shifted the buffer: the piece starts at `text` as it is.)
      length = end - static_cast<size_t>(text - buffer);
      current = position = end;
      accepted = previous != -1 ? split_end : 0;
      previous = -1;
      return accepted;
    }
    piece_end = current + 1;  // after the refill, which may shift the buffer
  grow_piece:
    // The piece grows to piece_end (by one byte where nothing matched).
    length = piece_end - static_cast<size_t>(text - buffer);
    previous = static_cast<unsigned char>(buffer[piece_end - 1]);
    current = position = piece_end;
    c = previous;
    // The next run measures indentation from where it starts, as an
    // attempt does: a run restarted for dedents goes back to indent_pos,
    // which must not lie behind the piece grown so far.
    indent_measured = false;
    indent_col = 0;
    indent_pos = position;
    goto run;
  }

  if (accepted == 0) {
    if (method != find_method) {
      current = static_cast<size_t>(text - buffer);
    } else {
      // The attempt failed from `current` only. When its run read to the
      // end of the input after its start slid past bytes that led back to
      // the start state, the starts after the slid one are still to be
      // tried: the search goes on over the buffered bytes as it does
      // before the end.
      if (position >= end) refill();
      // After a boundary test the start does not slide.
      if (boundary_tested) {
        boundary_tested = false;
        current = static_cast<size_t>(text - buffer);
      }
    no_attempt:
      // Where every match begins at a line start, the next one is next.
      if (required.line_starts && next_line_start()) goto attempt;
      if (position > current && scan_ahead_from(current + std::exchange(ahead_skip, 1))) {
        if (pattern->one_string) {
          // The pattern is its prefix, found at current.
          text = buffer + current;
          length = pattern->prefix_len;
          current = position = current + pattern->prefix_len;
          previous = byte_before(current);
          accepted = 1;
          return 1;
        }
        // The search has made the start's test at its candidate, but for
        // the word start of a one-byte prefix; a skip that moves the start
        // leaves it to be made at the new one.
        const size_t found = current;
        skip_to_possible_start();
        if (current != found || (pattern->prefix_len == 1 && prefix_word_start))
          goto tested_start;
        goto searched;
      }
      text = buffer + current;
    }
  }

  length = current - static_cast<size_t>(text - buffer);
  if (length > 0 || allow_empty) {
    if (length == 0 && current == end) {
      if (accepted == negative_match && !options.A) accepted = 0;
      return accepted;
    }
    position = current;
    previous = byte_before(current);
    if (accepted != negative_match) return accepted;
    if (options.A) return negative_match;
    // A negative match is passed over without a report.
    if (length == 0 || method == match_method) {
      length = 0;
      accepted = 0;
      return 0;
    }
    length = 0;
    goto attempt;
  }

  // An empty match where none is allowed.
  position = current;
  if (current < end || refill()) {
    if (method == find_method) {
      previous = static_cast<unsigned char>(buffer[current]);
      current = position = current + 1;
      if (accepted == 0 || !options.N) goto attempt;
      return accepted;
    }
  }
  previous = byte_before(current);
  accepted = 0;
  return 0;
}

}  // namespace tarnik
