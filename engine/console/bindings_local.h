// The bindings' mutable state, for the console folder's files and tests.
#pragma once

#include "engine/console/bindings.h"

namespace vx {

TBindingsState& EditBindings();

}  // namespace vx
