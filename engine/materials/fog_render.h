// Fog volumes as the fog pass draws them.
//
// A fog volume is a brush of the level filled with a fog shader's colour
// ("fogparms ( r g b ) distance"). What lies inside it is fogged by how far
// the view travels through the fog to reach it: the eye's depth to the
// point (along the view axis), cut at the volume's visible side when the
// eye is outside; at the shader's distance the fog is opaque. The amount
// for a (distance, depth-below-the-surface) pair comes from a small alpha
// texture, `FogTexture`, so that it is evaluated per pixel from
// coordinates that vary linearly over a face.
//
// Opaque surfaces get a fog pass over them (`FogPassOf`); surfaces whose
// first stage blends get none, their blended stages fade instead by the
// fog at each vertex (`FogAdjustOf`, `AdjustColoursForFog`): an additive
// stage adds less, an alpha-blended one turns more transparent. The sky is
// never a fogged surface.
//
// Coordinates are the engine's world axes (y up). Everything runs on the
// main thread inside the frame; `FogTexture` needs the GL context.
#pragma once

#include <array>
#include <cstdint>

#include "engine/common/vec_math.h"
#include "engine/common/vertex.h"
#include "engine/materials/shader_parser.h"

namespace vx {

// One fog volume: its shader's colour and distance, and the plane of its
// visible side (the normal points out of the fog). Without a visible side
// the fog fills everything that belongs to the volume.
struct TFogVolume {
  bool usable = false;  // false: a volume the level file described wrongly
  bool hasSurface = false;
  Vec3 surfaceNormal;
  float surfaceDistance = 0.0f;
  std::array<float, 3> colour{};
  float opaqueDistance = 1.0f;  // at least 1
};

// The view the frame's fog is seen from: the eye and the unit view axis.
struct TFogView {
  Vec3 eye;
  Vec3 forward{0.0f, 0.0f, -1.0f};
};

// How a blended stage fades in fog.
enum class TFogAdjust : uint8_t {
  kNone,   // the fog pass (opaque surfaces), or a blend that cannot fade
  kRgb,    // additive: the colour goes to black
  kAlpha,  // alpha-blended: the alpha goes to 0
  kRgba,   // added by its alpha
};

struct TFogRenderState {
  TFogView view;
  uint32_t texture = 0;  // the fog amount texture, made on first use
};
// The fog drawing's state now (one instance, private to fog_render.cpp).
const TFogRenderState& FogRender();
// The view the frame's fog is seen from (set by the world pass).
void SetFogView(const TFogView& view);

// The volume of a fog shader with the visible side's plane (`hasSurface`
// false for none). Not usable when the shader has no fog parameters.
TFogVolume MakeFogVolume(const TShader& fogShader, bool hasSurface, const Vec3& normal,
                         float distance);

// Fog amount (0 clear, 1 opaque) at fog texture coordinates (s, t).
float FogFactor(float s, float t);

// Fog texture coordinates (two floats per vertex) of `count` vertices of
// `volume` seen from `view`.
void ComputeFogTexCoords(const TFogVolume& volume, const TFogView& view, const TBSPVertex* vertices,
                         int32_t count, float* out);

// Whether faces of `shader` get a fog pass over their stages: shaders whose
// first stage does not blend, and fog shaders (surfaceparm fog, or fog
// parameters and no stages) over their own surface.
bool FogPassOf(const TShader& shader);

// How stage `layer` of `shader` fades in fog; kNone unless the shader's
// first stage blends too.
TFogAdjust FogAdjustOf(const TShader& shader, const TLayer& layer);

// Scales `count` colours (4 bytes each, tight) by the clearness of the fog
// at the fog coordinates `coords` (two floats per vertex).
void AdjustColoursForFog(TFogAdjust adjust, const float* coords, int32_t count, uint8_t* rgba);

// The fog amount texture (alpha; 256 x 32), made when first asked for with
// the GL context current. `ForgetFogTexture` deletes it (while the window
// exists) so that the next use makes it anew.
uint32_t FogTexture();
void ForgetFogTexture();

// Fog over `count` vertices (or `indexCount` indices into them when
// `indices` is set) of `volume`: fog texture coordinates into
// `coordScratch` (two floats per vertex), texturing off on unit 1, the fog
// texture modulated by the fog colour, blended by its alpha over what is
// there. The vertex array must already point at `vertices`. Leaves
// blending off, unit 0 texturing on and unit 1 as it found it with
// multitexture on.
void DrawFogTriangles(const TFogVolume& volume, const TBSPVertex* vertices, int32_t count,
                      const uint32_t* indices, int32_t indexCount, float* coordScratch);

}  // namespace vx
