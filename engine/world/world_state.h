// The world's switches and the player's movement state: what the frame
// driver, the camera, collision and the world renderer share about the level
// being played. One instance, `World`, owned here; the shell resets it with
// the rest of the game state (`World = {}`).
#pragma once

#include <cstdint>
#include <string>

#include "engine/common/vec_math.h"

namespace vx {

// Player box presets: half-extents x, y (the half-height), z, and the eye
// offset above the box centre. Collision uses `PlayerSize`, a copy of one
// of the two.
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

struct TWorldState {
  bool paused = false;             // the level, scripts and movement keys stand still
  bool collisionOn = true;         // the player's move is resolved against the level
  bool skipCollisionOnce = false;  // the next frame skips collision
  bool wireframe = false;          // polygons are drawn as lines
  bool inWater = false;            // set every frame by the level's tests
  bool onLadder = false;
  // The liquid the player is in (brushes of the level or water volumes);
  // set every frame with inWater. The eye's liquid tints the view.
  int32_t liquid = 0;               // TLiquid
  int32_t eyeLiquid = 0;            // TLiquid
  Vec4 playerSize = kStandingSize;  // standing at start
  long double fallSpeed = 0.0L;
  bool jumping = false;  // cleared by collision on landing
  bool mapLoaded = false;
  std::string currentMapName;  // used by screenshots and "closemap"
  // True while anything is there to show: a level, a model, a particle
  // system, a cinematic or an open menu. Recomputed by UpdateWorldActive
  // (shell), not per frame.
  bool worldActive = false;
};

extern TWorldState World;

// The names the rest of the engine uses for the fields.
inline bool& Paused = World.paused;
inline bool& CollisionOn = World.collisionOn;
inline bool& SkipCollisionOnce = World.skipCollisionOnce;
inline bool& Wireframe = World.wireframe;
inline bool& InWater = World.inWater;
inline bool& OnLadder = World.onLadder;
inline int32_t& PlayerLiquid = World.liquid;
inline int32_t& EyeLiquid = World.eyeLiquid;
inline Vec4& PlayerSize = World.playerSize;
inline long double& FallSpeed = World.fallSpeed;
inline bool& Jumping = World.jumping;
inline bool& MapLoaded = World.mapLoaded;
inline std::string& CurrentMapName = World.currentMapName;
inline bool& WorldActive = World.worldActive;

}  // namespace vx
