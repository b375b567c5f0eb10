// The effects commands: particle systems and 3DS/MD3 models.
#pragma once

namespace vx {

// addparticles, destroyparticles, add3ds, destroy3ds, addmd3, destroymd3.
void RegisterEffectsCommands();

}  // namespace vx
