// The shared OpenGL state (see gl_state.h).
#include "engine/platform/gl_state.h"

namespace vx {

TRenderCounters RenderCounters;

}  // namespace vx
