// The shell's world host (see hosts.h): the level's begin and end for the
// subsystems above the world, the load's entity and script steps, the movers
// for collision and drawing, and the loading screen.
#include "engine/effects/effects.h"
#include "engine/materials/shader_manager.h"
#include "engine/media/cinematics.h"
#include "engine/media/sound_engine.h"
#include "engine/media/text_system.h"
#include "engine/shell/entities_host_impl.h"
#include "engine/shell/hosts.h"
#include "engine/shell/level_change.h"
#include "engine/world/world_host.h"

namespace vx {

namespace {

class TShellWorldHost final : public TWorldHost {
 public:
  // The subsystems hear the begin in this order, the end in the reverse one:
  // sound, cinematics, effects, text systems, entities. (The world render and
  // the sky, the world's own, begin before and end after them.)
  void LevelBegan(TQuake3BSP& level) override {
    // The level's entities have spawned (and opened their videos) during the
    // load, before the begin.
    if (LevelShaders()) StartShaderVideos(*LevelShaders());
  }
  void LevelEnding() override {
    ResetLevelEntities();
    ClearTextSystems();
    EndEffectsLevel();
    ClearCinematics();
    StopAllSounds();
  }

  void LoadScriptsOfLevel(const std::string& aiPath) override { vx::LoadScriptsOfLevel(aiPath); }
  void StartPlayerOfLevel() override { vx::StartPlayerOfLevel(); }
  void SpawnEntitiesOfLevel(TQuake3BSP& level) override { SpawnLevelEntities(level); }
  void ShowLoadingProgress(float percent) override { ShowLoadProgress(percent); }

  bool SolidEntityAt(const Vec3& p) override { return LevelEntitySolidAt(p); }
  void SolidBoxes(std::vector<TSolidBox>& out) override { CollectLevelSolidBoxes(out); }
  void MoverDraws(const Vec3& eye, std::vector<TMoverDraw>& out) override {
    CollectLevelMoverDraws(eye, out);
  }
};

TShellWorldHost gHost;

}  // namespace

TWorldHost& ShellWorldHost() { return gHost; }

}  // namespace vx
