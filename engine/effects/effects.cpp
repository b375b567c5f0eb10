// The effects layer's frame step and level end (see effects.h).
#include "engine/effects/effects.h"

#include "engine/common/cvars.h"
#include "engine/effects/models.h"
#include "engine/effects/particles.h"
#include "engine/effects/particles_draw.h"

namespace vx {

void DrawEffects() {
  Draw3DSModels();
  DrawMD3Models();
  if (FrameVars().drawParticles) {
    DrawParticleSystems();
    DrawParticleSystems2();
  }
}

void EndEffectsLevel() {
  Clear3DSModels();
  ClearParticleSystems();
  ClearParticleSystems2();
  ClearMD3Models();
}

bool EffectsActive() {
  return !Models().models3ds.empty() || !Models().md3.empty() || !Particles.systems.empty();
}

}  // namespace vx
