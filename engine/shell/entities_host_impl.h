// The shell's side of the entities layer: the one `TEntitiesHost` the engine
// runs with (the player, the camera, level changes, the field of view, the
// menus' world-active rule, queued line, console and key bindings), the
// per-level entity state, and the entities' and scripts' place in the
// engine's life (start-up, the level's end, the frame).
#pragma once

#include <memory>

#include "engine/entities/entities.h"
#include "engine/entities/entities_host.h"

namespace vx {

// The engine's entities host; `InitEngine` sets it, `ShutdownEngine` clears it.
TEntitiesHost& ShellEntitiesHost();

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

// The scripts join the engine's life: at start-up the sound scripts load and
// the loader's script hooks are set; every frame with a level loaded,
// scripts on and the game running, the level and camera scripts run; the
// fade and letterbox bars are drawn.
void RegisterScriptHooks();
// The level's end: a playing camera script stops (fade off, camera
// unlocked, letterbox cleared, field of view back) and the level scripts
// are emptied.
void StopLevelScripts();
// A game change: the new game's sound scripts.
void ReloadSoundScripts();

}  // namespace vx
