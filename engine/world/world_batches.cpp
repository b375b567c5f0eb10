// Batches: faces that share every piece of state drawn with one call, the
// indices of a pass's batches in one stream upload; the plain faces sorted
// and batched by texture and lightmap.
#include "engine/world/world_render_local.h"

#include <algorithm>
#include <string>

#include "engine/common/log.h"
#include "engine/materials/fog_render.h"
#include "engine/materials/shader_render.h"
#include "engine/platform/gl_state.h"
#include "engine/platform/gl_state_setter.h"
#include "engine/platform/window_state.h"
#include "engine/world/world_state.h"

namespace vx {

namespace world_pass {

namespace {

// Short names for the pass's state.
TLevelBuffers& buffers = EditWorldRender().buffers;
TFrustum& frustum = EditWorldRender().frustum;
std::vector<int32_t>& batchFaces = EditWorldRender().batchFaces;
std::vector<uint32_t>& streamIndices = EditWorldRender().streamIndices;
std::vector<int32_t>& foggedFaces = EditWorldRender().foggedFaces;
std::vector<TBatch>& batches = EditWorldRender().batches;
const bool& cullHiddenFaces = EditWorldRender().cullHiddenFaces;

// Whether the driver would draw nothing of the face: it lies wholly outside
// the view, or it is flat and the eye is clearly on the side that `cull`
// (GL_FRONT, GL_BACK or 0 for none) takes away. Front faces are
// counter-clockwise on the screen, which is the side the plane's normal
// faces. The margin covers how far a triangle may stray from the plane.
bool FaceHidden(int32_t f, GLenum cull) {
  if (!cullHiddenFaces) return false;
  const TFaceShape& shape = buffers.faceShapes[static_cast<size_t>(f)];
  if (!BoxInFrustum(frustum, shape.mins.x, shape.mins.y, shape.mins.z, shape.maxs.x, shape.maxs.y,
                    shape.maxs.z))
    return true;
  if (!shape.flat || (cull != GL_FRONT && cull != GL_BACK)) return false;
  const float side = Vec3Dot(shape.normal, ShaderRender().renderEye) - shape.distance;
  const float margin =
      0.01f + shape.thickness +
      shape.spread * (Vec3Distance(ShaderRender().renderEye, shape.centre) + shape.radius);
  return cull == GL_FRONT ? side > margin : side < -margin;
}

}  // namespace

// Appends the indices of the batch's faces to the stream and records the
// range, leaving out the faces that would draw nothing under `cull`.
void FillBatchIndices(const TQuake3BSP& level, TBatch& batch, GLenum cull) {
  batch.firstIndex = static_cast<uint32_t>(streamIndices.size());
  batch.minVertex = UINT32_MAX;
  batch.maxVertex = 0;
  for (uint32_t k = 0; k < batch.faceCount; ++k) {
    const int32_t f = batchFaces[batch.firstFace + k];
    const uint32_t count = buffers.faceIndexCount[static_cast<size_t>(f)];
    if (count == 0 || FaceHidden(f, cull)) continue;
    const uint32_t first = buffers.faceFirstIndex[static_cast<size_t>(f)];
    streamIndices.insert(streamIndices.end(), buffers.indices.begin() + first,
                         buffers.indices.begin() + first + count);
    const TBSPFace& face = FaceAt(level, f);
    batch.minVertex = std::min(batch.minVertex, static_cast<uint32_t>(face.firstVertex));
    batch.maxVertex =
        std::max(batch.maxVertex, static_cast<uint32_t>(face.firstVertex + face.vertexCount - 1));
  }
  batch.indexCount = static_cast<uint32_t>(streamIndices.size()) - batch.firstIndex;
}

void UploadStream() {
  if (!buffers.gpu || streamIndices.empty()) return;
  const int stream = buffers.nextStream;
  buffers.nextStream = (stream + 1) % TLevelBuffers::kStreamBuffers;
  buffers.streamBuffer = buffers.streamBuffers[static_cast<size_t>(stream)];
  size_t& capacity = buffers.streamCapacity[static_cast<size_t>(stream)];
  glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, buffers.streamBuffer);
  // The storage only grows: a new glBufferData every pass makes the driver
  // allocate (and fault in) fresh memory several times a frame.
  const size_t bytes = streamIndices.size() * sizeof(uint32_t);
  if (!glBufferSubData) {
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(bytes), streamIndices.data(),
                 GL_STREAM_DRAW);
    return;
  }
  if (bytes > capacity) {
    capacity = std::max(bytes, capacity * 2);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(capacity), nullptr,
                 GL_STREAM_DRAW);
  }
  glBufferSubData(GL_ELEMENT_ARRAY_BUFFER, 0, static_cast<GLsizeiptr>(bytes), streamIndices.data());
}

void DrawBatchElements(const TBatch& batch) {
  if (batch.indexCount == 0) return;
  const void* indices = buffers.gpu
                            ? reinterpret_cast<const void*>(batch.firstIndex * sizeof(uint32_t))
                            : static_cast<const void*>(streamIndices.data() + batch.firstIndex);
  if (glDrawRangeElements)
    glDrawRangeElements(GL_TRIANGLES, batch.minVertex, batch.maxVertex,
                        static_cast<GLsizei>(batch.indexCount), GL_UNSIGNED_INT, indices);
  else
    glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(batch.indexCount), GL_UNSIGNED_INT, indices);
}

// ---- batches of plain faces -------------------------------------------------------------------

uint32_t GLTextureOfInfo(const TQuake3BSP& level, int32_t texture) {
  if (level.textures.empty()) return static_cast<uint32_t>(texture);
  if (texture < 0 || static_cast<size_t>(texture) >= level.textures.size()) return 0;
  return level.textures[static_cast<size_t>(texture)].texture;
}

// Counts the saved binds of faces bound in list order, as BindSurfaceTextures
// does face by face, and leaves RenderCounters().lastBoundTexture at the last one.
void CountBinds(const TQuake3BSP& level, const TFaceListEntry* entries, uint32_t count) {
  if (World().wireframe) return;
  for (uint32_t i = 0; i < count; ++i) {
    const int32_t texture = entries[i].texture;
    if (texture != RenderCounters().lastBoundTexture || !level.isIBSP)
      NoteBoundTexture(texture);
    else
      CountSavedBind();
  }
}

// The lightmap on texture unit 1 (or unit 1 off without one), unit 0 left
// active with texturing on.
void BindLightmapUnit(const TQuake3BSP& level, int32_t lightmap) {
  if (FrameVars().multiTexture && glActiveTexture) {
    glActiveTexture(GL_TEXTURE1);
    if (lightmap >= 0 && static_cast<size_t>(lightmap) < level.lightmaps.size() &&
        FrameVars().renderLightmap) {
      glEnable(GL_TEXTURE_2D);
      glBindTexture(GL_TEXTURE_2D, level.lightmaps[static_cast<size_t>(lightmap)]);
    } else {
      glDisable(GL_TEXTURE_2D);
    }
    glActiveTexture(GL_TEXTURE0);
  } else {
    glEnable(GL_TEXTURE_2D);
  }
}

namespace {

// Texture on unit 0 and lightmap on unit 1 for a batch of plain faces.
void BindPlainTextures(const TQuake3BSP& level, int32_t texture, int32_t lightmap) {
  if (World().wireframe) return;
  BindLightmapUnit(level, lightmap);
  glBindTexture(GL_TEXTURE_2D, GLTextureOfInfo(level, texture));
}

}  // namespace

// Orders plain faces by texture, lightmap and vertex colours, nearest
// first inside a group.
void SortPlainFaces(TFaceListEntry* entries, uint32_t count, const TQuake3BSP& level) {
  QuickSort(
      count,
      [&](uint32_t i, uint32_t j) {
        const TFaceListEntry& a = entries[i];
        const TFaceListEntry& b = entries[j];
        if (a.texture != b.texture)
          return static_cast<uint32_t>(a.texture) < static_cast<uint32_t>(b.texture) ? -1 : 1;
        const TBSPFace& fa = FaceAt(level, a.face);
        const TBSPFace& fb = FaceAt(level, b.face);
        if (fa.lightmap != fb.lightmap) return fa.lightmap < fb.lightmap ? -1 : 1;
        const bool ma = fa.type == kFaceMesh, mb = fb.type == kFaceMesh;
        if (ma != mb) return ma ? 1 : -1;
        if (a.key != b.key) return a.key > b.key ? -1 : 1;
        return 0;
      },
      [&](uint32_t i, uint32_t j) { std::swap(entries[i], entries[j]); });
}

// Draws sorted plain faces batch by batch; fogged faces get their fog
// passes afterwards, volume by volume. With `leaveMovers`, movers' faces are
// left to the mover-face renderer.
void DrawPlainFaces(const TQuake3BSP& level, const TFaceListEntry* entries, uint32_t count,
                    bool leaveMovers) {
  batches.clear();
  batchFaces.clear();
  streamIndices.clear();
  std::vector<int32_t>& fogged = foggedFaces;
  fogged.clear();
  for (uint32_t i = 0; i < count; ++i) {
    const int32_t f = entries[i].face;
    const TBSPFace& face = FaceAt(level, f);
    if (leaveMovers && FrameVars().drawEOs &&
        static_cast<size_t>(f) < level.faceEntityObject.size() &&
        level.faceEntityObject[static_cast<size_t>(f)] >= 0)
      continue;  // the mover-face renderer draws it
    const bool mesh = face.type == kFaceMesh;
    if (batches.empty() || batches.back().texture != entries[i].texture ||
        batches.back().lightmap != face.lightmap || batches.back().mesh != mesh) {
      TBatch batch;
      batch.texture = entries[i].texture;
      batch.lightmap = face.lightmap;
      batch.mesh = mesh;
      batch.firstFace = static_cast<uint32_t>(batchFaces.size());
      batches.push_back(batch);
    }
    batchFaces.push_back(f);
    ++batches.back().faceCount;
    if (FogDrawnFor(level, face.effect)) fogged.push_back(f);
  }
  // Batches nearest first (a batch's first face is its nearest): the plain
  // faces lay their own depth, and a pixel a nearer batch has covered fails
  // the depth test before it is textured.
  const auto nearest = [&](const TBatch& b) {
    return Vec3Distance(ShaderRender().renderEye,
                        level.faceCentres[static_cast<size_t>(batchFaces[b.firstFace])]);
  };
  std::stable_sort(batches.begin(), batches.end(),
                   [&](const TBatch& a, const TBatch& b) { return nearest(a) < nearest(b); });
  for (TBatch& batch : batches) FillBatchIndices(level, batch, GL_FRONT);
  UseLevelArrays();
  UploadStream();
  SetGLState(TGLState().PolygonOffset(0.1f, 100.0f));
  for (const TBatch& batch : batches) {
    BindPlainTextures(level, batch.texture, batch.lightmap);
    // Plain faces are drawn in white: the texture replaces the colour, so
    // the driver's program neither interpolates nor multiplies it. Meshes
    // keep their vertex colours.
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, batch.mesh ? GL_MODULATE : GL_REPLACE);
    if (batch.mesh) glEnableClientState(GL_COLOR_ARRAY);
    DrawBatchElements(batch);
    if (batch.mesh) {
      glDisableClientState(GL_COLOR_ARRAY);
      glColor4ub(255, 255, 255, 255);
    }
    const GLenum error = glGetError();
    if (error != GL_NO_ERROR && LogHasConsole())
      PrintOnce("world", "RenderSurface " + GLErrorText(error) + " " +
                             std::to_string(batchFaces[batch.firstFace]));
  }
  glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
  if (fogged.empty()) return;
  // Fog volume by volume; the order of faces does not matter for the fog
  // of opaque faces, each blends over its own depth.
  std::sort(fogged.begin(), fogged.end(), [&](int32_t a, int32_t b) {
    return FaceAt(level, a).effect < FaceAt(level, b).effect;
  });
  size_t start = 0;
  while (start < fogged.size()) {
    const int32_t effect = FaceAt(level, fogged[start]).effect;
    size_t end = start;
    while (end < fogged.size() && FaceAt(level, fogged[end]).effect == effect) ++end;
    DrawFogBatch(level, level.fogs[static_cast<size_t>(effect)].volume, &fogged[start],
                 static_cast<uint32_t>(end - start));
    ResetSurfaceState();
    start = end;
  }
}

}  // namespace world_pass

}  // namespace vx
