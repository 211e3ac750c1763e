// The moves of one DFA state. A state is a set of regex positions; for each
// position the regex text at its location is read again to learn what symbols
// it matches, and its follow-map entry says where those symbols lead. The
// moves are the pairs (symbol set, position set) that result, kept pairwise
// disjoint as they are added, so that every symbol of the state leads to
// exactly one target. Accepting positions, lookahead marks and negative
// patterns set the state's accept number, heads, tails and redo flag instead.
//
// The follow map is changed in place where a result can be shared by every
// later state holding the same position: negative marking and the follow
// sets of lazy positions are each done once.
//
// A line-start test in the middle of the regex ("a\n^b", "x^a", "$\n?^")
// looks at the byte before it, which the move that consumed that byte
// knows: the move is split at '\n', and on each side the line-start tests
// it reaches are decided, each giving way to what follows it or dropping
// out. Other tests reached there (a boundary, "$") carry the knowledge on to
// the line-start tests behind them. Only the tests that no byte precedes
// are left to the matcher, whose BOL and BOB look at the start of the run,
// which is then the same place.
#include <algorithm>
#include <vector>

#include "detail/pos_nodes.h"
#include "parser_internal.h"
#include "tarnik/pattern"

namespace tarnik {

namespace {

// pos_set_within, but by lookups when a is small next to b: the follow set
// of one position is often a handful of positions while a move of a large
// state leads to hundreds, and walking those for every position of the
// state made the cost of a state grow with the square of its size.
bool follow_within(const Pattern::PosSet& a, const Pattern::PosSet& b) {
  size_t depth = 1;
  for (size_t n = b.size(); n > 1; n >>= 1)
    ++depth;
  if (a.size() * depth >= b.size())
    return pos_set_within(a, b);
  for (const Pattern::Pos& q : a)
    if (b.find(q) == b.end())
      return false;
  return true;
}

}  // namespace

void Pattern::number_lookaheads(const LookaheadMap& lookaheads) {
  LookaheadNumbers& table = lookahead_numbers_;
  table.source = &lookaheads;
  table.ranges.clear();
  table.reach.clear();
  table.alternative.clear();
  // Groups are numbered across the whole pattern: by alternative, then by
  // location within the alternative, exactly as a walk over the map would.
  uint32_t n = 0;
  for (const auto& entry : lookaheads) {
    for (const auto& range : entry.second) {
      table.ranges.push_back({range.first, range.second, n++});
      table.alternative.push_back(static_cast<uint32_t>(entry.first));
    }
  }
  table.total = n;
  std::stable_sort(table.ranges.begin(), table.ranges.end(),
                   [](const LookaheadNumbers::Range& a, const LookaheadNumbers::Range& b) {
                     return a.lo < b.lo;
                   });
  // reach[i]: the highest end among ranges 0..i, which bounds the backward
  // walk of a lookup even if ranges of different alternatives overlapped.
  uint32_t reach = 0;
  for (const auto& range : table.ranges) {
    reach = std::max(reach, range.hi);
    table.reach.push_back(reach);
  }
}

void Pattern::insert_lookahead_marks(uint32_t loc, std::set<uint16_t>& marks) {
  const LookaheadNumbers& table = lookahead_numbers_;
  if (table.ranges.empty())
    return;
  // Numbers are 16-bit: a pattern with more groups than that cannot be told
  // apart by its HEAD and TAIL words.
  if (table.total > 0xFFFF) {
    report_error(regex_error::exceeds_limits, loc);
    return;
  }
  auto after = std::upper_bound(
      table.ranges.begin(), table.ranges.end(), loc,
      [](uint32_t v, const LookaheadNumbers::Range& r) { return v < r.lo; });
  for (size_t i = static_cast<size_t>(after - table.ranges.begin()); i-- > 0;) {
    if (table.reach[i] <= loc)
      break;
    if (loc < table.ranges[i].hi)
      marks.insert(static_cast<uint16_t>(table.ranges[i].number));
  }
}

// A tail moves the match end back to where its lookahead began, which is
// right only for the rule the state accepts: a state that holds the end of
// one rule's lookahead and accepts another rule (or nothing, behind an
// earlier accept) keeps the end it has. A negative match ends at the tails
// of the negative patterns accepted.
void Pattern::keep_accepted_tails(DfaState& state, const std::vector<uint32_t>& negatives) {
  const std::vector<uint32_t>& alternative = lookahead_numbers_.alternative;
  for (std::set<uint16_t>::iterator t = state.tails.begin(); t != state.tails.end();) {
    const uint32_t a = *t < alternative.size() ? alternative[*t] : 0;
    const bool kept = state.redo ? std::find(negatives.begin(), negatives.end(), a) != negatives.end()
                                 : a != 0 && a == state.accept;
    if (kept)
      ++t;
    else
      t = state.tails.erase(t);
  }
}

void Pattern::compute_moves(DfaState& state, FollowMap& follow, const ModifierMap& modifiers,
                            const LookaheadMap& lookaheads, MoveList& moves) {
  if (lookahead_numbers_.source != &lookaheads)
    number_lookaheads(lookaheads);
  std::vector<uint32_t> negatives;  // alternatives accepted as negative patterns
  for (const Pos& p : state.positions) {
    if (p.is_accept()) {
      uint32_t n = p.alternative();
      if (state.accept == 0 || n < state.accept)
        state.accept = n;
      if (p.is_negative()) {
        state.redo = true;
        negatives.push_back(n);
      }
      continue;
    }
    uint32_t loc = p.location();
    unsigned c = static_cast<unsigned char>(char_at(loc));
    bool quoted = modifier_covers('q', modifiers, loc);
    if (!quoted && c == '(') {
      insert_lookahead_marks(loc, state.heads);
      continue;
    }
    if (!quoted && c == ')') {
      insert_lookahead_marks(loc, state.tails);
      continue;
    }
    FollowMap::iterator entry = follow.find(p.base());
    if (entry == follow.end())
      continue;
    PosSet* next = &entry->second;
    // Positions reached from inside a negative pattern are negative too;
    // the test on the first position makes the marking happen once.
    if (p.is_negative() && !next->empty() && !next->begin()->is_negative()) {
      PosSet marked;
      for (const Pos& q : *next)
        marked.insert(marked.end(), q.with_negative());
      next->swap(marked);
    }
    if (uint8_t lazy = p.lazy_index()) {
      if (p.is_greedy())
        continue;
      FollowMap::iterator tagged = follow.find(p);
      if (tagged == follow.end()) {
        PosSet copy;
        for (const Pos& q : *next)
          copy.insert(q.is_trailing() ? q : q.with_lazy(lazy));
        tagged = follow.emplace(p, std::move(copy)).first;
      }
      next = &tagged->second;
    }
    bool fold = false;
    bool test = false;  // a meta test: consumes nothing
    SymbolSet symbols;
    if (quoted) {
      symbols.insert(static_cast<uint16_t>(c));
      fold = true;
    } else if (c == '$') {
      symbols.insert(modifier_covers('m', modifiers, loc) ? EOL : EOB);
      test = true;
    } else if (c == '.') {
      if (modifier_covers('s', modifiers, loc))
        symbols.insert(0, 255);
      else
        symbols.insert(0, '\n' - 1).insert('\n' + 1, 255);
    } else if (c == '^') {
      symbols.insert(modifier_covers('m', modifiers, loc) ? BOL : BOB);
      test = true;
    } else if (c == '[') {
      bracket_set(loc + 1, symbols, modifiers);
    } else if (int e = escaped_char(loc)) {
      test = true;
      switch (e) {
        case 'B': symbols.insert(p.is_anchor() ? NWB : NWE); break;
        case 'b':
          if (p.is_anchor())
            symbols.insert(BWB).insert(EWB);
          else
            symbols.insert(BWE).insert(EWE);
          break;
        case '<': symbols.insert(p.is_anchor() ? BWB : BWE); break;
        case '>': symbols.insert(p.is_anchor() ? EWB : EWE); break;
        case 'A': symbols.insert(BOB); break;
        case 'z': symbols.insert(EOB); break;
        case 'i': symbols.insert(IND); break;
        case 'j': symbols.insert(DED); break;
        case 'k': symbols.insert(UND); break;
        default: {
          test = false;
          uint32_t at = loc;
          c = read_escape(at, &symbols);
          fold = c <= 'z';
        }
      }
    } else {
      symbols.insert(static_cast<uint16_t>(c));
      fold = true;
    }
    // Folding asks the modifier at the position's own location, also for an
    // escape, however far the escape reader went.
    if (fold && is_ascii_letter(static_cast<int>(c)) && modifier_covers('i', modifiers, loc)) {
      symbols.insert(static_cast<uint16_t>(fold_upper(static_cast<int>(c))));
      symbols.insert(static_cast<uint16_t>(fold_lower(static_cast<int>(c))));
    }
    if (start_tests_follow_bytes && !test && reaches_test(*next, modifiers)) {
      // The byte consumed decides the line-start tests that follow it.
      SymbolSet newline = symbols & SymbolSet().insert('\n');
      symbols -= newline;
      if (newline.any()) {
        PosSet after;
        decide_start_tests(*next, true, follow, modifiers, after);
        add_move(moves, newline, after);
      }
      if (symbols.any()) {
        PosSet after;
        decide_start_tests(*next, false, follow, modifiers, after);
        add_move(moves, symbols, after);
      }
      continue;
    }
    if (test && p.is_after_byte()) {
      PosSet after;
      decide_start_tests(*next, p.is_after_newline(), follow, modifiers, after);
      add_move(moves, symbols, after);
      continue;
    }
    add_move(moves, symbols, *next);
  }
  keep_accepted_tails(state, negatives);
  for (MoveList::iterator m = moves.begin(); m != moves.end();) {
    prune_lazy(m->positions);
    if (m->positions.empty())
      m = moves.erase(m);
    else
      ++m;
  }
}

void Pattern::add_move(MoveList& moves, SymbolSet& symbols, const PosSet& follow) {
  // A move that already leads to exactly these positions gives up its
  // symbols to the new one, which is appended last.
  for (MoveList::iterator m = moves.begin(); m != moves.end();) {
    if (m->positions == follow) {
      symbols |= m->symbols;
      m = moves.erase(m);
    } else {
      ++m;
    }
  }
  // Moves split here are appended and visited by this same loop, which is
  // harmless: their symbols no longer meet the remaining ones.
  for (MoveList::iterator m = moves.begin(); m != moves.end() && symbols.any(); ++m) {
    if (!m->symbols.overlaps(symbols))
      continue;
    if (follow_within(follow, m->positions)) {
      symbols -= m->symbols;
    } else if (symbols.covers(m->symbols)) {
      symbols -= m->symbols;
      detail::insert_all(m->positions, follow);
    } else {
      SymbolSet common = symbols & m->symbols;
      moves.emplace_back();
      moves.back().symbols = common;
      detail::insert_all(moves.back().positions, m->positions);
      detail::insert_all(moves.back().positions, follow);
      symbols -= common;
      m->symbols -= common;
    }
  }
  if (symbols.any()) {
    moves.emplace_back();
    moves.back().symbols = symbols;
    detail::insert_all(moves.back().positions, follow);
  }
}

uint16_t Pattern::start_test(const Pos& q, const ModifierMap& modifiers) const {
  // A leading anchor (flagged) is tested at the end of its sequence against
  // the start of the run, which is where it stands.
  if (q.is_accept() || q.is_anchor())
    return 0;
  const uint32_t loc = q.location();
  const int c = char_at(loc);
  if (c != '^' && escaped_char(loc) != 'A')
    return 0;
  if (modifier_covers('q', modifiers, loc))
    return 0;
  return c == '^' && modifier_covers('m', modifiers, loc) ? BOL : BOB;
}

bool Pattern::is_test_position(const Pos& q, const ModifierMap& modifiers) const {
  if (q.is_accept())
    return false;
  const uint32_t loc = q.location();
  const int c = char_at(loc);
  return (c == '^' || c == '$' || escaped_char_in(loc, "ABbz<>ijk") != 0) &&
         !modifier_covers('q', modifiers, loc);
}

bool Pattern::reaches_test(const PosSet& positions, const ModifierMap& modifiers) const {
  for (const Pos& q : positions)
    if (is_test_position(q, modifiers))
      return true;
  return false;
}

void Pattern::decide_start_tests(const PosSet& positions, bool newline, const FollowMap& follow,
                                 const ModifierMap& modifiers, PosSet& out) const {
  std::vector<Pos> work(positions.begin(), positions.end());
  PosSet passed;  // tests already replaced, for loops such as "(^)+"
  while (!work.empty()) {
    const Pos q = work.back();
    work.pop_back();
    const uint16_t t = start_test(q, modifiers);
    if (t == 0) {
      out.insert(is_test_position(q, modifiers) ? q.with_after(newline) : q);
      continue;
    }
    // "\A", and "^" without m, never hold once a byte was consumed.
    if (t != BOL || !newline || !passed.insert(q).second)
      continue;
    // What the test leads to, flagged as compute_moves flags it for the
    // test itself: negative inside a negative pattern, lazy under a lazy
    // quantifier (a greedy lazy position makes no move).
    const uint8_t lazy = q.lazy_index();
    if (lazy != 0 && q.is_greedy())
      continue;
    FollowMap::const_iterator entry = follow.find(q.base());
    if (entry == follow.end())
      continue;
    for (Pos r : entry->second) {
      if (q.is_negative())
        r = r.with_negative();
      if (lazy != 0 && !r.is_trailing())
        r = r.with_lazy(lazy);
      work.push_back(r);
    }
  }
}

void Pattern::prune_lazy(PosSet& positions) {
  // From the top down: positions under a lazy quantifier that accept, anchor
  // or were marked greedy lose their lazy index; an accepting one also cuts
  // off the lower positions of its quantifier, which a lazy match never
  // goes on to. The untagged copies sort below every lazy position.
  PosSet::iterator p = positions.end();
  while (p != positions.begin()) {
    --p;
    uint8_t lazy = p->lazy_index();
    if (lazy == 0)
      break;
    if (p->is_accept() || p->is_anchor()) {
      positions.insert(p->with_lazy(0));
      p = positions.erase(p);
      while (p != positions.begin()) {
        PosSet::iterator lower = std::prev(p);
        if (lower->lazy_index() != lazy || lower->is_accept())
          break;
        positions.erase(lower);
      }
    } else if (p->is_greedy()) {
      positions.insert(p->with_lazy(0));
      p = positions.erase(p);
    } else {
      break;
    }
  }
  // Of the accepting positions that are not negative only the first, the
  // lowest alternative, stays.
  bool accepting = false;
  for (PosSet::iterator q = positions.begin(); q != positions.end();) {
    if (q->is_accept() && !q->is_negative()) {
      if (accepting) {
        q = positions.erase(q);
        continue;
      }
      accepting = true;
    }
    ++q;
  }
}

}  // namespace tarnik
