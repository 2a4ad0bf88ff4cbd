// Axis-aligned box in 3D, kept as centre and half-size (extents).
#pragma once

#include <cmath>

#include "platform/engine/vector3.h"

namespace engine {

// Keep the extents non-negative: on an axis with a negative extent Min lies above Max, and
// Contains is false for every point.
struct Bounds {
  Vector3 center;
  Vector3 extents;

  constexpr Bounds() = default;
  // Takes the full size, not the half-size that is stored: a size of 2 around centre 0 reaches
  // from -1 to 1.
  constexpr Bounds(Vector3 c, Vector3 size) : center(c), extents(size * 0.5f) {}

  constexpr Vector3 Size() const { return extents * 2.0f; }
  constexpr void SetSize(Vector3 size) { extents = size * 0.5f; }
  constexpr Vector3 Min() const { return center - extents; }
  constexpr Vector3 Max() const { return center + extents; }
  // The extents come first because the centre is derived from them: 0 and 4 give extents 2, then
  // centre 2.
  constexpr void SetMinMax(Vector3 min, Vector3 max) {
    extents = (max - min) * 0.5f;
    center = min + extents;
  }
  /// Inclusive on every face.
  constexpr bool Contains(Vector3 p) const {
    Vector3 lo = Min(), hi = Max();
    return p.x >= lo.x && p.x <= hi.x && p.y >= lo.y && p.y <= hi.y && p.z >= lo.z && p.z <= hi.z;
  }
  /// Touching boxes intersect.
  constexpr bool Intersects(const Bounds& o) const {
    Vector3 a0 = Min(), a1 = Max(), b0 = o.Min(), b1 = o.Max();
    // Boxes overlap only if their ranges overlap on all three axes; one gap is enough to part
    // them.
    return a0.x <= b1.x && a1.x >= b0.x && a0.y <= b1.y && a1.y >= b0.y && a0.z <= b1.z &&
           a1.z >= b0.z;
  }
  // Only grows the box, and moves the centre as it does: -1..1 with a point at 3 becomes -1..3,
  // centre 1.
  constexpr void Encapsulate(Vector3 p) { SetMinMax(Vector3::Min(Min(), p), Vector3::Max(Max(), p)); }
  constexpr void Encapsulate(const Bounds& o) {
    SetMinMax(Vector3::Min(Min(), o.Min()), Vector3::Max(Max(), o.Max()));
  }
  /// Grows the size (not the extents) by `amount` on every axis.
  constexpr void Expand(float amount) { extents += Vector3(amount, amount, amount) * 0.5f; }
  // Clamps each axis on its own. A point inside comes back unchanged, so its SqrDistance is 0; for
  // a box of -1..1, the point (3, 0, 0) gives (1, 0, 0) and a squared distance of 4.
  constexpr Vector3 ClosestPoint(Vector3 p) const { return Vector3::Min(Vector3::Max(p, Min()), Max()); }
  float SqrDistance(Vector3 p) const { return (ClosestPoint(p) - p).SqrMagnitude(); }

  friend constexpr bool operator==(const Bounds& a, const Bounds& b) {
    return a.center == b.center && a.extents == b.extents;
  }
};

}  // namespace engine
