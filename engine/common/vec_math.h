// Vector, matrix and view-frustum math shared by the whole engine.
//
// Free functions on plain records, all in single precision: intermediates may
// be computed in double, results are stored back as 32-bit floats. Results go
// to an output reference; every function here reads all of its inputs before
// writing the output, so the output may alias an input.
//
// World convention: +y is up, the horizontal plane is x-z (the level loader
// stores a file's (x, y, z) as (x, z, -y)). Angles passed between subsystems
// are degrees; pitch turns about x and is positive looking down, yaw turns
// about y.
//
// Matrices are row major with points as row vectors (p' = p x M), so the
// translation is row 3. OpenGL's column-major float[16] arrays read the same
// memory the other way round; `CalculateFrustumFromMatrices` is the only place that
// consumes them.
#pragma once

namespace vx {

// ---- types -----------------------------------------------------------------

struct Vec3 {
  float x = 0.0f, y = 0.0f, z = 0.0f;
  bool operator==(const Vec3&) const = default;
};

// Player box presets: three half-extents (x, y, z) and the eye offset (w).
struct Vec4 {
  float x = 0.0f, y = 0.0f, z = 0.0f, w = 0.0f;
  bool operator==(const Vec4&) const = default;
};

struct Matrix4 {
  float m[4][4] = {};
  float* operator[](int row) { return m[row]; }
  const float* operator[](int row) const { return m[row]; }
};

inline constexpr Matrix4 kIdentityMatrix = {{{1.0f, 0.0f, 0.0f, 0.0f},
                                             {0.0f, 1.0f, 0.0f, 0.0f},
                                             {0.0f, 0.0f, 1.0f, 0.0f},
                                             {0.0f, 0.0f, 0.0f, 1.0f}}};

// Six planes (a, b, c, d) with a*x + b*y + c*z + d > 0 on the inner side, in
// world space and not normalised (only their signs are used).
class TFrustum {
 public:
  enum Plane { kRight = 0, kLeft, kBottom, kTop, kFar, kNear, kPlaneCount };
  float planes[kPlaneCount][4] = {};
  // The world-to-clip matrix the planes come from (projection x modelview,
  // column-major as GL keeps it: element c * 4 + r is row r of column c).
  float clip[16] = {};
};

// ---- angles ----------------------------------------------------------------

inline constexpr double kDegToRad = 0.017453292519943295769;
inline constexpr double kRadToDeg = 57.295779513082320877;

float DegToRad(double degrees);
float RadToDeg(double radians);
// A level file's "angle" key (0 = east, counter-clockwise seen from above) as
// the engine's yaw: 360 - (angle - 90).
float MapAngleToYaw(float angle);

// ---- vectors ---------------------------------------------------------------

Vec3 Vec3Make(float x, float y, float z);
Vec4 Vec4Make(float a, float b, float c, float d);
void Vec3Copy(const Vec3& a, Vec3& out);
void Vec3Add(const Vec3& a, const Vec3& b, Vec3& out);
void Vec3Sub(const Vec3& a, const Vec3& b, Vec3& out);
void Vec3Scale(const Vec3& a, float s, Vec3& out);
void Vec3MulComponents(const Vec3& a, const Vec3& b, Vec3& out);
// A component whose divisor is 0 comes out 0 instead of an infinity.
void Vec3DivComponents(const Vec3& a, const Vec3& b, Vec3& out);
// Division by 0 gives (0, 0, 0).
void Vec3DivScalar(const Vec3& a, float s, Vec3& out);
float Vec3Dot(const Vec3& a, const Vec3& b);
void Vec3Cross(const Vec3& a, const Vec3& b, Vec3& out);
float Vec3Length(const Vec3& a);
float Vec3Distance(const Vec3& a, const Vec3& b);
// Scales `a` to unit length in place and returns its former length; the zero
// vector stays as it is and gives 0.
float Vec3Normalize(Vec3& a);
// `a` scaled to unit length, or `a` itself when its length is 0.
void Vec3Normalized(const Vec3& a, Vec3& out);
void Vec3Abs(const Vec3& a, Vec3& out);
void Vec3Midpoint(const Vec3& a, const Vec3& b, Vec3& out);
// Exact comparison: true when any component differs.
bool Vec3NotEqual(const Vec3& a, const Vec3& b);
// dot(normal, point) - d.
float PlaneDistance(const Vec3& normal, const Vec3& point, float d);

// Shorthands for code that reads better with operators.
inline Vec3 operator+(const Vec3& a, const Vec3& b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
inline Vec3 operator-(const Vec3& a, const Vec3& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
inline Vec3 operator-(const Vec3& a) { return {-a.x, -a.y, -a.z}; }
inline Vec3 operator*(const Vec3& a, float s) { return {a.x * s, a.y * s, a.z * s}; }
inline Vec3 operator*(float s, const Vec3& a) { return a * s; }

// (pitch above the horizontal, yaw, 0) in degrees for direction `v`. Straight
// up gives (90, 0, 0); straight down, and the zero vector, give (270, 0, 0).
// Any other direction gives a pitch in [-90, 90] from atan2(y, |xz|) and the
// yaw atan2(z, x), which covers x = 0 too: (0, 0, 1) has yaw 90, (0, 0, -1)
// yaw -90.
Vec3 VectorToAngles(const Vec3& v);
// The unit direction for yaw and pitch in degrees, times `length`: yaw 0 looks
// along -z, yaw 90 along +x; the pitch is clamped to [-90, 90] with +90
// looking straight down.
Vec3 AnglesToDirection(float yaw, float pitch, float length);

// ---- segments and boxes ----------------------------------------------------

// A point of segment a-b near `p`. Not the exact closest point: for each axis
// the segment parameter that matches p on that axis alone is taken (clamped
// to the segment; 0 when the segment is flat on the axis) and the candidate
// nearest to p wins, the lower axis on a tie.
void ClosestPointOnSegment(const Vec3& a, const Vec3& b, const Vec3& p, Vec3& out);
// True when the point of segment a-b that `ClosestPointOnSegment` finds for
// the box centre lies inside the box (bounds inclusive).
bool SegmentTouchesBox(const Vec3& boxMin, const Vec3& boxMax, const Vec3& a, const Vec3& b);

// ---- matrices --------------------------------------------------------------

// out[i][j] = sum over k of m1[i][k] * m2[k][j]: with row vectors, m1 is
// applied first.
void MatrixMultiply(const Matrix4& m1, const Matrix4& m2, Matrix4& out);
// (p, 1) x m, first three components.
void TransformPoint(const Vec3& p, const Matrix4& m, Vec3& out);
// Rotation by `angle` radians about `axis` (normalised here); the identity
// for a zero axis.
Matrix4 RotationMatrix(const Vec3& axis, float angle);
// m x the rotation about m's row 1 (its up axis) by `angle` radians.
void MatrixTurn(const Matrix4& m, float angle, Matrix4& out);
// m x the rotation about m's row 0 (its side axis) by `angle` radians.
void MatrixPitch(const Matrix4& m, float angle, Matrix4& out);

// ---- frustum ---------------------------------------------------------------

// Extracts the planes from two column-major float[16] matrices (OpenGL's
// projection and modelview); called once per frame after the camera
// transform is applied.
void CalculateFrustumFromMatrices(TFrustum& frustum, const float projection[16],
                                  const float modelview[16]);
// False when all eight corners lie on the outer side of (or exactly on) one
// plane; true otherwise, so a box straddling planes counts as visible.
bool BoxInFrustum(const TFrustum& frustum, float minX, float minY, float minZ, float maxX,
                  float maxY, float maxZ);

}  // namespace vx
