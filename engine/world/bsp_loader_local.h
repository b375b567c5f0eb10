// The level state's mutable side, for the world's own files (the load path,
// the level life, the world renderer) and tests.
#pragma once

#include "engine/world/bsp_loader.h"

namespace vx {

TLevelState& EditLevelState();
// The level object to change in place; null when there is none.
TQuake3BSP* EditLevel();

}  // namespace vx
