// find against RE2 in longest-match mode, for compiled opcode tables and for
// generated functions (compiled in at build time), over the random regexes
// of engine_cases.h: ^ $ \b \B \< \> anywhere, classes, bounded repeats and
// alternation, with and without (?m), on short inputs of letters, '_',
// spaces, "\n" and "\r", fed whole and in reads of 1 and 3 bytes.
//
// How the answer is made. For each match start s and each rule r, RE2 is
// asked for the longest match of rule r alone anchored at s (ANCHOR_START
// from startpos s over the whole input, so ^ and \b at s see the bytes
// before s, and $ and \b at the end see the bytes after it). The longest of
// the rules wins, the lowest rule among equals (a rule matches exactly
// [s, e] when its longest from s is e, e being the longest of all). From
// these per-start answers find follows this library's rules: the leftmost
// start with a non-empty match, the longest there, the next search where it
// ended; with matcher option N also empty matches, the next search one byte
// on; never an empty match at the very end of the input.
//
// RE2 has no \< or \>, and its multi-line $ does not hold before "\r\n",
// which this library's does (documented). Neither can be rewritten into
// RE2 syntax exactly: \< is \b followed by a word character, a lookahead,
// and RE2 has none; and an anchored match of the substring [s, e] alone
// would lose the context around it. So the expected answers come from a
// set-of-ends interpreter of the same trees (engine_cases.h), and that
// interpreter is itself held to RE2: for every regex without \< and \>, its
// per-start answers with RE2's $ must equal RE2's on every input. With the
// checked interpreter \< and \> are just two one-byte tests more, and the
// "\r\n" difference is the one bit that the interpreter flips for this
// library. A disagreement between interpreter and RE2 is reported as such
// (a fault of the harness, not of the library).
//
// Each failure prints the regex, the input, the reads, the matcher options,
// tarnik's matches, the expected ones and RE2's (as "rule@offset+length").
// TARNIK_ENGINE_DIFF_SHOW=n prints n failures per test instead of 12.
#include <gtest/gtest.h>

#include <re2/re2.h>

#include <cstdlib>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "engine_cases.h"
#include "matcher_fixture.h"
#include "tarnik/matcher"

namespace {

struct Generated {
  int index;  // of engine_cases::function_case
  void (*function)(tarnik::Matcher&);
  const tarnik::Pattern::Pred* pred;
};

}  // namespace

#include "engine_functions/functions.h"

namespace {

using engine_cases::Case;
using testing_matcher::ChunkedMatcher;
using testing_matcher::Found;
using testing_matcher::describe;
using testing_matcher::find_all;

// The longest match from one start: its end, or -1; the rule, from 1.
struct Longest {
  long end = -1;
  size_t rule = 0;
};
typedef std::vector<Longest> Starts;  // one per start 0 .. n

class Re2Rules {
 public:
  explicit Re2Rules(const Case& c) {
    RE2::Options o;
    o.set_longest_match(true);
    o.set_encoding(RE2::Options::EncodingLatin1);
    o.set_log_errors(false);
    for (const std::string& text : c.rule_texts) rules_.emplace_back(new RE2(text, o));
  }
  std::string error() const {
    for (const auto& r : rules_)
      if (!r->ok()) return r->pattern() + ": " + r->error();
    return "";
  }
  Starts starts(const std::string& in) const {
    Starts out(in.size() + 1);
    const re2::StringPiece text(in);
    for (size_t s = 0; s <= in.size(); ++s)
      for (size_t r = 0; r < rules_.size(); ++r) {
        re2::StringPiece m;
        if (!rules_[r]->Match(text, s, in.size(), RE2::ANCHOR_START, &m, 1)) continue;
        const long end = static_cast<long>(m.data() - in.data() + m.size());
        if (end > out[s].end) out[s] = {end, r + 1};
      }
    return out;
  }

 private:
  std::vector<std::unique_ptr<RE2>> rules_;
};

Starts interpreted_starts(const Case& c, const std::string& in, bool crlf) {
  Starts out(in.size() + 1);
  for (size_t s = 0; s <= in.size(); ++s)
    for (size_t r = 0; r < c.rules.size(); ++r) {
      const long end = engine_cases::longest(c, r, in, s, crlf);
      if (end > out[s].end) out[s] = {end, r + 1};
    }
  return out;
}

// find's matches from the per-start answers.
std::vector<Found> find_from(const Starts& starts, bool empty_too) {
  std::vector<Found> out;
  const size_t n = starts.size() - 1;
  for (size_t s = 0; s <= n;) {
    const Longest& l = starts[s];
    if (l.end < 0 || (static_cast<size_t>(l.end) == s && (!empty_too || s == n))) {
      ++s;
      continue;
    }
    out.push_back({l.rule, s, static_cast<size_t>(l.end) - s});
    s = static_cast<size_t>(l.end) == s ? s + 1 : static_cast<size_t>(l.end);
  }
  return out;
}

std::string visible(const std::string& s) {
  std::string out;
  for (char c : s) out += c == '\n' ? "\\n" : c == '\r' ? "\\r" : std::string(1, c);
  return out;
}

std::string describe_starts(const Starts& st) {
  std::string out;
  for (size_t s = 0; s < st.size(); ++s)
    if (st[s].end >= 0) out += " " + std::to_string(s) + ":" + std::to_string(st[s].rule) + "-" + std::to_string(st[s].end);
  return out;
}

std::vector<std::string> inputs_for(std::mt19937& rng) {
  static const char alphabet[] = "aab_ \n\n\r9";
  std::vector<std::string> out = {"", "a", "\n"};
  for (int k = 0; k < 5; ++k) {
    std::string in(rng() % (k == 4 ? 40 : 14), ' ');
    for (char& c : in) c = alphabet[rng() % (sizeof alphabet - 1)];
    out.push_back(in);
  }
  out.push_back("a\r\nb\r\n");
  return out;
}

// Runs one case over its inputs: checks the interpreter against RE2, then
// each matcher that `make` builds (one per read size and matcher options)
// against the expected matches.
class Checker {
 public:
  Checker() {
    const char* show = std::getenv("TARNIK_ENGINE_DIFF_SHOW");
    show_ = show != nullptr ? std::atoi(show) : 12;
  }
  ~Checker() {
    EXPECT_EQ(mismatches_, 0u) << "find differed from the reference in " << mismatches_ << " runs";
  }

  template <class Make>
  void check(const Case& c, const char* source, std::mt19937& rng, Make make) {
    Re2Rules re2(c);
    const std::string error = re2.error();
    if (!error.empty()) {
      ADD_FAILURE() << "RE2 rejects " << visible(c.regex) << ": " << error;
      return;
    }
    for (const std::string& in : inputs_for(rng)) {
      const Starts by_re2 = re2.starts(in);
      if (!c.word_edges) {
        const Starts mine = interpreted_starts(c, in, false);
        if (describe_starts(mine) != describe_starts(by_re2)) {
          ADD_FAILURE() << "harness fault: the interpreter and RE2 disagree on " << visible(c.regex)
                        << " over \"" << visible(in) << "\"\ninterpreter:" << describe_starts(mine)
                        << "\nRE2:        " << describe_starts(by_re2);
          continue;
        }
      }
      const Starts want = interpreted_starts(c, in, true);
      for (const char* opts : {"", "N"}) {
        const bool empty_too = opts[0] == 'N';
        const std::string expected = describe(find_from(want, empty_too));
        for (size_t reads : {in.size() + 1, size_t(1), size_t(3)}) {
          std::unique_ptr<ChunkedMatcher> m = make(in, reads, opts);
          const std::string got = describe(find_all(*m, 1000));
          if (got == expected) continue;
          if (++mismatches_ <= static_cast<size_t>(show_))
            ADD_FAILURE() << source << " regex \"" << visible(c.regex) << "\" input \"" << visible(in)
                          << "\" reads " << (reads == in.size() + 1 ? std::string("whole") : std::to_string(reads))
                          << " matcher options \"" << opts << "\"\n  tarnik:    " << got
                          << "\n  expected:  " << expected << "\n  RE2:       "
                          << (c.word_edges ? std::string("(has \\< or \\>)") : describe(find_from(by_re2, empty_too)));
        }
      }
    }
  }

 private:
  size_t mismatches_ = 0;
  int show_ = 12;
};

std::unique_ptr<tarnik::Pattern> compile(const Case& c) {
  try {
    return std::unique_ptr<tarnik::Pattern>(new tarnik::Pattern(c.regex, "r"));
  } catch (const std::exception& e) {
    ADD_FAILURE() << "cannot compile " << visible(c.regex) << ": " << e.what();
    return nullptr;
  }
}

TEST(EngineDifferential, CompiledTablesFindWhatRe2Finds) {
  Checker checker;
  std::mt19937 rng(4242);
  for (uint32_t seed = 1; seed <= 1500; ++seed) {
    const Case c = engine_cases::Generator(seed).make();
    const std::unique_ptr<tarnik::Pattern> p = compile(c);
    if (!p) continue;
    checker.check(c, "table", rng, [&](const std::string& in, size_t reads, const char* opts) {
      return std::unique_ptr<ChunkedMatcher>(new ChunkedMatcher(p.get(), tarnik::Input(in), reads, opts));
    });
  }
}

TEST(EngineDifferential, GeneratedFunctionsFindWhatRe2Finds) {
  ASSERT_EQ(sizeof engine_functions_list / sizeof engine_functions_list[0],
            static_cast<size_t>(engine_cases::function_case_count));
  Checker checker;
  std::mt19937 rng(2718);
  for (const Generated& g : engine_functions_list) {
    const Case c = engine_cases::function_case(g.index);
    const tarnik::Pattern p(g.function, g.pred);
    checker.check(c, "function", rng, [&](const std::string& in, size_t reads, const char* opts) {
      return std::unique_ptr<ChunkedMatcher>(new ChunkedMatcher(&p, tarnik::Input(in), reads, opts));
    });
  }
}

}  // namespace
