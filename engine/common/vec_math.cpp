// Vector, matrix and view-frustum math: see vec_math.h for the conventions.
#include "engine/common/vec_math.h"

#include <algorithm>
#include <cmath>

namespace vx {

// ---- angles ----------------------------------------------------------------

float DegToRad(double degrees) { return static_cast<float>(degrees * kDegToRad); }

float RadToDeg(double radians) { return static_cast<float>(radians * kRadToDeg); }

// The result is not wrapped into 0 to 360: angle 0 gives 450, 90 gives 360 and 270 gives 180.
float MapAngleToYaw(float angle) { return 360.0f - (angle - 90.0f); }

// ---- vectors ---------------------------------------------------------------

Vec3 Vec3Make(float x, float y, float z) { return {x, y, z}; }

Vec4 Vec4Make(float a, float b, float c, float d) { return {a, b, c, d}; }

void Vec3Copy(const Vec3& a, Vec3& out) { out = a; }

void Vec3Add(const Vec3& a, const Vec3& b, Vec3& out) { out = a + b; }

void Vec3Sub(const Vec3& a, const Vec3& b, Vec3& out) { out = a - b; }

void Vec3Scale(const Vec3& a, float s, Vec3& out) { out = a * s; }

void Vec3MulComponents(const Vec3& a, const Vec3& b, Vec3& out) {
  out = {a.x * b.x, a.y * b.y, a.z * b.z};
}

void Vec3DivComponents(const Vec3& a, const Vec3& b, Vec3& out) {
  // Each axis is guarded by itself, so one zero divisor does not spoil the others: (6, 4, 1) over
  // (2, 0, 4) gives (3, 0, 0.25).
  const auto div = [](float n, float d) { return d == 0.0f ? 0.0f : n / d; };
  out = {div(a.x, b.x), div(a.y, b.y), div(a.z, b.z)};
}

void Vec3DivScalar(const Vec3& a, float s, Vec3& out) {
  out = s == 0.0f ? Vec3{} : Vec3{a.x / s, a.y / s, a.z / s};
}

float Vec3Dot(const Vec3& a, const Vec3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

void Vec3Cross(const Vec3& a, const Vec3& b, Vec3& out) {
  out = {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

float Vec3Length(const Vec3& a) {
  // Squares are summed in double because they can leave the float range: a component of 1e20
  // squares to 1e40, past the float maximum of about 3.4e38, although the length itself fits.
  const double x = a.x, y = a.y, z = a.z;
  return static_cast<float>(std::sqrt(x * x + y * y + z * z));
}

float Vec3Distance(const Vec3& a, const Vec3& b) { return Vec3Length(a - b); }

float Vec3Normalize(Vec3& a) {
  const float length = Vec3Length(a);
  // Without this test a zero vector would divide 0 by 0 and turn into NaN.
  if (length > 0.0f) a = {a.x / length, a.y / length, a.z / length};
  return length;
}

void Vec3Normalized(const Vec3& a, Vec3& out) {
  out = a;
  Vec3Normalize(out);
}

void Vec3Abs(const Vec3& a, Vec3& out) { out = {std::fabs(a.x), std::fabs(a.y), std::fabs(a.z)}; }

void Vec3Midpoint(const Vec3& a, const Vec3& b, Vec3& out) { out = (a + b) * 0.5f; }

bool Vec3NotEqual(const Vec3& a, const Vec3& b) { return a.x != b.x || a.y != b.y || a.z != b.z; }

// The sign tells the side, positive where the normal points; it is a true distance only for a unit
// normal. Normal (0, 1, 0) with d = 2 puts a point at y = 5 at 3. Frustum planes add their fourth
// term instead of subtracting it.
float PlaneDistance(const Vec3& normal, const Vec3& point, float d) {
  return Vec3Dot(normal, point) - d;
}

Vec3 VectorToAngles(const Vec3& v) {
  // With x and z both 0 there is no heading, so yaw is fixed at 0. A direction just off straight
  // down gives a pitch near -90, not 270: the same angle, but a jump of 360 in the number.
  if (v.x == 0.0f && v.z == 0.0f) return {v.y > 0.0f ? 90.0f : 270.0f, 0.0f, 0.0f};
  const double x = v.x, y = v.y, z = v.z;
  const float pitch = RadToDeg(std::atan2(y, std::sqrt(x * x + z * z)));
  const float yaw = RadToDeg(std::atan2(z, x));
  return {pitch, yaw, 0.0f};
}

// Not the inverse of `VectorToAngles`: the pitch sign is opposite and yaw starts from another
// axis. Yaw 90, pitch 0, length 2 gives about (2, 0, 0), for which `VectorToAngles` reports a yaw
// of about 0.
Vec3 AnglesToDirection(float yaw, float pitch, float length) {
  const double y = DegToRad(yaw);
  const double p = DegToRad(std::clamp(pitch, -90.0f, 90.0f));
  const double horizontal = std::cos(p) * length;
  return {static_cast<float>(std::sin(y) * horizontal), static_cast<float>(-std::sin(p) * length),
          static_cast<float>(-std::cos(y) * horizontal)};
}

// ---- segments and boxes ----------------------------------------------------

void ClosestPointOnSegment(const Vec3& a, const Vec3& b, const Vec3& p, Vec3& out) {
  const Vec3 ab = b - a;
  const float from[3] = {a.x, a.y, a.z};
  const float span[3] = {ab.x, ab.y, ab.z};
  const float target[3] = {p.x, p.y, p.z};
  Vec3 best{};
  float bestDistance = 0.0f;
  for (int k = 0; k < 3; ++k) {
    // For a = (0, 0, 0), b = (10, 0, 0) and p = (4, 3, 0), x gives t = 0.4 and the candidate (4,
    // 0, 0) at distance 3; y and z are flat and give a itself at distance 5, so x wins.
    const float t = span[k] == 0.0f ? 0.0f : (target[k] - from[k]) / span[k];
    const Vec3 candidate = a + ab * std::clamp(t, 0.0f, 1.0f);
    const float distance = Vec3Distance(candidate, p);
    // The first candidate is taken unconditionally, since no distance is below the initial 0.
    if (k == 0 || distance < bestDistance) {
      best = candidate;
      bestDistance = distance;
    }
  }
  out = best;
}

// Needs boxMin <= boxMax on each axis; with swapped bounds no point can pass the test.
bool SegmentTouchesBox(const Vec3& boxMin, const Vec3& boxMax, const Vec3& a, const Vec3& b) {
  Vec3 centre, point;
  Vec3Midpoint(boxMin, boxMax, centre);
  ClosestPointOnSegment(a, b, centre, point);
  return point.x >= boxMin.x && point.x <= boxMax.x && point.y >= boxMin.y && point.y <= boxMax.y &&
         point.z >= boxMin.z && point.z <= boxMax.z;
}

// ---- matrices --------------------------------------------------------------

void MatrixMultiply(const Matrix4& m1, const Matrix4& m2, Matrix4& out) {
  // Collected in a local matrix: writing straight into `out` when it is also m1 or m2 would change
  // values that later cells still read.
  Matrix4 product;
  for (int i = 0; i < 4; ++i) {
    for (int j = 0; j < 4; ++j) {
      float sum = 0.0f;
      for (int k = 0; k < 4; ++k) sum += m1[i][k] * m2[k][j];
      product[i][j] = sum;
    }
  }
  out = product;
}

void TransformPoint(const Vec3& p, const Matrix4& m, Vec3& out) {
  // Column 3 of the matrix is ignored and nothing is divided by w, so this suits rotations, scales
  // and translations, not projections.
  out = {p.x * m[0][0] + p.y * m[1][0] + p.z * m[2][0] + m[3][0],
         p.x * m[0][1] + p.y * m[1][1] + p.z * m[2][1] + m[3][1],
         p.x * m[0][2] + p.y * m[1][2] + p.z * m[2][2] + m[3][2]};
}

// The direction of turn follows from points being row vectors: a quarter turn (pi/2) about (0, 1,
// 0) has row 0 = (0, 0, 1), so `TransformPoint` takes (1, 0, 0) to (0, 0, 1).
Matrix4 RotationMatrix(const Vec3& axis, float angle) {
  Vec3 n = axis;
  if (Vec3Normalize(n) == 0.0f) return kIdentityMatrix;
  const double x = n.x, y = n.y, z = n.z;
  const double s = std::sin(angle), c = std::cos(angle), t = 1.0 - c;
  const auto f = [](double v) { return static_cast<float>(v); };
  return {{{f(t * x * x + c), f(t * x * y - s * z), f(t * x * z + s * y), 0.0f},
           {f(t * x * y + s * z), f(t * y * y + c), f(t * y * z - s * x), 0.0f},
           {f(t * x * z - s * y), f(t * y * z + s * x), f(t * z * z + c), 0.0f},
           {0.0f, 0.0f, 0.0f, 1.0f}}};
}

// The axis is m's own row 1, so that row comes out unchanged while rows 0 and 2 swing around it.
// Row 3 is multiplied too, so a translation in m turns about the origin.
void MatrixTurn(const Matrix4& m, float angle, Matrix4& out) {
  MatrixMultiply(m, RotationMatrix({m[1][0], m[1][1], m[1][2]}, angle), out);
}

void MatrixPitch(const Matrix4& m, float angle, Matrix4& out) {
  MatrixMultiply(m, RotationMatrix({m[0][0], m[0][1], m[0][2]}, angle), out);
}

// ---- frustum ---------------------------------------------------------------

void CalculateFrustumFromMatrices(TFrustum& frustum, const float projection[16],
                                  const float modelview[16]) {
  // Combined world-to-clip matrix; column i of `clip` (elements i, 4+i, 8+i,
  // 12+i) is the clip-space row that yields x, y, z or w.
  float* clip = frustum.clip;
  for (int row = 0; row < 4; ++row) {
    for (int col = 0; col < 4; ++col) {
      float sum = 0.0f;
      // Modelview stands on the left because its transform comes first when the arrays are read as
      // row-vector matrices.
      for (int k = 0; k < 4; ++k) sum += modelview[row * 4 + k] * projection[k * 4 + col];
      clip[row * 4 + col] = sum;
    }
  }
  // Each plane is w +/- one of x, y, z, which is > 0 inside the clip volume.
  const auto set = [&](TFrustum::Plane plane, int axis, float sign) {
    // The left plane, for example, is w + x: its first two coefficients are clip[3] + clip[0] and
    // clip[7] + clip[4].
    for (int e = 0; e < 4; ++e)
      frustum.planes[plane][e] = clip[e * 4 + 3] + sign * clip[e * 4 + axis];
  };
  set(TFrustum::kRight, 0, -1.0f);
  set(TFrustum::kLeft, 0, 1.0f);
  set(TFrustum::kBottom, 1, 1.0f);
  set(TFrustum::kTop, 1, -1.0f);
  set(TFrustum::kFar, 2, -1.0f);
  set(TFrustum::kNear, 2, 1.0f);
}

bool BoxInFrustum(const TFrustum& frustum, float minX, float minY, float minZ, float maxX,
                  float maxY, float maxZ) {
  const float xs[2] = {minX, maxX}, ys[2] = {minY, maxY}, zs[2] = {minZ, maxZ};
  // One plane with no corner inside is enough to reject the box. The planes are tested separately,
  // so false means surely outside, while true only means possibly visible.
  for (const auto& p : frustum.planes) {
    bool passed = false;
    for (int corner = 0; corner < 8 && !passed; ++corner) {
      // The three bits of `corner` pick the x, y and z bounds: corner 5 (binary 101) is (maxX,
      // minY, maxZ).
      const float x = xs[corner & 1], y = ys[(corner >> 1) & 1], z = zs[corner >> 2];
      passed = p[0] * x + p[1] * y + p[2] * z + p[3] > 0.0f;
    }
    if (!passed) return false;
  }
  return true;
}

}  // namespace vx
