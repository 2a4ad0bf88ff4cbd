#include "platform/engine/quaternion.h"

#include <algorithm>
#include <cmath>

namespace engine {
namespace {

// Angle in degrees folded into [0, 360); values a rounding step below 360
// become 0 so that round trips of 0 do not come back as 360.
float Wrap360(double degrees) {
  double r = std::fmod(degrees, 360.0);
  if (r < 0.0) r += 360.0;
  float f = static_cast<float>(r);
  return f >= 360.0f ? 0.0f : f;
}

// Rotation of an orthonormal basis (its columns) as a quaternion.
Quaternion FromBasis(Vector3 right, Vector3 up, Vector3 forward) {
  double m00 = right.x, m01 = up.x, m02 = forward.x;
  double m10 = right.y, m11 = up.y, m12 = forward.y;
  double m20 = right.z, m21 = up.z, m22 = forward.z;
  double trace = m00 + m11 + m22;
  double x, y, z, w;
  if (trace > 0.0) {
    double s = std::sqrt(trace + 1.0) * 2.0;
    w = 0.25 * s;
    x = (m21 - m12) / s;
    y = (m02 - m20) / s;
    z = (m10 - m01) / s;
  } else if (m00 > m11 && m00 > m22) {
    double s = std::sqrt(1.0 + m00 - m11 - m22) * 2.0;
    w = (m21 - m12) / s;
    x = 0.25 * s;
    y = (m01 + m10) / s;
    z = (m02 + m20) / s;
  } else if (m11 > m22) {
    double s = std::sqrt(1.0 + m11 - m00 - m22) * 2.0;
    w = (m02 - m20) / s;
    x = (m01 + m10) / s;
    y = 0.25 * s;
    z = (m12 + m21) / s;
  } else {
    double s = std::sqrt(1.0 + m22 - m00 - m11) * 2.0;
    w = (m10 - m01) / s;
    x = (m02 + m20) / s;
    y = (m12 + m21) / s;
    z = 0.25 * s;
  }
  return Quaternion::Normalize(Quaternion(static_cast<float>(x), static_cast<float>(y),
                                          static_cast<float>(z), static_cast<float>(w)));
}

}  // namespace

Quaternion Quaternion::AngleAxis(float degrees, Vector3 axis) {
  Vector3 n = axis.Normalized();
  if (n.SqrMagnitude() == 0.0f) return Identity;
  double half = static_cast<double>(degrees) * Mathf::Deg2Rad * 0.5;
  float s = static_cast<float>(std::sin(half));
  return {n.x * s, n.y * s, n.z * s, static_cast<float>(std::cos(half))};
}

Quaternion Quaternion::Euler(float x, float y, float z) {
  return AngleAxis(y, Vector3::Up) * AngleAxis(x, Vector3::Right) * AngleAxis(z, Vector3::Forward);
}

Quaternion Quaternion::LookRotation(Vector3 forward, Vector3 upwards) {
  Vector3 f = forward.Normalized();
  if (f.SqrMagnitude() == 0.0f) return Identity;
  Vector3 r = Vector3::Cross(upwards, f).Normalized();
  if (r.SqrMagnitude() == 0.0f) {
    // `upwards` is parallel to `forward`: any perpendicular up will do; take
    // the one that keeps the turn about the world X axis.
    return FromToRotation(Vector3::Forward, f);
  }
  Vector3 u = Vector3::Cross(f, r);
  return FromBasis(r, u, f);
}

Quaternion Quaternion::FromToRotation(Vector3 from, Vector3 to) {
  Vector3 a = from.Normalized(), b = to.Normalized();
  if (a.SqrMagnitude() == 0.0f || b.SqrMagnitude() == 0.0f) return Identity;
  float d = Vector3::Dot(a, b);
  if (d < -0.999999f) {
    // Opposite directions: half a turn about any axis perpendicular to `a`.
    Vector3 axis = Vector3::Cross(Vector3::Right, a);
    if (axis.SqrMagnitude() < 1e-6f) axis = Vector3::Cross(Vector3::Up, a);
    return AngleAxis(180.0f, axis);
  }
  Vector3 c = Vector3::Cross(a, b);
  return Normalize(Quaternion(c.x, c.y, c.z, 1.0f + d));
}

Quaternion Quaternion::Inverse(Quaternion q) {
  float n = Dot(q, q);
  if (n == 0.0f) return Identity;
  return {-q.x / n, -q.y / n, -q.z / n, q.w / n};
}

Quaternion Quaternion::Normalize(Quaternion q) {
  float m = std::sqrt(Dot(q, q));
  if (m < 1e-6f) return Identity;
  return {q.x / m, q.y / m, q.z / m, q.w / m};
}

float Quaternion::Angle(Quaternion a, Quaternion b) {
  float d = std::min(std::fabs(Dot(a, b)), 1.0f);
  return d > 1.0f - 1e-6f ? 0.0f : 2.0f * std::acos(d) * Mathf::Rad2Deg;
}

Quaternion Quaternion::Slerp(Quaternion a, Quaternion b, float t) {
  return SlerpUnclamped(a, b, Mathf::Clamp01(t));
}

Quaternion Quaternion::SlerpUnclamped(Quaternion a, Quaternion b, float t) {
  double d = Dot(a, b);
  if (d < 0.0) {  // take the shorter arc
    b = {-b.x, -b.y, -b.z, -b.w};
    d = -d;
  }
  double wa, wb;
  if (d > 0.9995) {
    // Nearly equal: sin(theta) vanishes, linear blending is exact enough.
    wa = 1.0 - t;
    wb = t;
  } else {
    double theta = std::acos(d);
    double s = std::sin(theta);
    wa = std::sin((1.0 - t) * theta) / s;
    wb = std::sin(t * theta) / s;
  }
  return Normalize(Quaternion(static_cast<float>(wa * a.x + wb * b.x),
                              static_cast<float>(wa * a.y + wb * b.y),
                              static_cast<float>(wa * a.z + wb * b.z),
                              static_cast<float>(wa * a.w + wb * b.w)));
}

Quaternion Quaternion::Lerp(Quaternion a, Quaternion b, float t) {
  return LerpUnclamped(a, b, Mathf::Clamp01(t));
}

Quaternion Quaternion::LerpUnclamped(Quaternion a, Quaternion b, float t) {
  if (Dot(a, b) < 0.0f) b = {-b.x, -b.y, -b.z, -b.w};
  return Normalize(Quaternion(a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t,
                              a.z + (b.z - a.z) * t, a.w + (b.w - a.w) * t));
}

Quaternion Quaternion::RotateTowards(Quaternion from, Quaternion to, float maxDegreesDelta) {
  float angle = Angle(from, to);
  if (angle == 0.0f) return to;
  return SlerpUnclamped(from, to, std::min(1.0f, maxDegreesDelta / angle));
}

Vector3 Quaternion::EulerAngles() const {
  // Rotation matrix of R = Ry * Rx * Rz; its elements give the angles:
  // m12 = -sin x, m02 / m22 = tan y, m10 / m11 = tan z. Computed in double
  // and with atan2 throughout, so that angles near the poles keep precision.
  double qx = x, qy = y, qz = z, qw = w;
  double n = qx * qx + qy * qy + qz * qz + qw * qw;
  if (n == 0.0) return {};
  double s = 2.0 / n;
  double m00 = 1.0 - s * (qy * qy + qz * qz);
  double m02 = s * (qx * qz + qy * qw);
  double m10 = s * (qx * qy + qz * qw);
  double m11 = 1.0 - s * (qx * qx + qz * qz);
  double m12 = s * (qy * qz - qx * qw);
  double m20 = s * (qx * qz - qy * qw);
  double m22 = 1.0 - s * (qx * qx + qy * qy);
  double cosX = std::sqrt(m10 * m10 + m11 * m11);
  double ex = std::atan2(-m12, cosX);
  double ey, ez;
  if (cosX > 1e-6) {
    ey = std::atan2(m02, m22);
    ez = std::atan2(m10, m11);
  } else {
    // Looking straight up or down: y and z turn about the same axis.
    ey = std::atan2(-m20, m00);
    ez = 0.0;
  }
  constexpr double kToDegrees = 180.0 / 3.14159265358979323846;
  return {Wrap360(ex * kToDegrees), Wrap360(ey * kToDegrees), Wrap360(ez * kToDegrees)};
}

void Quaternion::ToAngleAxis(float& degrees, Vector3& axis) const {
  Quaternion q = Normalize(*this);
  float sinHalf = std::sqrt(std::max(0.0f, 1.0f - q.w * q.w));
  degrees = 2.0f * std::acos(Mathf::Clamp(q.w, -1.0f, 1.0f)) * Mathf::Rad2Deg;
  axis = sinHalf < 1e-6f ? Vector3::Right : Vector3(q.x / sinHalf, q.y / sinHalf, q.z / sinHalf);
}

}  // namespace engine
