// The level's life: the one load path and the begin/end signals.
//
// A level begins when a load has put a complete level into `Level` and ends
// when the level is closed, replaced or the engine shuts down. The world's
// own parts with per-level state (the world render, the sky) are told here
// directly; the layers above hear it through the world's host
// (`TWorldHost::LevelBegan`/`LevelEnding`, world_host.h), which the shell
// passes on to them in a fixed order.
//
// The begin runs after a successful load with the new level: world render,
// sky, then the host. The end runs before the level object is let go, in
// the reverse order: the host, sky, world render. An end without a begin
// before it is normal (a reset at start-up, a failed load): whatever hears
// it empties what it holds and must not mind being called twice. Main
// thread only.
#pragma once

#include <memory>
#include <string>

#include "engine/world/bsp_loader.h"

namespace vx {

// Tells every part that `level` begins.
void BeginLevel(TQuake3BSP& level);
// Tells every part that the level ends; with a map loaded, the level object
// is then emptied and replaced by an empty one and the map counts as not
// loaded.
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
// file into it; on success sets the map name and MapLoaded (world_state.h)
// and runs the begin. On failure the level object holds the loader's message
// in `loadError` and the map counts as not loaded.
bool LoadLevel(TLevelSource& source);

// Ends the current level and loads "maps/<name>.bsp": false with "Map not
// found: <name>" on the console when there is no such file, or with the
// loader's message when it does not load. For tools, tests and benchmarks;
// the engine's map change (LoadMap) adds the loading screen, the fog and
// the player's placement around the same path.
bool LoadLevelNow(const std::string& name);

}  // namespace vx
