// Tests of the vector, matrix and frustum math: guarded divisions, angle
// conversions in the engine's axis convention, the segment helpers, matrix
// order and the frustum planes against clip-space coordinates.
#include "engine/common/vec_math.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>

namespace vx {
namespace {

constexpr float kTolerance = 1e-5f;

void ExpectNear(const Vec3& actual, const Vec3& expected, float tolerance = kTolerance) {
  EXPECT_NEAR(actual.x, expected.x, tolerance);
  EXPECT_NEAR(actual.y, expected.y, tolerance);
  EXPECT_NEAR(actual.z, expected.z, tolerance);
}

void ExpectNear(const Matrix4& actual, const Matrix4& expected) {
  for (int i = 0; i < 4; ++i) {
    for (int j = 0; j < 4; ++j)
      EXPECT_NEAR(actual[i][j], expected[i][j], kTolerance) << i << "," << j;
  }
}

// ---- vectors ---------------------------------------------------------------

TEST(VecMathTest, ArithmeticAndAliasing) {
  const Vec3 a{1, 2, 3}, b{-4, 5, 0.5f};
  Vec3 out;
  Vec3Add(a, b, out);
  EXPECT_EQ(out, (Vec3{-3, 7, 3.5f}));
  Vec3Sub(a, b, out);
  EXPECT_EQ(out, (Vec3{5, -3, 2.5f}));
  Vec3MulComponents(a, b, out);
  EXPECT_EQ(out, (Vec3{-4, 10, 1.5f}));
  Vec3Midpoint(a, b, out);
  EXPECT_EQ(out, (Vec3{-1.5f, 3.5f, 1.75f}));
  Vec3Abs(b, out);
  EXPECT_EQ(out, (Vec3{4, 5, 0.5f}));
  EXPECT_FLOAT_EQ(Vec3Dot(a, b), 7.5f);
  EXPECT_FLOAT_EQ(Vec3Distance(Vec3{1, 1, 1}, Vec3{4, 5, 1}), 5.0f);
  EXPECT_FLOAT_EQ(PlaneDistance(Vec3{0, 1, 0}, a, 0.5f), 1.5f);

  // Right-handed cross product, also with the output aliasing an input.
  Vec3 x{1, 0, 0};
  Vec3Cross(x, Vec3{0, 1, 0}, out);
  EXPECT_EQ(out, (Vec3{0, 0, 1}));
  Vec3Cross(x, Vec3{0, 1, 0}, x);
  EXPECT_EQ(x, (Vec3{0, 0, 1}));

  EXPECT_FALSE(Vec3NotEqual(a, Vec3Make(1, 2, 3)));
  EXPECT_TRUE(Vec3NotEqual(a, Vec3Make(1, 2, 3.0001f)));
}

TEST(VecMathTest, DivisionByZeroGivesZero) {
  struct Case {
    Vec3 a, b, expected;
  };
  const Case components[] = {
      {{6, 8, 10}, {2, 4, 5}, {3, 2, 2}},
      {{6, 8, 10}, {0, 4, 0}, {0, 2, 0}},
      {{6, -8, 10}, {0, 0, 0}, {0, 0, 0}},
  };
  for (const Case& c : components) {
    Vec3 out{9, 9, 9};
    Vec3DivComponents(c.a, c.b, out);
    EXPECT_EQ(out, c.expected);
  }
  Vec3 out{9, 9, 9};
  Vec3DivScalar(Vec3{3, -6, 9}, 3, out);
  EXPECT_EQ(out, (Vec3{1, -2, 3}));
  Vec3DivScalar(Vec3{3, -6, 9}, 0, out);
  EXPECT_EQ(out, (Vec3{0, 0, 0}));
}

TEST(VecMathTest, NormalizeLeavesTheZeroVectorAlone) {
  Vec3 v{3, 0, -4};
  EXPECT_FLOAT_EQ(Vec3Normalize(v), 5.0f);
  ExpectNear(v, {0.6f, 0, -0.8f});

  Vec3 zero{};
  EXPECT_EQ(Vec3Normalize(zero), 0.0f);
  EXPECT_EQ(zero, (Vec3{}));

  Vec3 out{1, 1, 1};
  Vec3Normalized(Vec3{}, out);
  EXPECT_EQ(out, (Vec3{}));
  Vec3Normalized(Vec3{0, 0, 0.5f}, out);
  EXPECT_EQ(out, (Vec3{0, 0, 1}));
}

// ---- angles ----------------------------------------------------------------

TEST(VecMathTest, AngleConversions) {
  EXPECT_EQ(DegToRad(180), static_cast<float>(M_PI));  // rounded to float
  EXPECT_FLOAT_EQ(RadToDeg(M_PI / 2), 90.0f);
  struct Case {
    float angle, yaw;
  };
  const Case cases[] = {{0, 450}, {90, 360}, {180, 270}, {270, 180}, {-90, 540}};
  for (const Case& c : cases) EXPECT_EQ(MapAngleToYaw(c.angle), c.yaw) << c.angle;
}

TEST(VecMathTest, VectorToAngles) {
  struct Case {
    Vec3 v, angles;
  };
  const Case cases[] = {
      {{0, 1, 0}, {90, 0, 0}},   {{0, -1, 0}, {270, 0, 0}},
      {{0, 0, 0}, {270, 0, 0}},  {{0, 5, 0}, {90, 0, 0}},
      {{1, 0, 0}, {0, 0, 0}},    {{-1, 0, 0}, {0, 180, 0}},
      {{1, 1, 0}, {45, 0, 0}},   {{2, -2, 0}, {-45, 0, 0}},
      {{0, 0, 1}, {0, 90, 0}},  // x = 0: yaw from atan2 as everywhere else
      {{0, 0, -3}, {0, -90, 0}}, {{1, 0, 1}, {0, 45, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.v.x << " " << c.v.y << " " << c.v.z);
    ExpectNear(VectorToAngles(c.v), c.angles, 1e-4f);
  }
}

TEST(VecMathTest, AnglesToDirection) {
  const float h = std::sqrt(0.5f);
  struct Case {
    float yaw, pitch, length;
    Vec3 direction;
  };
  const Case cases[] = {
      {0, 0, 1, {0, 0, -1}},   {90, 0, 1, {1, 0, 0}},           {180, 0, 2, {0, 0, 2}},
      {-90, 0, 1, {-1, 0, 0}}, {0, 90, 1, {0, -1, 0}},   // looking straight down
      {45, 90, 1, {0, -1, 0}}, {0, 120, 1, {0, -1, 0}},  // clamped to 90
      {0, -90, 3, {0, 3, 0}},  {0, -400, 1, {0, 1, 0}},  // clamped to -90
      {0, 45, 1, {0, -h, -h}}, {90, -45, 2, {2 * h, 2 * h, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "yaw " << c.yaw << " pitch " << c.pitch);
    ExpectNear(AnglesToDirection(c.yaw, c.pitch, c.length), c.direction);
  }
}

TEST(VecMathTest, ScriptedViewTurnsTowardsTheTarget) {
  // Camera scripts aim with pitch -a and yaw b + 90 from (a, b) of
  // VectorToAngles; the camera's direction for those angles must point back
  // along the vector.
  const Vec3 targets[] = {{1, 0, 0}, {0, 0, 1}, {0, 0, -1}, {-3, 2, 5}, {4, -1, -2}, {0.1f, 7, 0}};
  for (const Vec3& v : targets) {
    const Vec3 angles = VectorToAngles(v);
    Vec3 expected;
    Vec3Normalized(v, expected);
    ExpectNear(AnglesToDirection(angles.y + 90, -angles.x, 1), expected);
  }
}

// ---- segments and boxes ----------------------------------------------------

TEST(VecMathTest, ClosestPointOnSegment) {
  struct Case {
    Vec3 a, b, p, expected;
  };
  const Case cases[] = {
      {{0, 0, 0}, {10, 0, 0}, {4, 3, -2}, {4, 0, 0}},
      {{0, 0, 0}, {10, 0, 0}, {15, 1, 0}, {10, 0, 0}},  // clamped to b
      {{0, 0, 0}, {10, 0, 0}, {-5, 1, 0}, {0, 0, 0}},   // clamped to a
      {{2, 2, 2}, {2, 2, 2}, {9, 9, 9}, {2, 2, 2}},     // degenerate segment
      {{0, 0, 0}, {0, 0, -8}, {1, 1, -6}, {0, 0, -6}},  // z axis decides
      {{0, 0, 0}, {10, 10, 0}, {5, 5, 3}, {5, 5, 0}},
      // Per-axis candidates (6, 6, 0) and (4, 4, 0) are equally far: the x
      // axis wins, although (5, 5, 0) would be nearer.
      {{0, 0, 0}, {10, 10, 0}, {6, 4, 0}, {6, 6, 0}},
  };
  for (const Case& c : cases) {
    Vec3 out;
    ClosestPointOnSegment(c.a, c.b, c.p, out);
    ExpectNear(out, c.expected);
  }
}

TEST(VecMathTest, SegmentTouchesBox) {
  const Vec3 boxMin{-1, -1, -1}, boxMax{1, 1, 1};
  struct Case {
    Vec3 a, b;
    bool touches;
  };
  const Case cases[] = {
      {{-5, 0, 0}, {5, 0, 0}, true},  // through the middle
      {{-5, 0.5f, 0}, {5, 0.5f, 0}, true},
      {{-5, 1, 0}, {5, 1, 0}, true},  // along a face: bounds inclusive
      {{-5, 1.5f, 0}, {5, 1.5f, 0}, false},
      {{-5, 0, 0}, {-2, 0, 0}, false},  // stops short
      {{-5, 0, 0}, {-1, 0, 0}, true},   // ends on the face
      {{3, 3, 3}, {0.5f, 0.5f, 0.5f}, true},
      {{0, 0, 0}, {0, 0, 0}, true},  // a point inside
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.a.x << " " << c.a.y << " -> " << c.b.x << " " << c.b.y);
    EXPECT_EQ(SegmentTouchesBox(boxMin, boxMax, c.a, c.b), c.touches);
  }
}

// ---- matrices --------------------------------------------------------------

Matrix4 Translation(float x, float y, float z) {
  Matrix4 m = kIdentityMatrix;
  m[3][0] = x;
  m[3][1] = y;
  m[3][2] = z;
  return m;
}

TEST(VecMathTest, MatrixOrderWithRowVectors) {
  const Matrix4 turn = RotationMatrix({0, 1, 0}, DegToRad(90));
  Vec3 out;
  // Row vectors: x turns towards +z about +y.
  TransformPoint({1, 0, 0}, turn, out);
  ExpectNear(out, {0, 0, 1});
  TransformPoint({1, 2, 3}, Translation(10, 20, 30), out);
  EXPECT_EQ(out, (Vec3{11, 22, 33}));

  // The left factor is applied first.
  Matrix4 m;
  MatrixMultiply(Translation(1, 0, 0), turn, m);
  TransformPoint({0, 0, 0}, m, out);
  ExpectNear(out, {0, 0, 1});
  MatrixMultiply(turn, Translation(1, 0, 0), m);
  TransformPoint({0, 0, 0}, m, out);
  ExpectNear(out, {1, 0, 0});

  // The output may be one of the factors.
  m = Translation(1, 0, 0);
  MatrixMultiply(m, turn, m);
  TransformPoint({0, 0, 0}, m, out);
  ExpectNear(out, {0, 0, 1});
}

TEST(VecMathTest, RotationMatrix) {
  ExpectNear(RotationMatrix({0, 0, 0}, 1.0f), kIdentityMatrix);
  // The axis is normalised first.
  ExpectNear(RotationMatrix({0, 5, 0}, 0.7f), RotationMatrix({0, 1, 0}, 0.7f));
  // A rotation undone by its inverse, about a skew axis.
  const Vec3 axis{1, -2, 3};
  Matrix4 product;
  MatrixMultiply(RotationMatrix(axis, 0.9f), RotationMatrix(axis, -0.9f), product);
  ExpectNear(product, kIdentityMatrix);
  // Points on the axis stay put; other points keep their length.
  Vec3 out;
  TransformPoint(axis, RotationMatrix(axis, 2.0f), out);
  ExpectNear(out, axis);
  TransformPoint({4, 0, 3}, RotationMatrix(axis, 2.0f), out);
  EXPECT_NEAR(Vec3Length(out), 5.0f, kTolerance);
}

TEST(VecMathTest, TurnAndPitchUseTheMatrixOwnAxes) {
  Matrix4 m;
  MatrixTurn(kIdentityMatrix, 0.5f, m);
  ExpectNear(m, RotationMatrix({0, 1, 0}, 0.5f));
  MatrixPitch(kIdentityMatrix, 0.5f, m);
  ExpectNear(m, RotationMatrix({1, 0, 0}, 0.5f));

  // After a quarter turn about z, row 0 is -y and row 1 is +x.
  const Matrix4 rolled = RotationMatrix({0, 0, 1}, DegToRad(90));
  Matrix4 expected;
  MatrixPitch(rolled, 0.3f, m);
  MatrixMultiply(rolled, RotationMatrix({0, -1, 0}, 0.3f), expected);
  ExpectNear(m, expected);
  MatrixTurn(rolled, 0.3f, m);
  MatrixMultiply(rolled, RotationMatrix({1, 0, 0}, 0.3f), expected);
  ExpectNear(m, expected);
}

// ---- frustum ---------------------------------------------------------------

// Column-major 4x4 helpers in OpenGL's own sense, independent of the code
// under test.
using GLMatrix = std::array<float, 16>;

GLMatrix GLMultiply(const GLMatrix& a, const GLMatrix& b) {
  GLMatrix out{};
  for (int col = 0; col < 4; ++col) {
    for (int row = 0; row < 4; ++row) {
      for (int k = 0; k < 4; ++k) out[col * 4 + row] += a[k * 4 + row] * b[col * 4 + k];
    }
  }
  return out;
}

GLMatrix GLPerspective(float fovY, float aspect, float zNear, float zFar) {
  const float f = 1.0f / std::tan(fovY * static_cast<float>(M_PI) / 360.0f);
  GLMatrix p{};
  p[0] = f / aspect;
  p[5] = f;
  p[10] = (zFar + zNear) / (zNear - zFar);
  p[11] = -1;
  p[14] = 2 * zFar * zNear / (zNear - zFar);
  return p;
}

GLMatrix GLOrtho(float left, float right, float bottom, float top, float zNear, float zFar) {
  GLMatrix p{};
  p[0] = 2 / (right - left);
  p[5] = 2 / (top - bottom);
  p[10] = -2 / (zFar - zNear);
  p[12] = -(right + left) / (right - left);
  p[13] = -(top + bottom) / (top - bottom);
  p[14] = -(zFar + zNear) / (zFar - zNear);
  p[15] = 1;
  return p;
}

GLMatrix GLIdentity() { return {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}; }

// glRotatef(degrees, 0, 1, 0) followed by glTranslatef(x, y, z).
GLMatrix GLYawThenTranslate(float degrees, float x, float y, float z) {
  const float r = degrees * static_cast<float>(M_PI) / 180.0f;
  GLMatrix rotate = GLIdentity();
  rotate[0] = std::cos(r);
  rotate[2] = -std::sin(r);
  rotate[8] = std::sin(r);
  rotate[10] = std::cos(r);
  GLMatrix translate = GLIdentity();
  translate[12] = x;
  translate[13] = y;
  translate[14] = z;
  return GLMultiply(rotate, translate);
}

bool InsideClipVolume(const GLMatrix& projection, const GLMatrix& modelview, const Vec3& p) {
  const GLMatrix clip = GLMultiply(projection, modelview);
  float c[4];
  for (int row = 0; row < 4; ++row) {
    c[row] = clip[row] * p.x + clip[4 + row] * p.y + clip[8 + row] * p.z + clip[12 + row];
  }
  return std::fabs(c[0]) < c[3] && std::fabs(c[1]) < c[3] && std::fabs(c[2]) < c[3];
}

bool PointInFrustum(const TFrustum& frustum, const Vec3& p) {
  return BoxInFrustum(frustum, p.x, p.y, p.z, p.x, p.y, p.z);
}

TEST(FrustumTest, PlaneOrderFromIdentityMatrices) {
  const GLMatrix identity = GLIdentity();
  TFrustum frustum;
  CalculateFrustumFromMatrices(frustum, identity.data(), identity.data());
  const float expected[6][4] = {
      {-1, 0, 0, 1},  // right
      {1, 0, 0, 1},   // left
      {0, 1, 0, 1},   // bottom
      {0, -1, 0, 1},  // top
      {0, 0, -1, 1},  // far
      {0, 0, 1, 1},   // near
  };
  for (int plane = 0; plane < TFrustum::kPlaneCount; ++plane) {
    for (int e = 0; e < 4; ++e) EXPECT_EQ(frustum.planes[plane][e], expected[plane][e]) << plane;
  }
}

TEST(FrustumTest, PointsMatchTheClipVolume) {
  // A camera at (10, 2, -5) turned by 30 degrees, 90 degree field of view,
  // near 4 and far 1000: the planes are in world space.
  const GLMatrix projection = GLPerspective(90, 4.0f / 3.0f, 4, 1000);
  const GLMatrix modelview = GLYawThenTranslate(30, -10, -2, 5);
  TFrustum frustum;
  CalculateFrustumFromMatrices(frustum, projection.data(), modelview.data());

  // Forward is (0.5, 0, -0.866), right (0.866, 0, 0.5); at 100 units ahead
  // the view is 133 units wide and 100 high to either side.
  struct Case {
    Vec3 point;
    bool inside;
  };
  const Case cases[] = {
      {{15, 2, -13.66f}, true},       // 10 units ahead
      {{60, 2, -91.6f}, true},        // 100 units ahead
      {{60, 42, -91.6f}, true},       // ahead and 40 up
      {{-26.6f, 2, -141.6f}, true},   // ahead and 100 to the left
      {{60, 152, -91.6f}, false},     // too high
      {{60, -148, -91.6f}, false},    // too low
      {{-69.9f, 2, -166.6f}, false},  // too far left
      {{189.9f, 2, -16.6f}, false},   // too far right
      {{5, 2, 3.66f}, false},         // behind the camera
      {{11, 2, -6.73f}, false},       // 2 units ahead, before the near plane
      {{560, 2, -957.6f}, false},     // beyond the far plane
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.point.x << " " << c.point.y << " " << c.point.z);
    ASSERT_EQ(InsideClipVolume(projection, modelview, c.point), c.inside);
    EXPECT_EQ(PointInFrustum(frustum, c.point), c.inside);
  }
}

TEST(FrustumTest, BoxesAgainstThePlanes) {
  // Camera at the origin looking along -z; near 4, far 100.
  const GLMatrix projection = GLPerspective(90, 1, 4, 100);
  const GLMatrix identity = GLIdentity();
  TFrustum frustum;
  CalculateFrustumFromMatrices(frustum, projection.data(), identity.data());
  struct Case {
    const char* name;
    float minX, minY, minZ, maxX, maxY, maxZ;
    bool visible;
  };
  const Case cases[] = {
      {"ahead", -1, -1, -20, 1, 1, -10, true},
      {"behind the near plane", -1, -1, -3, 1, 1, -1, false},
      {"behind the camera", -1, -1, 5, 1, 1, 10, false},
      {"straddling the near plane", -1, -1, -6, 1, 1, 2, true},
      {"straddling the far plane", -1, -1, -200, 1, 1, -50, true},
      {"straddling the left plane", -30, -1, -21, -15, 1, -19, true},
      {"straddling the top plane", -1, 15, -21, 1, 30, -19, true},
      {"left of the view", -30, -1, -21, -25, 1, -19, false},
      {"below the view", -1, -30, -21, 1, -25, -19, false},
      {"enclosing the frustum", -500, -500, -500, 500, 500, 500, true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(BoxInFrustum(frustum, c.minX, c.minY, c.minZ, c.maxX, c.maxY, c.maxZ), c.visible)
        << c.name;
  }
}

TEST(FrustumTest, BoxOnAPlaneIsOutside) {
  // An orthographic box -1..1 in x and y, z from -1 to -10, so the plane
  // values are exact.
  const GLMatrix projection = GLOrtho(-1, 1, -1, 1, 1, 10);
  const GLMatrix identity = GLIdentity();
  TFrustum frustum;
  CalculateFrustumFromMatrices(frustum, projection.data(), identity.data());
  EXPECT_FALSE(BoxInFrustum(frustum, 1, -0.5f, -5, 2, 0.5f, -4));     // on the right plane
  EXPECT_TRUE(BoxInFrustum(frustum, 0.75f, -0.5f, -5, 2, 0.5f, -4));  // just across it
  EXPECT_FALSE(BoxInFrustum(frustum, -0.5f, 1, -5, 0.5f, 1, -4));     // flat on the top plane
}

}  // namespace
}  // namespace vx
