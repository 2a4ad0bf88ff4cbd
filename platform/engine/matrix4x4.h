// 4x4 matrix of floats for transforms and projections. Column vectors:
// `m * v` transforms v, `a * b` applies b first. Projections follow the
// usual clip-space convention: view space looks down -Z and normalized device
// coordinates run from -1 to 1 on every axis.
#pragma once

#include <array>

#include "platform/engine/quaternion.h"
#include "platform/engine/vector3.h"
#include "platform/engine/vector4.h"

namespace engine {

class Matrix4x4 {
 public:
  /// All zeros; use Identity for the neutral transform.
  constexpr Matrix4x4() = default;
  /// From four columns.
  constexpr Matrix4x4(Vector4 c0, Vector4 c1, Vector4 c2, Vector4 c3) {
    SetColumn(0, c0);
    SetColumn(1, c1);
    SetColumn(2, c2);
    SetColumn(3, c3);
  }

  static const Matrix4x4 Identity;
  static const Matrix4x4 Zero;

  constexpr float& operator()(int row, int column) { return m_values[column * 4 + row]; }
  constexpr float operator()(int row, int column) const { return m_values[column * 4 + row]; }
  constexpr Vector4 GetColumn(int c) const {
    return {(*this)(0, c), (*this)(1, c), (*this)(2, c), (*this)(3, c)};
  }
  constexpr Vector4 GetRow(int r) const {
    return {(*this)(r, 0), (*this)(r, 1), (*this)(r, 2), (*this)(r, 3)};
  }
  constexpr void SetColumn(int c, Vector4 v) {
    (*this)(0, c) = v.x;
    (*this)(1, c) = v.y;
    (*this)(2, c) = v.z;
    (*this)(3, c) = v.w;
  }
  constexpr void SetRow(int r, Vector4 v) {
    (*this)(r, 0) = v.x;
    (*this)(r, 1) = v.y;
    (*this)(r, 2) = v.z;
    (*this)(r, 3) = v.w;
  }

  static Matrix4x4 Translate(Vector3 v);
  static Matrix4x4 Rotate(Quaternion q);
  static Matrix4x4 Scale(Vector3 v);
  /// Translation * rotation * scale: scales first, then rotates, then moves.
  static Matrix4x4 TRS(Vector3 position, Quaternion rotation, Vector3 scale);
  /// Perspective projection; `fieldOfView` is the vertical angle in degrees.
  static Matrix4x4 Perspective(float fieldOfView, float aspect, float zNear, float zFar);
  static Matrix4x4 Ortho(float left, float right, float bottom, float top, float zNear,
                         float zFar);

  float Determinant() const;
  /// The inverse; all zeros when the matrix is singular.
  Matrix4x4 Inverse() const;
  Matrix4x4 Transpose() const;
  bool IsIdentity() const;

  /// Full projective transform of a point, divided by the resulting w.
  Vector3 MultiplyPoint(Vector3 p) const;
  /// Affine transform of a point: ignores the bottom row.
  Vector3 MultiplyPoint3x4(Vector3 p) const;
  /// Transforms a direction: no translation.
  Vector3 MultiplyVector(Vector3 v) const;

  friend Matrix4x4 operator*(const Matrix4x4& a, const Matrix4x4& b);
  friend Vector4 operator*(const Matrix4x4& a, Vector4 v);
  /// Equal within 1e-5 per element.
  friend bool operator==(const Matrix4x4& a, const Matrix4x4& b);

 private:
  std::array<float, 16> m_values{};  // column-major
};

inline constexpr Matrix4x4 Matrix4x4::Identity{
    {1.0f, 0.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 1.0f, 0.0f},
    {0.0f, 0.0f, 0.0f, 1.0f}};
inline constexpr Matrix4x4 Matrix4x4::Zero{};

}  // namespace engine
