/*
 * Checks how a quadratic Bezier curve is sampled into a path, and the distance helpers of
 * MathUtil. The curve tests share one global point count, which sets how many samples a call
 * yields. They compare the returned flag, the points and, for unusable counts, the logged line.
 */
#include "geometry/beizier_ext.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "geometry/math_util.h"
#include "platform/engine/log.h"

namespace {

using engine::Vector3;

void ExpectNear(Vector3 actual, Vector3 expected) {
  EXPECT_NEAR(actual.x, expected.x, 1e-5f);
  EXPECT_NEAR(actual.y, expected.y, 1e-5f);
  EXPECT_NEAR(actual.z, expected.z, 1e-5f);
}

class BezierTest : public ::testing::Test {
 protected:
  // The point count outlives a test, so it is put back to 5 here; the first test relies on that
  // value without setting it.
  void TearDown() override { BeizierExt::BeizierPointCount = 5.0f; }
};

TEST_F(BezierTest, PathHoldsThePointsAfterTheStartUpToTheEnd) {
  // The leftover point must vanish: were the samples appended to it, the size would be 6 and not
  // 5.
  std::vector<Vector3> path{Vector3(9, 9, 9)};
  ASSERT_TRUE(BeizierExt::Bezier2Path(Vector3(0, 0, 0), Vector3(1, 2, 0), Vector3(2, 0, 0), path));
  ASSERT_EQ(path.size(), 5u);
  // Samples lie at t = i/5 for i = 1 to 5. At t = 0.2, x = 2 × 0.2 × 0.8 × 1 + 0.04 × 2 = 0.4 and
  // y = 2 × 0.2 × 0.8 × 2 = 0.64.
  const Vector3 kExpected[] = {{0.4f, 0.64f, 0}, {0.8f, 0.96f, 0}, {1.2f, 0.96f, 0},
                               {1.6f, 0.64f, 0}, {2, 0, 0}};
  for (size_t i = 0; i < path.size(); ++i) ExpectNear(path[i], kExpected[i]);
  EXPECT_EQ(path[4].x, 2.0f);
  EXPECT_EQ(path[4].y, 0.0f);
}

TEST_F(BezierTest, PointCountIsTruncated) {
  struct Case { float count; std::vector<float> xs; };
  const Case kCases[] = {
      {0.0f, {}},
      {0.5f, {}},
      {1.0f, {2.0f}},
      // Two points at t = 1/2.5 and 2/2.5: a fractional count never reaches the end.
      {2.5f, {0.8f, 1.6f}},
  };
  for (const Case& c : kCases) {
    BeizierExt::BeizierPointCount = c.count;
    std::vector<Vector3> path;
    ASSERT_TRUE(BeizierExt::Bezier2Path(Vector3(0, 0, 0), Vector3(1, 2, 0), Vector3(2, 0, 0), path));
    ASSERT_EQ(path.size(), c.xs.size()) << c.count;
    for (size_t i = 0; i < path.size(); ++i) EXPECT_NEAR(path[i].x, c.xs[i], 1e-5f) << c.count;
  }
}

TEST_F(BezierTest, UnusableCountLogsAnErrorAndAnswersFalse) {
  for (float count : {-1.0f, -7.0f, NAN, INFINITY, 1e12f}) {
    engine::CaptureSink log;
    BeizierExt::BeizierPointCount = count;
    std::vector<Vector3> path{Vector3()};
    EXPECT_FALSE(BeizierExt::Bezier2Path(Vector3(), Vector3(), Vector3(), path)) << count;
    EXPECT_TRUE(path.empty());
    ASSERT_EQ(log.Lines().size(), 1u);
    EXPECT_EQ(log.Lines()[0].Level, engine::LogLevel::Error);
    // Searching backwards from position 0 can match only at the very start, so this tests for a
    // prefix.
    EXPECT_EQ(log.Lines()[0].Text.rfind("Bezier2Path: ", 0), 0u) << log.Lines()[0].Text;
  }
}

TEST(MathUtil, DistanceAndStrictCloserThan) {
  EXPECT_FLOAT_EQ(MathUtil::GetDistance(Vector3(1, 1, 1), Vector3(4, 5, 1)), 5.0f);
  EXPECT_FLOAT_EQ(MathUtil::GetDistance(Vector3(0, 0, 0), Vector3(1, 2, 2)), 3.0f);
  // The points are exactly 5 apart (9 + 16 = 25), and an equal limit does not count as closer.
  EXPECT_FALSE(MathUtil::ToDistance(Vector3(0, 0, 0), Vector3(3, 4, 0), 5.0f));
  EXPECT_TRUE(MathUtil::ToDistance(Vector3(0, 0, 0), Vector3(3, 4, 0), 5.001f));
  EXPECT_FALSE(MathUtil::ToDistance(Vector3(0, 0, 0), Vector3(3, 4, 0), 4.999f));
  // Compared squared: a negative distance works like its size.
  EXPECT_TRUE(MathUtil::ToDistance(Vector3(0, 0, 0), Vector3(3, 4, 0), -6.0f));
  EXPECT_FALSE(MathUtil::ToDistance(Vector3(2, 2, 2), Vector3(2, 2, 2), 0.0f));
}

}  // namespace
