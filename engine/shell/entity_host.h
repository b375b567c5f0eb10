// The engine's side of the level entities: the host that gives them the
// player, the camera, level changes, files and the console, the per-level
// entity state, and the steps through which the loader, collision and the
// world renderer reach them (by the shell's world host).
#pragma once

#include <memory>
#include <string>

#include "engine/entities/entities.h"
#include "engine/world/collision.h"
#include "engine/world/world_render.h"

namespace vx {

// The entities of the loaded level; replaced by every load.
extern std::unique_ptr<TLevelEntities> LevelEntities;

// Start-up: the entity classes are registered. Shut-down: the level's
// entities and the classes go.
void InitEntities();
void ShutdownEntities();
// The loader's last step (through the world host): the level's entities
// come to life.
void SpawnLevelEntities(TQuake3BSP& level);
// Collision and the world pass (through the world host), while the entities
// belong to the level being played: whether a player at `p` stands in a
// solid mover (its touch runs), the solid movers' boxes, the movers to draw
// seen from `eye`.
bool LevelEntitySolidAt(const Vec3& p);
void CollectLevelSolidBoxes(std::vector<TSolidBox>& out);
void CollectLevelMoverDraws(const Vec3& eye, std::vector<TMoverDraw>& out);
// Drops the current level's entities (with the level object).
void ResetLevelEntities();

// The use key, every frame while it is held.
void RunUseKey();
// The frame's entity steps after the player's move: the trigger touches at
// the player position, then the timers (frozen while paused). Run by the
// frame; public for tests and benchmarks.
void RunEntityFrame();

// The level scripts' alertentity: fires the entities named `name` of the
// level being played (nothing before they spawn).
void FireEntitiesNamed(const std::string& name);

}  // namespace vx
