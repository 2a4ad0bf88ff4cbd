/*
 * Checks that the singleton is built lazily, once per type, and that state written through one
 * reference is seen through another.
 */
#include "core/singleton.h"

#include <gtest/gtest.h>

namespace {

int g_constructed = 0;

class Counter : public Singleton<Counter> {
 public:
  Counter() { ++g_constructed; }
  int Value = 0;
};

class Other : public Singleton<Other> {
 public:
  int Value = 7;
};

class Third : public Singleton<Third> {
 public:
  int Value = 9;
};

TEST(Singleton, CreatesOneInstanceOnFirstUseAndKeepsIt) {
  // Needs a process where nothing has used Counter yet, since instance and count outlive the test.
  EXPECT_EQ(g_constructed, 0);
  Counter& first = Counter::Instance();
  EXPECT_EQ(g_constructed, 1);
  first.Value = 42;
  Counter& second = Singleton<Counter>::Instance();
  EXPECT_EQ(&first, &second);
  EXPECT_EQ(second.Value, 42);
  EXPECT_EQ(g_constructed, 1);
}

TEST(Singleton, EachTypeHasItsOwnInstance) {
  EXPECT_EQ(Other::Instance().Value, 7);
  EXPECT_EQ(Third::Instance().Value, 9);
  // Pointers to unrelated classes compare only after the cast.
  EXPECT_NE(static_cast<void*>(&Other::Instance()), static_cast<void*>(&Third::Instance()));
}

}  // namespace
