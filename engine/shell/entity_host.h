// The engine's side of the level entities: the host that gives them the
// player, the camera, level changes, files and the console, the per-level
// entity state, and the hooks through which the loader, collision and the
// world renderer reach them.
#pragma once

#include <memory>
#include <string>

#include "engine/entities/entities.h"

namespace vx {

// The entities of the loaded level; replaced by every load.
extern std::unique_ptr<TLevelEntities> LevelEntities;

// Joins the engine's life: at start-up the entity classes are registered
// and the loader, collision and renderer hooks installed; every frame after
// the player's move the entities run; at shut-down all of it is undone.
void RegisterEntityHooks();
// Drops the current level's entities (with the level object).
void ResetLevelEntities();

// The use key, every frame while it is held.
void RunUseKey();
// The frame's entity steps after the player's move: the trigger touches at
// the player position, then the timers (frozen while paused). Run by the
// frame hook; public for tests and benchmarks.
void RunEntityFrame();

// The level scripts' alertentity: fires the entities named `name` of the
// level being played (nothing before they spawn).
void FireEntitiesNamed(const std::string& name);

}  // namespace vx
