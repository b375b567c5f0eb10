// The shell's side of the entities layer: the one `TEntitiesHost` the engine
// runs with (the player, the camera, level changes, the field of view, the
// menus' world-active rule, queued line, console and key bindings), the
// per-level entity state, and the entities' and scripts' place in the
// engine's life (start-up, the level's end, the frame).
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "engine/entities/entities.h"
#include "engine/entities/entities_host.h"
#include "engine/world/collision.h"
#include "engine/world/world_render.h"

namespace vx {

// The engine's entities host; `InitEngine` sets it, `ShutdownEngine` clears it.
TEntitiesHost& ShellEntitiesHost();

// The entities of the loaded level (null before the first load); replaced
// by every load.
const TLevelEntities* LevelEntities();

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

// Start-up: the scripts' sound scripts load. Shut-down: the scripts are
// emptied.
void InitScripts();
void ShutdownScripts();
// The loader's two script steps (through the world host): the level's AI
// scripts and their spawn events after the entity text, the player's
// "playerstart" event before the entities spawn.
void LoadScriptsOfLevel(const std::string& aiPath);
void StartPlayerOfLevel();
// The frame before the player's move: with a level loaded, scripts on and
// the game running, the level and camera scripts run.
void RunScriptFrame();
// Over the 3D view: the fade over the whole window, then the letterbox bars.
void DrawFadeAndLetterbox();
// The level's end: a playing camera script stops (fade off, camera
// unlocked, letterbox cleared, field of view back) and the level scripts
// are emptied.
void StopLevelScripts();
// A game change: the new game's sound scripts.
void ReloadSoundScripts();

}  // namespace vx
