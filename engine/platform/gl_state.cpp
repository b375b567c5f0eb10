// The shared OpenGL state (see gl_state.h).
#include "engine/platform/gl_state.h"

namespace vx {

namespace {

// Holds one set of render counts, changed by the functions below and read through a const
// reference.
TRenderCounters gCounters;

}  // namespace

const TRenderCounters& RenderCounters() { return gCounters; }

// Assigning `{}` restores the member defaults, so `lastBoundTexture` becomes -1, not 0.
void ResetRenderCounters() { gCounters = {}; }

void NoteBoundTexture(int32_t texture) { gCounters.lastBoundTexture = texture; }

void CountFacesDrawn(int32_t faces) { gCounters.facesDrawn += faces; }

void ResetFacesDrawn() { gCounters.facesDrawn = 0; }

void CountSavedBind() { ++gCounters.savedBindCalls; }

}  // namespace vx
