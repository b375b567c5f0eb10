// The level's life: the one load path and the begin/end signals.
//
// A level begins when a load has put a complete level into `Level` and ends
// when the level is closed, replaced or the engine shuts down. A subsystem
// that keeps state per level registers a listener once (from its own
// registration function, see ARCHITECTURE.md):
//
//   RegisterLevelListener({"sound", nullptr, StopAllSounds});
//   RegisterLevelListener({"world render", BeginWorldRenderLevel, EndWorldRenderLevel});
//
// `begin` runs after a successful load with the new level (in registration
// order); `end` runs before the level object is let go (in reverse order).
// An end without a begin before it is normal (a reset at start-up, a failed
// load): end listeners empty what they hold and must not mind being called
// twice. Main thread only.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "engine/world/bsp_loader.h"

namespace vx {

struct TLevelListener {
  std::string name;
  void (*begin)(TQuake3BSP& level) = nullptr;
  void (*end)() = nullptr;
};

struct TLevelListeners {
  std::vector<TLevelListener> listeners;
};

// The registry, owned here; a test empties it with `LevelListeners() = {}`.
TLevelListeners& LevelListeners();
// Adds a listener, or replaces the one of the same name (a restart
// registers again).
void RegisterLevelListener(const TLevelListener& listener);

// Runs the begin listeners for `level`.
void BeginLevel(TQuake3BSP& level);
// Runs the end listeners; with a map loaded, the level object is then
// emptied and replaced by an empty one and the map counts as not loaded.
void EndLevel();

// Where a level comes from: a level file found through the game folders
// ("maps/<name>.bsp" under `folder`), or a level object built already (a
// text map, read before the current level is let go).
struct TLevelSource {
  std::string name;      // without folder and extension: "q3dm1"
  std::string folder;    // the game folder the file lies in
  std::string relative;  // "maps/<name>.bsp"
  std::unique_ptr<TQuake3BSP> built;
  TBSPLoadOptions options;
};

// Finds "maps/<name>.bsp" through the game folders; false when there is no
// such file.
bool FindLevelFile(const std::string& name, TLevelSource& source);

// The one load path. The caller has ended the current level (EndLevel).
// Replaces `Level` with a new level object (or the built one) and reads the
// file into it; on success sets World().currentMapName and World().mapLoaded and runs the
// begin listeners. On failure the level object holds the loader's message
// in `loadError` and the map counts as not loaded.
bool LoadLevel(TLevelSource& source);

// Ends the current level and loads "maps/<name>.bsp": false with "Map not
// found: <name>" on the console when there is no such file, or with the
// loader's message when it does not load. For tools, tests and benchmarks;
// the engine's map change (LoadMap) adds the loading screen, the fog and
// the player's placement around the same path.
bool LoadLevelNow(const std::string& name);

}  // namespace vx
