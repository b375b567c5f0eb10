// The console's own mutable state, for the console folder's files and tests.
#pragma once

#include "engine/console/console.h"

namespace vx {

TConsoleState& EditConsoleState();

}  // namespace vx
