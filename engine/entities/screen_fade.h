// The full-screen colour fade that fade entities (and camera scripts)
// start and step and the frame driver draws over the 3D view.
//
// Alpha runs linearly from its start towards `Target` (0 or 1) at
// `AlphaRate` per second; each colour channel moves from `Colour` towards
// `GoalColour` at `ColourRate` per second. Colours are 0..1. One instance,
// `ScreenFade()`; the level's end resets it (`ResetScreenFade()`).
#pragma once

#include "engine/common/vec_math.h"

namespace vx {

struct TScreenFade {
  bool On = false;  // drawn every frame while set
  float Alpha = 0.0f;
  float AlphaRate = 0.0f;  // per second, subtracted
  float Duration = 0.0f;   // seconds
  float Target = 0.0f;     // 0 or 1
  Vec3 Colour;
  Vec3 GoalColour;
  Vec3 ColourRate;  // per second, subtracted
};
// The fade now.
const TScreenFade& ScreenFade();
// Turns the fade off and forgets it (the level's end).
void ResetScreenFade();

}  // namespace vx
