// The compilation road: the option string, the fixed order in which the
// stages run (parse, start state, DFA, predict analysis, Graphviz, edge
// merging, encoding, source export, pool release), the queries over the
// top-level alternatives, and the stopwatch that times the stages.
#include <sys/time.h>

#include <string>
#include <utility>

#include "stopwatch.h"
#include "tarnik/pattern"

namespace tarnik {

namespace {

bool is_space(unsigned char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// Skips the optional '=' after an option letter.
const unsigned char* skip_equals(const unsigned char* s) { return *s == '=' ? s + 1 : s; }

// Calls take(begin, end) for each non-empty token of the value that starts at
// s and runs to the next ';' or the end; returns where the value ends.
template <class Separator, class Take>
const unsigned char* for_each_token(const unsigned char* s, Separator is_separator, Take take) {
  while (*s != '\0' && *s != ';') {
    const unsigned char* begin = s;
    while (*s != '\0' && *s != ';' && !is_separator(*s))
      ++s;
    if (s > begin)
      take(std::string(begin, s));
    if (*s != '\0' && *s != ';')
      ++s;
  }
  return s;
}

}  // namespace

float stopwatch_lap_between(const Stopwatch& from, const Stopwatch& to) {
  float micros = static_cast<float>(to.microseconds - from.microseconds);
  float lap = static_cast<float>((to.seconds - from.seconds) * 1000.0 + micros / 1000.0);
  if (lap < 0)
    lap += 60000.0;
  return lap;
}

void stopwatch_start(Stopwatch& t) {
  timeval now;
  gettimeofday(&now, nullptr);
  t.seconds = now.tv_sec;
  t.microseconds = now.tv_usec;
}

float stopwatch_lap(Stopwatch& t) {
  Stopwatch now;
  stopwatch_start(now);
  float lap = stopwatch_lap_between(t, now);
  t = now;
  return lap;
}

void Pattern::read_options(const char* opts) {
  // f, n and z keep what they hold: only the flags and e are reset.
  options.b = options.i = options.m = options.o = options.p = false;
  options.q = options.r = options.s = options.w = options.x = false;
  options.e = '\\';
  if (opts == nullptr)
    return;
  const unsigned char* s = reinterpret_cast<const unsigned char*>(opts);
  while (*s != '\0') {
    switch (*s++) {
      case 'b': options.b = true; break;
      case 'i': options.i = true; break;
      case 'm': options.m = true; break;
      case 'o': options.o = true; break;
      case 'p': options.p = true; break;
      case 'q': options.q = true; break;
      case 'r': options.r = true; break;
      case 's': options.s = true; break;
      case 'w': options.w = true; break;
      case 'x': options.x = true; break;
      case 'e':
        // The byte after the letter is the escape character, even a letter;
        // ';' or the end means none.
        s = skip_equals(s);
        if (*s == ';' || *s == '\0')
          options.e = 256;
        else
          options.e = *s++;
        break;
      case 'f':
      case 'n':
        // A token with a '.' is a file name, any other is the name.
        s = for_each_token(
            skip_equals(s), [](unsigned char c) { return c == ',' || is_space(c); },
            [this](std::string token) {
              if (token.find('.') != std::string::npos)
                options.f.push_back(std::move(token));
              else
                options.n = std::move(token);
            });
        break;
      case 'z':
        // A ',' belongs to the path; the last token counts.
        s = for_each_token(skip_equals(s), is_space,
                           [this](std::string token) { options.z = std::move(token); });
        break;
      default:
        break;
    }
  }
}

void Pattern::initialize(const char* opts, const Pred* pred) {
  read_options(opts);
  code_size = 0;
  prefix_len = 0;
  min_len = 0;
  one_string = false;
  if (code != nullptr || fsm != nullptr) {
    if (pred != nullptr)
      load_predict_table(pred);
    return;
  }
  try {
    PosSet start;
    FollowMap follow;
    ModifierMap modifiers;
    LookaheadMap lookahead;
    parse_regex(start, follow, modifiers, lookahead);
    // The root stays null when no alternative is a plain string.
    DfaState* start_state = states.new_state(trie.root, start);
    build_dfa(start_state, follow, modifiers, lookahead);
    finalize(start_state);
    states.release();
  } catch (...) {
    // An exception after encoding would otherwise leave the table behind:
    // the destructor does not run for a constructor that throws.
    clear();
    throw;
  }
}

void Pattern::finalize(DfaState* start) {
  Stopwatch watch;
  stopwatch_start(watch);
  analyze_prefix(start);
  write_graphviz(start);  // sees the edges before merging
  merge_edges(start);
  encode_opcodes(start);
  finalize_ms = stopwatch_lap(watch);
  // Both read the state indexes that the encoder assigned.
  write_fsm_code(start);
  write_opcode_table();
}

size_t Pattern::alternative_count() const { return alt_ends.size(); }

std::string Pattern::alternative_text(unsigned n) const {
  if (n == 0)
    return regex;
  if (n > alt_ends.size())
    return std::string();
  size_t end = alt_ends[n - 1];
  size_t begin = n == 1 ? 0 : static_cast<size_t>(alt_ends[n - 2]) + 1;
  if (end > regex.size())
    end = regex.size();
  if (begin > end)
    return std::string();
  return regex.substr(begin, end - begin);
}

}  // namespace tarnik
