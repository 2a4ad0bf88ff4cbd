/*
 * Exercises the engine's math types with GoogleTest, comparing results with hand-computed values
 * or with a second route to the same answer, such as a matrix against a quaternion plus an offset.
 * The tests share no state and can run in any order. Rotations are often judged by what they do to
 * a vector or by the angle between them, because different numbers can describe one rotation.
 * Vectors and matrices compared through EXPECT_EQ rely on their tolerant ==, while ExpectNear
 * takes its own bound where more rounding builds up.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "platform/engine/animation_curve.h"
#include "platform/engine/bounds.h"
#include "platform/engine/color.h"
#include "platform/engine/mathf.h"
#include "platform/engine/matrix4x4.h"
#include "platform/engine/quaternion.h"
#include "platform/engine/rect.h"

namespace engine {
namespace {

// The tolerance holds per axis, not for the distance between a and b. EXPECT rather than ASSERT
// lets one failure report all three components.
void ExpectNear(Vector3 a, Vector3 b, float tolerance = 1e-4f) {
  EXPECT_NEAR(a.x, b.x, tolerance);
  EXPECT_NEAR(a.y, b.y, tolerance);
  EXPECT_NEAR(a.z, b.z, tolerance);
}

TEST(Quaternion, RotatesBasisVectorsLeftHanded) {
  // Turning right about Y takes forward to right; pitching about X takes
  // forward down; rolling about Z takes right up.
  ExpectNear(Quaternion::AngleAxis(90, Vector3::Up) * Vector3::Forward, Vector3::Right);
  ExpectNear(Quaternion::AngleAxis(90, Vector3::Right) * Vector3::Forward, Vector3::Down);
  ExpectNear(Quaternion::AngleAxis(90, Vector3::Forward) * Vector3::Right, Vector3::Up);
  // Pins the operand order as well: swapping the two arguments would negate the result.
  ExpectNear(Vector3::Cross(Vector3::Up, Vector3::Forward), Vector3::Right);
}

TEST(Quaternion, EulerAppliesZThenXThenY) {
  Vector3 v{0.3f, -0.7f, 1.9f};
  Quaternion e = Quaternion::Euler(30, 50, 70);
  // The innermost product acts first, so this rolls by 70, then pitches by 30, then yaws by 50,
  // although Euler takes its arguments as x, y, z. Three unequal angles and a vector off every
  // axis make a wrong order show.
  Vector3 stepwise = Quaternion::AngleAxis(50, Vector3::Up) *
                     (Quaternion::AngleAxis(30, Vector3::Right) *
                      (Quaternion::AngleAxis(70, Vector3::Forward) * v));
  ExpectNear(e * v, stepwise);
  // Composition applies the right-hand rotation first.
  Quaternion a = Quaternion::AngleAxis(90, Vector3::Up), b = Quaternion::AngleAxis(90, Vector3::Right);
  // The order is visible here: b pitches forward to down, and the yaw in a leaves down alone.
  // Applying a first would give right instead.
  ExpectNear((a * b) * Vector3::Forward, a * (b * Vector3::Forward));
}

TEST(Quaternion, EulerAnglesRoundTrip) {
  // Covers the poles (x of 90, -90 and 270), a value just short of one, negative and over-full
  // turns, and x beyond 90: (120, 40, 60) is the same rotation as (60, 220, 240).
  const Vector3 kAngles[] = {
      {0, 0, 0},      {10, 20, 30},   {-10, -20, -30}, {89.5f, 45, 10}, {90, 30, 0},
      {-90, 200, 0},  {270, 10, 0},   {45, 180, 359},  {120, 40, 60},   {0, 359.9f, 0},
      {0.001f, 0, 0}, {30, 720, -45},
  };
  for (Vector3 in : kAngles) {
    SCOPED_TRACE(::testing::Message() << in.x << "," << in.y << "," << in.z);
    Quaternion q = Quaternion::Euler(in);
    Vector3 out = q.EulerAngles();
    // The range is half open, so a full turn has to come back as 0, not 360.
    for (float c : {out.x, out.y, out.z}) {
      EXPECT_GE(c, 0.0f);
      EXPECT_LT(c, 360.0f);
    }
    // The angles may differ (x beyond 90 has a second form, poles merge y
    // and z) but must describe the same rotation.
    EXPECT_LT(Quaternion::Angle(q, Quaternion::Euler(out)), 0.05f);
  }
  ExpectNear(Quaternion::Euler(10, 20, 30).EulerAngles(), {10, 20, 30}, 1e-3f);
  // Negative angles return with 360 added: -10 becomes 350.
  ExpectNear(Quaternion::Euler(-10, -20, -30).EulerAngles(), {350, 340, 330}, 1e-3f);
  // Looking straight down: the roll folds into the yaw.
  ExpectNear(Quaternion::Euler(90, 30, 20).EulerAngles(), {90, 10, 0}, 0.05f);
}

TEST(Quaternion, LookRotationInverseAndInterpolation) {
  Vector3 dir = Vector3(1, 2, -3).Normalized();
  Quaternion look = Quaternion::LookRotation(dir);
  ExpectNear(look * Vector3::Forward, dir);
  EXPECT_GT((look * Vector3::Up).y, 0.0f);             // up stays upward
  EXPECT_NEAR((look * Vector3::Right).y, 0.0f, 1e-5f);  // no roll
  // Looking along Up leaves the roll open, so only the forward direction is checked.
  ExpectNear(Quaternion::LookRotation(Vector3::Up) * Vector3::Forward, Vector3::Up);
  // A zero vector has no direction to look in; the expected answer is no rotation.
  EXPECT_EQ(Quaternion::LookRotation(Vector3::Zero), Quaternion::Identity);

  Quaternion q = Quaternion::Euler(12, 34, 56);
  EXPECT_EQ(Quaternion::Inverse(q) * q, Quaternion::Identity);
  Quaternion to = Quaternion::Euler(0, 90, 0);
  EXPECT_NEAR(Quaternion::Angle(Quaternion::Identity, to), 90.0f, 1e-3f);
  // Slerp moves in proportion to the angle: a quarter of 90 degrees is 22.5.
  EXPECT_NEAR(Quaternion::Angle(Quaternion::Identity, Quaternion::Slerp(Quaternion::Identity, to, 0.25f)),
              22.5f, 1e-3f);
  EXPECT_EQ(Quaternion::Slerp(Quaternion::Identity, to, 2.0f), to);  // clamped
  // -q is the same rotation: interpolation takes the short way.
  Quaternion negated{-to.x, -to.y, -to.z, -to.w};
  // Without the sign flip the blend would run the long way, 270 degrees, and its midpoint would be
  // 135 degrees from the start instead of 45.
  EXPECT_NEAR(Quaternion::Angle(Quaternion::Identity, Quaternion::Lerp(Quaternion::Identity, negated, 0.5f)),
              45.0f, 1e-2f);
  ExpectNear(Quaternion::FromToRotation(Vector3::Right, Vector3::Back) * Vector3::Right, Vector3::Back);
  // Opposite vectors have a zero cross product and so no unique axis. Any half turn about a
  // perpendicular axis is correct, hence the check on the result alone.
  ExpectNear(Quaternion::FromToRotation(Vector3::Up, Vector3::Down) * Vector3::Up, Vector3::Down);
}

TEST(Vector3, OperationsAndApproximateEquality) {
  EXPECT_EQ(Vector3(1, 2, 3) + Vector3(1, 1, 1) * 2.0f, Vector3(3, 4, 5));
  // These two lines bracket the tolerance of ==: a gap of 5e-6 is equal, 2e-5 is not.
  EXPECT_EQ(Vector3(1, 0, 0), Vector3(1 + 5e-6f, 0, 0));
  EXPECT_NE(Vector3(1, 0, 0), Vector3(1 + 2e-5f, 0, 0));
  EXPECT_NEAR(Vector3::Angle(Vector3::Right, Vector3(1, 1, 0)), 45.0f, 1e-4f);
  // Zero-length input must give 0 here, and a zero vector below, rather than NaN from dividing by
  // the length.
  EXPECT_EQ(Vector3::Angle(Vector3::Zero, Vector3::Up), 0.0f);
  EXPECT_EQ(Vector3::Zero.Normalized(), Vector3::Zero);
  // The length is 5, so limiting it to 1 divides each component by 5 and keeps the direction.
  EXPECT_EQ(Vector3::ClampMagnitude({3, 4, 0}, 1.0f), Vector3(0.6f, 0.8f, 0));
  EXPECT_EQ(Vector3::MoveTowards({0, 0, 0}, {10, 0, 0}, 3.0f), Vector3(3, 0, 0));
  // The remaining distance of 1 is less than the step of 3, so the move ends on the target.
  EXPECT_EQ(Vector3::MoveTowards({0, 0, 0}, {1, 0, 0}, 3.0f), Vector3(1, 0, 0));
  EXPECT_EQ(Vector3::Lerp({0, 0, 0}, {10, 0, 0}, 1.5f), Vector3(10, 0, 0));
  EXPECT_EQ(Vector3::LerpUnclamped({0, 0, 0}, {10, 0, 0}, 1.5f), Vector3(15, 0, 0));
  // The conversions are implicit both ways: z is dropped going to Vector2 and becomes 0 coming
  // back.
  Vector2 flat = Vector3(1, 2, 3);
  Vector3 wide = Vector2(4, 5);
  EXPECT_EQ(flat, Vector2(1, 2));
  EXPECT_EQ(wide, Vector3(4, 5, 0));
  EXPECT_NEAR(Vector2::SignedAngle(Vector2::Right, Vector2::Down), -90.0f, 1e-4f);
}

TEST(Mathf, ScalarHelpers) {
  // floor(-1/3) is -1, so one length is added: -1 + 3 = 2. A plain remainder would stay negative.
  EXPECT_EQ(Mathf::Repeat(-1.0f, 3.0f), 2.0f);
  // 4 lies within the doubled period of 6 and is 1 past the turning point at 3, so it comes back
  // to 2.
  EXPECT_EQ(Mathf::PingPong(4.0f, 3.0f), 2.0f);
  EXPECT_EQ(Mathf::DeltaAngle(350.0f, 10.0f), 20.0f);
  // The raw difference of 340 exceeds 180, so a full turn is taken off.
  EXPECT_EQ(Mathf::DeltaAngle(10.0f, 350.0f), -20.0f);
  // Half of the 20 degree difference is added to 350; the result is not wrapped back to 0.
  EXPECT_EQ(Mathf::LerpAngle(350.0f, 10.0f, 0.5f), 360.0f);
  EXPECT_EQ(Mathf::InverseLerp(2.0f, 4.0f, 3.0f), 0.5f);
  EXPECT_EQ(Mathf::InverseLerp(2.0f, 2.0f, 3.0f), 0.0f);
  EXPECT_EQ(Mathf::Round(2.5f), 2.0f);
  EXPECT_EQ(Mathf::RoundToInt(3.5f), 4);
  EXPECT_EQ(Mathf::RoundToInt(-2.5f), -2);
  EXPECT_EQ(Mathf::Sign(0.0f), 1.0f);
  EXPECT_TRUE(Mathf::Approximately(1.0f, 1.0f + 1e-7f));
  EXPECT_FALSE(Mathf::Approximately(1.0f, 1.001f));
  // The relative part of the tolerance is 0 here and the comparison is strict, so equality at zero
  // depends on the Epsilon floor.
  EXPECT_TRUE(Mathf::Approximately(0.0f, 0.0f));
  EXPECT_EQ(Mathf::MoveTowards(5.0f, 0.0f, 2.0f), 3.0f);
  EXPECT_EQ(Mathf::SmoothStep(0.0f, 10.0f, 0.5f), 5.0f);
}

TEST(Mathf, ToIntSaturatesAndMapsNaNToZero) {
  const float kNaN = std::numeric_limits<float>::quiet_NaN();
  const float kInf = std::numeric_limits<float>::infinity();
  EXPECT_EQ(Mathf::RoundToInt(kNaN), 0);
  EXPECT_EQ(Mathf::FloorToInt(1e20f), std::numeric_limits<int>::max());
  EXPECT_EQ(Mathf::CeilToInt(-kInf), std::numeric_limits<int>::min());
  // This is 2^31, one above the largest int, so it must saturate. The negative value on the next
  // line fits exactly and goes through the cast.
  EXPECT_EQ(Mathf::RoundToInt(2147483648.0f), std::numeric_limits<int>::max());
  EXPECT_EQ(Mathf::FloorToInt(-2147483648.0f), std::numeric_limits<int>::min());
  EXPECT_EQ(Color32(Color(kNaN, kInf, -kInf, 0.5f)), Color32(0, 255, 0, 128));
}

TEST(Mathf, SmoothDampConvergesWithoutOvershoot) {
  struct Case { float smoothTime, maxSpeed, dt; };
  // The third case steps ten times its smoothTime at once, where a plain integration would blow
  // up; the last one is the only case with a speed limit.
  const Case kCases[] = {{0.3f, Mathf::Infinity, 1 / 60.0f}, {0.3f, Mathf::Infinity, 0.25f},
                         {0.05f, Mathf::Infinity, 0.5f},     {1.0f, 2.0f, 1 / 30.0f}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(::testing::Message() << c.smoothTime << " " << c.maxSpeed << " " << c.dt);
    float value = 0.0f, velocity = 0.0f, previous = 0.0f;
    for (int i = 0; i < 2000; ++i) {
      value = Mathf::SmoothDamp(value, 10.0f, velocity, c.smoothTime, c.maxSpeed, c.dt);
      // ASSERT ends the test at the first bad step instead of reporting up to 2000 of them.
      ASSERT_LE(value, 10.0f);
      ASSERT_GE(value, previous);  // monotone approach
      if (c.maxSpeed < Mathf::Infinity) {
        // At 2 units per second and 1/30 s, a step may cover about 0.067.
        ASSERT_LE(value - previous, c.maxSpeed * c.dt + 1e-4f);
      }
      previous = value;
    }
    EXPECT_NEAR(value, 10.0f, 1e-3f);
  }
  // Roughly smoothTime to get most of the way there.
  float value = 0.0f, velocity = 0.0f;
  // Sixty steps add up to one smoothTime. The exact spring has then covered 1 - 3e^-2, about 0.59,
  // which the bounds below surround.
  for (int i = 0; i < 60; ++i) value = Mathf::SmoothDamp(value, 1.0f, velocity, 1.0f, 1 / 60.0f);
  EXPECT_GT(value, 0.5f);
  EXPECT_LT(value, 0.8f);
  // A zero time step changes nothing.
  velocity = 3.0f;
  // SmoothDampStep returns before it writes the velocity or divides by deltaTime, so both values
  // survive.
  EXPECT_EQ(Mathf::SmoothDamp(2.0f, 5.0f, velocity, 1.0f, 0.0f), 2.0f);
  EXPECT_EQ(velocity, 3.0f);

  Vector3 pos{0, 0, 0}, vel;
  const Vector3 target{3, -4, 0};
  for (int i = 0; i < 600; ++i) {
    pos = Vector3::SmoothDamp(pos, target, vel, 0.2f, 1 / 60.0f);
    // The target is 5 away from the start (3-4-5 triangle), so passing it would break this bound.
    ASSERT_LE(Vector3::Distance(pos, {0, 0, 0}), 5.0f + 1e-4f);
  }
  EXPECT_EQ(pos, target);
}

TEST(AnimationCurve, EvaluatesKeysHermiteAndWraps) {
  AnimationCurve curve{{1.0f, 150.0f}, {0.0f, 0.0f}};  // unsorted on purpose
  // The constructor has to sort, since the key at time 0 was given second.
  EXPECT_EQ(curve[0].time, 0.0f);
  EXPECT_FLOAT_EQ(curve.Evaluate(0.0f), 0.0f);
  EXPECT_FLOAT_EQ(curve.Evaluate(1.0f), 150.0f);
  EXPECT_FLOAT_EQ(curve.Evaluate(0.5f), 75.0f);          // flat tangents: symmetric ease
  EXPECT_FLOAT_EQ(curve.Evaluate(0.25f), 150.0f * 0.15625f);  // 3s^2 - 2s^3
  EXPECT_FLOAT_EQ(curve.Evaluate(-3.0f), 0.0f);          // held outside
  EXPECT_FLOAT_EQ(curve.Evaluate(7.0f), 150.0f);

  AnimationCurve scale{{0.0f, 0.0f}, {0.25f, 0.6f}, {1.0f, 0.3f}};
  EXPECT_FLOAT_EQ(scale.Evaluate(0.25f), 0.6f);
  // 0.625 is halfway between the keys at 0.25 and 1, and flat tangents put the midpoint at the
  // mean of 0.6 and 0.3.
  EXPECT_FLOAT_EQ(scale.Evaluate(0.625f), 0.45f);

  AnimationCurve line = AnimationCurve::Linear(0.0f, 0.0f, 2.0f, 4.0f);
  for (float t : {0.1f, 0.7f, 1.3f, 1.9f}) EXPECT_NEAR(line.Evaluate(t), 2.0f * t, 1e-5f);
  line.PostWrapMode = WrapMode::Loop;
  // 2.5 is 0.5 past the end: looping reads time 0.5, while PingPong below runs back to time 1.5
  // and gives 3.
  EXPECT_NEAR(line.Evaluate(2.5f), 1.0f, 1e-5f);
  line.PostWrapMode = WrapMode::PingPong;
  EXPECT_NEAR(line.Evaluate(2.5f), 3.0f, 1e-5f);

  EXPECT_EQ(AnimationCurve().Evaluate(1.0f), 0.0f);
  EXPECT_EQ(AnimationCurve{Keyframe(2.0f, 7.0f)}.Evaluate(0.0f), 7.0f);
  AnimationCurve added;
  EXPECT_EQ(added.AddKey(1.0f, 1.0f), 0);
  // AddKey returns the index after sorting, so an earlier key takes 0 and pushes the first one to
  // 1.
  EXPECT_EQ(added.AddKey(0.0f, 5.0f), 0);
  EXPECT_EQ(added.AddKey(1.0f, 9.0f), -1);  // a key already sits there
  EXPECT_EQ(added.Length(), 2);
}

TEST(Matrix4x4, TrsInverseAndProjection) {
  Matrix4x4 m = Matrix4x4::TRS({1, 2, 3}, Quaternion::Euler(10, 70, -20), {2, 0.5f, 3});
  Vector3 p{0.4f, -1.5f, 2.0f};
  Quaternion r = Quaternion::Euler(10, 70, -20);
  // The reference scales, rotates and then translates by hand; the uneven scale exposes a swapped
  // order.
  ExpectNear(m.MultiplyPoint3x4(p), Vector3(1, 2, 3) + r * Vector3::Scale(p, {2, 0.5f, 3}));
  ExpectNear(m.MultiplyVector(p), r * Vector3::Scale(p, {2, 0.5f, 3}));
  EXPECT_EQ(m * m.Inverse(), Matrix4x4::Identity);
  ExpectNear(m.Inverse().MultiplyPoint(m.MultiplyPoint(p)), p);
  // A zero scale on y flattens space, so no inverse exists and the result is all zeros.
  EXPECT_EQ(Matrix4x4::Scale({1, 0, 1}).Inverse(), Matrix4x4::Zero);

  // The near and far planes map to -1 and 1; centre stays centred.
  Matrix4x4 proj = Matrix4x4::Perspective(60, 16.0f / 9.0f, 0.3f, 1000);
  ExpectNear(proj.MultiplyPoint({0, 0, -0.3f}), {0, 0, -1});
  ExpectNear(proj.MultiplyPoint({0, 0, -1000}), {0, 0, 1}, 1e-3f);
  // Half of the 60 degree view reaches 5 * tan(30), about 2.89, at distance 5; that height is the
  // top edge.
  float top = std::tan(30 * Mathf::Deg2Rad) * 5.0f;
  EXPECT_NEAR(proj.MultiplyPoint({0, top, -5}).y, 1.0f, 1e-5f);
  Matrix4x4 ortho = Matrix4x4::Ortho(-4, 4, -2, 2, 0.1f, 10);
  ExpectNear(ortho.MultiplyPoint({4, -2, -10}), {1, -1, 1});
  ExpectNear(proj.Inverse().MultiplyPoint(proj.MultiplyPoint({1, 2, -7})), {1, 2, -7}, 1e-3f);
}

TEST(Rect, ContainsOverlapsAndBounds) {
  Rect r{10, 20, 30, 40};
  EXPECT_EQ(r.Center(), Vector2(25, 40));
  EXPECT_EQ(r.Max(), Vector2(40, 60));
  EXPECT_TRUE(r.Contains({10, 20}));
  EXPECT_FALSE(r.Contains({40, 30}));  // max edge exclusive
  // A negative width spans leftwards, here x from 10 to 40.
  EXPECT_TRUE(Rect(40, 20, -30, 40).Contains({15, 30}));
  EXPECT_TRUE(r.Overlaps({39, 59, 5, 5}));
  EXPECT_FALSE(r.Overlaps({40, 20, 5, 5}));  // touching only

  // Bounds takes a centre and a full size, so this box runs from -1 to 1. Unlike Rect, its max
  // corner counts as inside.
  Bounds b{{0, 0, 0}, {2, 2, 2}};
  EXPECT_TRUE(b.Contains({1, 1, 1}));
  b.Encapsulate(Vector3(3, 0, 0));
  EXPECT_EQ(b.Min(), Vector3(-1, -1, -1));
  EXPECT_EQ(b.Max(), Vector3(3, 1, 1));
  // The second box starts at x = 3, where the first ends; touching counts as intersecting here,
  // but not for Rect.
  EXPECT_TRUE(b.Intersects({{4, 0, 0}, {2, 2, 2}}));
  EXPECT_FALSE(b.Intersects({{4.5f, 0, 0}, {2, 2, 2}}));
}

TEST(Color, Color32ConversionRoundsAndClamps) {
  // 0.5 * 255 is 127.5 and is expected as 128; values outside 0 to 1 stop at 0 and 255.
  EXPECT_EQ(Color32(Color(1.0f, 0.5f, -1.0f, 2.0f)), Color32(255, 128, 0, 255));
  EXPECT_EQ(Color(Color32(255, 0, 51, 255)), Color(1, 0, 0.2f, 1));
  EXPECT_EQ(Color::Lerp(Color::Black, Color::White, 0.5f), Color(0.5f, 0.5f, 0.5f, 1));
}

}  // namespace
}  // namespace engine
