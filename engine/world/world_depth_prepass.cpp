// The depth pre-pass: the depth of the frame's opaque shader faces laid
// down before any of their stages is drawn.
#include "engine/world/world_render_local.h"

#include "engine/materials/shader_render.h"
#include "engine/platform/gl_state_setter.h"
#include "engine/platform/gl_state.h"

namespace vx {

namespace world_pass {

namespace {

// Short names for the pass's state.
std::vector<int32_t>& batchFaces = EditWorldRender().batchFaces;
std::vector<uint32_t>& streamIndices = EditWorldRender().streamIndices;
std::vector<TFaceListEntry>& orderedFaces = EditWorldRender().orderedFaces;
std::vector<TBatch>& batches = EditWorldRender().batches;
std::vector<TFaceListEntry>& shaderFaces = EditWorldRender().shaderFaces;
int32_t& shaderFaceCount = EditWorldRender().shaderFaceCount;

// ---- depth pre-pass ---------------------------------------------------------------------

// Whether a shader face ends up with the depth its triangles have and is
// opaque where it is drawn: its first stage replaces the frame buffer and
// writes depth with GL_LEQUAL, nothing moves its vertices and its order in
// the list does not matter.
bool LaysOpaqueDepth(const TQuake3BSP& level, const TShader& shader, const TBSPFace& face) {
  if (DrawnInOrder(shader) || shader.PolygonOffset || DeformsVertices(shader) ||
      shader.Layers.empty())
    return false;
  const TLayer& first = shader.Layers.front();
  if (first.Blend || first.AlphaTest || first.DepthFunc != GL_LEQUAL) return false;
  if (first.LightmapStage)
    return FrameVars().renderLightmap && FrameVars().multiTexture && face.lightmap >= 0 &&
           static_cast<size_t>(face.lightmap) < level.lightmaps.size();
  return true;
}

// Lays down the depth of the frame's opaque shader faces, nearest first,
// after the plain faces and before any stage is drawn: the stages then
// shade each pixel of them once, the hidden fragments failing the depth
// test before they are textured. Plain faces need no such pass: they are
// one pass each, drawn nearest batch first, and laying their depth twice
// cost more than the overdraw it saved.
// The passes draw the same triangles, but a driver need not give a
// depth-only draw the very depths of a textured one (the programs differ):
// a few rows of a steep floor then failed GL_LEQUAL and showed as stripes.
// So the depth laid down here sits one depth step per pixel and a few units
// behind the colour pass's own offset: a face always meets its own depth,
// while anything more than that behind it is still hidden before it is
// textured.
constexpr float kPrepassSlopeMargin = 1.0f;
constexpr float kPrepassUnitMargin = 8.0f;

}  // namespace

void DrawDepthPrepass(const TQuake3BSP& level) {
  // Batched by the face each culls.
  std::vector<TFaceListEntry>& list = orderedFaces;
  list.clear();
  for (int32_t i = 0; i < shaderFaceCount; ++i) {
    const TFaceListEntry& entry = shaderFaces[static_cast<size_t>(i)];
    const int32_t f = entry.face;
    if (FrameVars().drawEOs && static_cast<size_t>(f) < level.faceEntityObject.size() &&
        level.faceEntityObject[static_cast<size_t>(f)] >= 0)
      continue;
    const int32_t s = ShaderOfTexture(level, FaceAt(level, f).texture);
    if (s < 0) continue;
    const TShader& shader = LevelShaders()->Items(s);
    if (!LaysOpaqueDepth(level, shader, FaceAt(level, f))) continue;
    list.push_back({f, entry.key, shader.Cull});
  }
  if (list.empty()) return;
  TFaceListEntry* entries = list.data();
  QuickSort(
      static_cast<uint32_t>(list.size()),
      [&](uint32_t i, uint32_t j) {
        if (entries[i].texture != entries[j].texture)
          return entries[i].texture < entries[j].texture ? -1 : 1;
        if (entries[i].key != entries[j].key) return entries[i].key > entries[j].key ? -1 : 1;
        return 0;
      },
      [&](uint32_t i, uint32_t j) { std::swap(entries[i], entries[j]); });
  batches.clear();
  batchFaces.clear();
  streamIndices.clear();
  for (const TFaceListEntry& entry : list) {
    if (batches.empty() || batches.back().texture != entry.texture) {
      TBatch batch;
      batch.texture = entry.texture;  // the face to cull
      batch.firstFace = static_cast<uint32_t>(batchFaces.size());
      batches.push_back(batch);
    }
    batchFaces.push_back(entry.face);
    ++batches.back().faceCount;
  }
  for (TBatch& batch : batches) FillBatchIndices(level, batch, static_cast<GLenum>(batch.texture));
  UseLevelArrays();
  UploadStream();
  SetUnitOneTexture(false);
  glDisable(GL_TEXTURE_2D);
  SetGLState(TGLState()
                 .ColourMask(false)
                 .PolygonOffset(0.1f + kPrepassSlopeMargin, 100.0f + kPrepassUnitMargin)
                 .Cull(true));
  for (const TBatch& batch : batches) {
    SetGLState(TGLState().CullFace(static_cast<uint32_t>(batch.texture)));
    DrawBatchElements(batch);
  }
  SetGLState(TGLState().ColourMask(true).CullFace(GL_FRONT));
  glEnable(GL_TEXTURE_2D);
}

}  // namespace world_pass

}  // namespace vx
