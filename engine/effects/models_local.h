// The model lists' mutable side, for the effects layer's own files and tests.
#pragma once

#include "engine/effects/models.h"

namespace vx {

TModelState& EditModels();

}  // namespace vx
