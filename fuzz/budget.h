// A bound on the memory and processor time of one compilation in the fuzz
// checks. The compiler has no limit of its own below the table-size limit,
// so a short regex can build millions of states for minutes and, with the
// sanitizers' overhead, more memory than the fuzzer allows: correct, and a
// cost every DFA construction has. A compilation that runs over its budget
// sees std::bad_alloc from the next allocation, which is the compiler's own
// path for running out of memory; the check then asks only that nothing
// leaked, and goes on. The operator new that keeps the account is in
// budget.cc, linked into every program that uses these checks.
#pragma once
#include <cstddef>
#include <cstdint>

namespace tarnik_fuzz {

struct Budget {
  size_t bytes;        // live heap bytes above those at the start
  double seconds;      // processor time of the calling thread
  size_t allocations;  // allocations granted (the tests of failure paths)
};

// Room for the largest DFAs that reach the table-size limit natively (0.3
// to 0.5 GB) and, at about twice these bytes under AddressSanitizer, still
// inside the fuzz targets' 2048 MB.
constexpr Budget compile_budget = {640u << 20, 20.0, SIZE_MAX};

// Heap bytes in use in the whole program, as the account counts them.
long long heap_bytes();

// Puts the calling thread's allocations under a budget until destroyed.
// Scopes do not nest.
class BudgetScope {
 public:
  explicit BudgetScope(Budget b = compile_budget);
  ~BudgetScope();
  BudgetScope(const BudgetScope&) = delete;
  BudgetScope& operator=(const BudgetScope&) = delete;
  // True once an allocation in this scope was refused.
  bool exceeded() const;
  // Allocations asked for in this scope so far.
  size_t allocations() const;
};

}  // namespace tarnik_fuzz
