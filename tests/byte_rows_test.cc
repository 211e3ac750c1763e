// The scan over byte rows against the interpreter: the same tokens, fields
// and input positions for tables of byte edges and accepts, with reads of a
// few bytes at a time (refills inside a token), a table past the row limit
// (states that keep running through the interpreter), and patterns swapped
// between scans of one matcher; and the same through a scanner's loop,
// where the scan runs inline, on inputs with NUL bytes and in-place buffers;
// and with clients that change the matcher between scans in every way the
// gate in front of the inline loop must notice. Runs cut short where a
// failed run left dead marks (over the rows and in the interpreter) and
// loops passed over at once are held against runs that do neither.
#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <list>
#include <memory>
#include <random>
#include <regex>
#include <string>
#include <vector>

#include "matcher_fixture.h"
#include "tarnik/matcher"
#include "tarnik/scaffold.h"

namespace {

// A matcher that never scans over byte rows: every call takes the
// interpreter's way, and its runs are never cut short at dead marks.
class Interpreted : public testing_matcher::ChunkedMatcher {
 public:
  Interpreted(const tarnik::Pattern* p, const tarnik::Input& in, size_t chunk) : ChunkedMatcher(p, in, chunk) {
    interpreter_marks = false;
  }
  size_t match(int method) override { return match_method_run(method, call_start); }
};

// Every scan until the input ends, one line per call: result, text offset,
// length, position, current and previous; an unmatched byte is consumed
// with next_char as a scanner does.
std::string scan_all(tarnik::Matcher& m) {
  std::string out;
  for (int guard = 0; guard < 200000; ++guard) {
    size_t rule = m.match(tarnik::Matcher::scan_method);
    out += std::to_string(rule) + "@" + std::to_string(m.shifted_total + (m.text - m.buffer)) + "+" +
           std::to_string(m.length) + " p" + std::to_string(m.position) + " c" + std::to_string(m.current) +
           " v" + std::to_string(m.previous) + "\n";
    if (rule == 0 && m.next_char() == -1) break;
  }
  return out;
}

std::string random_text(std::mt19937& rng, size_t n, const std::string& alphabet) {
  std::string s;
  for (size_t i = 0; i < n; ++i) s += alphabet[rng() % alphabet.size()];
  return s;
}

TEST(ByteRows, ScanAgreesWithTheInterpreter) {
  const char* regexes[] = {
      "(?m)((?:\\r?\\n))|((?:[^\\x09\\x0a\\x0d\\x20])+)|(.)",
      "[a-z]+|[0-9]+|\\s",
      "ab|abc|b+c?|c",
      "a*",  // the start state accepts: empty matches are not returned
      "x(yz)*|xy",
      "[\\x80-\\xff]+|\\xff\\x00",
      "abcdefgh|abcd|[^a]",
  };
  const std::string alphabet = "abcxyz09 \t\r\n\x80\xff";
  std::mt19937 rng(7);
  for (const char* regex : regexes) {
    tarnik::Pattern pattern(regex, "r");
    for (int round = 0; round < 20; ++round) {
      const std::string in = random_text(rng, 1 + rng() % 300, alphabet);
      const size_t chunk = 1 + rng() % 9;
      testing_matcher::ChunkedMatcher rows(&pattern, tarnik::Input(in), chunk);
      Interpreted interp(&pattern, tarnik::Input(in), chunk);
      EXPECT_EQ(scan_all(interp), scan_all(rows)) << regex << " on \"" << in << "\", reads of " << chunk;
    }
  }
}

// A table made by hand with what compiled ones lack: an edge from an
// accepting state to one that halts without accepting, and a TAKE of rule
// 0, which forgets the accept before it. Its size is set, while it is used,
// so that it scans over rows.
TEST(ByteRows, HandTableWithHaltingAndForgettingStates) {
  using testing_matcher::State;
  std::vector<State> states(7);
  states[0].edges = {{'a', 'a', 1}, {'b', 'b', 3}, {'x', 'x', 5}};
  states[1].take = 1;
  states[1].edges = {{'a', 'a', 2}, {'b', 'b', 1}};
  // states[2] has no edges and no accept: its one word is HALT.
  states[3].take = 2;  // made TAKE 0 below
  states[3].edges = {{'b', 'b', 4}, {'a', 'a', 1}};
  states[4].take = 3;
  states[5].take = 4;
  states[5].edges = {{'y', 'y', 6}};
  states[6].edges = {{'z', 'z', 5}, {'a', 'a', 1}};
  testing_matcher::TablePattern table(states);
  using Opcode = tarnik::Pattern::Opcode;
  std::replace(table.code.begin(), table.code.end(), Opcode(0xFE000002), Opcode(0xFE000000));
  table->code_size = static_cast<uint32_t>(table.code.size());
  std::mt19937 rng(5);
  for (int round = 0; round < 200; ++round) {
    const std::string in = random_text(rng, rng() % 40, "abxyz");
    const size_t chunk = 1 + rng() % 5;
    testing_matcher::ChunkedMatcher rows(table.get(), tarnik::Input(in), chunk);
    Interpreted interp(table.get(), tarnik::Input(in), chunk);
    EXPECT_EQ(scan_all(interp), scan_all(rows)) << "\"" << in << "\", reads of " << chunk;
  }
  table->code_size = 0;  // a size marks the table as the pattern's own, to be freed by it
}

// 2^13 states: the rows stop at their limit and the states beyond it are
// interpreted in the middle of a scan.
TEST(ByteRows, PastTheRowLimit) {
  tarnik::Pattern pattern("(a|b)*a(a|b){12}|c", "r");
  std::mt19937 rng(11);
  for (int round = 0; round < 3; ++round) {
    const std::string in = random_text(rng, 60000, "aab") + "c";
    testing_matcher::ChunkedMatcher rows(&pattern, tarnik::Input(in), 4096);
    Interpreted interp(&pattern, tarnik::Input(in), 4096);
    EXPECT_EQ(scan_all(interp), scan_all(rows)) << "round " << round;
  }
}

// One matcher, two patterns installed in turn before each scan, as the
// scanners with two start conditions do; and a copy made mid-input.
TEST(ByteRows, PatternsSwappedBetweenScans) {
  tarnik::Pattern words("[a-z]+|.", "r");
  tarnik::Pattern digits("[0-9]+|[a-z]|.", "r");
  std::mt19937 rng(3);
  const std::string in = random_text(rng, 5000, "ab12 ");
  auto run = [&](tarnik::Matcher& m) {
    std::string out;
    for (int i = 0; i < 100000; ++i) {
      m.set_pattern(i % 3 == 0 ? digits : words);
      size_t rule = m.match(tarnik::Matcher::scan_method);
      out += std::to_string(rule) + ":" + std::string(m.text, m.length) + " ";
      if (rule == 0 && m.next_char() == -1) break;
    }
    return out;
  };
  testing_matcher::ChunkedMatcher rows(&words, tarnik::Input(in), 100);
  Interpreted interp(&words, tarnik::Input(in), 100);
  EXPECT_EQ(run(interp), run(rows));
  // The copy has the search data of the pattern but no rows yet; it reads
  // on where the first matcher's one read of 100 bytes stopped.
  testing_matcher::ChunkedMatcher first(&words, tarnik::Input(in), 100);
  first.match(tarnik::Matcher::scan_method);
  std::unique_ptr<tarnik::Matcher> copy(first.clone());
  const std::string rest = in.substr(100);
  Interpreted fresh(&words, tarnik::Input(rest), 1 << 20);
  EXPECT_EQ(run(fresh), run(*copy));
}

// Everything a scan leaves in the public fields, as one line.
std::string fields(tarnik::Matcher& m, size_t rule) {
  return std::to_string(rule) + "@" + std::to_string(m.shifted_total + (m.text - m.buffer)) + "+" +
         std::to_string(m.length) + " p" + std::to_string(m.position) + " c" + std::to_string(m.current) +
         " v" + std::to_string(m.previous) + " a" + std::to_string(m.accepted) + " h" +
         std::to_string(m.held) + " l" + std::to_string(m.lookahead.size()) + " b" +
         std::to_string(m.boundary_tested) + " i" + std::to_string(m.indent_measured) + "," +
         std::to_string(m.indent_col) + "," + std::to_string(m.indent_pos) + " d" +
         std::to_string(m.pending_dedents) + "\n";
}

// Patterns of byte edges only (scanned over rows; more than the matcher
// keeps rows for) and ones with lookahead,
// word boundaries, indentation and line anchors (interpreted), which leave
// lookahead entries, per-attempt flags and dedents behind them.
const char* const mixed_regexes[] = {
    "[a-z]+|[0-9]+|\\s|.",
    "[a-z]+[0-9]*|\\n+|.",
    "[0-9]+|[a-z]|\\s+",
    "a+|b+|z+|.|\\n",
    "[ab]+1?|[^ab]",
    "[^ \\n]+|[ ]+|\\n",
    "[a-z]+(?=[0-9])|[a-z]|[0-9]+|.",
    "\\b[a-z]+\\b|[a-z]|.",
    "^[ ]*\\i|^[ ]*\\j|[a-z]+|\\n|.",
    "(?m)^[a-z]+|$|.",
};

// Between scans the client does one of these, picked by the same random
// sequence for both matchers: the matcher that scans over rows must give
// what the interpreter gives after each.
std::string meddled_scans(tarnik::Matcher& m, unsigned seed, const std::deque<tarnik::Pattern>& patterns) {
  std::mt19937 rng(seed);
  std::list<std::string> places;  // inputs and in-place buffers, alive as long as the matcher
  std::string out;
  for (int guard = 0; guard < 3000; ++guard) {
    const unsigned pick = rng() % 24;
    switch (pick) {
      case 0: out += "t" + std::to_string(std::string(m.terminated_text()).size()); break;
      case 1: out += "n" + std::to_string(m.next_char()); break;
      case 2:
        // Gives back the match's last byte (the held one put back first).
        if (m.length > 0) {
          if (m.held != 0) {
            m.text[m.length] = static_cast<char>(m.held);
            m.held = 0;
          }
          m.length -= 1;
          m.current = m.position = static_cast<size_t>(m.text - m.buffer) + m.length;
        }
        break;
      case 3: m.pending_dedents = 1 + rng() % 2; break;
      case 4:
      case 5:
      case 6: {
        const size_t k = rng() % patterns.size();
        out += "s" + std::to_string(k);
        m.set_pattern(patterns[k]);
        break;
      }
      case 7: {
        const size_t k = rng() % 2;
        out += "r" + std::to_string(k);
        m.set_pattern(std::string(mixed_regexes[k]));  // compiled anew
        break;
      }
      case 8: out += "f" + std::to_string(m.match(tarnik::Matcher::find_method)); break;
      case 9: {
        places.push_back(random_text(rng, rng() % 40, "ab1 \n\n") + "#");
        std::string& place = places.back();
        m.adopt_buffer(&place[0], place.size());
        break;
      }
      case 10:
        if (rng() % 4 == 0) {
          places.push_back(random_text(rng, rng() % 60, "ab12  \n"));
          m.set_input(tarnik::Input(places.back()));
        }
        break;
      default: break;
    }
    const size_t rule = m.match(tarnik::Matcher::scan_method);
    out += fields(m, rule);
    if (rule == 0 && m.next_char() == -1 && rng() % 3 != 0) break;
  }
  return out;
}

// The first line where two transcripts differ, with the line before it.
std::string first_difference(const std::string& expected, const std::string& got) {
  size_t at = 0, line = 1, before = 0;
  while (at < expected.size() && at < got.size() && expected[at] == got[at]) {
    if (expected[at] == '\n') {
      ++line;
      before = at + 1;
    }
    ++at;
  }
  if (at == expected.size() && at == got.size()) return "";
  auto line_of = [](const std::string& s, size_t from) { return s.substr(from, s.find('\n', from) - from); };
  const size_t prior = expected.rfind('\n', before >= 2 ? before - 2 : 0);
  return "line " + std::to_string(line) + " after \"" +
         (before == 0 ? std::string() : line_of(expected, prior == std::string::npos || before < 2 ? 0 : prior + 1)) +
         "\": expected \"" + line_of(expected, before) + "\", got \"" + line_of(got, before) + "\"";
}

// A caller's pattern destroyed and made anew in the same place, installed
// again in one matcher: the rows and the search data of the old one must
// not be taken for the new one's, though the address (and often the
// table's) is the same.
TEST(ByteRows, PatternsMadeAnewAtTheSameAddress) {
  alignas(tarnik::Pattern) unsigned char place[sizeof(tarnik::Pattern)];
  tarnik::Matcher reused;
  const std::string in = "abcdefghijklmnopqrst abcabc tsrq";
  for (int i = 0; i < 40; ++i) {
    const char c = static_cast<char>('a' + i % 20), d = static_cast<char>('a' + (i * 7 + 3) % 20);
    const std::string regex = std::string("(") + c + "|" + d + ")+|[a-z]";
    tarnik::Pattern* p = new (place) tarnik::Pattern(regex, "r");
    for (int method : {tarnik::Matcher::scan_method, tarnik::Matcher::find_method}) {
      tarnik::Matcher fresh(p, tarnik::Input(in));
      reused.set_pattern(p);
      reused.set_input(tarnik::Input(in));
      std::string want, got;
      for (tarnik::Matcher* m : {&fresh, &reused}) {
        std::string& out = m == &fresh ? want : got;
        while (size_t rule = m->match(method))
          out += std::to_string(rule) + ":" + std::string(m->text, m->length) + " ";
      }
      EXPECT_EQ(want, got) << regex << ", method " << method;
    }
    p->~Pattern();
  }
}

TEST(ByteRows, ClientsChangingTheMatcherBetweenScans) {
  std::deque<tarnik::Pattern> patterns;  // not movable: a deque keeps them in place
  for (const char* regex : mixed_regexes) patterns.emplace_back(regex, "r");
  std::mt19937 rng(23);
  for (int round = 0; round < 60; ++round) {
    const std::string in = random_text(rng, rng() % 500, "abz019  \t\n\n");
    const size_t chunk = 1 + rng() % 16;
    const tarnik::Pattern& first = patterns[round % 2];
    const unsigned seed = static_cast<unsigned>(rng());
    testing_matcher::ChunkedMatcher rows(&first, tarnik::Input(in), chunk);
    Interpreted interp(&first, tarnik::Input(in), chunk);
    EXPECT_EQ("", first_difference(meddled_scans(interp, seed, patterns), meddled_scans(rows, seed, patterns)))
        << "round " << round << " on \"" << in << "\", reads of " << chunk;
  }
}

// A scanner on the yyFlexLexer interface that reads at most `chunk` bytes
// at a time and logs every token (rule, text, line) and echoed byte; some
// of its actions terminate the text or read a byte on. Its matcher is the
// scaffold's own, which scans inline, or one that takes the interpreter's
// way on every call.
class Logged : public tarnik::FlexLexer<tarnik::Matcher> {
 public:
  class Interpreted : public tarnik::FlexLexer<tarnik::Matcher>::Matcher {
   public:
    template <class... A>
    explicit Interpreted(A&&... a) : Matcher(std::forward<A>(a)...) {
      interpreter_marks = false;
    }
    size_t match(int method) override { return match_method_run(method, call_start); }
  };

  Logged(const tarnik::Pattern& p, const std::string& in, size_t chunk_size, bool interpreted,
         bool meddling)
      : FlexLexer(tarnik::Input(in)), pattern(p), chunk(chunk_size), meddle(meddling) {
    if (interpreted) {
      matcher = new Interpreted(&pattern, this->in, nullptr);
      matcher->lexer = this;
    }
  }
  int yylex() override {
    const tarnik::Pattern* const conditions[] = {&pattern};
    return tarnik::scaffold::run(
        *this, conditions, nullptr,
        [&](int, size_t rule) {
          log += std::to_string(rule) + ":" + std::string(matcher->text, matcher->length) + "@" +
                 std::to_string(matcher->line_number()) + " ";
          // Actions that change the matcher between scans: a text made a C
          // string (a held byte) and a byte taken past the match.
          ++tokens;
          if (meddle && tokens % 3 == 0) log += std::to_string(std::string(matcher->terminated_text()).size());
          if (meddle && tokens % 5 == 0) log += "+" + std::to_string(matcher->next_char());
          return false;
        },
        [&] { log += "end"; });
  }
  size_t read_input(char* buf, size_t max) override {
    return FlexLexer::read_input(buf, std::min(max, chunk));
  }
  void write_output(const char* text, size_t len) override { log += "<" + std::string(text, len) + ">"; }

  const tarnik::Pattern& pattern;
  size_t chunk;
  bool meddle;
  std::string log;
  int tokens = 0;
};

std::string scanned(const tarnik::Pattern& pattern, const std::string& in, size_t chunk, bool interpreted) {
  Logged lexer(pattern, in, chunk, interpreted, true);
  lexer.yylex();
  return lexer.log;
}

// The same in place: the bytes and a last byte that is not NUL, which the
// scan must leave as it was (the actions here leave the text alone).
std::string scanned_in_place(const tarnik::Pattern& pattern, const std::string& in, bool interpreted) {
  std::vector<char> place(in.begin(), in.end());
  place.push_back('#');
  Logged lexer(pattern, "", 1, interpreted, false);
  lexer.buffer(place.data(), place.size());
  lexer.yylex();
  EXPECT_EQ('#', place.back());
  EXPECT_TRUE(std::equal(in.begin(), in.end(), place.begin()));
  return lexer.log;
}

TEST(ByteRows, ScannerLoopAgreesWithTheInterpreter) {
  const char* regexes[] = {
      "(?m)((?:\\r?\\n))|((?:[^\\x09\\x0a\\x0d\\x20])+)|(.)",
      "[a-z]+|[0-9]+|\\s",
      "ab|abcd|b+c?",  // accepting states followed by ones that do not accept
      "x(yz)*|xy|\\x00+",
      "[\\x80-\\xff]+|\\xff\\x00|\\n",
      "a*",
  };
  const std::string alphabet("abcdxyz09 \t\r\n\x80\xff\0\0", 18);
  std::mt19937 rng(17);
  for (const char* regex : regexes) {
    tarnik::Pattern pattern(regex, "r");
    for (int round = 0; round < 20; ++round) {
      const std::string in = random_text(rng, rng() % 400, alphabet);
      const size_t chunk = 1 + rng() % 12;
      EXPECT_EQ(scanned(pattern, in, chunk, true), scanned(pattern, in, chunk, false))
          << regex << " on a random input of " << in.size() << " bytes, reads of " << chunk;
      EXPECT_EQ(scanned_in_place(pattern, in, true), scanned_in_place(pattern, in, false))
          << regex << " in place on " << in.size() << " bytes";
    }
  }
  // Past the row limit, states run through the interpreter inside a token.
  tarnik::Pattern wide("(a|b)*a(a|b){12}|c", "r");
  const std::string in = random_text(rng, 30000, "aab") + "c";
  EXPECT_EQ(scanned(wide, in, 4096, true), scanned(wide, in, 4096, false));
}

// A scanner with one start condition per pattern of mixed_regexes, whose
// actions switch conditions (more of them than the matcher keeps rows
// for), give bytes back, terminate the text, read on, and now and then
// hand the lexer a new in-place buffer, all picked by one random sequence.
class Switching : public tarnik::FlexLexer<tarnik::Matcher> {
 public:
  Switching(const std::deque<tarnik::Pattern>& p, const std::string& in, unsigned seed, bool interpreted)
      : FlexLexer(tarnik::Input(in)), patterns(p), rng(seed) {
    if (interpreted) {
      matcher = new Logged::Interpreted(&patterns[0], this->in, nullptr);
      matcher->lexer = this;
    }
  }
  int yylex() override {
    const tarnik::Pattern* const conditions[] = {&patterns[0], &patterns[1], &patterns[2], &patterns[3],
                                                 &patterns[4], &patterns[5], &patterns[6], &patterns[7],
                                                 &patterns[8], &patterns[9]};
    return tarnik::scaffold::run(
        *this, conditions, nullptr,
        [&](int condition, size_t rule) {
          tarnik::Matcher& m = *matcher;
          log += std::to_string(condition) + "/" + std::to_string(rule) + ":" + std::string(m.text, m.length) +
                 "@" + std::to_string(m.line_number()) + " ";
          if (rng() % 3 == 0) start_condition = static_cast<int>(rng() % 11);  // 10 is out of range
          switch (rng() % 12) {
            case 0: log += std::to_string(std::string(m.terminated_text()).size()); break;
            case 1: log += "+" + std::to_string(m.next_char()); break;
            case 2:
              if (m.held == 0 && m.length > 1) {
                m.length -= 1;
                m.current = m.position = static_cast<size_t>(m.text - m.buffer) + m.length;
              }
              break;
            case 3:
              if (rng() % 8 == 0) {
                places.push_back(random_text(rng, rng() % 50, "ab19 \n") + "#");
                buffer(&places.back()[0], places.back().size());
              }
              break;
            default: break;
          }
          return false;
        },
        [&] { log += "end"; });
  }
  void write_output(const char* text, size_t len) override { log += "<" + std::string(text, len) + ">"; }

  const std::deque<tarnik::Pattern>& patterns;
  std::mt19937 rng;
  std::list<std::string> places;
  std::string log;
};

TEST(ByteRows, ScannerSwitchingConditionsAgreesWithTheInterpreter) {
  std::deque<tarnik::Pattern> patterns;
  for (const char* regex : mixed_regexes) patterns.emplace_back(regex, "r");
  std::mt19937 rng(29);
  for (int round = 0; round < 40; ++round) {
    const std::string in = random_text(rng, rng() % 600, "abz019  \t\n\n");
    const unsigned seed = static_cast<unsigned>(rng());
    Switching interp(patterns, in, seed, true), rows(patterns, in, seed, false);
    interp.yylex();
    rows.yylex();
    EXPECT_EQ(interp.log, rows.log) << "round " << round << " on \"" << in << "\"";
  }
}

}  // namespace

namespace {

// Openers whose closers seldom or never come: runs that read far past
// their last accept and fail, whose paths later runs meet (and are cut
// short at). The transcripts must be those of the interpreter without
// marks, however the runs start, and whatever the client does between
// scans.
const char* const opener_regexes[] = {
    "(?ms)((?:<\\?[\\x00-\\xff]*?\\?>))|((?:<!--[\\x00-\\xff]*?-->))|((?:<[^/][^>]*?/>))|"
    "((?:<[^/][^/]*?>))|((?:</[\\x00-\\xff]+?>))|([\\x00-\\xff])",
    "\"[^\"]*\"|[a-z]+|.|\\n",
    "/\\*([^*]|\\*+[^*/])*\\*+/|/|\\*|[a-z]+|.|\\n",
    "<[^>]*>|[^<]+|<",
    "a[a-z]*z|a|[b-y]+|\\n",
    "(ab)*c|ab|a|b|.",
    // Tests and lookahead: scanned by the interpreter, which keeps marks of
    // its own where no test of the match's start or indentation is ahead.
    "(?m)^a|<[^>]*>|.|\\n",
    "\\bx[a-z]*|\"[^\"]*\"|[a-z]+|.|\\n",
    "(?m)<!--[\\x00-\\xff]*?-->|<[^>]*$|\\bab\\b|.|\\n",
    "/\\*([^*]|\\*+[^*/])*\\*+/(?=\\s)|[a-z]+\\B|.|\\n",
    "(?m)^[ ]*\\i|^[ ]*\\j|<[^>]*>|[a-z]+|\\n|.",
    "\\<a[^z]*z|\\>|<[^>]*>(?=x)|.|\\n",
};

std::string opener_text(std::mt19937& rng, size_t n) {
  static const char* const pieces[] = {"<", "<!--", "<![CDATA[", "</", "<?", "\"", "/*", "*", "a", "ab",
                                       "xyz", " ", "\n", "-", "--", "?", "!", std::string("\0", 1).c_str()};
  std::string s;
  while (s.size() < n) {
    const unsigned pick = rng() % 40;
    // Closers are rare, so that most openers fail far on.
    if (pick == 0) s += ">";
    else if (pick == 1) s += "-->";
    else if (pick == 2) s += "z";
    else if (pick == 3) s += "c";
    else if (pick == 4) s.push_back('\0');
    else s += pieces[pick % 17];
  }
  return s;
}

// A run cut short at a mark never reaches the states whose lookahead words
// would grow the lookahead scratch list, so its size is left out.
std::string without_lookahead_size(const std::string& transcript) {
  return std::regex_replace(transcript, std::regex(" l[0-9]+ "), " ");
}

TEST(ByteRows, FailedRunsCutShortAgreeWithTheInterpreter) {
  std::deque<tarnik::Pattern> patterns;
  for (const char* regex : opener_regexes) patterns.emplace_back(regex, "r");
  std::mt19937 rng(41);
  for (int round = 0; round < 96; ++round) {
    const tarnik::Pattern& pattern = patterns[round % patterns.size()];
    const std::string in = opener_text(rng, 200 + rng() % 3000);
    const size_t chunk = round % 3 == 0 ? 100000 : 1 + rng() % 300;
    const std::string where = std::string(opener_regexes[round % patterns.size()]) + ", round " +
                              std::to_string(round) + ", reads of " + std::to_string(chunk);
    testing_matcher::ChunkedMatcher rows(&pattern, tarnik::Input(in), chunk);
    Interpreted interp(&pattern, tarnik::Input(in), chunk);
    EXPECT_EQ("", first_difference(scan_all(interp), scan_all(rows))) << where;
    EXPECT_EQ(scanned(pattern, in, chunk, true), scanned(pattern, in, chunk, false)) << where;
    EXPECT_EQ(scanned_in_place(pattern, in, true), scanned_in_place(pattern, in, false)) << where;
    const unsigned seed = static_cast<unsigned>(rng());
    testing_matcher::ChunkedMatcher meddled_rows(&pattern, tarnik::Input(in), chunk);
    Interpreted meddled_interp(&pattern, tarnik::Input(in), chunk);
    EXPECT_EQ("", first_difference(without_lookahead_size(meddled_scans(meddled_interp, seed, patterns)),
                                   without_lookahead_size(meddled_scans(meddled_rows, seed, patterns))))
        << where;
  }
}

}  // namespace

namespace {

// States that loop on every byte but at most three (and NUL), which the
// row scan passes over sixteen bytes at a time: entered from accepting and
// from other states, themselves accepting or not, left by each of their
// bytes, by NUL bytes of the input and by the end of a read, with runs
// shorter and longer than a vector step.
TEST(ByteRows, LoopsPassedOverAgreeWithTheInterpreter) {
  const char* regexes[] = {
      "/\\*([^*]|\\*+[^*/])*\\*+/|//[^\\n]*|#[^\\n]*|/|\\*|[a-z]+|.|\\n",
      "\"([^\"\\\\\\n]|\\\\.)*\"|[a-z]+|.|\\n",
      "a[^\\n]*|[^a]",             // an accepting loop entered from the start
      "ab[^x]*x|a|b|.|\\n",        // a loop entered from an accepting state
      "q[\\x01-\\xff]*|.|\\n",     // a loop left by NUL alone
      "x[^yz\\n]*[yz]|x|.|\\n",
  };
  const std::string pieces[] = {"/*", "*/", "**", "*", "//", "\"", "\\\"", "\\", "#", "ab", "a", "q",
                                "x",  "y",  "z",  "\n", std::string(1, '\0')};
  std::mt19937 rng(43);
  for (const char* regex : regexes) {
    tarnik::Pattern pattern(regex, "r");
    for (int round = 0; round < 30; ++round) {
      std::string in;
      while (in.size() < 50 + rng() % 1500) {
        // Long stretches of one filler byte between the bytes that matter.
        const char fill = "c b"[rng() % 3];
        in.append(rng() % 40, fill);
        in += pieces[rng() % (sizeof pieces / sizeof pieces[0])];
      }
      const size_t chunk = round % 4 == 0 ? 100000 : 1 + rng() % 40;
      const std::string where = std::string(regex) + ", round " + std::to_string(round) + ", reads of " +
                                std::to_string(chunk);
      testing_matcher::ChunkedMatcher rows(&pattern, tarnik::Input(in), chunk);
      Interpreted interp(&pattern, tarnik::Input(in), chunk);
      EXPECT_EQ("", first_difference(scan_all(interp), scan_all(rows))) << where;
      EXPECT_EQ(scanned(pattern, in, chunk, true), scanned(pattern, in, chunk, false)) << where;
      EXPECT_EQ(scanned_in_place(pattern, in, true), scanned_in_place(pattern, in, false)) << where;
    }
  }
}

}  // namespace

