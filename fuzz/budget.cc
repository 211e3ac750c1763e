// The account behind BudgetScope: a replacement of the global operator new
// and delete that counts the heap bytes in use and, on the thread that holds
// a scope, refuses an allocation once the scope's bytes or processor time
// run out. Time is read every 64 allocations, since reading it is a system
// call; a large compilation may allocate only a few thousand times a second
// while it walks its position sets.
#include "budget.h"

#include <malloc.h>
#include <time.h>

#include <atomic>
#include <climits>
#include <cstdlib>
#include <new>

namespace {

std::atomic<long long> live_bytes{0};

struct Account {
  bool active = false;
  bool exceeded = false;
  long long base = 0;
  long long bytes = 0;
  double deadline = 0;
  size_t allocations = 0;
  size_t count = 0;
};
thread_local Account account;

double thread_seconds() {
  timespec t;
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

bool refuse() {
  Account& a = account;
  if (!a.active) return false;
  if (!a.exceeded) {
    ++a.count;
    if (live_bytes.load(std::memory_order_relaxed) - a.base > a.bytes || a.count > a.allocations)
      a.exceeded = true;
    else if (a.count % 64 == 0 && thread_seconds() > a.deadline)
      a.exceeded = true;
  }
  // Once refused, every later allocation of the scope is refused too, so
  // that the compilation cannot go on past the point it failed.
  return a.exceeded;
}

void* allocate(std::size_t n) {
  if (refuse()) throw std::bad_alloc();
  void* p = std::malloc(n != 0 ? n : 1);
  if (p == nullptr) throw std::bad_alloc();
  live_bytes.fetch_add(static_cast<long long>(malloc_usable_size(p)), std::memory_order_relaxed);
  return p;
}

void release(void* p) noexcept {
  if (p == nullptr) return;
  live_bytes.fetch_sub(static_cast<long long>(malloc_usable_size(p)), std::memory_order_relaxed);
  std::free(p);
}

}  // namespace

namespace tarnik_fuzz {

long long heap_bytes() { return live_bytes.load(std::memory_order_relaxed); }

BudgetScope::BudgetScope(Budget b) {
  Account& a = account;
  a.active = true;
  a.exceeded = false;
  a.base = live_bytes.load(std::memory_order_relaxed);
  a.bytes = b.bytes > static_cast<size_t>(LLONG_MAX) ? LLONG_MAX : static_cast<long long>(b.bytes);
  a.deadline = thread_seconds() + b.seconds;
  a.allocations = b.allocations;
  a.count = 0;
}

BudgetScope::~BudgetScope() { account.active = false; }

bool BudgetScope::exceeded() const { return account.exceeded; }

size_t BudgetScope::allocations() const { return account.count; }

}  // namespace tarnik_fuzz

// The array, sized and nothrow forms; the aligned ones keep the runtime's
// own, as nothing here allocates over-aligned types.
void* operator new(std::size_t n) { return allocate(n); }
void* operator new[](std::size_t n) { return allocate(n); }
void* operator new(std::size_t n, const std::nothrow_t&) noexcept {
  try {
    return allocate(n);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}
void* operator new[](std::size_t n, const std::nothrow_t& t) noexcept { return operator new(n, t); }
void operator delete(void* p) noexcept { release(p); }
void operator delete[](void* p) noexcept { release(p); }
void operator delete(void* p, std::size_t) noexcept { release(p); }
void operator delete[](void* p, std::size_t) noexcept { release(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { release(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { release(p); }
