// The engine's side of the level, camera and sound scripts: the host that
// gives them music, the script sound, level changes, the camera, the field
// of view, files and the console; their place in the level's life (the
// loader's two script steps, the level's end) and in the frame (the scripts
// before the player's move, the fade and letterbox bars over the 3D view).
#pragma once

namespace vx {

// Joins the engine's life: at start-up the sound scripts load and the
// loader's script hooks are set; every frame with a level loaded, scripts
// on and the game running, the level and camera scripts run; the fade and
// letterbox bars are drawn.
void RegisterScriptHooks();
// The level's end: a playing camera script stops (fade off, camera
// unlocked, letterbox cleared, field of view back) and the level scripts
// are emptied.
void StopLevelScripts();
// A game change: the new game's sound scripts.
void ReloadSoundScripts();

}  // namespace vx
