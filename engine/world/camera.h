// The player camera: position, view angles, movement and the view transform.
//
// `TCamera` holds the player's position (the centre of the player box that
// collision moves, collision.h) and view angles, turns mouse motion and the
// frame's movement requests into a velocity with acceleration, friction and
// a speed limit, and multiplies the view transform onto the OpenGL
// modelview matrix. Other subsystems read the eye position, the view angles
// and the view axis from it.
//
// Three modes: normal (first person at `Position`), scripted (camera scripts
// and trigger entities place the view at `ScriptPosition` with their own
// angles) and model-viewer (the view orbits a point; set by the model
// commands). Where both special flags are set the view transform renders the
// model viewer, while `GetViewAngles` reports the scripted angles.
//
// Units: level units (y up) and seconds; angles in degrees, pitch positive
// looking down and kept within [-90, 90]; yaw 0 looks along -z, 90 along +x.
// One instance (`Camera()`) exists while the engine runs, created by
// InitEngine (`CreateCamera`) and released by ShutdownEngine (`FreeCamera`).
#pragma once

#include <cstdint>
#include <memory>

#include "engine/common/vec_math.h"

namespace vx {

class TCamera {
 public:
  // The initial values of a new camera: at (0, 0, 10), yaw 90, top speed 100,
  // acceleration 2000, friction 1000.
  TCamera() = default;
  // The engine's camera: at `position` with yaw `yaw` and the given top
  // speed, acceleration and friction (units per second and per second²).
  TCamera(const Vec3& position, float yaw, float maxSpeed, float acceleration, float friction);
  TCamera(const TCamera&) = delete;
  TCamera& operator=(const TCamera&) = delete;

  // Field of view and aspect for a level start or the "pos" command; looks
  // level along the level angle `angle` (the yaw becomes 90 - angle) and
  // leaves scripted mode.
  void ResetView(float fovDegrees, int width, int height, float angle);

  // Reads the mouse motion since the last call into MouseDX/MouseDY and keeps
  // the cursor at the window centre; while paused the motion is dropped. In
  // model-viewer mode the motion also turns the orbit (half a degree per
  // pixel, whole degrees).
  void MouseLook();

  // Integrates the movement requests and the mouse into Velocity, Position,
  // Yaw and Pitch over `frameSeconds`, then clears the requests. Without
  // free vertical movement (VerticalMovementFree) the height never changes
  // here; gravity and stepping are collision's. True when a request was set.
  // Nothing happens in scripted mode.
  bool Move(double frameSeconds);

  // Multiplies the view transform onto the current OpenGL modelview matrix
  // (the caller loads the identity first) and refreshes ViewRotation,
  // ViewAxis and ViewPlaneDistance from the result. Without a GL context the
  // view transform alone is taken as the result.
  void ApplyView();

  // The column-major 4 x 4 matrix ApplyView multiplies on.
  void ViewMatrix(float out[16]) const;

  // Where the viewer is: the orbit's translation in model-viewer mode, the
  // script position when scripted, else Position raised by the eye offset
  // of the current player size, as the view transform has it (22.5
  // standing, 8 crouching; 22 and 16 in Quake III levels).
  Vec3 GetEyePosition() const;
  // (pitch, yaw) of the mode in charge: scripted first, then model viewer,
  // then normal.
  void GetViewAngles(float& first, float& second) const;
  // Unit view direction times `length`; clamps Pitch first.
  Vec3 ForwardVector(float length);
  static Vec3 DirectionFromAngles(float yaw, float pitch, float length);
  // True when collision is off or the player is in water or on a ladder:
  // the player then flies or swims up and down.
  static bool VerticalMovementFree();

  bool ViewerMode = false;
  bool Scripted = false;
  Vec3 Position{0.0f, 0.0f, 10.0f};  // centre of the player box
  Vec3 ScriptPosition{};
  float Pitch = 0.0f;
  float Yaw = 90.0f;
  float ScriptPitch = 0.0f;
  float ScriptYaw = 0.0f;
  float ScriptTimeLeft = 0.0f;  // seconds of a camera flight run by a trigger
  float ViewerPitch = 0.0f;
  float ViewerYaw = 0.0f;
  float ViewerDistance = -90.0f;  // translation along the view axis
  Vec3 ViewerOffset{0.0f, -40.0f, 0.0f};
  float Acceleration = 2000.0f;  // units per second² while a request is set
  float Friction = 1000.0f;      // units per second²
  float MaxSpeed = 100.0f;       // units per second
  float MouseDX = 0.0f;          // pixels since the last Move
  float MouseDY = 0.0f;
  float FovRadians = 90.0f;  // set properly by ResetView; also scales mouse turning
  float Aspect = 1.0f;
  float ViewRotation[9] = {1.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f, 1.0f};
  Vec3 ViewAxis{0.0f, 0.0f, 1.0f};  // the camera's backward axis in world space
  float ViewPlaneDistance = 0.0f;   // dot(Position, ViewAxis)
  Vec3 Velocity{};                  // units per second
  bool MoveLeft = false;
  bool MoveRight = false;
  bool MoveUp = false;
  bool MoveDown = false;
  bool MoveForward = false;
  bool MoveBack = false;
};

// The camera's state, one instance owned by camera.cpp: the player's camera
// (made at start-up) and the level leaf that holds it, found every frame
// before the level is drawn (-1 without a level).
struct TCameraState {
  std::unique_ptr<TCamera> camera;
  int32_t leaf = -1;
};
const TCameraState& CameraState();

// The player's camera; null before start-up and after shut-down. The camera
// object is the shell's to drive (moves, angles, view).
TCamera* Camera();
// Makes the player's camera (start-up), replacing any earlier one.
void CreateCamera(const Vec3& position, float yaw, float maxSpeed, float acceleration,
                  float friction);
void FreeCamera();

// The level leaf that holds the camera.
int32_t CameraLeaf();
void SetCameraLeaf(int32_t leaf);

}  // namespace vx
