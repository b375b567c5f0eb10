// Fog volumes as the fog pass draws them (see fog_render.h).
//
// Index: the fog amount / coordinates / which surfaces and stages / the
// texture / the pass.
//
// The fog texture is indexed by s, the eye's depth to the point in eighths
// of the opaque distance (so the first eighth of the texture holds the
// whole ramp and the rest stays opaque), and t, which says how much of
// that depth lies inside the fog: 1/32 and below none, 31/32 all of it,
// between them the share of the ray below the visible side.
#include "engine/materials/fog_render.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "engine/common/cvars.h"
#include "engine/materials/shader_render.h"
#include "engine/platform/gl_api.h"
#include "engine/platform/gl_state_setter.h"
#include "engine/platform/platform.h"

namespace vx {

namespace {

TFogRenderState gFog;

}  // namespace

const TFogRenderState& FogRender() { return gFog; }
void SetFogView(const TFogView& view) { gFog.view = view; }

namespace {

constexpr int kFogTextureWidth = 256;
constexpr int kFogTextureHeight = 32;
constexpr float kFogOffset = 1.0f / 512.0f;  // keeps the eye's own point at s > 0
constexpr float kNoFogT = 1.0f / 32.0f;      // t of a point outside the fog
constexpr float kAllFogT = 31.0f / 32.0f;    // t of a point whose whole depth is fogged
constexpr float kDepthScale = 8.0f;          // s reaches the opaque distance at 1/8
constexpr uint32_t kFogSurfaceFlag = 0x40;   // surfaceparm fog

}  // namespace

// ---- the fog amount -----------------------------------------------------------------

TFogVolume MakeFogVolume(const TShader& fogShader, bool hasSurface, const Vec3& normal,
                         float distance) {
  TFogVolume volume;
  if (!fogShader.Fog) return volume;
  volume.usable = true;
  volume.hasSurface = hasSurface;
  volume.surfaceNormal = normal;
  volume.surfaceDistance = distance;
  for (size_t i = 0; i < 3; ++i) volume.colour[i] = std::clamp(fogShader.FogColour[i], 0.0f, 1.0f);
  // A distance below one unit (or none) would divide by nothing.
  volume.opaqueDistance =
      std::isfinite(fogShader.FogDistance) ? std::max(fogShader.FogDistance, 1.0f) : 1.0f;
  return volume;
}

float FogFactor(float s, float t) {
  s -= kFogOffset;
  if (!(s > 0.0f) || t < kNoFogT) return 0.0f;
  if (t < kAllFogT) s *= (t - kNoFogT) / (kAllFogT - kNoFogT);
  s = std::min(s * kDepthScale, 1.0f);
  return std::sqrt(s);
}

// ---- coordinates ----------------------------------------------------------------------

void ComputeFogTexCoords(const TFogVolume& volume, const TFogView& view, const TBSPVertex* vertices,
                         int32_t count, float* out) {
  const float scale = 1.0f / (volume.opaqueDistance * kDepthScale);
  // Depth below the visible side (positive inside the fog).
  const auto depthIn = [&](const Vec3& p) {
    return volume.hasSurface ? volume.surfaceDistance - Vec3Dot(volume.surfaceNormal, p) : 1.0f;
  };
  const float eyeT = depthIn(view.eye);
  const bool eyeOutside = eyeT < 0.0f;
  for (int32_t i = 0; i < count; ++i) {
    const Vec3& p = vertices[i].position;
    const float s = Vec3Dot(p - view.eye, view.forward) * scale + kFogOffset;
    float t = depthIn(p);
    if (eyeOutside)
      // Only the part of the ray below the visible side is in the fog.
      t = t < 1.0f ? kNoFogT : kNoFogT + (kAllFogT - kNoFogT) * t / (t - eyeT);
    else
      t = t < 0.0f ? kNoFogT : kAllFogT;
    out[2 * i] = s;
    out[2 * i + 1] = t;
  }
}

// ---- which surfaces and stages ------------------------------------------------------------

bool FogPassOf(const TShader& shader) {
  if ((shader.SurfaceFlags & kFogSurfaceFlag) != 0) return true;
  if (shader.Layers.empty()) return shader.Fog;  // a fog's surface with nothing else to draw
  return !shader.Layers.front().Blend;
}

TFogAdjust FogAdjustOf(const TShader& shader, const TLayer& layer) {
  if (shader.Layers.empty() || !shader.Layers.front().Blend || !layer.Blend)
    return TFogAdjust::kNone;
  const uint32_t src = layer.BlendSrc, dst = layer.BlendDst;
  if ((src == GL_ONE && dst == GL_ONE) || (src == GL_ZERO && dst == GL_ONE_MINUS_SRC_COLOR))
    return TFogAdjust::kRgb;
  if (src == GL_SRC_ALPHA && dst == GL_ONE_MINUS_SRC_ALPHA) return TFogAdjust::kAlpha;
  if (src == GL_SRC_ALPHA && dst == GL_ONE) return TFogAdjust::kRgba;
  return TFogAdjust::kNone;
}

void AdjustColoursForFog(TFogAdjust adjust, const float* coords, int32_t count, uint8_t* rgba) {
  if (adjust == TFogAdjust::kNone) return;
  const size_t first = adjust == TFogAdjust::kAlpha ? 3 : 0;
  const size_t last = adjust == TFogAdjust::kRgb ? 3 : 4;
  for (int32_t i = 0; i < count; ++i) {
    const float clear = 1.0f - FogFactor(coords[2 * i], coords[2 * i + 1]);
    uint8_t* c = rgba + static_cast<size_t>(i) * 4;
    for (size_t k = first; k < last; ++k)
      c[k] = static_cast<uint8_t>(std::lround(static_cast<float>(c[k]) * clear));
  }
}

// ---- the texture ----------------------------------------------------------------------------

uint32_t FogTexture() {
  if (gFog.texture != 0) return gFog.texture;
  std::vector<uint8_t> pixels(static_cast<size_t>(kFogTextureWidth) * kFogTextureHeight * 4, 255);
  for (int y = 0; y < kFogTextureHeight; ++y)
    for (int x = 0; x < kFogTextureWidth; ++x) {
      const float amount = FogFactor((static_cast<float>(x) + 0.5f) / kFogTextureWidth,
                                     (static_cast<float>(y) + 0.5f) / kFogTextureHeight);
      pixels[(static_cast<size_t>(y) * kFogTextureWidth + static_cast<size_t>(x)) * 4 + 3] =
          static_cast<uint8_t>(std::lround(amount * 255.0f));
    }
  GLint previous = 0;
  glGetIntegerv(GL_TEXTURE_BINDING_2D, &previous);
  const GLuint name = NewBoundTexture(GL_LINEAR, GL_LINEAR, GL_CLAMP_TO_EDGE);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, kFogTextureWidth, kFogTextureHeight, 0, GL_RGBA,
               GL_UNSIGNED_BYTE, pixels.data());
  glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(previous));
  gFog.texture = name;
  return name;
}

void ForgetFogTexture() {
  if (gFog.texture != 0 && platform::GLWindowExists() && glDeleteTextures) {
    const GLuint name = gFog.texture;
    glDeleteTextures(1, &name);
  }
  gFog.texture = 0;
}

// ---- the pass ------------------------------------------------------------------------------

void DrawFogTriangles(const TFogVolume& volume, const TBSPVertex* vertices, int32_t count,
                      const uint32_t* indices, int32_t indexCount, float* coordScratch) {
  if (!volume.usable || count <= 0) return;
  ComputeFogTexCoords(volume, gFog.view, vertices, count, coordScratch);
  // Nothing to draw when every vertex lies outside the fog (the fog's own
  // surface and what stands above it, seen from outside).
  bool fogged = false;
  for (int32_t i = 0; i < count && !fogged; ++i) fogged = coordScratch[2 * i + 1] > kNoFogT;
  if (!fogged) return;
  GLint previous = 0;
  glGetIntegerv(GL_TEXTURE_BINDING_2D, &previous);
  DisableUnitOneTexture();
  glDisableClientState(GL_COLOR_ARRAY);
  glEnable(GL_TEXTURE_2D);
  glBindTexture(GL_TEXTURE_2D, FogTexture());
  glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
  // At identity light: the overbright step at the end of the world pass
  // brings the fog to its own colour.
  const float light =
      1.0f / static_cast<float>(1 << std::clamp(ShaderRender().drawnOverbrightBits, 0, 7));
  glColor4f(light * volume.colour[0], light * volume.colour[1], light * volume.colour[2], 1.0f);
  SetClientUnit(GL_TEXTURE0);
  glTexCoordPointer(2, GL_FLOAT, 0, coordScratch);
  SetGLState(TGLState()
                 .Blend(true)
                 .BlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA)
                 .AlphaTest(false)
                 .DepthTest(true)
                 .DepthFunc(GL_LEQUAL)
                 .DepthMask(false));
  if (indices)
    glDrawElements(GL_TRIANGLES, indexCount, GL_UNSIGNED_INT, indices);
  else
    glDrawArrays(GL_TRIANGLES, 0, count);
  SetGLState(TGLState().Blend(false).DepthMask(true));
  glColor4ub(255, 255, 255, 255);
  glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(previous));
  if (FrameVars().multiTexture && glActiveTexture) {
    glActiveTexture(GL_TEXTURE1);
    glEnable(GL_TEXTURE_2D);
    glActiveTexture(GL_TEXTURE0);
  }
}

}  // namespace vx
