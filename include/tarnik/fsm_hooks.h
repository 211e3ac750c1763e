// The hooks that a generated DFA function calls for every byte and every
// state it passes (reading a character, an accept, the find's start, the
// end of the run), inline; the rarer hooks are in lib/fsm_hooks.cc. Each does
// what the table interpreter does at the same word.
//
// A generated function runs its hooks on a tarnik::FsmRun over the matcher:
// the same hooks with the same meaning, but with the read position, the
// buffer's end and the last accept in locals, so that the function's jumps
// keep them in registers. They are written back to the matcher where a
// matcher hook needs them: around a refill, around the rare hooks, and at
// the end of the run.
#pragma once

#if defined(__GNUC__)
#define TARNIK_FSM_INLINE inline __attribute__((always_inline))
#else
#define TARNIK_FSM_INLINE inline
#endif

#if defined(__GNUC__)
#define TARNIK_FSM_APART() __asm__("" : : : "memory")
#else
#define TARNIK_FSM_APART()
#endif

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
// interpreter's does not. A refill may shift the buffer, which a scan's
// short ending does not follow: it marks the run.
inline int Matcher::FSM_CHAR() {
  if (fsm_char == -1) return -1;
  if (position < end) return static_cast<unsigned char>(buffer[position++]);
  mark_rare_run();
  return read_past_end();
}

// While the gate of a scan stays open, the scan's ending would set the
// position to the match end: it is left there at once (as FsmRun does).
inline void Matcher::FSM_HALT() {
  if (rows_gate == fsm_gate()) position = current;
}

// A run restarted at the indentation position goes on from c1.
inline void Matcher::FSM_HALT(int c1) {
  fsm_char = c1;
  FSM_HALT();
}

// One run of a generated function. Built at the function's entry, it takes
// the matcher's position, end, match end and accept; the function's last
// hook, FSM_HALT, gives them back. Nothing else may use the matcher while
// the run lasts, since the matcher's own fields are stale meanwhile.
//
// The run calls out of line only with its locals written back, and every
// call out hands the matcher back as its result: no local then lives across
// a call, so the function needs no registers that it must save and restore
// on every run, which would cost more than the run of a short token.
class FsmRun {
 public:
  // A run starts with nothing accepted (the core clears `accepted` before
  // it), so the accept is not read from the matcher.
  TARNIK_FSM_INLINE explicit FsmRun(Matcher& m) : m_(&m) {
    load_place();
    accepted_ = 0;
  }
  FsmRun(const FsmRun&) = delete;
  FsmRun& operator=(const FsmRun&) = delete;

  TARNIK_FSM_INLINE void FSM_INIT(int& c1) { c1 = m_->fsm_char; }
  // At the entry the start has read nothing, so the first test fails
  // without a look at the matcher.
  TARNIK_FSM_INLINE void FSM_FIND() {
    if (position_ == current_ + 1 && accepted_ == 0 && m_->finding) current_ = position_;
  }
  TARNIK_FSM_INLINE void FSM_REDO() {
    accepted_ = Matcher::negative_match;
    current_ = position_;
    mark_rare(m_);
  }
  TARNIK_FSM_INLINE void FSM_REDO(int c1) {
    accepted_ = Matcher::negative_match;
    current_ = c1 == -1 ? position_ : position_ - 1;
    mark_rare(m_);
  }
  TARNIK_FSM_INLINE void FSM_TAKE(unsigned n) {
    accepted_ = n;
    current_ = position_;
  }
  TARNIK_FSM_INLINE void FSM_TAKE(unsigned n, int c1) {
    accepted_ = n;
    current_ = c1 == -1 ? position_ : position_ - 1;
  }
  TARNIK_FSM_INLINE int FSM_CHAR() {
    if (position_ < limit_) return static_cast<unsigned char>(buffer_[position_++]);
    return more();
  }
  // In a state that loops on every byte but NUL and the bytes given (up
  // to four): passes over the bytes it would loop on, up to the end of the
  // buffered input. The state's actions follow, at the position reached.
  // The stops go to the skip sixteen times over, as its vector compare
  // reads them: the generated function's stops are constants, so this is
  // four stores of constant vectors, not work of the skip at every call.
  TARNIK_FSM_INLINE void FSM_SKIP(int a = 0, int b = 0, int c = 0, int d = 0) {
    alignas(16) unsigned char splat[64];
    for (int i = 0; i < 16; ++i) {
      splat[i] = static_cast<unsigned char>(a);
      splat[16 + i] = static_cast<unsigned char>(b);
      splat[32 + i] = static_cast<unsigned char>(c);
      splat[48 + i] = static_cast<unsigned char>(d);
    }
    store();
    m_ = skip_run(m_, splat);
    load();
  }
  // In a state that goes back to itself on the bytes b whose loop[b] has
  // `bit`: passes over them, up to the end of the buffered input. As
  // above, the state's actions follow at the position reached.
  // A loop that NUL leaves stops at the NUL after the buffered input where
  // there is one, and needs no comparison with the limit (the table is the
  // generated function's constant, so the test of NUL costs nothing).
  TARNIK_FSM_INLINE void FSM_SKIP(const unsigned char* loop, unsigned bit) {
    size_t p = position_;
    if ((loop[0] & bit) == 0 && buffer_[limit_] == 0) {
      while ((loop[static_cast<unsigned char>(buffer_[p])] & bit) != 0) ++p;
    } else {
      while (p < limit_ && (loop[static_cast<unsigned char>(buffer_[p])] & bit) != 0) ++p;
    }
    position_ = p;
  }
  TARNIK_FSM_INLINE void FSM_HALT() { store_end(); }
  TARNIK_FSM_INLINE void FSM_HALT(int c1) {
    m_->fsm_char = c1;
    store_end();
  }
  TARNIK_FSM_INLINE bool FSM_DENT() {
    return test([](Matcher& m) { return m.FSM_DENT(); });
  }
  TARNIK_FSM_INLINE void FSM_TAIL(unsigned n) {
    test([n](Matcher& m) { m.FSM_TAIL(n); return false; });
  }
  TARNIK_FSM_INLINE void FSM_HEAD(unsigned n) {
    test([n](Matcher& m) { m.FSM_HEAD(n); return false; });
  }
  TARNIK_FSM_INLINE void FSM_HEAD(unsigned n, int c1) {
    test([n, c1](Matcher& m) { m.FSM_HEAD(n, c1); return false; });
  }
  TARNIK_FSM_INLINE bool FSM_META_NWB() {
    return test([](Matcher& m) { return m.FSM_META_NWB(); });
  }
  TARNIK_FSM_INLINE bool FSM_META_NWE(int c0, int c1) {
    return test([c0, c1](Matcher& m) { return m.FSM_META_NWE(c0, c1); });
  }
  TARNIK_FSM_INLINE bool FSM_META_BWB() {
    return test([](Matcher& m) { return m.FSM_META_BWB(); });
  }
  TARNIK_FSM_INLINE bool FSM_META_EWB() {
    return test([](Matcher& m) { return m.FSM_META_EWB(); });
  }
  TARNIK_FSM_INLINE bool FSM_META_BWE(int c0, int c1) {
    return test([c0, c1](Matcher& m) { return m.FSM_META_BWE(c0, c1); });
  }
  TARNIK_FSM_INLINE bool FSM_META_EWE(int c0, int c1) {
    return test([c0, c1](Matcher& m) { return m.FSM_META_EWE(c0, c1); });
  }
  TARNIK_FSM_INLINE bool FSM_META_BOL() {
    return test([](Matcher& m) { return m.FSM_META_BOL(); });
  }
  TARNIK_FSM_INLINE bool FSM_META_EOL(int c1) {
    return test([c1](Matcher& m) { return m.FSM_META_EOL(c1); });
  }
  TARNIK_FSM_INLINE bool FSM_META_BOB() {
    return test([](Matcher& m) { return m.FSM_META_BOB(); });
  }
  TARNIK_FSM_INLINE bool FSM_META_EOB(int c1) {
    return test([c1](Matcher& m) { return m.FSM_META_EOB(c1); });
  }
  TARNIK_FSM_INLINE bool FSM_META_UND() {
    return test([](Matcher& m) { return m.FSM_META_UND(); });
  }
  TARNIK_FSM_INLINE bool FSM_META_IND() {
    return test([](Matcher& m) { return m.FSM_META_IND(); });
  }
  TARNIK_FSM_INLINE bool FSM_META_DED() {
    return test([](Matcher& m) { return m.FSM_META_DED(); });
  }

 private:
  // What a call out gives back: the matcher and the call's own result.
  struct Back {
    Matcher* m;
    int value;
  };
  // A run that started after the end of the input reads nothing: its limit
  // is where it stands, and more() gives -1.
  TARNIK_FSM_INLINE void load_place() {
    buffer_ = m_->buffer;
    position_ = m_->position;
    limit_ = m_->fsm_char == -1 ? position_ : m_->end;
    current_ = m_->current;
  }
  TARNIK_FSM_INLINE void load() {
    load_place();
    accepted_ = m_->accepted;
  }
  // The compiler would join the stores of neighbouring fields into one of
  // a vector, and then build that vector in every turn of a loop that takes.
  TARNIK_FSM_INLINE void store() { store_at(position_); }
  TARNIK_FSM_INLINE void store_at(size_t position) {
    m_->position = position;
    TARNIK_FSM_APART();
    m_->current = current_;
    TARNIK_FSM_APART();
    m_->accepted = accepted_;
  }
  // The end of a run. While the gate of a scan stays open (the run called
  // none of the rarer hooks), the scan's ending would set the position to
  // the match end: it is stored as that at once, so that the next token's
  // start waits on this store alone, not on a load and a store after the
  // return.
  TARNIK_FSM_INLINE void store_end() { store_at(m_->rows_gate == m_->fsm_gate() ? current_ : position_); }
  // The rarer hooks run on the matcher with the locals written back (they
  // may read them, and a refill may shift or move the buffer); the
  // matcher's hooks mark the run as one that needs the core's whole ending.
  template <class F>
  TARNIK_FSM_INLINE bool test(F f) {
    store();
    const Back back = call_out(m_, f);
    m_ = back.m;
    load();
    return back.value != 0;
  }
  template <class F>
#if defined(__GNUC__)
  __attribute__((noinline))
#endif
  static Back call_out(Matcher* m, F f) {
    return Back{m, f(*m) ? 1 : 0};
  }
  TARNIK_FSM_INLINE int more() {
    if (m_->fsm_char == -1) return -1;
    store();
    const Back back = read_more(m_);
    m_ = back.m;
    load();
    return back.value;
  }
  static Back read_more(Matcher* m);
  static Matcher* skip_run(Matcher* m, const unsigned char* splat);
  static void mark_rare(Matcher* m) { m->mark_rare_run(); }

  Matcher* m_;
  const char* buffer_;
  size_t position_;
  size_t limit_;
  size_t current_;
  size_t accepted_;
};

}  // namespace tarnik
