// The effects commands: particle systems and 3DS/MD3 models. Until those
// subsystems exist they check their arguments and files and say that the
// feature is not available.
#pragma once

namespace vx {

// addparticles, destroyparticles, add3ds, destroy3ds, addmd3, destroymd3.
void RegisterEffectsCommands();

}  // namespace vx
