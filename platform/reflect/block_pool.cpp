#include "platform/reflect/block_pool.h"

#include <array>
#include <mutex>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#define QUILL_POISON(p, n) ASAN_POISON_MEMORY_REGION(p, n)
#define QUILL_UNPOISON(p, n) ASAN_UNPOISON_MEMORY_REGION(p, n)
#else
#define QUILL_POISON(p, n) ((void)(p), (void)(n))
#define QUILL_UNPOISON(p, n) ((void)(p), (void)(n))
#endif

namespace reflect {

namespace {

constexpr std::size_t kGrain = 16;
constexpr std::size_t kClasses = kMaxPooledBlock / kGrain;
// What one size class keeps at most: past a burst, blocks go back to the
// system instead of being held for good.
constexpr std::size_t kMaxKept = 4096;

struct FreeBlock {
  FreeBlock* Next;
};

struct SizeClass {
  FreeBlock* Head = nullptr;
  std::size_t Count = 0;
};

// One pool for every thread: a block may be freed on another thread than
// the one that took it (a callable posted to the main thread), and a lock
// taken once per block costs little beside what it saves.
struct Pool {
  std::mutex Mutex;
  std::array<SizeClass, kClasses> Classes;
};

// Never destroyed: static objects freed at exit (a callable a registry
// still holds) give their blocks back after every destructor has run. Free
// blocks stay reachable from here, so the leak check does not report them.
Pool& ThePool() {
  static Pool* pool = new Pool;
  return *pool;
}

std::size_t ClassOf(std::size_t size) { return size == 0 ? 0 : (size - 1) / kGrain; }

}  // namespace

void* PoolAllocate(std::size_t size) {
  if (size > kMaxPooledBlock) return ::operator new(size);
  const std::size_t index = ClassOf(size);
  const std::size_t bytes = (index + 1) * kGrain;
  {
    Pool& pool = ThePool();
    std::lock_guard lock(pool.Mutex);
    SizeClass& c = pool.Classes[index];
    if (FreeBlock* block = c.Head) {
      QUILL_UNPOISON(block + 1, bytes - sizeof(FreeBlock));
      c.Head = block->Next;
      --c.Count;
      return block;
    }
  }
  return ::operator new(bytes);
}

void PoolFree(void* block, std::size_t size) noexcept {
  if (block == nullptr) return;
  if (size > kMaxPooledBlock) {
    ::operator delete(block);
    return;
  }
  const std::size_t index = ClassOf(size);
  const std::size_t bytes = (index + 1) * kGrain;
  {
    Pool& pool = ThePool();
    std::lock_guard lock(pool.Mutex);
    SizeClass& c = pool.Classes[index];
    if (c.Count < kMaxKept) {
      // A freed block is poisoned while it waits, so a use after free is
      // still caught in sanitizer builds; all but the link to the next one,
      // which the leak check follows.
      auto* free = static_cast<FreeBlock*>(block);
      free->Next = c.Head;
      QUILL_POISON(free + 1, bytes - sizeof(FreeBlock));
      c.Head = free;
      ++c.Count;
      return;
    }
  }
  ::operator delete(block);
}

}  // namespace reflect
