// Small heap blocks kept for reuse: objects made and dropped at a steady
// rate (a script function handed to host code for each floating number,
// the copies std::function makes of it) take a block given back earlier
// instead of going to the system allocator each time.
#pragma once

#include <cstddef>
#include <new>

namespace reflect {

/// Blocks of up to this many bytes are pooled; larger ones are plain
/// operator new allocations.
inline constexpr std::size_t kMaxPooledBlock = 256;

/// A block of at least `size` bytes, aligned for any ordinary type. Any
/// thread; throws std::bad_alloc like operator new.
void* PoolAllocate(std::size_t size);
/// Gives back a block from PoolAllocate with the same `size`.
void PoolFree(void* block, std::size_t size) noexcept;

/// An allocator over the pool, for std::allocate_shared and the like.
template <class T>
struct PoolAllocator {
  using value_type = T;
  PoolAllocator() = default;
  template <class U> PoolAllocator(const PoolAllocator<U>&) noexcept {}  // NOLINT: rebinding is implicit
  T* allocate(std::size_t n) { return static_cast<T*>(PoolAllocate(n * sizeof(T))); }
  void deallocate(T* p, std::size_t n) noexcept { PoolFree(p, n * sizeof(T)); }
  template <class U> bool operator==(const PoolAllocator<U>&) const noexcept { return true; }
};

}  // namespace reflect

/// Declares a class's own operator new and delete over the pool, so that
/// `new T(...)` (as std::function does for a callable too big or not
/// trivially copyable enough to keep inline) reuses blocks.
#define QUILL_POOLED_NEW                                                                             \
  static void* operator new(std::size_t size) { return ::reflect::PoolAllocate(size); }             \
  static void operator delete(void* block, std::size_t size) noexcept { ::reflect::PoolFree(block, size); }
