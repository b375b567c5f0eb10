// The shell's effects host (see hosts.h): the model viewer and the
// world-active rule for the effects commands.
#include "engine/effects/effects_host.h"
#include "engine/shell/game_state.h"
#include "engine/shell/hosts.h"
#include "engine/shell/level_change.h"
#include "engine/world/camera.h"

namespace vx {

namespace {

class TShellEffectsHost final : public TEffectsHost {
 public:
  void EnterModelViewer() override {
    ResetLevelState();
    if (Camera()) Camera()->ViewerMode = true;
  }
  void UpdateWorldActive() override { vx::UpdateWorldActive(); }
};

TShellEffectsHost gHost;

}  // namespace

TEffectsHost& ShellEffectsHost() { return gHost; }

}  // namespace vx
