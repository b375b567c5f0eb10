// Level changes: the per-level reset, the pending map change, the level
// load with its loading screen, the level's fog and the player's placement.
//
// A map change is requested with `RequestMapChange` (below)
// and is carried out at the start of a frame by `CheckMapChange` once its
// delay has run down. `LoadMap` finds the level file and its level shot,
// empties every per-level list, replaces the level object, loads the level
// (the loader reports its progress to the loading screen drawn here), sets
// up the level's fog and puts the player at the level's start: crouched
// first, standing when there is room.
//
// Everything runs on the main thread with the GL context current; without
// a window nothing is drawn and a load still completes.
#pragma once

#include <cstdint>
#include <string>

namespace vx {

class TCamera;

// The level's fog, from the first fog volume whose shader has fog
// parameters. While it is on, the clear colour is the fog colour; the frame
// puts the engine clear colour back when a restore is pending and fog is off.
struct TLevelFog {
  float Colour[4] = {0.0f, 0.0f, 0.0f, 1.0f};
  long double Distance = 0.0L;  // where the fog becomes opaque
  bool On = false;
  bool RestorePending = false;
};

// A requested level change, carried out at the start of a frame.
struct TMapChangeStuff {
  std::string mapName;      // as requested; may start with a subfolder
  std::string spawnTarget;  // target name of the start entity; empty = player start
  std::string mapFile;      // full path of a text map file; empty for a BSP level
  float position[3] = {0, 0, 0};
  bool usePosition = false;
  bool pending = false;
  float delay = 0.0f;  // seconds to wait
  bool isMapFile = false;
  bool openMainMenuAfter = false;
};

// The level change's state, one instance private to level_change.cpp: the
// pending change, the level's fog and the loading screen's pictures (GL
// textures, 0 when absent). The shell's own files change it through
// level_change_local.h.
struct TLevelChangeState {
  TMapChangeStuff pending;
  TLevelFog fog;
  uint32_t levelShotTexture = 0;
  uint32_t loadingBackgroundTexture = 0;
};
// The level change's state now.
const TLevelChangeState& LevelChange();

// Asks for a change to level `name` (as typed: may start with a subfolder)
// at the start of the next frame, replacing any earlier request.
void RequestMapChange(const std::string& name);
// Drops a requested change.
void CancelMapChange();

// Empties every per-level list; with a map loaded, the level object is
// replaced by an empty one and the map counts as not loaded.
void ResetLevelState();

// Carries out a pending map change once its delay is used up, else counts
// the delay down by the last frame time. True when a load ran in this call
// (the frame then ends).
bool CheckMapChange();

// Carries out the pending map change now (see the file comment). A missing
// level logs "Map not found: " + the requested name.
void LoadMap();

// Background and level shot over the whole window, then a buffer swap.
void DrawLoadingScreen();
// Progress bar, stage text and percentage over the loading screen, then a
// buffer swap. `percent` is 0..100.
void DrawLoadingProgress(float percent);
// The loader's progress report (through the world host): drawn with
// DrawLoadingProgress while LoadMap's loading screen is up, else nothing.
void ShowLoadProgress(float percent);

// The "closemap" command: the level is closed and the world-active state
// recomputed; prints "Closed " + the map name, or "No map open".
void CloseMap();

// What a newcomer needs when there is nothing to show: how to load a level,
// or that the game folders hold none and what to install.
void LogHowToLoadALevel();
void LogNoGameData();

// The "pos" command: back to the level's player start, 40 units above its
// origin, standing, and moved down out of any brush that would hold the
// standing box. Nothing happens without a loaded map.
void ResetPlayerToStart();

}  // namespace vx
