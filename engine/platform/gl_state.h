// OpenGL state the renderers share, and the HUD's render counters.
//
// The one instance is private to gl_state.cpp; the frame driver resets it at
// the start of every frame (`ResetRenderCounters`). Every texture bind that
// the skip-a-repeated-bind rule relies on is noted with `NoteBoundTexture`.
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

// The counters now.
const TRenderCounters& RenderCounters();
// The frame's start: no faces, no saved binds, the bound texture unknown.
void ResetRenderCounters();
// `texture` is bound now (−1: the bound texture is unknown).
void NoteBoundTexture(int32_t texture);
// Counts `faces` drawn faces (particles count one each).
void CountFacesDrawn(int32_t faces = 1);
void ResetFacesDrawn();
// Counts one bind skipped because the texture was bound already.
void CountSavedBind();

}  // namespace vx
