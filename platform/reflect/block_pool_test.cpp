#include "platform/reflect/block_pool.h"

#include <gtest/gtest.h>

#include <thread>

namespace {

// A block given back is the next one handed out for its size class, also
// when another thread gave it back (a callable posted to the main thread
// and dropped there); other sizes do not take it.
TEST(BlockPool, GivenBackBlocksAreReusedAcrossThreadsBySizeClass) {
  void* first = reflect::PoolAllocate(40);
  reflect::PoolFree(first, 40);
  void* again = reflect::PoolAllocate(48);  // the same 33-48 byte class
  EXPECT_EQ(again, first);

  std::thread([again] { reflect::PoolFree(again, 48); }).join();
  void* other = reflect::PoolAllocate(100);
  EXPECT_NE(other, first);
  void* back = reflect::PoolAllocate(33);
  EXPECT_EQ(back, first);
  reflect::PoolFree(other, 100);
  reflect::PoolFree(back, 33);

  // Past the pooled sizes a block is the system's own, given back at once.
  void* big = reflect::PoolAllocate(reflect::kMaxPooledBlock + 1);
  reflect::PoolFree(big, reflect::kMaxPooledBlock + 1);
}

}  // namespace
