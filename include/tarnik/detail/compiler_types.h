// Compile-time records of the regex compiler: positions, position sets, the
// follow/modifier/lookahead maps, symbol sets, moves, DFA states and the pools
// that hand them out. tarnik::Pattern re-exports each under its own name.
// (Placeholder: being filled in.)
#pragma once
#include <cstdint>
#include <list>
#include <map>
#include <set>
#include "tarnik/ranges.h"

namespace tarnik {
namespace detail {

class Pos;
class SymbolSet;
struct DfaState;

class StringTrie {
 public:
  struct Node;
  void release() {}
};

class StatePool {
 public:
  void release() {}
};

}  // namespace detail
}  // namespace tarnik
