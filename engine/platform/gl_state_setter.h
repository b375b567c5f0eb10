// One setter for the fixed-function state the renderers change per draw:
// blend, depth test, function and mask, alpha test, culling, polygon offset
// and colour mask, with a cache of what the driver has.
//
// A draw describes the fields it needs in a `TGLState` and hands it to
// `SetGLState`; fields it does not name stay as they are. Inside a
// `TGLStateScope` the setter remembers what it gave the driver and skips a
// field whose value the driver already has. Outside a scope, and with the
// cache switched off (`GLStateCache.enabled = false`), every named field
// goes to the driver, as a direct call would.
//
// The cache never believes what it cannot know: a scope begins and ends
// with nothing known, so code that sets GL state itself (the console
// window, fonts, menus, particles, models, video, glPopAttrib) is always
// outside one. Code inside a scope changes these fields only through the
// setter; `ForgetGLState` is for a direct change that cannot. Main thread,
// GL context current.
#pragma once

#include <cstdint>

namespace vx {

struct TGLState {
  // Which fields a call sets.
  enum TField : uint32_t {
    kBlend = 1u << 0,
    kBlendFunc = 1u << 1,
    kDepthTest = 1u << 2,
    kDepthFunc = 1u << 3,
    kDepthMask = 1u << 4,
    kAlphaTest = 1u << 5,
    kAlphaFunc = 1u << 6,
    kCull = 1u << 7,
    kCullFace = 1u << 8,
    kPolygonOffset = 1u << 9,
    kColourMask = 1u << 10,
  };
  uint32_t fields = 0;

  bool blend = false;
  uint32_t blendSrc = 0, blendDst = 0;  // GLenum blend factors
  bool depthTest = false;
  uint32_t depthFunc = 0;
  bool depthMask = true;
  bool alphaTest = false;
  uint32_t alphaFunc = 0;
  float alphaRef = 0.0f;
  bool cull = false;
  uint32_t cullFace = 0;  // GL_FRONT or GL_BACK
  float offsetFactor = 0.0f, offsetUnits = 0.0f;
  bool colourMask = true;  // all four channels

  TGLState& Blend(bool on) {
    blend = on;
    fields |= kBlend;
    return *this;
  }
  TGLState& BlendFunc(uint32_t src, uint32_t dst) {
    blendSrc = src, blendDst = dst;
    fields |= kBlendFunc;
    return *this;
  }
  TGLState& DepthTest(bool on) {
    depthTest = on;
    fields |= kDepthTest;
    return *this;
  }
  TGLState& DepthFunc(uint32_t f) {
    depthFunc = f;
    fields |= kDepthFunc;
    return *this;
  }
  TGLState& DepthMask(bool on) {
    depthMask = on;
    fields |= kDepthMask;
    return *this;
  }
  TGLState& AlphaTest(bool on) {
    alphaTest = on;
    fields |= kAlphaTest;
    return *this;
  }
  TGLState& AlphaFunc(uint32_t f, float ref) {
    alphaFunc = f, alphaRef = ref;
    fields |= kAlphaFunc;
    return *this;
  }
  TGLState& Cull(bool on) {
    cull = on;
    fields |= kCull;
    return *this;
  }
  TGLState& CullFace(uint32_t face) {
    cullFace = face;
    fields |= kCullFace;
    return *this;
  }
  TGLState& PolygonOffset(float factor, float units) {
    offsetFactor = factor, offsetUnits = units;
    fields |= kPolygonOffset;
    return *this;
  }
  TGLState& ColourMask(bool on) {
    colourMask = on;
    fields |= kColourMask;
    return *this;
  }
};

// The setter's own state, one instance owned by gl_state_setter.cpp.
struct TGLStateCache {
  bool enabled = true;     // off: every named field goes to the driver
  int32_t scopeDepth = 0;  // open TGLStateScopes
  uint32_t known = 0;      // fields whose driver value `driver` holds
  TGLState driver;
  int64_t driverCalls = 0;   // GL calls the setter made
  int64_t skippedCalls = 0;  // fields left alone because the driver had them
};
const TGLStateCache& GLStateCache();
// A fresh cache: nothing known, counters at zero. With `enabled` false every
// named field goes to the driver (a pass drawn without the cache, to compare).
void ResetGLStateCache(bool enabled = true);

// Sets the fields `state` names (see the file comment).
void SetGLState(const TGLState& state);
// Forgets what the driver has; the next setting of each field goes to it.
void ForgetGLState();

// A stretch of drawing in which only the setter changes its fields; scopes
// nest, the outermost one begins and ends with nothing known.
class TGLStateScope {
 public:
  TGLStateScope();
  ~TGLStateScope();
  TGLStateScope(const TGLStateScope&) = delete;
  TGLStateScope& operator=(const TGLStateScope&) = delete;
};

}  // namespace vx
