// Counts every heap allocation of a benchmark program, so a benchmark can
// report allocations per operation. Include it in exactly one file of the
// program: it replaces the global operators new and delete.
#pragma once

#include <cstdlib>
#include <new>

namespace bench {
inline thread_local long t_allocations = 0;

/// Allocations made so far by the calling thread. A benchmark measures work
/// on its own thread; a library's worker thread (the HTTP client's, say)
/// allocates when it starts up, at a moment no benchmark controls, and that
/// is not the measured work's doing.
inline long AllocationCount() { return t_allocations; }
}  // namespace bench

// The replacements pair malloc with free on purpose, which the compiler
// cannot see through.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void* operator new(std::size_t size) {
  ++bench::t_allocations;
  if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
  throw std::bad_alloc();
}
void* operator new[](std::size_t size) { return ::operator new(size); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
#pragma GCC diagnostic pop
