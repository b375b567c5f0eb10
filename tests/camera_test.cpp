// The player camera: acceleration, friction and the speed limit, free
// vertical movement, mouse turning, eye heights and the view transform.
// No GL context is needed: the view transform is computed by the camera.
#include "engine/world/camera.h"

#include <gtest/gtest.h>

#include <cmath>

#include "engine/shell/game_state.h"

namespace {

using vx::TCamera;
using vx::Vec3;

class Camera : public ::testing::Test {
 protected:
  void SetUp() override { Reset(); }
  void TearDown() override { Reset(); }
  static void Reset() {
    vx::SetPlayerSize(vx::kStandingSize);
    vx::SetCollisionOn(true);
    vx::SetInWater(false);
    vx::SetOnLadder(false);
    vx::StopFalling();
  }
};

TEST_F(Camera, FrictionStopsAtRestInsteadOfReversing) {
  TCamera camera;
  camera.Velocity = {50, 0, 0};
  const double dt = 0.01;  // friction 1000 takes 10 a frame
  for (int i = 0; i < 4; ++i) camera.Move(dt);
  EXPECT_NEAR(camera.Velocity.x, 10.0f, 1e-3);
  camera.Move(dt);
  camera.Move(dt);
  EXPECT_EQ(camera.Velocity, (Vec3{0, 0, 0}));
}

TEST_F(Camera, WalkingSettlesBelowTheSpeedLimitWithoutChangingHeight) {
  TCamera camera;
  camera.Yaw = 0;  // looking along -z
  const float startY = camera.Position.y;
  for (int i = 0; i < 120; ++i) {
    camera.MoveForward = true;
    EXPECT_TRUE(camera.Move(1.0 / 60.0));
  }
  const float speed = vx::Vec3Length(camera.Velocity);
  EXPECT_LT(speed, camera.MaxSpeed);
  EXPECT_GT(speed, camera.MaxSpeed * 0.8f);
  EXPECT_LT(camera.Velocity.z, 0.0f);
  EXPECT_NEAR(camera.Velocity.x, 0.0f, 1e-3);
  EXPECT_EQ(camera.Position.y, startY);
  EXPECT_FALSE(camera.MoveForward);  // requests last one frame
}

TEST_F(Camera, SwimmingForwardAndUpFollowsThePitch) {
  vx::SetInWater(true);
  vx::UpdateFallSpeed(-10.0L);
  struct Case {
    float pitch;
    bool horizontal;  // forward adds horizontal motion
    float ySign;      // sign of the vertical motion
  };
  for (const Case& c : {Case{45, true, -1}, Case{-45, true, 1}, Case{89, false, -1}}) {
    SCOPED_TRACE(c.pitch);
    TCamera camera;
    camera.Yaw = 90;  // looking along +x
    camera.Pitch = c.pitch;
    const Vec3 start = camera.Position;
    for (int i = 0; i < 10; ++i) {
      camera.MoveForward = camera.MoveUp = true;
      camera.Move(1.0 / 60.0);
    }
    EXPECT_EQ(camera.Position.x > start.x + 0.5f, c.horizontal);
    EXPECT_GT((camera.Position.y - start.y) * c.ySign, 0.5f);
    EXPECT_EQ(vx::PlayerMotion().fallSpeed, 0.0L);  // swimming cancels the sink
  }
}

TEST_F(Camera, MouseTurnsAnEighthDegreePerPixelAt45Degrees) {
  TCamera camera;
  camera.ResetView(45, 640, 480, 0);
  EXPECT_EQ(camera.Yaw, 90.0f);
  camera.MouseDX = 80;
  camera.MouseDY = 800;
  camera.Move(0.0);
  EXPECT_NEAR(camera.Yaw, 100.0f, 1e-4);
  EXPECT_EQ(camera.Pitch, 90.0f);  // clamped
  EXPECT_EQ(camera.MouseDX, 0.0f);
}

TEST_F(Camera, EyeHeightsMatchTheViewTransform) {
  TCamera camera;
  camera.Pitch = 0;
  camera.Yaw = 0;
  camera.Position = {10, 20, 30};
  for (const vx::Vec4& size : {vx::kStandingSize, vx::kCrouchingSize}) {
    vx::SetPlayerSize(size);
    const Vec3 eye = camera.GetEyePosition();
    EXPECT_EQ(eye, (Vec3{10, 20 + size.w, 30}));
    // With no rotation the view moves the eye to the origin.
    float m[16];
    camera.ViewMatrix(m);
    EXPECT_FLOAT_EQ(m[12], -eye.x);
    EXPECT_FLOAT_EQ(m[13], -eye.y);
    EXPECT_FLOAT_EQ(m[14], -eye.z);
  }
}

TEST_F(Camera, ViewAxisPointsBackwardsAlongTheView) {
  TCamera camera;
  camera.Position = {5, 0, 0};
  for (const float yaw : {0.0f, 90.0f, 200.0f}) {
    camera.Yaw = yaw;
    camera.Pitch = 30;
    camera.ApplyView();
    const Vec3 forward = camera.ForwardVector(1.0f);
    EXPECT_NEAR(camera.ViewAxis.x, -forward.x, 1e-5) << yaw;
    EXPECT_NEAR(camera.ViewAxis.y, -forward.y, 1e-5) << yaw;
    EXPECT_NEAR(camera.ViewAxis.z, -forward.z, 1e-5) << yaw;
    EXPECT_NEAR(camera.ViewPlaneDistance, vx::Vec3Dot(camera.Position, camera.ViewAxis), 1e-5);
  }
  float pitch = 0, yaw = 0;
  camera.Scripted = true;
  camera.ScriptPitch = 7;
  camera.ScriptYaw = 8;
  camera.ViewerMode = true;
  camera.GetViewAngles(pitch, yaw);
  EXPECT_EQ(pitch, 7.0f);  // scripted angles win
  EXPECT_EQ(yaw, 8.0f);
  EXPECT_FALSE(camera.Move(1.0));  // a scripted camera does not move
}

}  // namespace
