// The regex compiler check: fuzzed regex text compiled under a fuzzed option
// string, once with option r on and once with it off. Without r only the
// length and complexity limits (codes 16 and 17) may throw; with r any
// error may, and when nothing is thrown both compilations give the same
// table. Every table must be well formed: each edge's target and each FAR
// operand lies inside it, and each state reached covers all 256 bytes.
//
// A compilation that runs over its budget (budget.h) is left unchecked.
//
// Input layout: one byte giving the length of the option string (taken
// modulo 24), the option bytes, then the regex text (NUL bytes included).
// The letters f and n (output files), w (echo to stderr) and r are removed
// from the option string.
#pragma once
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "budget.h"
#include "fuzz_bytes.h"
#include "tarnik/pattern"

namespace tarnik_fuzz {

namespace regex_detail {

typedef tarnik::Pattern::Opcode Opcode;

// A byte edge has hi >= lo (the edge for byte FF alone starts with FF, as a
// FAR word does); every other word has bits 23-16 below bits 31-24.
inline bool byte_edge(Opcode w) { return ((w >> 16) & 0xFF) >= (w >> 24); }
inline bool far_word(Opcode w) { return (w >> 24) == 0xFF && !byte_edge(w); }
inline bool action_word(Opcode w) { return (w >> 24) >= 0xFB && (w >> 24) <= 0xFE && !byte_edge(w); }
inline bool meta_edge(Opcode w) { return (w & 0x00FF0000) == 0 && (w >> 24) >= 0x01 && (w >> 24) <= 0x0D; }

// The target of the edge at `at`, or an empty string and `target` set.
inline std::string edge_target(const Opcode* code, size_t size, size_t at, size_t* target) {
  size_t index = code[at] & 0xFFFF;
  if (index == 0xFFFF) {
    *target = SIZE_MAX;
    return "";
  }
  if (index == 0xFFFE) {
    if (at + 1 >= size || !far_word(code[at + 1])) return "edge to FAR without a FAR word";
    index = code[at + 1] & 0xFFFFFF;
  }
  if (index >= size) return "edge target " + std::to_string(index) + " outside the table";
  *target = index;
  return "";
}

// Walks every state reachable from word 0 the way the matcher does: action
// words, then meta edges (with their FAR words), then byte edges up to the
// one that covers byte 255.
inline std::string check_table(const Opcode* code, size_t size) {
  if (code == nullptr || size == 0) return "no table";
  std::vector<char> seen(size, 0);
  std::vector<size_t> todo(1, 0);
  seen[0] = 1;
  while (!todo.empty()) {
    size_t at = todo.back();
    todo.pop_back();
    size_t state = at;
    while (at < size && action_word(code[at])) ++at;
    auto follow = [&](size_t word) -> std::string {
      size_t target = 0;
      std::string e = edge_target(code, size, word, &target);
      if (!e.empty() || target == SIZE_MAX) return e;
      if (!seen[target]) {
        seen[target] = 1;
        todo.push_back(target);
      }
      return "";
    };
    for (; at < size; ++at) {
      Opcode w = code[at];
      if (far_word(w)) continue;  // the operand of the edge before
      if (!meta_edge(w)) break;
      std::string e = follow(at);
      if (!e.empty()) return e + " (state " + std::to_string(state) + ")";
    }
    if (at < size && code[at] == 0x00FFFFFF) continue;  // HALT
    // Byte edges: the matcher takes the first that holds, so together they
    // must cover 0..255 before anything else comes.
    bool covered[256] = {};
    size_t left = 256;
    for (; at < size && left > 0; ++at) {
      Opcode w = code[at];
      if (far_word(w)) continue;
      if (!byte_edge(w)) return "state " + std::to_string(state) + " ends before covering every byte";
      for (unsigned c = w >> 24; c <= ((w >> 16) & 0xFF); ++c)
        if (!covered[c]) {
          covered[c] = true;
          --left;
        }
      std::string e = follow(at);
      if (!e.empty()) return e + " (state " + std::to_string(state) + ")";
    }
    if (left > 0) return "state " + std::to_string(state) + " runs off the table";
  }
  return "";
}

struct Outcome {
  bool over_budget = false;
  bool thrown = false;
  int code = -1;
  std::vector<Opcode> table;
  std::string failed;
};

}  // namespace regex_detail

// Compiles into p within the compilation budget (budget.h): false when the
// budget ran out, p then empty. The compiler's errors pass through.
inline bool compile_within_budget(std::unique_ptr<tarnik::Pattern>& p, const std::string& regex,
                                  const char* options) {
  BudgetScope budget;
  try {
    p.reset(new tarnik::Pattern(regex, options));
  } catch (const std::bad_alloc&) {
    if (!budget.exceeded()) throw;
    return false;
  }
  return true;
}

namespace regex_detail {

inline Outcome compile(const std::string& regex, const std::string& options) {
  Outcome out;
  std::unique_ptr<tarnik::Pattern> p;
  try {
    if (!compile_within_budget(p, regex, options.c_str())) {
      out.over_budget = true;
      return out;
    }
  } catch (const tarnik::regex_error& e) {
    out.thrown = true;
    out.code = e.code;
    // The excerpt may hold newlines of the regex: only the frame is checked.
    std::string what = e.what();
    if (e.code < 0 || e.code > 18) out.failed = "error code " + std::to_string(e.code);
    else if (what.compare(0, 27, "error in regex at position ") != 0 || what.back() != '\n')
      out.failed = "message is not framed";
    return out;
  }
  if (!p->options.f.empty()) {
    out.failed = "an output file was named";
    return out;
  }
  out.failed = check_table(p->code, p->code_size);
  if (!out.failed.empty()) return out;
  out.table.assign(p->code, p->code + p->code_size);
  size_t n = p->alternative_count();
  for (unsigned k = 0; k <= n + 1; ++k)
    if (p->alternative_text(k).size() > regex.size()) {
      out.failed = "alternative_text longer than the regex";
      return out;
    }
  return out;
}

}  // namespace regex_detail

// True when the regex text holds a repeat count from 256 to 65535 ("{n",
// "{n,m"). Such a count copies its atom hundreds of times, and the DFA of
// those copies can be large and still within every limit ("a{3,}?.{1930}":
// 1.9 million states of some 640 positions, minutes to build): correct
// and slow, which tells the fuzzer nothing new, so both compiler checks
// leave these to the ordinary tests. Counts above 65535 are refused by the
// parser at once and stay in.
inline bool large_repeat(const std::string& regex) {
  auto count_at = [&](size_t& i) {
    unsigned long n = 0;
    size_t digits = 0;
    while (i < regex.size() && regex[i] >= '0' && regex[i] <= '9' && digits < 7) {
      n = n * 10 + static_cast<unsigned long>(regex[i] - '0');
      ++i;
      ++digits;
    }
    return digits != 0 && n >= 256 && n <= 0xFFFF;
  };
  for (size_t i = 0; i < regex.size(); ++i) {
    if (regex[i] != '{')
      continue;
    size_t at = i + 1;
    if (count_at(at))
      return true;
    if (at < regex.size() && regex[at] == ',') {
      ++at;
      if (count_at(at))
        return true;
    }
  }
  return false;
}

// Empty when every check holds, else what failed.
inline std::string check_regex(const uint8_t* data, size_t size) {
  using namespace regex_detail;
  FuzzBytes in(data, size);
  std::string options;
  for (char c : in.bytes(in.byte() % 24))
    if (c != 'f' && c != 'n' && c != 'w' && c != 'r' && c != 0) options += c;
  std::string regex = in.rest();
  if (large_repeat(regex))
    return "";

  // The r leads the option string: after a trailing e it would be read as
  // the escape.
  Outcome strict = compile(regex, "r" + options);
  if (!strict.failed.empty()) return failure("with r", strict.failed);
  if (strict.over_budget) return "";
  // With r the first error throws, so a throw of code 16 or 17 there had no
  // error before it, and without r the compilation takes the same path to
  // the same throw: a second run would only repeat the slowest cases, the
  // DFAs that grow to the table limit.
  if (strict.thrown && (strict.code == tarnik::regex_error::exceeds_length ||
                        strict.code == tarnik::regex_error::exceeds_limits))
    return "";
  Outcome lax = compile(regex, options);
  if (!lax.failed.empty()) return failure("without r", lax.failed);
  if (lax.over_budget) return "";
  if (lax.thrown && lax.code != tarnik::regex_error::exceeds_length &&
      lax.code != tarnik::regex_error::exceeds_limits)
    return failure("without r, code " + std::to_string(lax.code) + " was thrown");
  if (lax.thrown && !strict.thrown) return failure("with r nothing is thrown, without r code 17");
  if (!strict.thrown && strict.table != lax.table) return failure("with r the table differs");
  return "";
}

}  // namespace tarnik_fuzz
