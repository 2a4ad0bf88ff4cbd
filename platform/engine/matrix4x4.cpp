/*
 * Builds transform and projection matrices, multiplies and inverts them, and applies them to
 * points and directions. Elements are mostly reached by (row, column), while Invert and its two
 * callers use the flat column-major order directly. TRS starts from Rotate, and Determinant and
 * Inverse share Invert, which works in double and leaves the division to Inverse. Results are
 * returned as new values and the operands stay unchanged; a matrix that cannot be inverted is
 * reported only by an all-zero result.
 */
#include "platform/engine/matrix4x4.h"

#include <cmath>

namespace engine {

// The offset sits in the last column, so it is multiplied by w: points with w = 1 move, while
// MultiplyVector leaves it out.
Matrix4x4 Matrix4x4::Translate(Vector3 v) {
  Matrix4x4 m = Identity;
  m(0, 3) = v.x;
  m(1, 3) = v.y;
  m(2, 3) = v.z;
  return m;
}

Matrix4x4 Matrix4x4::Rotate(Quaternion q) {
  // The formulas below hold only for a unit quaternion; any other length would mix scaling into
  // the rotation. For 90 degrees about Y, y and w are both about 0.707, so m(0, 2) = 2 * 0.5 = 1
  // and m(2, 2) = 0: forward turns to right.
  q = q.Normalized();
  float xx = q.x * q.x, yy = q.y * q.y, zz = q.z * q.z;
  float xy = q.x * q.y, xz = q.x * q.z, yz = q.y * q.z;
  float wx = q.w * q.x, wy = q.w * q.y, wz = q.w * q.z;
  Matrix4x4 m = Identity;
  m(0, 0) = 1.0f - 2.0f * (yy + zz);
  m(0, 1) = 2.0f * (xy - wz);
  m(0, 2) = 2.0f * (xz + wy);
  m(1, 0) = 2.0f * (xy + wz);
  m(1, 1) = 1.0f - 2.0f * (xx + zz);
  m(1, 2) = 2.0f * (yz - wx);
  m(2, 0) = 2.0f * (xz - wy);
  m(2, 1) = 2.0f * (yz + wx);
  m(2, 2) = 1.0f - 2.0f * (xx + yy);
  return m;
}

Matrix4x4 Matrix4x4::Scale(Vector3 v) {
  Matrix4x4 m = Identity;
  m(0, 0) = v.x;
  m(1, 1) = v.y;
  m(2, 2) = v.z;
  return m;
}

Matrix4x4 Matrix4x4::TRS(Vector3 position, Quaternion rotation, Vector3 scale) {
  Matrix4x4 m = Rotate(rotation);
  // Multiplying whole columns of the rotation equals rotation * scale without a full matrix
  // product. Scaling rows instead would apply the scale after the rotation. The translation column
  // is filled in afterwards and stays unscaled.
  for (int r = 0; r < 3; ++r) {
    m(r, 0) *= scale.x;
    m(r, 1) *= scale.y;
    m(r, 2) *= scale.z;
  }
  m(0, 3) = position.x;
  m(1, 3) = position.y;
  m(2, 3) = position.z;
  return m;
}

Matrix4x4 Matrix4x4::Perspective(float fieldOfView, float aspect, float zNear, float zFar) {
  // The cotangent of half the vertical angle: for 60 degrees f is about 1.73, so a point 2.89 up
  // at distance 5 lands on y = 1 after the divide.
  float f = 1.0f / std::tan(fieldOfView * Mathf::Deg2Rad * 0.5f);
  // Negative when zNear is less than zFar, which gives both depth terms their sign. The two planes
  // must differ, and aspect must not be 0, or the divisions break down.
  float depth = zNear - zFar;
  Matrix4x4 m;
  m(0, 0) = f / aspect;
  m(1, 1) = f;
  m(2, 2) = (zFar + zNear) / depth;
  m(2, 3) = 2.0f * zFar * zNear / depth;
  // Makes the resulting w equal to -z, the distance in front of the camera, so that dividing by w
  // shrinks far things. It needs m(3, 3) to be 0, which is why the matrix starts from zeros and
  // not from Identity.
  m(3, 2) = -1.0f;
  return m;
}

Matrix4x4 Matrix4x4::Ortho(float left, float right, float bottom, float top, float zNear,
                           float zFar) {
  // Each axis is scaled to a width of 2 and then shifted to be centred on 0; w stays 1, so
  // distance does not change size. With left = -4 and right = 4, x = 4 gives 4 * 0.25 - 0 = 1.
  // Opposite limits must differ.
  Matrix4x4 m = Identity;
  m(0, 0) = 2.0f / (right - left);
  m(1, 1) = 2.0f / (top - bottom);
  m(2, 2) = -2.0f / (zFar - zNear);
  m(0, 3) = -(right + left) / (right - left);
  m(1, 3) = -(top + bottom) / (top - bottom);
  m(2, 3) = -(zFar + zNear) / (zFar - zNear);
  return m;
}

namespace {

// Cofactor expansion in double: camera matrices mix large and tiny terms
// (far planes of thousands against near planes of hundredths).
void Invert(const double a[16], double out[16], double& det) {
  // a and out are column-major, a[c * 4 + r].
  out[0] = a[5] * a[10] * a[15] - a[5] * a[11] * a[14] - a[9] * a[6] * a[15] +
           a[9] * a[7] * a[14] + a[13] * a[6] * a[11] - a[13] * a[7] * a[10];
  // The signed cofactors are stored already transposed, so dividing out by det gives the inverse
  // directly. out must not be the same array as a, since the inputs are still read after the first
  // results are written.
  out[4] = -a[4] * a[10] * a[15] + a[4] * a[11] * a[14] + a[8] * a[6] * a[15] -
           a[8] * a[7] * a[14] - a[12] * a[6] * a[11] + a[12] * a[7] * a[10];
  out[8] = a[4] * a[9] * a[15] - a[4] * a[11] * a[13] - a[8] * a[5] * a[15] +
           a[8] * a[7] * a[13] + a[12] * a[5] * a[11] - a[12] * a[7] * a[9];
  out[12] = -a[4] * a[9] * a[14] + a[4] * a[10] * a[13] + a[8] * a[5] * a[14] -
            a[8] * a[6] * a[13] - a[12] * a[5] * a[10] + a[12] * a[6] * a[9];
  out[1] = -a[1] * a[10] * a[15] + a[1] * a[11] * a[14] + a[9] * a[2] * a[15] -
           a[9] * a[3] * a[14] - a[13] * a[2] * a[11] + a[13] * a[3] * a[10];
  out[5] = a[0] * a[10] * a[15] - a[0] * a[11] * a[14] - a[8] * a[2] * a[15] +
           a[8] * a[3] * a[14] + a[12] * a[2] * a[11] - a[12] * a[3] * a[10];
  out[9] = -a[0] * a[9] * a[15] + a[0] * a[11] * a[13] + a[8] * a[1] * a[15] -
           a[8] * a[3] * a[13] - a[12] * a[1] * a[11] + a[12] * a[3] * a[9];
  out[13] = a[0] * a[9] * a[14] - a[0] * a[10] * a[13] - a[8] * a[1] * a[14] +
            a[8] * a[2] * a[13] + a[12] * a[1] * a[10] - a[12] * a[2] * a[9];
  out[2] = a[1] * a[6] * a[15] - a[1] * a[7] * a[14] - a[5] * a[2] * a[15] +
           a[5] * a[3] * a[14] + a[13] * a[2] * a[7] - a[13] * a[3] * a[6];
  out[6] = -a[0] * a[6] * a[15] + a[0] * a[7] * a[14] + a[4] * a[2] * a[15] -
           a[4] * a[3] * a[14] - a[12] * a[2] * a[7] + a[12] * a[3] * a[6];
  out[10] = a[0] * a[5] * a[15] - a[0] * a[7] * a[13] - a[4] * a[1] * a[15] +
            a[4] * a[3] * a[13] + a[12] * a[1] * a[7] - a[12] * a[3] * a[5];
  out[14] = -a[0] * a[5] * a[14] + a[0] * a[6] * a[13] + a[4] * a[1] * a[14] -
            a[4] * a[2] * a[13] - a[12] * a[1] * a[6] + a[12] * a[2] * a[5];
  out[3] = -a[1] * a[6] * a[11] + a[1] * a[7] * a[10] + a[5] * a[2] * a[11] -
           a[5] * a[3] * a[10] - a[9] * a[2] * a[7] + a[9] * a[3] * a[6];
  out[7] = a[0] * a[6] * a[11] - a[0] * a[7] * a[10] - a[4] * a[2] * a[11] +
           a[4] * a[3] * a[10] + a[8] * a[2] * a[7] - a[8] * a[3] * a[6];
  out[11] = -a[0] * a[5] * a[11] + a[0] * a[7] * a[9] + a[4] * a[1] * a[11] -
            a[4] * a[3] * a[9] - a[8] * a[1] * a[7] + a[8] * a[3] * a[5];
  out[15] = a[0] * a[5] * a[10] - a[0] * a[6] * a[9] - a[4] * a[1] * a[10] +
            a[4] * a[2] * a[9] + a[8] * a[1] * a[6] - a[8] * a[2] * a[5];
  // Expands along the first column of a, reusing the four cofactors that ended up in the first row
  // of out.
  det = a[0] * out[0] + a[1] * out[4] + a[2] * out[8] + a[3] * out[12];
}

}  // namespace

float Matrix4x4::Determinant() const {
  double a[16], out[16], det;
  for (int i = 0; i < 16; ++i) a[i] = m_values[i];
  Invert(a, out, det);
  // Narrowing can turn a tiny determinant into 0: a uniform scale of 1e-16 gives 1e-48, below the
  // float range. Inverse tests the double, so it can still succeed there.
  return static_cast<float>(det);
}

Matrix4x4 Matrix4x4::Inverse() const {
  double a[16], out[16], det;
  for (int i = 0; i < 16; ++i) a[i] = m_values[i];
  Invert(a, out, det);
  Matrix4x4 r;
  // r is still all zeros here. Only an exact 0, an infinity or NaN counts as singular; a nearly
  // singular matrix is divided as usual and may give very large elements.
  if (det == 0.0 || !std::isfinite(det)) return r;
  for (int i = 0; i < 16; ++i) r.m_values[i] = static_cast<float>(out[i] / det);
  return r;
}

Matrix4x4 Matrix4x4::Transpose() const {
  Matrix4x4 t;
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) t(c, r) = (*this)(r, c);
  return t;
}

// Compares exactly, unlike operator==: a matrix with one element off by 1e-6 equals Identity under
// == but fails this test.
bool Matrix4x4::IsIdentity() const { return m_values == Identity.m_values; }

Vector3 Matrix4x4::MultiplyPoint(Vector3 p) const {
  Vector4 v = *this * Vector4(p.x, p.y, p.z, 1.0f);
  // A w of 0 has no finite image, as for a point in the camera plane of a perspective matrix; the
  // result is then the zero vector instead of infinities.
  float inv = v.w != 0.0f ? 1.0f / v.w : 0.0f;
  return {v.x * inv, v.y * inv, v.z * inv};
}

// Agrees with MultiplyPoint when the bottom row is 0, 0, 0, 1, as TRS leaves it, and saves the
// divide. With a perspective matrix the missing divide gives a different point.
Vector3 Matrix4x4::MultiplyPoint3x4(Vector3 p) const {
  const Matrix4x4& m = *this;
  return {m(0, 0) * p.x + m(0, 1) * p.y + m(0, 2) * p.z + m(0, 3),
          m(1, 0) * p.x + m(1, 1) * p.y + m(1, 2) * p.z + m(1, 3),
          m(2, 0) * p.x + m(2, 1) * p.y + m(2, 2) * p.z + m(2, 3)};
}

// Scale still applies, so a unit direction may come back with another length.
Vector3 Matrix4x4::MultiplyVector(Vector3 v) const {
  const Matrix4x4& m = *this;
  return {m(0, 0) * v.x + m(0, 1) * v.y + m(0, 2) * v.z,
          m(1, 0) * v.x + m(1, 1) * v.y + m(1, 2) * v.z,
          m(2, 0) * v.x + m(2, 1) * v.y + m(2, 2) * v.z};
}

Matrix4x4 operator*(const Matrix4x4& a, const Matrix4x4& b) {
  // Summing into a separate matrix keeps both operands intact, so m = m * m works.
  Matrix4x4 r;
  for (int row = 0; row < 4; ++row)
    for (int col = 0; col < 4; ++col) {
      float s = 0.0f;
      for (int k = 0; k < 4; ++k) s += a(row, k) * b(k, col);
      r(row, col) = s;
    }
  return r;
}

// Returns w undivided; MultiplyPoint does the divide for points.
Vector4 operator*(const Matrix4x4& a, Vector4 v) {
  Vector4 r;
  for (int row = 0; row < 4; ++row)
    r[row] = a(row, 0) * v.x + a(row, 1) * v.y + a(row, 2) * v.z + a(row, 3) * v.w;
  return r;
}

// The tolerance is absolute. Near 1000, neighbouring floats are about 6e-5 apart, so elements of
// that size must match exactly.
bool operator==(const Matrix4x4& a, const Matrix4x4& b) {
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c)
      if (std::fabs(a(r, c) - b(r, c)) > 1e-5f) return false;
  return true;
}

}  // namespace engine
