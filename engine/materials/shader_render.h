// Shader stage rendering: turns a parsed shader (shader_parser.h) into
// OpenGL draws.
//
// The per-vertex operations of a stage - wave functions, vertex
// deformation, stage colours, texture coordinates with animation frames,
// tcGen and tcMod - exist in four variants (level faces, sky, models,
// overlay quads) that differ only in where results go, whether the
// environment mapping adds the vertex normal, and how non-opaque shaders
// clamp their colours. `ApplyStageState` sets a stage's OpenGL state; the two
// resets put the state back to what surfaces and the world pass expect.
//
// Time is the engine clock (seconds since start, `Timer->elapsed`), read once
// per call through `ShaderClock`. The eye position for environment mapping
// and fog is `RenderEye`, which the world pass sets from the view before it
// draws. The tcMods that are affine in (s, t) also exist as a texture
// matrix (`StageTextureMatrix`), so that the world renderer can keep static
// geometry on the GPU side and still animate it exactly like the per-vertex
// path does.
//
// Everything runs on the main thread inside the frame with the GL context
// current. Per-vertex work goes to preallocated global arrays.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/materials/shader_parser.h"
#include "engine/common/vertex.h"
#include "engine/common/vec_math.h"

namespace vx {

// ---- constants and buffers ------------------------------------------------------

// The most indices one face may unroll into the scratch.
inline constexpr int32_t kFaceScratchSize = 16384;

// The stage drawing's state, one instance private to shader_render.cpp.
struct TShaderRenderState {
  // The current face unrolled (one vertex per index), its stage texture
  // coordinates (s, t pairs) and stage colours (R, G, B, A).
  std::vector<TBSPVertex> faceVertexScratch = std::vector<TBSPVertex>(kFaceScratchSize);
  std::vector<float> stageTexCoords = std::vector<float>(kFaceScratchSize * 2);
  std::vector<uint8_t> stageColours = std::vector<uint8_t>(kFaceScratchSize * 4);
  // The shader of the last face drawn without error (only for error texts).
  int32_t lastShaderId = -1;
  // The eye position of the current view (world coordinates, y up).
  Vec3 renderEye;
  // Overbright bits of the world's lighting: the world is drawn at
  // 1 / 2^bits of its brightness, so light can go above white (lightmaps
  // and vertex colours brightened by `LightingScale`), and the frame is
  // doubled once per bit when the world pass ends. 0 draws the colours as
  // they are.
  int32_t overbrightBits = 1;
  // The bits of the level being drawn, set by the world pass: 0 for a level
  // without lightmaps (a text map), whose textures are its only light.
  int32_t drawnOverbrightBits = 1;
};
// The stage drawing's state now.
const TShaderRenderState& ShaderRender();
// The working memory every stage drawer fills face by face (the level's,
// the sky's, the models'): the face unrolled, its texture coordinates and
// its colours.
std::vector<TBSPVertex>& FaceVertexScratch();
std::vector<float>& StageTexCoordBuffer();
std::vector<uint8_t>& StageColourBuffer();
// The eye of the view being drawn (a mirror's view moves it).
void SetRenderEye(const Vec3& eye);
// The shader of the face drawn last (for error texts).
void NoteShaderDrawn(int32_t shader);
// The lighting's overbright bits (a setting), and those of the level drawn
// now (set by the world pass).
void SetOverbrightBits(int32_t bits);
void SetDrawnOverbrightBits(int32_t bits);

// Grows the scratch and the two stage buffers to hold `count` vertices.
// Levels keep faces far below the preallocated size; a larger one costs one
// allocation.
void ReserveStageScratch(size_t count);
// The stage arrays live in client memory: no buffer object may be bound
// while their pointers are set.
void UseClientArrays();
void SetClientUnit(uint32_t unit);  // a GLenum texture unit
// Texturing off on unit 1 (with multitexture), unit 0 active again.
void DisableUnitOneTexture();

// Who the vertex operations work for.
enum class TStageVariant : uint8_t {
  kLevelFace,  // colours clamp to 10 for non-opaque shaders; env mapping without normal
  kSky,        // no clamp; env mapping with normal
  kModel,      // env mapping with normal
  kOverlay,    // colours clamp to 100 for non-opaque shaders; env mapping with normal
};

// tcMod kinds, rgbGen kinds and tcGen values as the parser stores them.
enum : uint8_t { kTcRotate = 1, kTcScale, kTcScroll, kTcStretch, kTcTransform, kTcTurb };
enum : uint8_t { kRgbIdentityLighting = 0, kRgbIdentity = 1, kRgbWave = 2 };
enum : uint8_t { kTcGenEnvironment = 1, kTcGenLightmap = 3 };
enum : uint8_t { kDeformWave = 1, kDeformNormal, kDeformBulge, kDeformMove };

// ---- clock and waves --------------------------------------------------------------

// Seconds since start (0 before the timer exists).
double ShaderClock();
// Base + Amplitude x f((t + Phase) x Frequency); see the function numbers of
// TWaveForm. Uses the engine clock.
float EvaluateWave(const TWaveForm& wave);
float EvaluateWaveAt(const TWaveForm& wave, double t);
// The frame of an animated stage at time t: trunc(AnimFrequency x t) mod
// FrameCount, 0 when not animated or out of range.
int32_t AnimationFrameAt(const TLayer& layer, double t);

// ---- vertex operations --------------------------------------------------------------

// Applies the shader's deformations in order to `count` vertices at time t.
void DeformVertices(const TShader& shader, TBSPVertex* vertices, int32_t count, double t);

// Colours of a stage for `count` vertices, written to `out` (4 bytes per
// vertex, `outStride` bytes apart).
void ComputeStageColours(const TShader& shader, int32_t stage, const TBSPVertex* vertices,
                         int32_t count, TStageVariant variant, double t, uint8_t* out,
                         size_t outStride);

// Sets the stage's `CurrentFrame` and writes its texture coordinates (two
// floats per vertex, `outStride` bytes apart).
void ComputeStageTexCoords(TShader& shader, int32_t stage, const TBSPVertex* vertices,
                           int32_t count, TStageVariant variant, double t, const Vec3& eye,
                           float* out, size_t outStride);

// One tcMod applied to (s, t) at time T; `z` is the vertex's position z
// (only turb reads it).
void ApplyTcMod(const TLayerMod& mod, double T, float z, float& s, float& t);

// True when every tcMod of the stage is affine in (s, t) (everything but
// turb), so that `StageTextureMatrix` reproduces them.
bool TcModsAreAffine(const TLayer& layer);
// The tcMods of the stage at time T as an OpenGL texture matrix (column
// major): (s', t') = M x (s, t, 0, 1).
std::array<float, 16> StageTextureMatrix(const TLayer& layer, double T);

// The factor lightmaps and vertex colours are brightened by for the
// display setting Gamma: the default 10 gives the level compiler's own
// overbright step (x2) at one overbright bit, and every other Gamma scales
// the light in proportion around it.
float LightingScale(float gamma);

// A stage without rgbGen that draws by itself (no blend, or a blend whose
// source factor is one or the source alpha) is lit like identityLighting:
// white over the overbright doubling. Other stages without rgbGen (filters)
// take white. False when the overbright bits are 0: the stage is white too.
bool StageDefaultsToIdentityLight(const TLayer& layer);
// Whether the stage's colour comes from its rgbGen or the default above
// (otherwise the current colour, white, applies).
bool StageHasOwnColour(const TLayer& layer);

// The stage colour when it does not depend on the vertex: true with `rgba`
// set for identity, identityLighting and wave (clamped for non-opaque
// shaders like `ComputeStageColours` does), and for the identity light of
// `StageDefaultsToIdentityLight`.
bool ConstantStageColour(const TShader& shader, const TLayer& layer, TStageVariant variant,
                         double t, std::array<uint8_t, 4>& rgba);

// The texture a stage that is not a lightmap binds on a level face: a
// dynamic stage shows the face's video texture when the face has one (a
// dynamic_roq surface), otherwise every stage shows its own texture of the
// current frame (for a videomap stage, the picture of its video).
uint32_t FaceStageTexture(const TLayer& layer, int32_t faceVideoTexture);

// ---- GL state ------------------------------------------------------------------------

// Depth test and function, alpha test, culling, depth writes, blending,
// wrap of the bound texture and polygon offset of one stage.
void ApplyStageState(const TShader& shader, int32_t stage);
// Whether ApplyStageState turns depth writes on for the stage.
bool StageWritesDepth(const TShader& shader, int32_t stage);
// Draws `count` level-face vertices as triangles with one stage: vertex
// colours when `colours` is set, the texture, the stage's GL state. The
// vertex and texture-coordinate arrays must already point at the data.
// With `fogCoords` (the vertices' fog coordinates, fog_render.h) a stage
// that fades in fog takes per-vertex colours scaled by the clearness.
void DrawStageTriangles(const TShader& shader, int32_t stage, const TBSPVertex* vertices,
                        int32_t count, bool colours, uint32_t texture, double t,
                        const float* fogCoords = nullptr);
// Alpha test off, depth writes on, blending off, colour arrays off, colour
// white, glCullFace(GL_FRONT).
void ResetSurfaceState();
// ResetSurfaceState, depth function GL_LEQUAL, depth test on, GL_REPEAT on
// the bound texture, culling on.
void ResetWorldState();

// ---- overlay ---------------------------------------------------------------------------

// Draws the six vertices of an overlay rectangle with every stage of
// interface shader `shader` (the caller has set the projection). Returns
// false when the shader does not exist.
bool DrawOverlayShaderStages(int32_t shader, std::array<TBSPVertex, 6>& quad);

}  // namespace vx
