// Three-component vector of single-precision floats. World space is
// left-handed with Y up and Z forward.
#pragma once

#include <cmath>

#include "platform/engine/mathf.h"
#include "platform/engine/vector2.h"

namespace engine {

// Supplies 3D vector arithmetic in the same value style as Vector2, adding the cross product and
// the projections that need a third axis. It converts implicitly to and from Vector2, so 2D and 3D
// code can exchange vectors without casts, at the price of losing z on the way down. Cross gives
// SignedAngle its direction, and Project does the work for ProjectOnPlane. Lengths near zero are
// caught before a division in the named helpers, but not in the division operators.
struct Vector3 {
  float x = 0.0f;
  float y = 0.0f;
  float z = 0.0f;

  constexpr Vector3() = default;
  // Because z defaults to 0, a two-argument call builds a point in the z = 0 plane.
  constexpr Vector3(float xValue, float yValue, float zValue = 0.0f)
      : x(xValue), y(yValue), z(zValue) {}
  /// A 2D vector widens with z = 0; a 3D vector narrows by dropping z.
  constexpr Vector3(Vector2 v) : x(v.x), y(v.y), z(0.0f) {}
  // This conversion is implicit, so passing (1, 2, 3) where a Vector2 is expected compiles quietly
  // and hands over (1, 2).
  constexpr operator Vector2() const { return {x, y}; }

  static const Vector3 Zero, One, Up, Down, Left, Right, Forward, Back;

  // Any index other than 0 or 1 selects z; nothing is range-checked.
  float& operator[](int i) { return i == 0 ? x : (i == 1 ? y : z); }
  float operator[](int i) const { return i == 0 ? x : (i == 1 ? y : z); }

  constexpr float SqrMagnitude() const { return x * x + y * y + z * z; }
  float Magnitude() const { return std::sqrt(SqrMagnitude()); }
  /// Unit vector in the same direction; zero for a (near) zero vector.
  Vector3 Normalized() const {
    float m = Magnitude();
    return m > 1e-5f ? Vector3(x / m, y / m, z / m) : Vector3();
  }
  void Normalize() { *this = Normalized(); }

  friend constexpr Vector3 operator+(Vector3 a, Vector3 b) {
    return {a.x + b.x, a.y + b.y, a.z + b.z};
  }
  friend constexpr Vector3 operator-(Vector3 a, Vector3 b) {
    return {a.x - b.x, a.y - b.y, a.z - b.z};
  }
  friend constexpr Vector3 operator-(Vector3 a) { return {-a.x, -a.y, -a.z}; }
  friend constexpr Vector3 operator*(Vector3 a, float d) { return {a.x * d, a.y * d, a.z * d}; }
  friend constexpr Vector3 operator*(float d, Vector3 a) { return {a.x * d, a.y * d, a.z * d}; }
  friend constexpr Vector3 operator/(Vector3 a, float d) { return {a.x / d, a.y / d, a.z / d}; }
  constexpr Vector3& operator+=(Vector3 b) { return *this = *this + b; }
  constexpr Vector3& operator-=(Vector3 b) { return *this = *this - b; }
  constexpr Vector3& operator*=(float d) { return *this = *this * d; }
  constexpr Vector3& operator/=(float d) { return *this = *this / d; }
  /// Approximate: equal when the squared distance is below 1e-10 (within
  /// 1e-5), the same tolerance as Vector2.
  friend constexpr bool operator==(Vector3 a, Vector3 b) { return (a - b).SqrMagnitude() < 1e-10f; }

  static constexpr float Dot(Vector3 a, Vector3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
  /// In the left-handed frame Cross(Up, Forward) == Right.
  static constexpr Vector3 Cross(Vector3 a, Vector3 b) {
    // Up (0, 1, 0) with Forward (0, 0, 1) gives 1 * 1 - 0 * 0 = 1 for x and 0 elsewhere, which is
    // Right. Swapping the arguments negates the result, and parallel vectors give zero.
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
  }
  static float Distance(Vector3 a, Vector3 b) { return (a - b).Magnitude(); }
  // Vector3 has no component-wise operator*, unlike Vector2, so per-axis scaling goes through
  // here: (1, 2, 3) by (2, 0, 1) is (2, 0, 3).
  static constexpr Vector3 Scale(Vector3 a, Vector3 b) { return {a.x * b.x, a.y * b.y, a.z * b.z}; }
  static constexpr Vector3 LerpUnclamped(Vector3 a, Vector3 b, float t) { return a + (b - a) * t; }
  static constexpr Vector3 Lerp(Vector3 a, Vector3 b, float t) {
    return LerpUnclamped(a, b, Mathf::Clamp01(t));
  }
  static Vector3 MoveTowards(Vector3 current, Vector3 target, float maxDistanceDelta) {
    Vector3 d = target - current;
    float m = d.Magnitude();
    if (m <= maxDistanceDelta || m == 0.0f) return target;
    // From the origin to (0, 3, 4) with a limit of 2, m is 5 and the step is (0, 1.2, 1.6).
    return current + d / m * maxDistanceDelta;
  }
  /// Unsigned angle in degrees, 0 when either vector is (near) zero.
  static float Angle(Vector3 from, Vector3 to) {
    float denominator = std::sqrt(from.SqrMagnitude() * to.SqrMagnitude());
    if (denominator < 1e-15f) return 0.0f;
    float c = Mathf::Clamp(Dot(from, to) / denominator, -1.0f, 1.0f);
    return std::acos(c) * Mathf::Rad2Deg;
  }
  /// Angle in degrees whose sign follows the turn around `axis`.
  static float SignedAngle(Vector3 from, Vector3 to, Vector3 axis) {
    // Forward to Right about Up has cross product (0, 1, 0), so the angle is +90; Right to Forward
    // gives -90. The axis decides only the sign: the size is the full angle between the vectors,
    // not one measured in the plane across the axis.
    float sign = Dot(axis, Cross(from, to)) < 0.0f ? -1.0f : 1.0f;
    return Angle(from, to) * sign;
  }
  static Vector3 ClampMagnitude(Vector3 v, float maxLength) {
    float sqr = v.SqrMagnitude();
    if (sqr <= maxLength * maxLength) return v;
    return v / std::sqrt(sqr) * maxLength;
  }
  // The result is picked per axis, so it may equal neither input; together with Max it gives the
  // corners of the box spanning two points.
  static constexpr Vector3 Min(Vector3 a, Vector3 b) {
    return {Mathf::Min(a.x, b.x), Mathf::Min(a.y, b.y), Mathf::Min(a.z, b.z)};
  }
  static constexpr Vector3 Max(Vector3 a, Vector3 b) {
    return {Mathf::Max(a.x, b.x), Mathf::Max(a.y, b.y), Mathf::Max(a.z, b.z)};
  }
  static Vector3 Project(Vector3 v, Vector3 onNormal) {
    float sqr = onNormal.SqrMagnitude();
    // A near-zero normal has no direction to project on, so the result is zero and ProjectOnPlane
    // then returns its vector unchanged.
    if (sqr < 1e-15f) return Vector3();
    // Dividing by the squared length makes the normal's length irrelevant: (3, 4, 0) onto (2, 0,
    // 0) is 6 / 4 = 1.5 times the normal, or (3, 0, 0).
    return onNormal * (Dot(v, onNormal) / sqr);
  }
  static Vector3 ProjectOnPlane(Vector3 v, Vector3 planeNormal) {
    return v - Project(v, planeNormal);
  }
  static constexpr Vector3 Reflect(Vector3 direction, Vector3 normal) {
    // Unlike Project, this does not divide by the normal's length, so the normal must already be a
    // unit vector.
    return direction - 2.0f * Dot(direction, normal) * normal;
  }
  /// Critically damped spring on the whole vector (maxSpeed limits its
  /// length); never overshoots. See Mathf::SmoothDamp.
  static Vector3 SmoothDamp(Vector3 current, Vector3 target, Vector3& currentVelocity,
                            float smoothTime, float maxSpeed, float deltaTime);
  static Vector3 SmoothDamp(Vector3 current, Vector3 target, Vector3& currentVelocity,
                            float smoothTime, float deltaTime) {
    // An infinite maxSpeed leaves the speed uncapped. The velocity is handed on by reference, so
    // the caller must keep the same variable from one call to the next.
    return SmoothDamp(current, target, currentVelocity, smoothTime, Mathf::Infinity, deltaTime);
  }
};

inline constexpr Vector3 Vector3::Zero{0.0f, 0.0f, 0.0f};
inline constexpr Vector3 Vector3::One{1.0f, 1.0f, 1.0f};
inline constexpr Vector3 Vector3::Up{0.0f, 1.0f, 0.0f};
inline constexpr Vector3 Vector3::Down{0.0f, -1.0f, 0.0f};
inline constexpr Vector3 Vector3::Left{-1.0f, 0.0f, 0.0f};
inline constexpr Vector3 Vector3::Right{1.0f, 0.0f, 0.0f};
inline constexpr Vector3 Vector3::Forward{0.0f, 0.0f, 1.0f};
inline constexpr Vector3 Vector3::Back{0.0f, 0.0f, -1.0f};

}  // namespace engine
