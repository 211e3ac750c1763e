// The yyFlexLexer interface on top of the lexer base.
//
// FlexLexer adds a scanner named yylex and overridable hooks for switching
// input and output, for end of input, for reading input, for writing output
// and for fatal errors. Its nested Matcher reads through the lexer's
// read_input hook, so a derived lexer can feed bytes of its own without
// touching the matcher, and asks no_more_input whether an empty read ends
// the input.
#pragma once

#include <cstddef>
#include <cstdlib>
#include <iostream>

#include "tarnik/lexer.h"

namespace tarnik {

template <class M>
class FlexLexer : public AbstractLexer<M> {
 public:
  class Matcher : public AbstractLexer<M>::Matcher {
   public:
    Matcher(const Pattern* pattern, const Input& input, const char* options)
        : AbstractLexer<M>::Matcher(pattern, input, options) {}
    ~Matcher() override {}

    // Clamped to n: an override of read_input that claims more bytes than it
    // was asked for cannot make the matcher count bytes it was not given.
    size_t get(char* s, size_t n) override {
      FlexLexer* flex = dynamic_cast<FlexLexer*>(this->lexer);
      if (flex == nullptr) return AbstractLexer<M>::Matcher::get(s, n);
      size_t got = flex->read_input(s, n);
      return got < n ? got : n;
    }
    // A switch_io made by no_more_input ends the old input here: the token
    // in progress is its last, and the switch waits until it is delivered.
    bool resume_after_end() override {
      FlexLexer* flex = dynamic_cast<FlexLexer*>(this->lexer);
      if (flex == nullptr) return AbstractLexer<M>::Matcher::resume_after_end();
      struct Asking {
        FlexLexer* flex;
        explicit Asking(FlexLexer* f) : flex(f) { flex->asking_end = true; }
        ~Asking() { flex->asking_end = false; }
      };
      int more;
      {
        Asking asking(flex);
        more = flex->no_more_input();
      }
      if (!flex->switch_waits) return more == 0;
      flex->resume_after_switch = more == 0;
      return false;
    }
  };

  explicit FlexLexer(const Input& input = Input(), std::ostream* os = nullptr)
      : AbstractLexer<M>(input, os) {}

  // A non-empty input replaces the lexer's and restarts the current matcher
  // on it; a non-null stream replaces the output. Called from no_more_input
  // (as yywrap switches files), the restart waits until the token that the
  // old input's end finished has been delivered (take_waiting_switch).
  virtual void switch_io(const Input& input, std::ostream* os) {
    if (!detail::input_is_empty(input)) {
      this->in = input;
      if (this->matcher != nullptr) {
        if (asking_end)
          switch_waits = true;
        else
          this->matcher->set_input(input);
      }
    }
    if (os != nullptr) this->out = os;
  }

  // Restarts the matcher on the input that switch_io left waiting, once
  // the scanner has met the end of the old one. True when scanning goes on
  // (no_more_input said 0); false when nothing waited or the input ended,
  // in which case a waiting switch still takes effect for the next scan.
  bool take_waiting_switch() {
    if (!switch_waits) return false;
    switch_waits = false;
    if (this->matcher != nullptr) this->matcher->set_input(this->in);
    return resume_after_switch;
  }

  // 1: an empty read ends the input; 0 after switching to another input.
  virtual int no_more_input() { return 1; }

  virtual int yylex() = 0;

  // Reads from the matcher's copy of the input, which is the one that has
  // advanced; the lexer's own `in` still stands at its start.
  virtual size_t read_input(char* buf, size_t max) {
    if (this->matcher == nullptr) return 0;
    return this->matcher->in.get(buf, max);
  }

  virtual void write_output(const char* text, size_t len) {
    std::ostream* os = this->out != nullptr ? this->out : &std::cout;
    os->write(text, static_cast<std::streamsize>(len));
  }

  // Message on standard error, then exit status 2; never returns.
  virtual void fatal_error(const char* message) {
    std::cerr << (message != nullptr ? message : "") << std::endl;
    exit(2);
  }

  // The matcher is asking no_more_input; a switch_io then waits, and
  // what no_more_input said is kept for when it takes effect.
  bool asking_end = false;
  bool switch_waits = false;
  bool resume_after_switch = false;
};

}  // namespace tarnik
