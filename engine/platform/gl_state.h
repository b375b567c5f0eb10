// OpenGL state the renderers share, and the HUD's render counters.
//
// One instance, `RenderCounters`, owned here; the frame driver resets it at
// the start of every frame (`RenderCounters = {}`).
#pragma once

#include <cstdint>

namespace vx {

struct TRenderCounters {
  int32_t facesDrawn = 0;
  int32_t savedBindCalls = 0;  // texture binds skipped because the id was bound already
  // Id of the texture most recently bound by overlay or surface drawing; −1
  // when unknown (the renderers skip a bind of the same id).
  int32_t lastBoundTexture = -1;
};

extern TRenderCounters RenderCounters;

inline int32_t& FacesDrawn = RenderCounters.facesDrawn;
inline int32_t& SavedBindCalls = RenderCounters.savedBindCalls;
inline int32_t& LastBoundTexture = RenderCounters.lastBoundTexture;

}  // namespace vx
