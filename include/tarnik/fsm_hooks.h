// The hooks that a generated DFA function calls for every byte and every
// state it passes (reading a character, an accept, the find's start, the
// end of the run), inline, so that the function's loop is the compiler's
// to keep in registers; the rarer hooks are in lib/fsm_hooks.cc. Each does
// what the table interpreter does at the same word.
#pragma once

namespace tarnik {

inline void Matcher::FSM_INIT(int& c1) { c1 = fsm_char; }

// A byte that only led back to the start state moves a find's candidate
// start past it.
inline void Matcher::FSM_FIND() {
  if (finding && accepted == 0 && position == current + 1) current = position;
}

inline void Matcher::FSM_TAKE(unsigned n) {
  accepted = n;
  current = position;
}

// In a meta branch c1 has been read but is not part of the match.
inline void Matcher::FSM_TAKE(unsigned n, int c1) {
  accepted = n;
  current = c1 == -1 ? position : position - 1;
}

// A run that started after the end of the input reads nothing, as the
// interpreter's does not.
inline int Matcher::FSM_CHAR() { return fsm_char == -1 ? -1 : read_char(); }

inline void Matcher::FSM_HALT() {}

// A run restarted at the indentation position goes on from c1.
inline void Matcher::FSM_HALT(int c1) { fsm_char = c1; }

}  // namespace tarnik
