// The player's movement state and its one owner.
//
// How the player moves through the level between frames: the box size
// (standing or crouched), the vertical speed, whether a jump is under way,
// and the water, ladder and liquids the frame's tests found around the box.
// The instance is private to player_motion.cpp: everyone reads it through
// `PlayerMotion()`, and only the functions below change it, each named for
// what happens to the player. The jump key, jump pads and level starts in
// the layers above call them as collision and the camera do.
#pragma once

#include <cstdint>

#include "engine/common/vec_math.h"

namespace vx {

// Player box presets: half-extents x, y (the half-height), z, and the eye
// offset above the box centre. Collision uses the player's size, a copy of
// one of the two (or of Quake III's).
inline constexpr Vec4 kStandingSize{8.0f, 45.0f, 8.0f, 22.5f};
inline constexpr Vec4 kCrouchingSize{8.0f, 16.0f, 8.0f, 8.0f};
// Quake III levels are built for Quake III's player: 30 wide, 56 tall
// (40 crouched), the eye 50 (36) above the feet. Their doors are often only
// 88 units high, which the 90-unit box above cannot pass.
inline constexpr Vec4 kQuake3StandingSize{15.0f, 28.0f, 15.0f, 22.0f};
inline constexpr Vec4 kQuake3CrouchingSize{15.0f, 20.0f, 15.0f, 16.0f};

// The camera's top speeds, units per second.
inline constexpr float kWalkSpeed = 100.0f;
inline constexpr float kRunSpeed = 200.0f;
inline constexpr float kCrouchSpeed = 40.0f;

// Vertical speed of the player in units per tenth of a second, positive
// upwards: a jump sets it to kJumpValue, gravity lowers it, standing on
// ground holds it at the fall limit (collision.h).
inline constexpr long double kJumpValue = 20.0L;

// Liquids of the level's brushes, from their contents.
enum TLiquid : int32_t { kNoLiquid = 0, kWater = 1, kSlime = 2, kLava = 3 };

struct TPlayerMotion {
  Vec4 size = kStandingSize;  // the box now: standing at start
  // Vertical speed, units per tenth of a second, positive upwards.
  long double fallSpeed = 0.0L;
  bool jumping = false;  // from the jump until the player lands
  bool inWater = false;  // set every frame by the level's tests
  bool onLadder = false;
  // The liquid the player is in (brushes of the level or water volumes);
  // set every frame with inWater. The eye's liquid tints the view.
  int32_t liquid = kNoLiquid;     // TLiquid
  int32_t eyeLiquid = kNoLiquid;  // TLiquid
};

// The player's motion now.
const TPlayerMotion& PlayerMotion();
// Standing on something: no jump under way and the fall held at the air
// limit, as landing leaves it.
bool PlayerOnGround();

// Back to the start-up values: standing, at rest, in the air, dry.
void ResetPlayerMotion();
// The player leaves the ground upwards with `upSpeed` (units per tenth of a
// second): the jump key, a jump pad, the hop out of a liquid.
void StartJump(long double upSpeed);
// On the ground (or holding a ladder): the fall speed is the air limit
// (collision.h) and the jump is over.
void LandPlayer();
// Ends the jump without touching the speed (the player is in water).
void EndJump();
// The vertical speed after this frame's gravity.
void UpdateFallSpeed(long double fallSpeed);
// No vertical speed: swimming, noclip ending, the player put down by hand.
void StopFalling();
// At rest in a new place: no vertical speed and no jump (a level's start).
void StopPlayerMotion();
// Teleported into a spot that may be too low for the box: the height drops
// to nothing so that the frame's stand-up check raises the player out of
// the floor.
void TeleportPlayerMotion();
// Standing or crouched (one of the presets).
void SetPlayerSize(const Vec4& size);
// The frame's water and ladder tests.
void SetInWater(bool inWater);
void SetOnLadder(bool onLadder);
// The liquids of the level's brushes at the box's centre and at the eye.
void SetPlayerLiquids(int32_t body, int32_t eye);

}  // namespace vx
