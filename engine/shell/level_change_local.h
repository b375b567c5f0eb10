// The level change's mutable state, for the shell's own files and tests.
#pragma once

#include "engine/shell/level_change.h"

namespace vx {

TLevelChangeState& EditLevelChange();

}  // namespace vx
