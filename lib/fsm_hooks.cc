// Hooks for generated code: the matcher operations that a generated DFA
// function calls in place of the opcode words the table interpreter reads.
// The match core sets fsm_char, fsm_bol and fsm_allow_empty before the call
// and reads fsm_char and fsm_allow_empty back after it; everything else the
// hooks change (accepted, current, lookahead, the indentation state) is what
// the interpreter changes at the same word, so the core finishes a run of
// the function exactly as it finishes a run of the table. The hooks that
// run for every byte are inline, in tarnik/fsm_hooks.h.
#include "simd.h"
#include "tarnik/matcher"

namespace tarnik {

void Matcher::FSM_REDO() {
  mark_rare_run();
  accepted = negative_match;
  current = position;
}

// In a meta branch c1 has been read but is not part of the match.
void Matcher::FSM_REDO(int c1) {
  mark_rare_run();
  accepted = negative_match;
  current = c1 == -1 ? position : position - 1;
}

void Matcher::FSM_TAIL(unsigned n) {
  mark_rare_run();
  if (n < lookahead.size() && lookahead[n] >= 0)
    current = static_cast<size_t>(text - buffer) + static_cast<size_t>(lookahead[n]);
}

void Matcher::FSM_HEAD(unsigned n) {
  mark_rare_run();
  if (n >= lookahead.size()) lookahead.resize(static_cast<size_t>(n) + 1, -1);
  lookahead[n] = static_cast<int>(position - static_cast<size_t>(text - buffer));
}

// In a meta branch the lookahead begins before c1, which has been read.
void Matcher::FSM_HEAD(unsigned n, int c1) {
  mark_rare_run();
  if (n >= lookahead.size()) lookahead.resize(static_cast<size_t>(n) + 1, -1);
  const size_t at = c1 == -1 ? position : position - 1;
  lookahead[n] = static_cast<int>(at - static_cast<size_t>(text - buffer));
}

// A pending dedent takes the state's DED edge without reading and lets the
// run end in an empty match.
bool Matcher::FSM_DENT() {
  mark_rare_run();
  if (pending_dedents == 0 || dedent_jumped) return false;
  dedent_jumped = true;
  fsm_allow_empty = true;
  return true;
}

// A run that starts after the end of the input reads nothing: the
// interpreter ends it at the first state that would read.
// A run that starts after the end of the input (the character before it is
// -1) ends in the interpreter before any meta word is visited, so no test
// holds and none has an effect. Until the run ends, fsm_char is the
// character the run started from.
// Every meta hook goes through here, and so marks the run (fsm_rare_hooks).
static bool started_after_end(Matcher& m) {
  m.mark_rare_run();
  return m.fsm_char == -1;
}

bool Matcher::FSM_META_NWB() {
  return !started_after_end(*this) && meta_holds(Pattern::NWB, 0, 0, fsm_bol);
}
bool Matcher::FSM_META_NWE(int c0, int c1) {
  return !started_after_end(*this) && meta_holds(Pattern::NWE, c0, c1, fsm_bol);
}
bool Matcher::FSM_META_BWB() {
  return !started_after_end(*this) && meta_holds(Pattern::BWB, 0, 0, fsm_bol);
}
bool Matcher::FSM_META_EWB() {
  return !started_after_end(*this) && meta_holds(Pattern::EWB, 0, 0, fsm_bol);
}
bool Matcher::FSM_META_BWE(int c0, int c1) {
  return !started_after_end(*this) && meta_holds(Pattern::BWE, c0, c1, fsm_bol);
}
bool Matcher::FSM_META_EWE(int c0, int c1) {
  return !started_after_end(*this) && meta_holds(Pattern::EWE, c0, c1, fsm_bol);
}
bool Matcher::FSM_META_BOL() {
  return !started_after_end(*this) && meta_holds(Pattern::BOL, 0, 0, fsm_bol);
}
bool Matcher::FSM_META_EOL(int c1) {
  return !started_after_end(*this) && meta_holds(Pattern::EOL, 0, c1, fsm_bol);
}
bool Matcher::FSM_META_BOB() {
  return !started_after_end(*this) && meta_holds(Pattern::BOB, 0, 0, fsm_bol);
}
bool Matcher::FSM_META_EOB(int c1) { return !started_after_end(*this) && c1 == -1; }

// Acts on every call: a measured indentation is taken, and measuring and
// pending dedents start over.
bool Matcher::FSM_META_UND() {
  if (started_after_end(*this)) return false;
  const bool measured = indent_measured;
  indent_measured = false;
  pending_dedents = 0;
  return measured;
}

size_t Matcher::skip_to_stop(const char* buffer, size_t from, size_t to, const uint8_t* splat) {
  const char* p = buffer + from;
  const char* const last = buffer + to;
  for (; last - p >= 16; p += 16) {
    const uint32_t mask = simd::stop_mask(p, splat);
    if (mask != 0) return static_cast<size_t>(p - buffer) + static_cast<size_t>(__builtin_ctz(mask));
  }
  for (; p < last; ++p) {
    const uint8_t c = static_cast<uint8_t>(*p);
    if (c == 0 || c == splat[0] || c == splat[16] || c == splat[32] || c == splat[48]) break;
  }
  return static_cast<size_t>(p - buffer);
}

bool Matcher::FSM_META_IND() { return !started_after_end(*this) && fsm_bol && indent_holds(); }
bool Matcher::FSM_META_DED() { return !started_after_end(*this) && fsm_bol && dedent_holds(); }

}  // namespace tarnik

namespace tarnik {

// A generated run's calls out, with its locals written back to the matcher.
// A refill may shift the buffer, which the scan's short ending does not
// follow: the run is marked for the whole one.
FsmRun::Back FsmRun::read_more(Matcher* m) {
  m->mark_rare_run();
  const int c = m->read_past_end();
  m->plant_end_nul();
  return Back{m, c};
}

Matcher* FsmRun::skip_run(Matcher* m, const unsigned char* splat) {
  const size_t limit = m->fsm_char == -1 ? m->position : m->end;
  m->position = Matcher::skip_to_stop(m->buffer, m->position, limit, splat);
  return m;
}

size_t Matcher::scan_token_rest() {
  size_t at = position;
  if (pattern != nullptr && pattern->fsm != nullptr && pending_dedents == 0) return scan_generated(at);
  return scan_token_other();
}

void Matcher::open_fsm_gate() {
  unplant();
  if (held != 0) {
    text[length] = static_cast<char>(held);
    held = 0;
  }
  boundary_tested = false;
  finding = false;
  ahead_from = no_ahead;
  if (!skip_ready) prepare_search();
  dead_ends_on = false;
  indent_measured = false;
  indent_col = 0;
  lookahead.clear();
  dedent_jumped = false;
  fsm_allow_empty = false;
  fsm_rare_hooks = false;
  plant_end_nul();
  rows_gate = fsm_gate();
}

size_t Matcher::scan_fsm_end(size_t start) {
  if (fsm_rare_hooks) {
    close_gate();
    if (indent_measured || pending_dedents > 0 || fsm_allow_empty || accepted == negative_match)
      return match_method_run(scan_method, fsm_ran);
    // A refill may have moved the start.
    start = static_cast<size_t>(text - buffer);
  }
  if (accepted == 0) current = start;
  length = current - start;
  position = current;
  if (length > 0) {
    previous = static_cast<unsigned char>(buffer[current - 1]);
    return accepted;
  }
  // An empty match, which a scan does not allow.
  if (current >= end) refill();
  previous = byte_before(current);
  accepted = 0;
  return 0;
}

}  // namespace tarnik
