// The effects layer as the shell sees it: the frame's 3D effects, the
// level's end, and what the effects commands need from above.
#pragma once

namespace vx {

// What the effects commands ask of the shell, which sets these at start-up:
// entering the model viewer resets the level state and sets the camera's
// viewer flag; the world-active rule is recomputed after a list changes.
struct TEffectsHooks {
  void (*enterModelViewer)() = nullptr;
  void (*updateWorldActive)() = nullptr;
};
TEffectsHooks& EffectsHooks();

// The 3DS models, the MD3 models, then (with Cg_DrawParticles on) both
// kinds of particle systems, each with the camera's view.
void DrawEffects();
// Empties every model list and both particle kinds with their scripts.
void EndEffectsLevel();
// Joins the level's life: the lists are emptied when a level ends.
void RegisterEffectsHooks();
// True while a 3DS model, an MD3 model or a particle system of the first
// kind exists (the world-active rule).
bool EffectsActive();

}  // namespace vx
