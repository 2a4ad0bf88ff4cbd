// Two-component vector of single-precision floats.
#pragma once

#include <cmath>

#include "platform/engine/mathf.h"

namespace engine {

// Supplies 2D vector arithmetic as a small value type: operands come in by value and results go
// out as new vectors, apart from a few members that work in place. The squared length is the
// common base, and normalising, stepping, clamping and angles build on it or on its root. Those
// guard against a zero length, while the plain division operators do not. Equality is a tolerance
// test, so equal vectors may still differ in their bits.
struct Vector2 {
  float x = 0.0f;
  float y = 0.0f;

  constexpr Vector2() = default;
  constexpr Vector2(float xValue, float yValue) : x(xValue), y(yValue) {}

  // Only declared here, because the struct is still incomplete inside its own body; the values
  // follow below it.
  static const Vector2 Zero, One, Up, Down, Left, Right;

  // There is no range check: 0 selects x and any other index, even a negative one, selects y.
  float& operator[](int i) { return i == 0 ? x : y; }
  float operator[](int i) const { return i == 0 ? x : y; }

  constexpr float SqrMagnitude() const { return x * x + y * y; }
  float Magnitude() const { return std::sqrt(SqrMagnitude()); }
  /// Unit vector in the same direction; zero for a (near) zero vector.
  Vector2 Normalized() const {
    float m = Magnitude();
    // (3, 4) gives (0.6, 0.8), but (0.000001, 0) gives zero, so callers cannot count on a unit
    // result.
    return m > 1e-5f ? Vector2(x / m, y / m) : Vector2();
  }
  void Normalize() { *this = Normalized(); }

  friend constexpr Vector2 operator+(Vector2 a, Vector2 b) { return {a.x + b.x, a.y + b.y}; }
  friend constexpr Vector2 operator-(Vector2 a, Vector2 b) { return {a.x - b.x, a.y - b.y}; }
  friend constexpr Vector2 operator-(Vector2 a) { return {-a.x, -a.y}; }
  friend constexpr Vector2 operator*(Vector2 a, float d) { return {a.x * d, a.y * d}; }
  friend constexpr Vector2 operator*(float d, Vector2 a) { return {a.x * d, a.y * d}; }
  /// Component-wise product, as Scale.
  friend constexpr Vector2 operator*(Vector2 a, Vector2 b) { return {a.x * b.x, a.y * b.y}; }
  friend constexpr Vector2 operator/(Vector2 a, float d) { return {a.x / d, a.y / d}; }
  friend constexpr Vector2 operator/(Vector2 a, Vector2 b) { return {a.x / b.x, a.y / b.y}; }
  constexpr Vector2& operator+=(Vector2 b) { return *this = *this + b; }
  constexpr Vector2& operator-=(Vector2 b) { return *this = *this - b; }
  constexpr Vector2& operator*=(float d) { return *this = *this * d; }
  constexpr Vector2& operator/=(float d) { return *this = *this / d; }
  /// Approximate: equal when the squared distance is below 1e-10, i.e. the
  /// points lie within 1e-5 of each other, which absorbs float rounding of
  /// world-space math while keeping distinct positions distinct.
  friend constexpr bool operator==(Vector2 a, Vector2 b) { return (a - b).SqrMagnitude() < 1e-10f; }

  static constexpr float Dot(Vector2 a, Vector2 b) { return a.x * b.x + a.y * b.y; }
  static float Distance(Vector2 a, Vector2 b) { return (a - b).Magnitude(); }
  static constexpr Vector2 Scale(Vector2 a, Vector2 b) { return a * b; }
  static constexpr Vector2 LerpUnclamped(Vector2 a, Vector2 b, float t) { return a + (b - a) * t; }
  static constexpr Vector2 Lerp(Vector2 a, Vector2 b, float t) {
    return LerpUnclamped(a, b, Mathf::Clamp01(t));
  }
  static Vector2 MoveTowards(Vector2 current, Vector2 target, float maxDistanceDelta) {
    Vector2 d = target - current;
    float m = d.Magnitude();
    // Returning the target itself prevents overshoot. The zero test matters when maxDistanceDelta
    // is negative and the points coincide, where the division would be 0/0.
    if (m <= maxDistanceDelta || m == 0.0f) return target;
    return current + d / m * maxDistanceDelta;
  }
  /// Unsigned angle in degrees, 0 when either vector is (near) zero.
  static float Angle(Vector2 from, Vector2 to) {
    float denominator = std::sqrt(from.SqrMagnitude() * to.SqrMagnitude());
    if (denominator < 1e-15f) return 0.0f;
    // Rounding can push the quotient just past 1 for parallel vectors, and acos would then return
    // NaN.
    float c = Mathf::Clamp(Dot(from, to) / denominator, -1.0f, 1.0f);
    return std::acos(c) * Mathf::Rad2Deg;
  }
  /// Angle in degrees, positive counter-clockwise from `from` to `to`.
  static float SignedAngle(Vector2 from, Vector2 to) {
    // The sign of the 2D cross product gives the turn: (1, 0) to (0, 1) yields 1, hence +90, and
    // the reverse gives -90. A zero product counts as positive, so opposite vectors give +180.
    float sign = from.x * to.y - from.y * to.x < 0.0f ? -1.0f : 1.0f;
    return Angle(from, to) * sign;
  }
  static Vector2 ClampMagnitude(Vector2 v, float maxLength) {
    float sqr = v.SqrMagnitude();
    // Comparing squares spares the root for short vectors, and a zero vector leaves here before
    // the division by its length.
    if (sqr <= maxLength * maxLength) return v;
    return v / std::sqrt(sqr) * maxLength;
  }
  static constexpr Vector2 Min(Vector2 a, Vector2 b) {
    return {Mathf::Min(a.x, b.x), Mathf::Min(a.y, b.y)};
  }
  static constexpr Vector2 Max(Vector2 a, Vector2 b) {
    return {Mathf::Max(a.x, b.x), Mathf::Max(a.y, b.y)};
  }
  static constexpr Vector2 Perpendicular(Vector2 v) { return {-v.y, v.x}; }
  static constexpr Vector2 Reflect(Vector2 direction, Vector2 normal) {
    // The normal must have length 1. (1, -1) against (0, 1) has dot -1 and becomes (1, 1); with
    // (0, 2) it would become (1, 7).
    return direction - 2.0f * Dot(direction, normal) * normal;
  }
  /// Critically damped spring on the whole vector (maxSpeed limits its
  /// length); never overshoots. See Mathf::SmoothDamp.
  static Vector2 SmoothDamp(Vector2 current, Vector2 target, Vector2& currentVelocity,
                            float smoothTime, float maxSpeed, float deltaTime);
  static Vector2 SmoothDamp(Vector2 current, Vector2 target, Vector2& currentVelocity,
                            float smoothTime, float deltaTime) {
    return SmoothDamp(current, target, currentVelocity, smoothTime, Mathf::Infinity, deltaTime);
  }
};

inline constexpr Vector2 Vector2::Zero{0.0f, 0.0f};
inline constexpr Vector2 Vector2::One{1.0f, 1.0f};
inline constexpr Vector2 Vector2::Up{0.0f, 1.0f};
inline constexpr Vector2 Vector2::Down{0.0f, -1.0f};
inline constexpr Vector2 Vector2::Left{-1.0f, 0.0f};
inline constexpr Vector2 Vector2::Right{1.0f, 0.0f};

}  // namespace engine
