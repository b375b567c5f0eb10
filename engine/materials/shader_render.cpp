// Shader stage rendering: waves, per-vertex stage operations, stage state,
// the per-face stage loop, the fog pass, the state resets and the overlay
// variant.
//
// Index: buffers / clock and waves / vertex operations / GL state /
// overlay. The fog pass is in fog_render.cpp.
//
// The per-face loop here draws from client memory (the scratch) and is the
// reference behaviour; the world renderer draws batches of faces from GPU
// buffers with the same operations (world_render.cpp) and falls back to
// this loop's building blocks for everything that must run per vertex.
#include "engine/materials/shader_render.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "engine/common/log.h"
#include "engine/materials/fog_render.h"
#include "engine/materials/shader_manager.h"
#include "engine/platform/gl_api.h"
#include "engine/common/cvars.h"
#include "engine/platform/gl_state.h"
#include "engine/platform/gl_state_setter.h"
#include "engine/platform/window_state.h"
#include "engine/platform/hires_timer.h"

namespace vx {

// ---- buffers -------------------------------------------------------------------------

namespace {

// One set of scratch arrays and render settings serves all the drawing here. Each stage overwrites
// what the stage before it left in the arrays, so a stage's colours and coordinates must be drawn
// before the next stage is computed.
TShaderRenderState gStage;

}  // namespace

const TShaderRenderState& ShaderRender() { return gStage; }
std::vector<TBSPVertex>& FaceVertexScratch() { return gStage.faceVertexScratch; }
std::vector<float>& StageTexCoordBuffer() { return gStage.stageTexCoords; }
std::vector<uint8_t>& StageColourBuffer() { return gStage.stageColours; }
void SetRenderEye(const Vec3& eye) { gStage.renderEye = eye; }
void NoteShaderDrawn(int32_t shader) { gStage.lastShaderId = shader; }
// Read only by LightingScale; the default stage colour depends on the separate value set by
// SetDrawnOverbrightBits, so changing one does not move the other.
void SetOverbrightBits(int32_t bits) { gStage.overbrightBits = bits; }
void SetDrawnOverbrightBits(int32_t bits) { gStage.drawnOverbrightBits = bits; }

namespace {

constexpr double kTwoPi = 6.283185307179586477;
constexpr double kDegreesPerRadian = 57.29577951308232;

// Cuts the fraction off instead of rounding, so 127.9 gives 127; the callers here pass their value
// through std::nearbyint first. Writing the test as "not greater than 0" is what catches NaN, for
// which every comparison is false.
uint8_t ClampByte(double value) {
  if (!(value > 0.0)) return 0;  // NaN too
  if (value >= 255.0) return 255;
  return static_cast<uint8_t>(value);
}

// The eight comparison functions are consecutive GL values, so a range test covers them. An
// unknown word's -1 from LookupValue, turned unsigned, falls far outside the range and is refused.
bool IsDepthFunc(uint32_t f) { return f >= GL_NEVER && f <= GL_ALWAYS; }

// GL_ZERO and GL_ONE are 0 and 1, away from the consecutive block of the other factors, and so
// need their own tests.
bool IsBlendFactor(uint32_t f) {
  return f == GL_ZERO || f == GL_ONE || (f >= GL_SRC_COLOR && f <= GL_SRC_ALPHA_SATURATE);
}

// Darkens the colour of a non-opaque shader in place. On a level face (127, 127, 127, 255) becomes
// (10, 10, 10, 255); in the overlay it becomes (100, 100, 100, 100). Other variants leave the
// colour unchanged.
void ClampNonOpaque(uint8_t* rgba, TStageVariant variant) {
  if (variant == TStageVariant::kLevelFace) {
    for (int c = 0; c < 3; ++c) rgba[c] = std::min<uint8_t>(rgba[c], 10);
    // Alpha ends up either at 10 or below, or fully opaque; nothing in between survives.
    if (rgba[3] > 10) rgba[3] = 255;
  } else if (variant == TStageVariant::kOverlay) {
    for (int c = 0; c < 4; ++c) rgba[c] = std::min<uint8_t>(rgba[c], 100);
  }
}

}  // namespace

// Grows the three scratch arrays to hold `count` vertices. Levels keep faces
// far below the preallocated size; a larger one costs one allocation.
void ReserveStageScratch(size_t count) {
  // The arrays only grow. A resize may move the storage, so a pointer taken from them earlier,
  // including one already given to GL as an array pointer, must be set again after this call. Two
  // floats per vertex are kept for coordinates and four bytes for colours.
  if (FaceVertexScratch().size() < count) FaceVertexScratch().resize(count);
  if (StageTexCoordBuffer().size() < count * 2) StageTexCoordBuffer().resize(count * 2);
  if (StageColourBuffer().size() < count * 4) StageColourBuffer().resize(count * 4);
}

// While a buffer object is bound, GL reads the pointer given to an array call as an offset into
// that buffer. Unbinding both targets makes the scratch addresses count as addresses again.
// Without buffer support the entry point is null and there is nothing to unbind.
void UseClientArrays() {
  if (glBindBuffer) {
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
  }
}

void SetClientUnit(GLenum unit) {
  if (glClientActiveTexture) glClientActiveTexture(unit);
}

// Texturing off on unit 1 (with multitexture), unit 0 active again.
void DisableUnitOneTexture() {
  // Without multitexture unit 1 was never in use, and the entry point to select it may be null.
  if (!FrameVars().multiTexture || !glActiveTexture) return;
  glActiveTexture(GL_TEXTURE1);
  glDisable(GL_TEXTURE_2D);
  // Texture binds, enables and parameters act on the active unit, so leaving unit 1 selected would
  // send the following stage's calls to the wrong one.
  glActiveTexture(GL_TEXTURE0);
}

// ---- clock and waves -------------------------------------------------------------------

double ShaderClock() { return Timer() ? Timer()->elapsed : 0.0; }

float EvaluateWave(const TWaveForm& wave) { return EvaluateWaveAt(wave, ShaderClock()); }

float EvaluateWaveAt(const TWaveForm& wave, double t) {
  const double x = (t + wave.Phase) * wave.Frequency;
  // The position within the period. Truncation keeps the sign, so f lies between -1 and 1 and is
  // negative when x is.
  const double f = x - std::trunc(x);
  double value = 0.0;
  switch (wave.Func) {
    case 1:
      value = std::sin(kTwoPi * f);
      break;
    case 2:
      // Rises from -1 at f = 0 to 1 at f = 0.5, then falls back to -1; both halves meet at 1, so
      // there is no jump.
      value = f < 0.5 ? 4.0 * f - 1.0 : 3.0 - 4.0 * f;
      break;
    case 3:
      value = f < 0.5 ? 1.0 : -1.0;
      break;
    case 4:
      // The two sawtooth forms run between 0 and 1, unlike sine, triangle and square, which swing
      // between -1 and 1.
      value = f;
      break;
    case 5:
      value = 1.0 - f;
      break;
    case 6:
      value = 1.0;
      break;
    default:
      value = 0.0;
      break;
  }
  return static_cast<float>(wave.Base + wave.Amplitude * value);
}

// Counts the frames elapsed since clock zero and wraps at the frame count: 10 frames per second at
// t = 1.25 gives 12, which is frame 4 of 8. Stages that are not animated or have no frames stay on
// 0, so the result can always index the layer's texture array.
int32_t AnimationFrameAt(const TLayer& layer, double t) {
  if (layer.AnimFrequency == 0.0f || layer.FrameCount == 0) return 0;
  const double frames = std::trunc(static_cast<double>(layer.AnimFrequency) * t);
  if (!(std::fabs(frames) < 9.0e15)) return 0;  // NaN or beyond exact integers
  const auto frame = static_cast<int64_t>(frames) % layer.FrameCount;
  // The remainder of a negative time is negative and must not reach an array index.
  return frame >= 0 && frame < layer.FrameCount ? static_cast<int32_t>(frame) : 0;
}

// ---- vertex operations -------------------------------------------------------------------

void DeformVertices(const TShader& shader, TBSPVertex* vertices, int32_t count, double t) {
  // The normal deformation borrows spread and phase from the last wave
  // deformation before it.
  float lastSpread = 1.0f, lastPhase = 0.0f;
  // Deforms apply in script order to the same vertices, so each one starts from the positions the
  // previous one left. The vertices are changed in place; a caller that needs the originals must
  // pass a copy.
  for (const TDeform& deform : shader.Deforms) {
    const auto& v = deform.Values;
    switch (deform.Kind) {
      case kDeformWave: {
        const float spread = v[0];
        lastSpread = spread;
        lastPhase = v[4];
        TWaveForm wave{static_cast<uint8_t>(v[1]), v[2], v[3], v[4], v[5]};
        for (int32_t i = 0; i < count; ++i) {
          TBSPVertex& p = vertices[i];
          // A spread of 0 would divide by zero: the whole surface moves as one.
          const float offset =
              spread != 0.0f ? (p.position.x + p.position.y + p.position.z) / spread : 0.0f;
          // The offset turns position into time, which makes the wave travel over the surface.
          // With a spread of 100, a vertex whose coordinates sum to 50 runs half a second ahead of
          // one at the origin.
          wave.Phase = v[4] + offset;
          p.position = p.position + p.normal * EvaluateWaveAt(wave, t);
        }
        break;
      }
      case kDeformNormal: {
        // This kind has no phase of its own: its fifth value is the frequency, where a wave deform
        // keeps its phase. The phase is filled in per vertex below from what the last wave left.
        TWaveForm wave{static_cast<uint8_t>(v[1]), v[2], v[3], 0.0f, v[4]};
        for (int32_t i = 0; i < count; ++i) {
          TBSPVertex& p = vertices[i];
          const float sum = p.position.x + p.position.y + p.position.z;
          wave.Phase = (lastSpread != 0.0f ? sum / (2.0f * lastSpread) : 0.0f) + lastPhase;
          p.normal = p.normal * EvaluateWaveAt(wave, t) + p.position;
        }
        break;
      }
      case kDeformBulge: {
        const float width = v[0], height = v[1], speed = v[2];
        if (width == 0.0f) break;  // no period
        // A sine with a period of 2 * width seconds, so a width of 3 repeats every 6 seconds. The
        // phase below depends on the s coordinate, so the bulge runs along the texture's
        // direction, one full wave per width / speed units of s.
        TWaveForm wave{1, 0.0f, height, 0.0f, 1.0f / (2.0f * width)};
        for (int32_t i = 0; i < count; ++i) {
          TBSPVertex& p = vertices[i];
          wave.Phase = 2.0f * p.texCoord[0] * speed;
          p.position = p.position + p.normal * EvaluateWaveAt(wave, t);
        }
        break;
      }
      case kDeformMove: {
        const TWaveForm wave{static_cast<uint8_t>(v[3]), v[4], v[5], v[6], v[7]};
        // Evaluated once, because nothing in it depends on the vertex: the surface shifts as a
        // whole and keeps its shape.
        const Vec3 step = Vec3{v[0], v[1], v[2]} * EvaluateWaveAt(wave, t);
        for (int32_t i = 0; i < count; ++i) vertices[i].position = vertices[i].position + step;
        break;
      }
      default:
        break;  // autosprite and the rest only change culling
    }
  }
}

// A gamma of 10 is neutral and each overbright bit doubles the result: gamma 20 with 1 bit gives
// 4. The clamp limits the bits to a factor of 4 and keeps a negative count out of the shift.
float LightingScale(float gamma) {
  constexpr float kDefaultGamma = 10.0f;
  return gamma / kDefaultGamma *
         static_cast<float>(1 << std::clamp(ShaderRender().overbrightBits, 0, 2));
}

// Tells whether a stage without an rgbGen is dimmed to leave room for overbright light. That
// applies to stages that replace or add their own colour; one that multiplies what is already
// drawn, such as source factor GL_DST_COLOR, is left out, since dimming it would darken the stages
// beneath as well.
bool StageDefaultsToIdentityLight(const TLayer& layer) {
  if (ShaderRender().drawnOverbrightBits <= 0 || !layer.RgbGens.empty()) return false;
  return !layer.Blend || layer.BlendSrc == GL_ONE || layer.BlendSrc == GL_SRC_ALPHA;
}

// True if the plain vertex colour may not be enough. It does not promise a constant colour: an
// rgbGen that follows the vertices also counts, and ComputeStageColours then still copies them.
bool StageHasOwnColour(const TLayer& layer) {
  return !layer.RgbGens.empty() || layer.HasAlphaGen || StageDefaultsToIdentityLight(layer);
}

namespace {

// The stage's own alpha over a colour's: "alphagen const" or "wave".
void ApplyAlphaGen(const TLayer& layer, double t, uint8_t* rgba) {
  if (!layer.HasAlphaGen) return;
  // A constant of 0.5 becomes 127.5 and rounds to 128. Waves may leave the range 0 to 1; ClampByte
  // then holds them at the ends.
  const double a = layer.AlphaGen.Kind == kRgbConst
                       ? static_cast<double>(layer.AlphaGen.Values[0])
                       : static_cast<double>(EvaluateWaveAt(layer.AlphaGen.Wave, t));
  rgba[3] = ClampByte(std::nearbyint(a * 255.0));
}

bool ConstantColourOfGen(const TShader& shader, const TLayer& layer, TStageVariant variant,
                         double t, std::array<uint8_t, 4>& rgba);

}  // namespace

// Gives the one colour shared by all vertices of the stage, or returns false if it must be worked
// out per vertex. The stage's alpha goes in last, so it replaces the alpha that the non-opaque
// clamp produced.
bool ConstantStageColour(const TShader& shader, const TLayer& layer, TStageVariant variant,
                         double t, std::array<uint8_t, 4>& rgba) {
  if (!ConstantColourOfGen(shader, layer, variant, t, rgba)) return false;
  ApplyAlphaGen(layer, t, rgba.data());
  return true;
}

namespace {

bool ConstantColourOfGen(const TShader& shader, const TLayer& layer, TStageVariant variant,
                         double t, std::array<uint8_t, 4>& rgba) {
  // This must come before the test for an empty rgbGen list, because such a stage has an empty
  // list too and would otherwise get full white or no constant at all.
  if (StageDefaultsToIdentityLight(layer)) {
    // One bit gives 127 and two give 63, which the overbright doubling brings back to nearly full.
    // Limiting the shift to 7 keeps it defined and the result at 1 or more.
    const auto light =
        static_cast<uint8_t>(255 >> std::clamp(ShaderRender().drawnOverbrightBits, 0, 7));
    rgba = {light, light, light, 255};
    if (shader.NonOpaque) ClampNonOpaque(rgba.data(), variant);
    return true;
  }
  if (layer.RgbGens.empty()) {
    if (!layer.HasAlphaGen) return false;
    rgba = {255, 255, 255, 255};  // an alpha alone: the texture's own colour
    if (shader.NonOpaque) ClampNonOpaque(rgba.data(), variant);
    return true;
  }
  // Later rgbGens of the stage have no effect.
  const TLayerMod& gen = layer.RgbGens.front();
  switch (gen.Kind) {
    case kRgbIdentityLighting:
      rgba = {127, 127, 127, 255};
      break;
    case kRgbIdentity:
      rgba = {255, 255, 255, 255};
      break;
    case kRgbWave: {
      const double c = std::nearbyint(static_cast<double>(EvaluateWaveAt(gen.Wave, t)) * 255.0);
      const uint8_t b = ClampByte(c);
      rgba = {b, b, b, 255};
      break;
    }
    case kRgbConst:
      for (size_t c = 0; c < 3; ++c) rgba[c] = ClampByte(std::nearbyint(gen.Values[c] * 255.0));
      rgba[3] = 255;
      break;
    default:
      // The remaining kinds take their colour from the vertices, so there is no single answer;
      // ComputeStageColours then copies each vertex's own colour.
      return false;
  }
  if (shader.NonOpaque) ClampNonOpaque(rgba.data(), variant);
  return true;
}

}  // namespace

void ComputeStageColours(const TShader& shader, int32_t stage, const TBSPVertex* vertices,
                         int32_t count, TStageVariant variant, double t, uint8_t* out,
                         size_t outStride) {
  // Constant colours are worked out once and copied; otherwise each vertex starts from its own
  // colour. An index outside the shader's stages is allowed and yields the vertex colours, still
  // clamped for a non-opaque shader. The stride is in bytes, so the output can be a packed array
  // or the colour field inside a vertex array.
  std::array<uint8_t, 4> constant{};
  const bool hasStage = stage >= 0 && stage < static_cast<int32_t>(shader.Layers.size());
  const bool isConstant =
      hasStage &&
      ConstantStageColour(shader, shader.Layers[static_cast<size_t>(stage)], variant, t, constant);
  for (int32_t i = 0; i < count; ++i) {
    uint8_t* rgba = out + static_cast<size_t>(i) * outStride;
    if (isConstant) {
      std::copy(constant.begin(), constant.end(), rgba);
      continue;  // already clamped
    }
    const uint8_t* own = vertices[i].colour;
    // The output may be the vertices' own colour field, in which case the copy has to be skipped
    // because std::copy must not write onto its own source.
    if (rgba != own) std::copy(own, own + 4, rgba);
    if (shader.NonOpaque) ClampNonOpaque(rgba, variant);
    // Kept after the clamp, the same order as in ConstantStageColour, so both paths give the same
    // alpha.
    if (hasStage) ApplyAlphaGen(shader.Layers[static_cast<size_t>(stage)], t, rgba);
  }
}

// Changes one coordinate pair in place, with T the time in seconds. StageTextureMatrix holds the
// same formulas in matrix form for all kinds but turb, so a change to one must be made in the
// other or a surface will look different depending on the path that draws it.
void ApplyTcMod(const TLayerMod& mod, double T, float z, float& s, float& t) {
  const auto& v = mod.Values;
  switch (mod.Kind) {
    // Turns about the texture's centre at v[0] degrees per second. With 90 at T = 1, the point (1,
    // 0.5) moves to (0.5, 1).
    case kTcRotate: {
      const double a = v[0] * T / kDegreesPerRadian;
      const double c = std::cos(a), sn = std::sin(a);
      const double ds = s - 0.5, dt = t - 0.5;
      s = static_cast<float>(ds * c - dt * sn + 0.5);
      t = static_cast<float>(ds * sn + dt * c + 0.5);
      break;
    }
    case kTcScale:
      s = v[0] * (s - 0.5f) + 0.5f;
      t = v[1] * (t - 0.5f) + 0.5f;
      break;
    case kTcScroll:
      s = static_cast<float>(s + v[0] * T);
      t = static_cast<float>(t - v[1] * T);
      break;
    case kTcStretch: {
      const float w = EvaluateWaveAt(mod.Wave, T);
      // A zero stretch would divide by zero; it leaves the coordinates alone.
      const float p = w != 0.0f ? 1.0f / w : 1.0f;
      s = (s - 0.5f) * p + 0.5f;
      t = (t - 0.5f) * p + 0.5f;
      break;
    }
    case kTcTransform: {
      // Both results need the original pair, and s is overwritten before t is computed.
      const float s0 = s, t0 = t;
      s = s0 * v[0] + t0 * v[2] + v[4];
      t = s0 * v[1] + t0 * v[3] + v[5];
      break;
    }
    // Each coordinate is pushed by a sine of its own value, so the shift varies over the surface.
    // Height enters only the s term, which makes walls ripple along z.
    case kTcTurb: {
      const double amplitude = v[1], phase = v[2], frequency = v[3];
      const float s0 = s, t0 = t;
      s = static_cast<float>(s0 +
                             std::sin((s0 + z) * 0.1 * frequency + T + phase) * amplitude * 0.5);
      t = static_cast<float>(t0 + std::sin(t0 * 0.1 * frequency + T + phase) * amplitude * 0.5);
      break;
    }
    default:
      break;
  }
}

// Turb moves each point by a sine of its position, which no matrix can express. A stage with one
// needs ApplyTcMod per vertex; a stage without tcMods counts as affine.
bool TcModsAreAffine(const TLayer& layer) {
  return std::none_of(layer.TcMods.begin(), layer.TcMods.end(),
                      [](const TLayerMod& m) { return m.Kind == kTcTurb; });
}

std::array<float, 16> StageTextureMatrix(const TLayer& layer, double T) {
  // (s', t') = A (s, t, 1) with A a 2 x 3 affine map; each tcMod is
  // composed on the left, in script order.
  double m[2][3] = {{1, 0, 0}, {0, 1, 0}};
  // Later mods act on the result of earlier ones. Scale 2 followed by scroll 0.5 at T = 1 builds
  // s' = 2s - 0.5 and then s' = 2s + 0, so s = 0.75 gives 1.5, the same as applying both by hand.
  for (const TLayerMod& mod : layer.TcMods) {
    const auto& v = mod.Values;
    double a[2][3] = {{1, 0, 0}, {0, 1, 0}};
    switch (mod.Kind) {
      case kTcRotate: {
        const double r = v[0] * T / kDegreesPerRadian;
        const double c = std::cos(r), sn = std::sin(r);
        // The third column is the rotation about (0.5, 0.5) multiplied out: move the centre to the
        // origin, turn, move back. Scale and stretch get theirs the same way.
        a[0][0] = c, a[0][1] = -sn, a[0][2] = 0.5 - 0.5 * c + 0.5 * sn;
        a[1][0] = sn, a[1][1] = c, a[1][2] = 0.5 - 0.5 * sn - 0.5 * c;
        break;
      }
      case kTcScale:
        a[0][0] = v[0], a[0][2] = 0.5 - 0.5 * v[0];
        a[1][1] = v[1], a[1][2] = 0.5 - 0.5 * v[1];
        break;
      case kTcScroll:
        a[0][2] = v[0] * T;
        a[1][2] = -v[1] * T;
        break;
      case kTcStretch: {
        const float w = EvaluateWaveAt(mod.Wave, T);
        const double p = w != 0.0f ? 1.0 / w : 1.0;
        a[0][0] = p, a[0][2] = 0.5 - 0.5 * p;
        a[1][1] = p, a[1][2] = 0.5 - 0.5 * p;
        break;
      }
      case kTcTransform:
        a[0][0] = v[0], a[0][1] = v[2], a[0][2] = v[4];
        a[1][0] = v[1], a[1][1] = v[3], a[1][2] = v[5];
        break;
      default:
        continue;  // turb is not affine; callers check TcModsAreAffine
    }
    // The product goes to a separate array because every entry of m is still needed while the rows
    // are computed.
    double r[2][3];
    for (int i = 0; i < 2; ++i) {
      r[i][0] = a[i][0] * m[0][0] + a[i][1] * m[1][0];
      r[i][1] = a[i][0] * m[0][1] + a[i][1] * m[1][1];
      r[i][2] = a[i][0] * m[0][2] + a[i][1] * m[1][2] + a[i][2];
    }
    std::copy(&r[0][0], &r[0][0] + 6, &m[0][0]);
  }
  std::array<float, 16> gl{};
  // GL matrices are stored by columns, so the first row's entries go to 0, 4 and 12. The
  // translation sits in the last column, where the texture coordinate's fourth component of 1
  // multiplies it.
  gl[0] = static_cast<float>(m[0][0]);
  gl[4] = static_cast<float>(m[0][1]);
  gl[12] = static_cast<float>(m[0][2]);
  gl[1] = static_cast<float>(m[1][0]);
  gl[5] = static_cast<float>(m[1][1]);
  gl[13] = static_cast<float>(m[1][2]);
  gl[10] = 1.0f;
  gl[15] = 1.0f;
  return gl;
}

void ComputeStageTexCoords(TShader& shader, int32_t stage, const TBSPVertex* vertices,
                           int32_t count, TStageVariant variant, double t, const Vec3& eye,
                           float* out, size_t outStride) {
  if (stage < 0 || stage >= static_cast<int32_t>(shader.Layers.size())) return;
  TLayer& layer = shader.Layers[static_cast<size_t>(stage)];
  // Stores the frame in the shader itself, which is why the shader is not const. FaceStageTexture
  // and the overlay loop read it, so this call has to come before the stage's texture is chosen.
  layer.CurrentFrame = AnimationFrameAt(layer, t);
  const bool withNormal = variant != TStageVariant::kLevelFace;
  for (int32_t i = 0; i < count; ++i) {
    const TBSPVertex& v = vertices[i];
    // Both inputs are copied before anything is written, so the output may be the texture
    // coordinates of the same vertices, as the overlay does.
    float s = v.texCoord[0], tc = v.texCoord[1];
    if (layer.TcGen == kTcGenEnvironment && !withNormal) {
      // The view reflected about the normal, mapped as the data's
      // environment images are drawn: a level's metal keeps its picture
      // where the eye moves along it instead of streaking.
      Vec3 toEye = eye - v.position;
      Vec3Normalize(toEye);
      const Vec3& n = v.normal;
      // With unit vectors the reflection is a unit vector too, so s and t stay within 0 to 1.
      // Looking straight along a normal of (1, 0, 0) reflects to the normal itself and lands at
      // the image's centre, (0.5, 0.5).
      const Vec3 r = n * (2.0f * Vec3Dot(n, toEye)) - toEye;
      s = 0.5f - 0.5f * r.z;
      tc = 0.5f - 0.5f * r.y;
    } else if (layer.TcGen == kTcGenEnvironment) {
      Vec3 d = v.position - eye;
      Vec3Normalize(d);
      s = d.x + v.normal.x, tc = d.z + v.normal.z;
    } else if (layer.TcGen == kTcGenLightmap) {
      s = v.lightmapCoord[0], tc = v.lightmapCoord[1];
    }
    for (const TLayerMod& mod : layer.TcMods) ApplyTcMod(mod, t, v.position.z, s, tc);
    // The stride counts bytes, not floats, hence the detour through a byte pointer.
    float* st = reinterpret_cast<float*>(reinterpret_cast<uint8_t*>(out) + i * outStride);
    st[0] = s;
    st[1] = tc;
  }
}

// ---- GL state ----------------------------------------------------------------------------

void DrawStageTriangles(const TShader& shader, int32_t stage, const TBSPVertex* vertices,
                        int32_t count, bool colours, uint32_t texture, double t,
                        const float* fogCoords) {
  // Without fog coordinates, or with an index outside the stages, no fading takes place.
  const TFogAdjust fade =
      fogCoords && stage >= 0 && stage < static_cast<int32_t>(shader.Layers.size())
          ? FogAdjustOf(shader, shader.Layers[static_cast<size_t>(stage)])
          : TFogAdjust::kNone;
  // Fading works by changing the vertex colours, so it needs the colour array even if the caller
  // asked for none.
  colours = colours || fade != TFogAdjust::kNone;
  if (colours) {
    // The colour scratch is not grown here: it must already hold four bytes for each of the count
    // vertices, as ReserveStageScratch provides. The pointer handed to GL below is client memory,
    // so no array buffer may be bound.
    ComputeStageColours(shader, stage, vertices, count, TStageVariant::kLevelFace, t,
                        StageColourBuffer().data(), 4);
    AdjustColoursForFog(fade, fogCoords, count, StageColourBuffer().data());
    glColorPointer(4, GL_UNSIGNED_BYTE, 4, StageColourBuffer().data());
    glEnableClientState(GL_COLOR_ARRAY);
  }
  glEnable(GL_TEXTURE_2D);
  // Has to precede ApplyStageState, which sets the wrap mode on whatever texture is bound at that
  // moment.
  glBindTexture(GL_TEXTURE_2D, texture);
  ApplyStageState(shader, stage);
  glDrawArrays(GL_TRIANGLES, 0, count);
  if (colours) {
    glDisableClientState(GL_COLOR_ARRAY);
    // GL leaves the current colour undefined after drawing with a colour array, so white is set
    // again for draws that use none.
    glColor4ub(255, 255, 255, 255);
  }
}

// A running video on the face wins over the stage's own picture. A negative frame turns into a
// huge index and fails the range test, giving texture 0.
uint32_t FaceStageTexture(const TLayer& layer, int32_t faceVideoTexture) {
  if (layer.Dynamic && faceVideoTexture > 0) return static_cast<uint32_t>(faceVideoTexture);
  const size_t frame = static_cast<size_t>(layer.CurrentFrame);
  return frame < layer.Textures.size() ? layer.Textures[frame] : 0;
}

void ApplyStageState(const TShader& shader, int32_t stage) {
  if (stage < 0 || stage >= static_cast<int32_t>(shader.Layers.size())) return;
  const TLayer& layer = shader.Layers[static_cast<size_t>(stage)];
  TGLState state;
  state.DepthTest(true);
  // Values the driver would refuse leave the state as it is, as a refused
  // call would, without raising a GL error.
  if (IsDepthFunc(layer.DepthFunc)) state.DepthFunc(layer.DepthFunc);
  state.AlphaTest(layer.AlphaTest);
  if (layer.AlphaTest && IsDepthFunc(layer.AlphaFunc))
    state.AlphaFunc(layer.AlphaFunc, layer.AlphaRef);
  // This only switches culling on or off; the face to cull is not set here.
  state.Cull(shader.Cull != 0);
  state.DepthMask(StageWritesDepth(shader, stage));
  state.Blend(layer.Blend);
  if (layer.Blend && IsBlendFactor(layer.BlendSrc) && IsBlendFactor(layer.BlendDst))
    state.BlendFunc(layer.BlendSrc, layer.BlendDst);
  state.PolygonOffset(shader.PolygonOffset ? 0.00001f : 0.1f, 100.0f);
  SetGLState(state);
  // Wrapping belongs to the texture object, not to the setter's state.
  const GLint wrap = layer.Clamp ? GL_CLAMP : GL_REPEAT;
  // A texture shared by a clamped and a repeating stage keeps the last mode set, so the mode is
  // set again for every stage.
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, wrap);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, wrap);
}

bool StageWritesDepth(const TShader& shader, int32_t stage) {
  if (stage < 0 || stage >= static_cast<int32_t>(shader.Layers.size())) return false;
  const TLayer& layer = shader.Layers[static_cast<size_t>(stage)];
  // Only a culled shader whose first stage is opaque, and whose current stage has no alpha test,
  // writes depth regardless of the script. In the other cases pixels may show what lies behind, so
  // the stage's own DepthWrite decides.
  const bool followStage = shader.Cull == 0 || shader.FirstStageBlends || layer.AlphaTest;
  return followStage ? layer.DepthWrite : true;
}

void ResetSurfaceState() {
  SetGLState(TGLState().AlphaTest(false).DepthMask(true).Blend(false).CullFace(GL_FRONT));
  glDisableClientState(GL_COLOR_ARRAY);
  glColor4ub(255, 255, 255, 255);
}

// Resets the wrap mode only on the texture bound at the time of the call; other textures keep
// theirs until a stage sets it.
void ResetWorldState() {
  ResetSurfaceState();
  SetGLState(TGLState().DepthFunc(GL_LEQUAL).DepthTest(true).Cull(true));
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
}

// ---- overlay -----------------------------------------------------------------------------

bool DrawOverlayShaderStages(int32_t shaderIndex, std::array<TBSPVertex, 6>& quad) {
  // False means that nothing was drawn and the quad is unchanged. On success the quad has been
  // altered by the deforms and tcMods, so it should be filled afresh before each call.
  if (!InterfaceShaders() || !InterfaceShaders()->Valid(shaderIndex)) return false;
  TShader& shader = InterfaceShaders()->Items(shaderIndex);
  const double t = ShaderClock();
  const TGLStateScope glScope;
  UseClientArrays();
  DeformVertices(shader, quad.data(), 6, t);
  for (int32_t stage = 0; stage < static_cast<int32_t>(shader.Layers.size()); ++stage) {
    const TLayer& layer = shader.Layers[static_cast<size_t>(stage)];
    if (layer.RgbGens.empty()) {
      glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
    } else {
      // A copy, so the quad keeps its own colours. The neutral grey is what an rgbGen that follows
      // the vertices will read.
      std::array<TBSPVertex, 6> coloured = quad;
      for (TBSPVertex& v : coloured)
        v.colour[0] = v.colour[1] = v.colour[2] = 127, v.colour[3] = 255;
      ComputeStageColours(shader, stage, coloured.data(), 6, TStageVariant::kOverlay, t,
                          StageColourBuffer().data(), 4);
      // One colour is enough for the whole quad: all six inputs were given the same colour, so all
      // six results are equal.
      const uint8_t* c = StageColourBuffer().data();
      glColor4f(c[0] / 255.0f, c[1] / 255.0f, c[2] / 255.0f, c[3] / 255.0f);
    }
    // The overlay variant writes the coordinates into the quad itself, so a
    // later stage starts from what the earlier ones made of them.
    ComputeStageTexCoords(shader, stage, quad.data(), 6, TStageVariant::kOverlay, t,
                          ShaderRender().renderEye, quad[0].texCoord, sizeof(TBSPVertex));
    // Read after the coordinates were computed, since that call picks the frame.
    uint32_t texture = layer.Textures[static_cast<size_t>(layer.CurrentFrame)];
    if (texture < 1) texture = shader.EditorTexture;
    glBindTexture(GL_TEXTURE_2D, texture);
    NoteBoundTexture(static_cast<int32_t>(texture));
    ApplyStageState(shader, stage);
    // Must follow ApplyStageState, which turns culling on for most shaders; the quad should show
    // whichever way it is wound.
    SetGLState(TGLState().Cull(false));
    glBegin(GL_TRIANGLES);
    for (size_t i = 0; i < 6; ++i) {
      glTexCoord2f(quad[i].texCoord[0], quad[i].texCoord[1]);
      glVertex3f(quad[i].position.x, quad[i].position.y, quad[i].position.z);
    }
    glEnd();
  }
  return true;
}

}  // namespace vx
