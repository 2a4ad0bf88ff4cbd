#include "platform/reflect/reflect.h"

#include <gtest/gtest.h>

namespace {
struct Smoke {
  int Speed = 1;
};
}  // namespace

QUILL_REFLECT(Smoke, "Test.Smoke") {
  t.Field("Speed", &Smoke::Speed);
  t.Constructor<>();
}

TEST(Reflect, Smoke) { EXPECT_NE(reflect::FindType("Test.Smoke"), nullptr); }
