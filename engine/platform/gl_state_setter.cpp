// The fixed-function state setter and its cache (see gl_state_setter.h).
#include "engine/platform/gl_state_setter.h"

#include "engine/platform/gl_api.h"

namespace vx {

namespace {

// Sends the fields selected in a `TGLState` to OpenGL and skips those the driver is known to hold
// already. `SetGLState` asks `Needed` about each selected field, then records what it sent in
// `Cache.driver`. Values are relied on only while the cache is enabled and a `TGLStateScope` is
// open, so code outside scopes may call OpenGL directly.
TGLStateCache Cache;

void Switch(GLenum cap, bool on) {
  if (on)
    glEnable(cap);
  else
    glDisable(cap);
}

// Whether field `f` must go to the driver; records the new value as known
// inside a scope.
bool Needed(uint32_t f, bool same) {
  TGLStateCache& cache = Cache;
  const bool trusted = cache.enabled && cache.scopeDepth > 0;
  // In a scope, the first blend setting finds its bit unknown and is sent; repeating the same
  // value is skipped, and a different one is sent again.
  if (trusted && (cache.known & f) && same) {
    ++cache.skippedCalls;
    return false;
  }
  if (trusted)
    cache.known |= f;
  else
    cache.known &= ~f;
  ++cache.driverCalls;
  return true;
}

}  // namespace

void SetGLState(const TGLState& s) {
  TGLState& d = Cache.driver;
  const uint32_t f = s.fields;
  if ((f & TGLState::kBlend) && Needed(TGLState::kBlend, d.blend == s.blend)) {
    Switch(GL_BLEND, s.blend);
    // `Needed` has already marked the field known, so the copy must follow the driver or later
    // comparisons would use an old value.
    d.blend = s.blend;
  }
  // One bit covers both factors because `glBlendFunc` sets them together; a change in either
  // resends the pair.
  if ((f & TGLState::kBlendFunc) &&
      Needed(TGLState::kBlendFunc, d.blendSrc == s.blendSrc && d.blendDst == s.blendDst)) {
    glBlendFunc(s.blendSrc, s.blendDst);
    d.blendSrc = s.blendSrc, d.blendDst = s.blendDst;
  }
  if ((f & TGLState::kDepthTest) && Needed(TGLState::kDepthTest, d.depthTest == s.depthTest)) {
    Switch(GL_DEPTH_TEST, s.depthTest);
    d.depthTest = s.depthTest;
  }
  if ((f & TGLState::kDepthFunc) && Needed(TGLState::kDepthFunc, d.depthFunc == s.depthFunc)) {
    glDepthFunc(s.depthFunc);
    d.depthFunc = s.depthFunc;
  }
  if ((f & TGLState::kDepthMask) && Needed(TGLState::kDepthMask, d.depthMask == s.depthMask)) {
    glDepthMask(s.depthMask ? GL_TRUE : GL_FALSE);
    d.depthMask = s.depthMask;
  }
  if ((f & TGLState::kAlphaTest) && Needed(TGLState::kAlphaTest, d.alphaTest == s.alphaTest)) {
    Switch(GL_ALPHA_TEST, s.alphaTest);
    d.alphaTest = s.alphaTest;
  }
  if ((f & TGLState::kAlphaFunc) &&
      Needed(TGLState::kAlphaFunc, d.alphaFunc == s.alphaFunc && d.alphaRef == s.alphaRef)) {
    glAlphaFunc(s.alphaFunc, s.alphaRef);
    d.alphaFunc = s.alphaFunc, d.alphaRef = s.alphaRef;
  }
  if ((f & TGLState::kCull) && Needed(TGLState::kCull, d.cull == s.cull)) {
    Switch(GL_CULL_FACE, s.cull);
    d.cull = s.cull;
  }
  if ((f & TGLState::kCullFace) && Needed(TGLState::kCullFace, d.cullFace == s.cullFace)) {
    glCullFace(s.cullFace);
    d.cullFace = s.cullFace;
  }
  if ((f & TGLState::kPolygonOffset) &&
      Needed(TGLState::kPolygonOffset,
             d.offsetFactor == s.offsetFactor && d.offsetUnits == s.offsetUnits)) {
    glPolygonOffset(s.offsetFactor, s.offsetUnits);
    d.offsetFactor = s.offsetFactor, d.offsetUnits = s.offsetUnits;
  }
  if ((f & TGLState::kColourMask) && Needed(TGLState::kColourMask, d.colourMask == s.colourMask)) {
    const GLboolean on = s.colourMask ? GL_TRUE : GL_FALSE;
    glColorMask(on, on, on, on);
    d.colourMask = s.colourMask;
  }
}

const TGLStateCache& GLStateCache() { return Cache; }

void ResetGLStateCache(bool enabled) {
  // This also replaces `scopeDepth`, which open scopes still count on, so call it between scopes.
  // `enabled` is set afterwards because the assignment overwrites it.
  Cache = {};
  Cache.enabled = enabled;
}

// The copies in `Cache.driver` stay, but are not relied on until each field is sent again.
void ForgetGLState() { Cache.known = 0; }

TGLStateScope::TGLStateScope() {
  // Only the outermost scope forgets (depth 0 to 1); a nested one keeps what the outer scope has
  // learned.
  if (Cache.scopeDepth++ == 0) ForgetGLState();
}

TGLStateScope::~TGLStateScope() {
  if (--Cache.scopeDepth == 0) ForgetGLState();
}

}  // namespace vx
