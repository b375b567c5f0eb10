// The player camera (see camera.h).
//
// The view transform is built here as a matrix rather than with
// glRotatef/glTranslatef, so that the same numbers serve a frame with a GL
// context and a test without one.
#include "engine/world/camera.h"

#include <algorithm>
#include <cmath>

#include "engine/platform/gl_api.h"
#include "engine/platform/platform.h"
#include "engine/world/world_state.h"
#include "engine/platform/window_state.h"

namespace vx {

namespace {

// Turns a frame's mouse motion and movement requests into velocity, position and view angles, and
// builds the view matrix from the result. MouseLook leaves pixel deltas in MouseDX and MouseDY;
// Move uses them together with the request flags and then clears both, so MouseLook has to run
// first for its motion to count in the same frame. ApplyView takes the matrix of ViewMatrix and
// derives the stored rotation, axis and plane distance from it. This one state object holds the
// camera and the leaf index, and freeing the camera leaves the index as it was.
TCameraState cameraState;

constexpr double kTwoPi = 6.283185307179586477;
// tan(±90°) in the vertical wish direction: looking straight down and
// moving up-forward goes down, fast enough for the speed limit to take over.
constexpr double kVeryLarge = 1.0e7;

// A 4 x 4 matrix for column vectors: m[row][col].
struct TMatrix {
  // Starts as the identity, so the builders below write only the entries that differ from it.
  double m[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};

  // With column vectors the right-hand factor acts first: in A * B a point goes through B, then A.
  TMatrix operator*(const TMatrix& b) const {
    TMatrix r;
    for (int i = 0; i < 4; ++i)
      for (int j = 0; j < 4; ++j) {
        double sum = 0.0;
        for (int k = 0; k < 4; ++k) sum += m[i][k] * b.m[k][j];
        r.m[i][j] = sum;
      }
    return r;
  }
};

// The matrices glRotatef(degrees, axis) and glTranslatef multiply on.
TMatrix RotateX(double degrees) {
  // With 90 degrees c is 0 and s is 1, so the y axis turns onto the z axis.
  const double a = degrees * kDegToRad, c = std::cos(a), s = std::sin(a);
  TMatrix r;
  r.m[1][1] = c;
  r.m[1][2] = -s;
  r.m[2][1] = s;
  r.m[2][2] = c;
  return r;
}

TMatrix RotateY(double degrees) {
  const double a = degrees * kDegToRad, c = std::cos(a), s = std::sin(a);
  TMatrix r;
  r.m[0][0] = c;
  r.m[0][2] = s;
  r.m[2][0] = -s;
  r.m[2][2] = c;
  return r;
}

TMatrix Translate(double x, double y, double z) {
  TMatrix r;
  r.m[0][3] = x;
  r.m[1][3] = y;
  r.m[2][3] = z;
  return r;
}

// OpenGL stores columns one after another, so the translation in m[0..2][3] lands in out[12..14].
void ToColumnMajor(const TMatrix& matrix, float out[16]) {
  for (int col = 0; col < 4; ++col)
    for (int row = 0; row < 4; ++row) out[col * 4 + row] = static_cast<float>(matrix.m[row][col]);
}

// Opposite signs (a zero counts as neither).
bool SignsDiffer(float a, float b) { return (a > 0.0f && b < 0.0f) || (a < 0.0f && b > 0.0f); }

// The OpenGL matrices exist only while the window and its context do.
bool HaveGL() { return Window().ready && glMultMatrixf && glGetFloatv; }

}  // namespace

const TCameraState& CameraState() { return cameraState; }

TCamera* Camera() { return cameraState.camera.get(); }

void CreateCamera(const Vec3& position, float yaw, float maxSpeed, float acceleration,
                  float friction) {
  // The new camera is built before the old one is destroyed; pointers obtained earlier from
  // Camera() dangle afterwards.
  cameraState.camera = std::make_unique<TCamera>(position, yaw, maxSpeed, acceleration, friction);
}

void FreeCamera() { cameraState.camera.reset(); }

int32_t CameraLeaf() { return cameraState.leaf; }

void SetCameraLeaf(int32_t leaf) { cameraState.leaf = leaf; }

TCamera::TCamera(const Vec3& position, float yaw, float maxSpeed, float acceleration,
                 float friction)
    : Position(position),
      Yaw(yaw),
      Acceleration(acceleration),
      Friction(friction),
      MaxSpeed(maxSpeed) {}

void TCamera::ResetView(float fovDegrees, int width, int height, float angle) {
  FovRadians = DegToRad(fovDegrees);
  // A zero height would divide by zero, so the width alone stands in.
  Aspect = height != 0 ? static_cast<float>(width) / static_cast<float>(height)
                       : static_cast<float>(width);
  Pitch = 0.0f;
  Yaw = 90.0f - angle;
  Scripted = false;
}

void TCamera::MouseLook() {
  const int centreX = Window().width / 2;
  const int centreY = Window().height / 2;
  int dx = 0, dy = 0;
  platform::GetMouseMotion(dx, dy);
  if (World().paused) {
    platform::SetCursorPosition(centreX, centreY);
    return;
  }
  if (dx == 0 && dy == 0) return;
  // Back to the centre, so that the cursor never stops at a screen edge.
  platform::SetCursorPosition(centreX, centreY);
  // Assigned, not added: motion from a second call before Move replaces that of the first.
  MouseDX = static_cast<float>(dx);
  MouseDY = static_cast<float>(dy);
  if (ViewerMode) {
    // The integer division truncates towards zero: 3 pixels turn by 1 degree, a single pixel by
    // none.
    ViewerPitch += static_cast<float>(dy / 2);
    ViewerYaw += static_cast<float>(dx / 2);
  }
}

bool TCamera::Move(double frameSeconds) {
  if (Scripted) return false;
  const float dt = static_cast<float>(frameSeconds);
  const bool moving = MoveLeft || MoveRight || MoveUp || MoveDown || MoveForward || MoveBack;
  const bool free = VerticalMovementFree();
  if (PlayerMotion().inWater && moving) StopFalling();

  // Opposite requests cancel to 0, yet `moving` stays true and is still returned.
  const int kx = static_cast<int>(MoveRight) - static_cast<int>(MoveLeft);
  const int ky = static_cast<int>(MoveUp) - static_cast<int>(MoveDown);
  const int kz = static_cast<int>(MoveBack) - static_cast<int>(MoveForward);

  const double yaw = Yaw * kDegToRad;
  double dx = 0.0, dy = 0.0, dz = 0.0;
  // At yaw 90, right (kx = 1) gives dz = 1 and forward (kz = -1) gives dx = 1. Diagonals are not
  // normalised; the speed limit caps them.
  if (kx != 0) {
    dx += std::cos(yaw) * kx;
    dz += std::sin(yaw) * kx;
  }
  // Flying or swimming almost straight up or down, forward adds no
  // horizontal motion.
  if (kz != 0 && (!free || (Pitch >= -88.0f && Pitch <= 88.0f))) {
    dx -= std::sin(yaw) * kz;
    dz += std::cos(yaw) * kz;
  }
  Pitch = std::clamp(Pitch, -90.0f, 90.0f);
  if (ky != 0) {
    // The tangent is the height gained per unit of level forward motion: at pitch 45, looking
    // down, MoveUp gives dy = -1, and at pitch 0 it gives nothing.
    const double tangent = Pitch >= 90.0f    ? kVeryLarge
                           : Pitch <= -90.0f ? -kVeryLarge
                                             : std::tan(Pitch * kDegToRad);
    dy -= tangent * ky;
  }

  if (kx != 0 || ky != 0 || kz != 0) {
    const double gain = static_cast<double>(dt) * Acceleration;
    Velocity = Velocity + Vec3{static_cast<float>(dx * gain), static_cast<float>(dy * gain),
                               static_cast<float>(dz * gain)};
    if (!free) Velocity.y = 0.0f;
  }

  // Friction pulls towards rest and stops there instead of reversing.
  const float speed = Vec3Length(Velocity);
  // Stays zero at rest, which avoids dividing by a zero speed.
  Vec3 unit{};
  if (speed > 0.0f) unit = Velocity * (1.0f / speed);
  Velocity = Velocity - unit * (dt * Friction);
  // At speed 6 with a friction step of 10 the velocity would become -4 along its old direction;
  // the sign change against `unit` sets it to zero.
  if (SignsDiffer(Velocity.x, unit.x)) Velocity.x = 0.0f;
  if (SignsDiffer(Velocity.y, unit.y)) Velocity.y = 0.0f;
  if (SignsDiffer(Velocity.z, unit.z)) Velocity.z = 0.0f;
  // Slime and lava hold the player back to half speed.
  const float limit = PlayerMotion().liquid == kSlime || PlayerMotion().liquid == kLava
                          ? MaxSpeed * 0.5f
                          : MaxSpeed;
  // The factor uses the speed from before friction: 120 slowed to 110 under a limit of 100 ends
  // near 92.
  if (speed > limit) Velocity = Velocity * (limit / speed);

  Vec3 step = Velocity * dt;
  // Velocity.y can be left over from flying or swimming when no request is set, so the step is
  // flattened too.
  if (!free) step.y = 0.0f;
  Position = Position + step;

  if (MouseDX != 0.0f) {
    // A narrower field of view turns more slowly: at 90 degrees a pixel is a quarter degree, so
    // 100 pixels turn by 25.
    Yaw += static_cast<float>(MouseDX * FovRadians / kTwoPi);
    // Kept within [0, 360) so that a long session does not lose precision.
    Yaw = std::fmod(Yaw, 360.0f);
    // fmod keeps the sign, so -10 becomes 350 here.
    if (Yaw < 0.0f) Yaw += 360.0f;
  }
  if (MouseDY != 0.0f) Pitch += static_cast<float>(MouseDY * FovRadians / kTwoPi);
  Pitch = std::clamp(Pitch, -90.0f, 90.0f);

  // MouseLook returns early without motion and leaves the deltas alone, so they must be cleared
  // here or the view would keep turning.
  MouseDX = 0.0f;
  MouseDY = 0.0f;
  MoveLeft = MoveRight = MoveUp = MoveDown = MoveForward = MoveBack = false;
  return moving;
}

void TCamera::ViewMatrix(float out[16]) const {
  TMatrix view;
  if (ViewerMode) {
    // Read from the right: shift by the offset, turn by yaw, then pitch, then move along the view
    // axis. The default distance of -90 puts the orbit point 90 units in front, as the eye looks
    // along -z.
    view = Translate(0.0, 0.0, ViewerDistance) * RotateX(ViewerPitch) * RotateY(ViewerYaw) *
           Translate(ViewerOffset.x, ViewerOffset.y, ViewerOffset.z);
  } else if (Scripted) {
    view = RotateX(ScriptPitch) * RotateY(ScriptYaw) *
           Translate(-ScriptPosition.x, -ScriptPosition.y, -ScriptPosition.z);
  } else {
    // The world moves opposite to the eye, which sits size.w above the box centre.
    view = RotateX(Pitch) * RotateY(Yaw) *
           Translate(-Position.x, -(static_cast<double>(Position.y) + PlayerMotion().size.w),
                     -Position.z);
  }
  ToColumnMajor(view, out);
}

void TCamera::ApplyView() {
  float view[16];
  ViewMatrix(view);
  float m[16];
  std::copy(view, view + 16, m);
  if (HaveGL()) {
    glMultMatrixf(view);
    // Reading back includes whatever the modelview matrix held before the multiplication.
    glGetFloatv(GL_MODELVIEW_MATRIX, m);
  }
  // Indices of the upper-left 3 x 3 part in column-major order, skipping the bottom row and the
  // translation.
  const int rotation[9] = {0, 1, 2, 4, 5, 6, 8, 9, 10};
  for (int i = 0; i < 9; ++i) ViewRotation[i] = m[rotation[i]];
  // The third row is the world direction that maps to eye +z: at yaw 90 and pitch 0 it is (-1, 0,
  // 0), opposite to the view along +x.
  ViewAxis = {m[2], m[6], m[10]};
  ViewPlaneDistance = Vec3Dot(Position, ViewAxis);
}

Vec3 TCamera::GetEyePosition() const {
  if (ViewerMode) {
    float m[16];
    if (HaveGL())
      glGetFloatv(GL_MODELVIEW_MATRIX, m);
    else
      ViewMatrix(m);
    return {m[12], m[13], m[14]};
  }
  if (Scripted) return ScriptPosition;
  return {Position.x, Position.y + PlayerMotion().size.w, Position.z};
}

void TCamera::GetViewAngles(float& first, float& second) const {
  if (Scripted) {
    first = ScriptPitch;
    second = ScriptYaw;
  } else if (ViewerMode) {
    first = ViewerPitch;
    second = ViewerYaw;
  } else {
    first = Pitch;
    second = Yaw;
  }
}

Vec3 TCamera::ForwardVector(float length) {
  // Writes the clamped pitch back to the camera, which is why this method is not const.
  Pitch = std::clamp(Pitch, -90.0f, 90.0f);
  return AnglesToDirection(Yaw, Pitch, length);
}

Vec3 TCamera::DirectionFromAngles(float yaw, float pitch, float length) {
  return AnglesToDirection(yaw, pitch, length);
}

bool TCamera::VerticalMovementFree() {
  return !World().collisionOn || PlayerMotion().inWater || PlayerMotion().onLadder;
}

}  // namespace vx
