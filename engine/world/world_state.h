// The world's switches: what the frame driver, the camera, collision and the
// world renderer share about the level being played. One instance, owned by
// world_state.cpp: read through `World()`, changed through the functions
// below; the shell resets it with the rest of the game state (`ResetWorld`).
// The player's movement state has its own owner (player_motion.h).
#pragma once

#include <cstdint>
#include <string>

#include "engine/common/vec_math.h"
#include "engine/world/player_motion.h"

namespace vx {

struct TWorldState {
  bool paused = false;             // the level, scripts and movement keys stand still
  bool collisionOn = true;         // the player's move is resolved against the level
  bool skipCollisionOnce = false;  // the next frame skips collision
  bool wireframe = false;          // polygons are drawn as lines
  bool mapLoaded = false;
  std::string currentMapName;  // used by screenshots and "closemap"
  // True while anything is there to show: a level, a model, a particle
  // system, a cinematic or an open menu. Recomputed by UpdateWorldActive
  // (shell), not per frame.
  bool worldActive = false;
};

// The world's switches now.
const TWorldState& World();

// Back to the start-up values, the player's motion with them (a new game).
void ResetWorld();
// The level, scripts and movement keys stand still (or move again).
void SetPaused(bool paused);
// The player's move is resolved against the level, or flies free ("noclip").
void SetCollisionOn(bool on);
// The next frame's player move skips collision (after the player was put
// somewhere by hand); the frame clears it.
void SetSkipCollisionOnce(bool skip);
void SetWireframe(bool on);
// A level is loaded and shown; the level life and the shell's close set it.
void SetMapLoaded(bool loaded);
void SetCurrentMapName(const std::string& name);
void SetWorldActive(bool active);

}  // namespace vx
