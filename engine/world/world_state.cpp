// The world state's one instance (see world_state.h).
#include "engine/world/world_state.h"

namespace vx {

TWorldState World;

}  // namespace vx
