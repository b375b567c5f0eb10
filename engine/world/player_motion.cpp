// The player's movement state (see player_motion.h).
#include "engine/world/player_motion.h"

#include "engine/world/collision.h"

namespace vx {

namespace {

// Holds the single movement state that the setters below overwrite field by field; they check
// nothing, so callers must pass sensible values.
TPlayerMotion motion;

}  // namespace

const TPlayerMotion& PlayerMotion() { return motion; }

bool PlayerOnGround() { return !motion.jumping && motion.fallSpeed <= kAirFallLimit; }

void ResetPlayerMotion() { motion = {}; }

void StartJump(long double upSpeed) {
  motion.fallSpeed = upSpeed;
  motion.jumping = true;
}

// Stores exactly the limit PlayerOnGround() compares with, so the player counts as grounded at
// once; clearing the jump alone would not ensure that.
void LandPlayer() {
  motion.fallSpeed = kAirFallLimit;
  motion.jumping = false;
}

void EndJump() { motion.jumping = false; }

void UpdateFallSpeed(long double fallSpeed) { motion.fallSpeed = fallSpeed; }

void StopFalling() { motion.fallSpeed = 0.0L; }

void StopPlayerMotion() {
  motion.fallSpeed = 0.0L;
  motion.jumping = false;
}

// Only the half-height goes; width, depth and eye offset stay until SetPlayerSize() replaces the
// whole box.
void TeleportPlayerMotion() { motion.size.y = 0.0f; }

void SetPlayerSize(const Vec4& size) { motion.size = size; }

void SetInWater(bool inWater) { motion.inWater = inWater; }

void SetOnLadder(bool onLadder) { motion.onLadder = onLadder; }

void SetPlayerLiquids(int32_t body, int32_t eye) {
  motion.liquid = body;
  motion.eyeLiquid = eye;
}

}  // namespace vx
