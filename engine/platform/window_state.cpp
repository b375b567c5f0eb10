// The window state's one instance (see window_state.h).
#include "engine/platform/window_state.h"

namespace vx {

TWindowState Window;

}  // namespace vx
