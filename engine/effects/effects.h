// The effects layer as the shell sees it: the frame's 3D effects and the
// level's end (what the effects commands need from above is the effects
// host's, effects_host.h).
#pragma once

namespace vx {

// The 3DS models, the MD3 models, then (with Cg_DrawParticles on) both
// kinds of particle systems, each with the camera's view.
void DrawEffects();
// Empties every model list and both particle kinds with their scripts.
void EndEffectsLevel();
// True while a 3DS model, an MD3 model or a particle system of the first
// kind exists (the world-active rule).
bool EffectsActive();

}  // namespace vx
