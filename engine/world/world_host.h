// What the world layer needs from the layers above it. The shell supplies it
// (shell/world_host_impl.cpp, set by InitEngine); every call has a neutral
// default, so a test host overrides only what it watches.
//
//   class TProbeHost : public TWorldHost {
//    public:
//     void LevelEnding() override { ++ends; }
//     int ends = 0;
//   };
//   TProbeHost probe;
//   SetWorldHost(&probe);   // ... EndLevel() ...
//   SetWorldHost(nullptr);
//
// Main thread only.
#pragma once

#include <string>
#include <vector>

#include "engine/common/vec_math.h"

namespace vx {

class TQuake3BSP;
struct TSolidBox;
struct TMoverDraw;

class TWorldHost {
 public:
  virtual ~TWorldHost() = default;

  // ---- the level's life (level_life.h) ----
  // A load put a complete level in place (`MapLoaded` is true); runs after
  // the world's own parts (world render, sky) have begun.
  virtual void LevelBegan(TQuake3BSP& level) {}
  // The level is about to be let go; runs before the world's own parts end.
  // May come without a begin before it and twice in a row.
  virtual void LevelEnding() {}

  // ---- steps of a load that the entities and scripts own (bsp_loader.cpp) ----
  // After the entity text: the level scripts of the game-relative AI script
  // path (the level's with ".ai" for ".bsp") and their spawn events.
  virtual void LoadScriptsOfLevel(const std::string& aiPath) {}
  // Before the entities spawn: the player's "playerstart" event.
  virtual void StartPlayerOfLevel() {}
  // Brings a loaded level's entities to life at the end of a load
  // ("Processing Enities"); the neutral host leaves them as parsed.
  virtual void SpawnEntitiesOfLevel(TQuake3BSP& level) {}
  // A load's progress (0..100, the stage text in `LoadingMessage`) for a
  // loading screen; stored by the world whether or not one is shown.
  virtual void ShowLoadingProgress(float percent) {}

  // ---- the movers (collision.h, world_render.h) ----
  // Whether a player at `p` stands in a solid brush entity (a mover); that
  // entity's touch runs.
  virtual bool SolidEntityAt(const Vec3& p) { return false; }
  // Adds the boxes of the solid movers where they are now (level
  // coordinates) to `out`.
  virtual void SolidBoxes(std::vector<TSolidBox>& out) {}
  // Adds the movers to draw this frame, seen from `eye`, to `out`.
  virtual void MoverDraws(const Vec3& eye, std::vector<TMoverDraw>& out) {}
};

// The host now: the one set by `SetWorldHost`, else a neutral one (never null).
TWorldHost& WorldHost();
// Sets the host (nullptr: the neutral one). The host is not owned.
void SetWorldHost(TWorldHost* host);

}  // namespace vx
