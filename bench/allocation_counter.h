// Counts every heap allocation of a benchmark program, so a benchmark can
// report allocations per operation. Include it in exactly one file of the
// program: it replaces the C allocator's entry points (malloc, calloc,
// realloc and the aligned forms), which every other path ends in: operator
// new, the Lua allocator, the C and C++ libraries; and the global operators
// new and delete, which are also counted apart.
#pragma once

#include <cstddef>
#include <cstdlib>
#include <new>

namespace bench {
inline thread_local long t_allocations = 0;

/// Allocations made so far by the calling thread. A benchmark measures work
/// on its own thread; a library's worker thread (the HTTP client's, say)
/// allocates when it starts up, at a moment no benchmark controls, and that
/// is not the measured work's doing. A realloc that resizes a block counts
/// as one: it may move it.
inline long AllocationCount() { return t_allocations; }

inline thread_local long t_news = 0;
/// Of those, the calls of operator new (C++ code's own allocations).
inline long NewCount() { return t_news; }
}  // namespace bench

// glibc's own entry points, which the replacements forward to.
extern "C" {
void* __libc_malloc(std::size_t size);
void* __libc_calloc(std::size_t count, std::size_t size);
void* __libc_realloc(void* p, std::size_t size);
void* __libc_memalign(std::size_t alignment, std::size_t size);
void __libc_free(void* p);

void* malloc(std::size_t size) noexcept {
  ++bench::t_allocations;
  return __libc_malloc(size);
}
void* calloc(std::size_t count, std::size_t size) noexcept {
  ++bench::t_allocations;
  return __libc_calloc(count, size);
}
void* realloc(void* p, std::size_t size) noexcept {
  if (size != 0) ++bench::t_allocations;
  return __libc_realloc(p, size);
}
void free(void* p) noexcept { __libc_free(p); }
void* aligned_alloc(std::size_t alignment, std::size_t size) noexcept {
  ++bench::t_allocations;
  return __libc_memalign(alignment, size);
}
void* memalign(std::size_t alignment, std::size_t size) noexcept {
  ++bench::t_allocations;
  return __libc_memalign(alignment, size);
}
int posix_memalign(void** out, std::size_t alignment, std::size_t size) noexcept {
  ++bench::t_allocations;
  void* p = __libc_memalign(alignment, size);
  if (p == nullptr) return 12;  // ENOMEM
  *out = p;
  return 0;
}
}

// The replacements pair malloc with free on purpose, which the compiler
// cannot see through.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void* operator new(std::size_t size) {
  ++bench::t_news;
  if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
  throw std::bad_alloc();
}
void* operator new[](std::size_t size) { return ::operator new(size); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
#pragma GCC diagnostic pop
