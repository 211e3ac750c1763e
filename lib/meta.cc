// Meta tests and indentation: the conditions behind meta edges (word
// boundaries at the match start and here, line and buffer anchors), the
// measuring of a line's indentation column, and the list of indentation
// stops, which every run brings up to date: a deeper line adds a stop, a
// shallower one removes stops and leaves one dedent pending for each, to be
// reported as empty matches of the rule behind a DED edge.
#include <utility>

#include "byte_classes.h"
#include "tarnik/matcher"

namespace tarnik {

using byte_classes::is_word;

bool Matcher::meta_holds(int meta, int c0, int c1, bool bol) {
  if (meta == Pattern::BOB) return previous == no_previous;
  if (meta == Pattern::EOB) return c1 == -1;
  boundary_tested = true;
  // The first byte of the attempt's text; none at the end of the input.
  const size_t first_at = static_cast<size_t>(text - buffer) + length;
  const bool first_word = first_at < end && is_word(static_cast<unsigned char>(buffer[first_at]));
  switch (meta) {
    case Pattern::NWB: return is_word(previous) == first_word;
    case Pattern::NWE: return is_word(c0) == is_word(c1);
    case Pattern::BWB: return !is_word(previous) && (options.W || first_word);
    case Pattern::EWB: return is_word(previous) && !first_word;
    case Pattern::BWE: return !is_word(c0) && is_word(c1);
    case Pattern::EWE: return (is_word(c0) || options.W) && !is_word(c1);
    case Pattern::BOL: return bol;
    case Pattern::EOL:
      if (c1 == -1 || c1 == '\n') return true;
      if (c1 != '\r') return false;
      // "\r\n" ends a line too: look at the byte after, reading it if needed.
      if (position >= end && !refill()) return false;
      return buffer[position] == '\n';
    default: return false;
  }
}

// Counts the columns from the start of the attempt up to the character just
// read; a second measurement in one attempt goes on where the first ended.
// A tab moves to the next multiple of T (T = 0 sets the column back to 0).
static void measure(const char* buffer, size_t& pos, size_t upto, size_t& col, unsigned tab) {
  uint64_t c = col;
  for (; pos + 1 < upto; ++pos) {
    if (buffer[pos] == '\t')
      c += ((static_cast<uint64_t>(tab) - 1) & ~c) + 1;
    else
      c += 1;
  }
  col = static_cast<size_t>(c);
}

bool Matcher::indent_holds() {
  indent_measured = true;
  measure(buffer, indent_pos, position, indent_col, options.T);
  return indent_col > 0 && (stops.empty() || indent_col > stops.back());
}

bool Matcher::dedent_holds() {
  indent_measured = true;
  measure(buffer, indent_pos, position, indent_col, options.T);
  return !stops.empty() && stops.back() > indent_col;
}

bool Matcher::update_indent(bool bol) {
  if (indent_measured && accepted != negative_match) {
    const size_t col = indent_col;
    if (col > 0 && (stops.empty() || stops.back() < col)) {
      stops.push_back(col);
    } else if (!stops.empty() && stops.back() > col) {
      while (!stops.empty() && stops.back() > col) {
        stops.pop_back();
        ++pending_dedents;
      }
      // A dedent to a column between two stops moves the inner one there.
      if (!stops.empty()) stops.back() = col;
    }
  }
  if (pending_dedents == 0) return false;
  if (indent_col == 0 && bol) {
    pending_dedents += stops.size();
    stops.clear();
    return true;
  }
  --pending_dedents;
  return false;
}

void Matcher::save_stops() {
  stop_stack.emplace_back();
  std::swap(stop_stack.back(), stops);
}

void Matcher::restore_stops() {
  if (stop_stack.empty()) return;
  std::swap(stop_stack.back(), stops);
  stop_stack.pop_back();
}

}  // namespace tarnik
