// The game description's mutable side, for the platform's own files and
// tests (a test switches the game type in place).
#pragma once

#include "engine/platform/file_lookup.h"

namespace vx {

TGameInfo& EditGameInfo();

}  // namespace vx
