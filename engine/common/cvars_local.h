// The frame's copies of the variables, mutable, for the common layer's own
// files and tests (a test switches one copy without the variable).
#pragma once

#include "engine/common/cvars.h"

namespace vx {

TFrameVariables& EditFrameVars();

}  // namespace vx
