// The engine's side of the level, camera and sound scripts: the host that
// gives them music, the script sound, level changes, the camera, the field
// of view, files and the console; their place in the level's life (the
// loader's two script steps, the level's end) and in the frame (the scripts
// before the player's move, the fade and letterbox bars over the 3D view).
#pragma once

#include <string>

namespace vx {

// Start-up: the scripts get their host and the sound scripts load.
// Shut-down: the scripts are emptied.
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
