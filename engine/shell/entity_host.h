// The engine's side of the level entities: the host that gives them the
// player, the camera, level changes, files and the console, the per-level
// entity state, and the hooks through which the loader, collision and the
// world renderer reach them.
#pragma once

#include <memory>

#include "engine/entities/entities.h"

namespace vx {

// The entities of the loaded level; replaced by every load.
extern std::unique_ptr<TLevelEntities> LevelEntities;

// Registers the entity classes and installs the hooks (engine start-up).
void InitEntities();
// Forgets the level's entities and removes the hooks (engine shut-down).
void ShutdownEntities();
// Drops the current level's entities (with the level object).
void ResetLevelEntities();

// The use key, every frame while it is held.
void RunUseKey();
// The frame's entity steps after the player's move: the trigger touches at
// the player position, then the timers (frozen while paused).
void RunEntityFrame();

}  // namespace vx
