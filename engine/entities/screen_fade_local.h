// Private to the entities: the fade for the fade entities and the camera
// scripts that start and step it.
#pragma once

#include "engine/entities/screen_fade.h"

namespace vx {

TScreenFade& EditScreenFade();

}  // namespace vx
