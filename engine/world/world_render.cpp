// Visibility queries and the world pass.
//
// Index: face lists / visibility / level buffers / array bindings / batches
// of plain faces / shader batches / fog batches / RenderWorld / the per-face
// operations RenderSurface and BindSurfaceTextures.
//
// A frame is built first and drawn second: the visible faces go into the
// two lists, the lists are sorted and cut into batches of faces that share
// every piece of state, the indices of all batches go into one stream
// buffer with one upload, and each batch is one draw call per pass. The
// order inside the shader list is kept wherever it changes the picture:
// shaders that blend their first stage, draw both sides or are fog volumes
// are drawn back to front, one face or one run of identical faces at a time;
// the remaining shader faces (opaque first stage, depth written) give the
// same picture in any order and are grouped by state, decals (polygon
// offset) last.
#include "engine/world/world_render.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <string>

#include "engine/common/log.h"
#include "engine/materials/fog_render.h"
#include "engine/materials/shader_manager.h"
#include "engine/materials/shader_render.h"
#include "engine/world/bsp_loader_local.h"
#include "engine/world/world_host.h"
#include "engine/world/sky.h"
#include "engine/materials/textures.h"
#include "engine/platform/gl_api.h"
#include "engine/common/cvars.h"
#include "engine/platform/gl_state.h"
#include "engine/platform/gl_state_setter.h"
#include "engine/world/world_state.h"
#include "engine/platform/window_state.h"

namespace vx {

TWorldRenderState WorldRender;

namespace {

using TLevelBuffers = TWorldRenderState::TLevelBuffers;
using TArrays = TWorldRenderState::TArrays;
using TBatch = TWorldRenderState::TBatch;
using TFold = TWorldRenderState::TFold;
using TUnit = TWorldRenderState::TUnit;
using TFaceShape = TWorldRenderState::TFaceShape;

// Short names for the pass's state in WorldRender.
TLevelBuffers& buffers = WorldRender.buffers;
TArrays& arrays = WorldRender.arrays;
TFrustum& frustum = WorldRender.frustum;
std::vector<int32_t>& batchFaces = WorldRender.batchFaces;
std::vector<uint32_t>& streamIndices = WorldRender.streamIndices;
std::vector<uint32_t>& clientIndices = WorldRender.clientIndices;
std::vector<TFaceListEntry>& simpleList = WorldRender.simpleList;
std::vector<int32_t>& foggedFaces = WorldRender.foggedFaces;
std::vector<TFaceListEntry>& orderedFaces = WorldRender.orderedFaces;
std::vector<TBatch>& batches = WorldRender.batches;
std::vector<TUnit>& foldUnits = WorldRender.foldUnits;
std::vector<TMoverDraw>& moverDraws = WorldRender.moverDraws;

constexpr uint32_t kNoDrawFlag = 2048;
// The level compiler's own nodraw bit. It marks faces kept for collision
// only, above all patches with a triangle copy in the same place; drawn,
// they show as black sheets over that copy.
constexpr int32_t kCompiledNoDrawFlag = 0x80;
constexpr float kLateShaderBias = 1000.0f;
constexpr float kDecalBias = 0.01f;

// Byte offsets of the level vertex fields (TBSPVertex).
constexpr size_t kPositionOffset = 0;
constexpr size_t kTexCoordOffset = 12;
constexpr size_t kLightmapOffset = 20;
constexpr size_t kColourOffset = 40;
constexpr GLsizei kVertexStride = sizeof(TBSPVertex);

// ---- level buffers ------------------------------------------------------------------

bool BufferObjectsAvailable() {
  return glGenBuffers && glBindBuffer && glBufferData && glDeleteBuffers;
}

// Faces bent more than this are not tested for their side.
constexpr float kFlatSpread = 1e-3f;

TFaceShape ShapeOf(const TQuake3BSP& level, const uint32_t* indices, uint32_t count) {
  TFaceShape shape;
  if (count == 0) return shape;
  const Vec3 first = level.vertices[indices[0]].position;
  shape.mins = shape.maxs = first;
  for (uint32_t i = 1; i < count; ++i) {
    const Vec3& p = level.vertices[indices[i]].position;
    shape.mins = {std::min(shape.mins.x, p.x), std::min(shape.mins.y, p.y),
                  std::min(shape.mins.z, p.z)};
    shape.maxs = {std::max(shape.maxs.x, p.x), std::max(shape.maxs.y, p.y),
                  std::max(shape.maxs.z, p.z)};
  }
  shape.centre = (shape.mins + shape.maxs) * 0.5f;
  shape.radius = Vec3Distance(shape.centre, shape.maxs);
  // The plane from the area-weighted sum of the triangles' normals; the
  // face is flat when every triangle faces the same way and every vertex
  // lies on it, within the margins the side test adds.
  const auto triangleNormal = [&](uint32_t t) {
    const Vec3& a = level.vertices[indices[t]].position;
    Vec3 n;
    Vec3Cross(level.vertices[indices[t + 1]].position - a,
              level.vertices[indices[t + 2]].position - a, n);
    return n;
  };
  Vec3 sum;
  for (uint32_t t = 0; t + 2 < count; t += 3) sum = sum + triangleNormal(t);
  if (Vec3Length(sum) <= 1e-6f) return shape;
  Vec3Normalized(sum, shape.normal);
  shape.distance = Vec3Dot(shape.normal, first);
  for (uint32_t t = 0; t + 2 < count; t += 3) {
    Vec3 n = triangleNormal(t);
    if (Vec3Length(n) <= 1e-6f) continue;  // no area: the driver draws nothing of it either way
    Vec3Normalize(n);
    shape.spread = std::max(shape.spread, Vec3Distance(n, shape.normal));
  }
  for (uint32_t i = 0; i < count; ++i)
    shape.thickness = std::max(
        shape.thickness,
        std::fabs(Vec3Dot(shape.normal, level.vertices[indices[i]].position) - shape.distance));
  shape.flat = shape.spread <= kFlatSpread;
  return shape;
}

int32_t ShaderOfTexture(const TQuake3BSP& level, int32_t texture);

// A portal surface entity without a target makes the level's portal faces
// mirrors; with a target they would show a camera's view, which is not
// drawn (the faces show their shader's stages).
void FindMirrorFaces(const TQuake3BSP& level) {
  WorldRender.mirrorFaces.clear();
  if (!LevelShaders()) return;
  const bool mirrors = std::any_of(
      level.entities.begin(), level.entities.end(),
      [](const TBSPEntity& e) { return e.ClassName == "misc_portal_surface" && e.Target.empty(); });
  if (!mirrors) return;
  for (size_t f = 0; f < level.faces.size(); ++f) {
    const int32_t s = ShaderOfTexture(level, level.faces[f].texture);
    if (s >= 0 && LevelShaders()->Items(s).Portal && buffers.faceIndexCount[f] >= 3 &&
        buffers.faceShapes[f].flat)
      WorldRender.mirrorFaces.push_back(static_cast<int32_t>(f));
  }
  // The clusters each mirror lies in, to skip mirrors hidden from the eye.
  WorldRender.mirrorClusters.assign(WorldRender.mirrorFaces.size(), {});
  for (const TBSPLeaf& leaf : level.leafs)
    for (int32_t k = 0; k < leaf.leafFaceCount; ++k) {
      const size_t at = static_cast<size_t>(leaf.firstLeafFace) + static_cast<size_t>(k);
      if (leaf.firstLeafFace < 0 || at >= level.leafFaces.size()) break;
      const auto m = std::find(WorldRender.mirrorFaces.begin(), WorldRender.mirrorFaces.end(),
                               level.leafFaces[at]);
      if (m != WorldRender.mirrorFaces.end())
        WorldRender.mirrorClusters[static_cast<size_t>(m - WorldRender.mirrorFaces.begin())]
            .push_back(leaf.cluster);
    }
}

void PrepareLevel(const TQuake3BSP& level) {
  if (buffers.ready && (buffers.vertexBuffer != 0 || !buffers.gpu)) return;
  buffers.ready = true;
  const size_t faceCount = level.faces.size();
  buffers.faceFirstIndex.assign(faceCount, 0);
  buffers.faceIndexCount.assign(faceCount, 0);
  buffers.indices.clear();
  const size_t vertexCount = level.vertices.size();
  for (size_t f = 0; f < faceCount; ++f) {
    const TBSPFace& face = level.faces[f];
    buffers.faceFirstIndex[f] = static_cast<uint32_t>(buffers.indices.size());
    if (face.meshVertexCount <= 0 || face.firstMeshVertex < 0 ||
        static_cast<size_t>(face.firstMeshVertex) + static_cast<size_t>(face.meshVertexCount) >
            level.meshVertices.size())
      continue;
    // The loader has checked every index; a face that still points outside
    // the vertices is left out rather than drawn from foreign memory.
    bool fits = true;
    for (int32_t i = 0; i < face.meshVertexCount && fits; ++i) {
      const int64_t v = static_cast<int64_t>(face.firstVertex) +
                        level.meshVertices[static_cast<size_t>(face.firstMeshVertex + i)];
      fits = v >= 0 && static_cast<size_t>(v) < vertexCount;
    }
    if (!fits) continue;
    for (int32_t i = 0; i < face.meshVertexCount; ++i)
      buffers.indices.push_back(static_cast<uint32_t>(
          face.firstVertex + level.meshVertices[static_cast<size_t>(face.firstMeshVertex + i)]));
    buffers.faceIndexCount[f] = static_cast<uint32_t>(face.meshVertexCount);
  }
  buffers.faceShapes.assign(faceCount, TFaceShape{});
  for (size_t f = 0; f < faceCount; ++f)
    buffers.faceShapes[f] = ShapeOf(level, buffers.indices.data() + buffers.faceFirstIndex[f],
                                    buffers.faceIndexCount[f]);
  FindMirrorFaces(level);
  buffers.gpu = BufferObjectsAvailable();
  if (buffers.gpu) {
    if (buffers.vertexBuffer == 0) glGenBuffers(1, &buffers.vertexBuffer);
    if (buffers.streamBuffers[0] == 0)
      glGenBuffers(TLevelBuffers::kStreamBuffers, buffers.streamBuffers.data());
    buffers.streamCapacity.fill(0);
    buffers.streamBuffer = buffers.streamBuffers[0];
    glBindBuffer(GL_ARRAY_BUFFER, buffers.vertexBuffer);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(vertexCount * sizeof(TBSPVertex)),
                 level.vertices.data(), GL_STATIC_DRAW);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
  }
  SizeFaceLists(faceCount);
}

// ---- array bindings -------------------------------------------------------------------

// A pointer into the level's vertices: an offset into the vertex buffer, or
// client memory without buffer objects.
const void* LevelField(size_t offset) {
  if (buffers.gpu) return reinterpret_cast<const void*>(offset);
  return reinterpret_cast<const uint8_t*>(Level()->vertices.data()) + offset;
}

// Positions, unit 0 texture and unit 1 lightmap coordinates from the level's
// vertices; the stream buffer holds the indices.
void UseLevelArrays() {
  if (arrays == TArrays::kLevel) return;
  arrays = TArrays::kLevel;
  if (buffers.gpu) {
    glBindBuffer(GL_ARRAY_BUFFER, buffers.vertexBuffer);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, buffers.streamBuffer);
  }
  glVertexPointer(3, GL_FLOAT, kVertexStride, LevelField(kPositionOffset));
  SetClientUnit(GL_TEXTURE1);
  glTexCoordPointer(2, GL_FLOAT, kVertexStride, LevelField(kLightmapOffset));
  SetClientUnit(GL_TEXTURE0);
  glTexCoordPointer(2, GL_FLOAT, kVertexStride, LevelField(kTexCoordOffset));
  glColorPointer(4, GL_UNSIGNED_BYTE, kVertexStride, LevelField(kColourOffset));
}

// Arrays from `vertices` in client memory (the scratch).
void UseClientArrays(const TBSPVertex* vertices) {
  arrays = TArrays::kClient;
  if (buffers.gpu) {
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
  }
  glVertexPointer(3, GL_FLOAT, kVertexStride, &vertices[0].position);
  SetClientUnit(GL_TEXTURE1);
  glTexCoordPointer(2, GL_FLOAT, kVertexStride, &vertices[0].lightmapCoord);
  SetClientUnit(GL_TEXTURE0);
  glTexCoordPointer(2, GL_FLOAT, kVertexStride, &vertices[0].texCoord);
}

// Leaves no buffer bound and no array pointing into one, so that code after
// the world pass draws from client memory as before.
void ReleaseArrays() {
  if (buffers.gpu) {
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
  }
  glVertexPointer(3, GL_FLOAT, 0, nullptr);
  SetClientUnit(GL_TEXTURE1);
  glTexCoordPointer(2, GL_FLOAT, 0, nullptr);
  SetClientUnit(GL_TEXTURE0);
  glTexCoordPointer(2, GL_FLOAT, 0, nullptr);
  glColorPointer(4, GL_UNSIGNED_BYTE, 0, nullptr);
  arrays = TArrays::kNone;
}

void SetUnitOneCoordArray(bool enabled) {
  if (!glClientActiveTexture) return;
  glClientActiveTexture(GL_TEXTURE1);
  if (enabled)
    glEnableClientState(GL_TEXTURE_COORD_ARRAY);
  else
    glDisableClientState(GL_TEXTURE_COORD_ARRAY);
  glClientActiveTexture(GL_TEXTURE0);
}

void SetUnitOneTexture(bool enabled) {
  if (!glActiveTexture) return;
  glActiveTexture(GL_TEXTURE1);
  if (enabled)
    glEnable(GL_TEXTURE_2D);
  else
    glDisable(GL_TEXTURE_2D);
  glActiveTexture(GL_TEXTURE0);
}

void SetTextureMatrix(const float* matrix) {
  glMatrixMode(GL_TEXTURE);
  if (matrix)
    glLoadMatrixf(matrix);
  else
    glLoadIdentity();
  glMatrixMode(GL_MODELVIEW);
}

// ---- frame helpers --------------------------------------------------------------------------

const TBSPFace& FaceAt(const TQuake3BSP& level, int32_t f) {
  return level.faces[static_cast<size_t>(f)];
}

int32_t DynamicTextureOf(const TQuake3BSP& level, int32_t f) {
  return static_cast<size_t>(f) < level.faceDynamicTexture.size()
             ? level.faceDynamicTexture[static_cast<size_t>(f)]
             : 0;
}

bool CompiledNoDraw(const TQuake3BSP& level, int32_t texture) {
  return texture >= 0 && static_cast<size_t>(texture) < level.textures.size() &&
         (level.textures[static_cast<size_t>(texture)].fileSurfaceFlags & kCompiledNoDrawFlag) != 0;
}

int32_t ShaderOfTexture(const TQuake3BSP& level, int32_t texture) {
  if (texture < 0 || static_cast<size_t>(texture) >= level.textures.size()) return -1;
  const int32_t s = level.textures[static_cast<size_t>(texture)].shader;
  return LevelShaders() && LevelShaders()->Valid(s) ? s : -1;
}

bool FogDrawnFor(const TQuake3BSP& level, int32_t effect) {
  return !level.fogs.empty() && effect >= 0 && static_cast<size_t>(effect) < level.fogs.size() &&
         !FrameVars.simpleRender && FrameVars.fog &&
         level.fogs[static_cast<size_t>(effect)].volume.usable;
}

// The fog volume faces of `effect` lie in, or nullptr when they are drawn
// without fog.
const TFogVolume* FogVolumeFor(const TQuake3BSP& level, int32_t effect) {
  return FogDrawnFor(level, effect) ? &level.fogs[static_cast<size_t>(effect)].volume : nullptr;
}

// Room for the fog coordinates of `count` vertices.
float* FogCoords(size_t count) {
  std::vector<float>& coords = WorldRender.fogCoords;
  if (coords.size() < count * 2) coords.resize(count * 2);
  return coords.data();
}

// Whether the driver would draw nothing of the face: it lies wholly outside
// the view, or it is flat and the eye is clearly on the side that `cull`
// (GL_FRONT, GL_BACK or 0 for none) takes away. Front faces are
// counter-clockwise on the screen, which is the side the plane's normal
// faces. The margin covers how far a triangle may stray from the plane.
bool FaceHidden(int32_t f, GLenum cull) {
  if (!CullHiddenFaces) return false;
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

// ---- fog batches ---------------------------------------------------------------------------

// The fog pass over several faces of one fog volume at once: their vertices
// (not unrolled) go into the scratch with the fog colours.
void DrawFogBatch(const TQuake3BSP& level, const TFogVolume& volume, const int32_t* faces,
                  uint32_t faceCount) {
  if (faceCount == 0) return;
  size_t vertexTotal = 0;
  for (uint32_t k = 0; k < faceCount; ++k)
    if (buffers.faceIndexCount[static_cast<size_t>(faces[k])] > 0)
      vertexTotal += static_cast<size_t>(FaceAt(level, faces[k]).vertexCount);
  if (vertexTotal == 0) return;
  if (FaceVertexScratch().size() < vertexTotal) FaceVertexScratch().resize(vertexTotal);
  if (StageColourBuffer().size() < vertexTotal * 4) StageColourBuffer().resize(vertexTotal * 4);
  clientIndices.clear();
  uint32_t base = 0;
  for (uint32_t k = 0; k < faceCount; ++k) {
    const int32_t f = faces[k];
    const uint32_t count = buffers.faceIndexCount[static_cast<size_t>(f)];
    if (count == 0) continue;
    const TBSPFace& face = FaceAt(level, f);
    std::copy_n(level.vertices.begin() + face.firstVertex, face.vertexCount,
                FaceVertexScratch().begin() + base);
    const uint32_t first = buffers.faceFirstIndex[static_cast<size_t>(f)];
    for (uint32_t i = 0; i < count; ++i)
      clientIndices.push_back(buffers.indices[first + i] - static_cast<uint32_t>(face.firstVertex) +
                              base);
    base += static_cast<uint32_t>(face.vertexCount);
  }
  UseClientArrays(FaceVertexScratch().data());
  DrawFogTriangles(volume, FaceVertexScratch().data(), static_cast<int32_t>(vertexTotal),
                   clientIndices.data(), static_cast<int32_t>(clientIndices.size()),
                   FogCoords(vertexTotal));
}

// The fog pass over the unrolled scratch of a shader batch (its deformed
// triangles).
void DrawScratchFog(const TFogVolume& volume, int32_t count) {
  UseClientArrays(FaceVertexScratch().data());
  DrawFogTriangles(volume, FaceVertexScratch().data(), count, nullptr, 0,
                   FogCoords(static_cast<size_t>(count)));
}

// ---- batches of plain faces -------------------------------------------------------------------

uint32_t GLTextureOfInfo(const TQuake3BSP& level, int32_t texture) {
  if (level.textures.empty()) return static_cast<uint32_t>(texture);
  if (texture < 0 || static_cast<size_t>(texture) >= level.textures.size()) return 0;
  return level.textures[static_cast<size_t>(texture)].texture;
}

// Counts the saved binds of faces bound in list order, as BindSurfaceTextures
// does face by face, and leaves LastBoundTexture at the last one.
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
  if (FrameVars.multiTexture && glActiveTexture) {
    glActiveTexture(GL_TEXTURE1);
    if (lightmap >= 0 && static_cast<size_t>(lightmap) < level.lightmaps.size() &&
        FrameVars.renderLightmap) {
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

// Texture on unit 0 and lightmap on unit 1 for a batch of plain faces.
void BindPlainTextures(const TQuake3BSP& level, int32_t texture, int32_t lightmap) {
  if (World().wireframe) return;
  BindLightmapUnit(level, lightmap);
  glBindTexture(GL_TEXTURE_2D, GLTextureOfInfo(level, texture));
}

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
    if (leaveMovers && FrameVars.drawEOs &&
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

// ---- shader batches -----------------------------------------------------------------------

enum class TColourSource { kWhite, kConstant, kVertex };

// The colour a stage gets on the faces of a batch: none (white) unless it
// has an rgbGen (or lights itself, StageDefaultsToIdentityLight) or the
// faces carry vertex colours (meshes).
TColourSource StageColours(const TShader& shader, const TLayer& layer, bool mesh, double t,
                           std::array<uint8_t, 4>& constant) {
  constant = {255, 255, 255, 255};
  if (!StageHasOwnColour(layer) && !mesh) return TColourSource::kWhite;
  if (ConstantStageColour(shader, layer, TStageVariant::kLevelFace, t, constant))
    return TColourSource::kConstant;
  return TColourSource::kVertex;
}

bool DeformsVertices(const TShader& shader) {
  return std::any_of(shader.Deforms.begin(), shader.Deforms.end(), [](const TDeform& d) {
    return d.Kind >= kDeformWave && d.Kind <= kDeformMove;
  });
}

// A stage that needs nothing per vertex but what the level's buffers hold:
// its coordinates are the texture or lightmap coordinates under an affine
// texture matrix, its colour constant or the vertex colours unclamped.
bool StageIsStatic(const TShader& shader, const TLayer& layer, TColourSource colours) {
  if (!layer.LightmapStage && (layer.TcGen == kTcGenEnvironment || !TcModsAreAffine(layer)))
    return false;
  // Vertex colours under a stage's own alpha are made per vertex.
  return !((shader.NonOpaque || layer.HasAlphaGen) && colours == TColourSource::kVertex);
}

// The texture of a stage for the batch; false when the stage is not drawn.
bool StageTexture(const TQuake3BSP& level, const TBatch& batch, const TLayer& layer,
                  uint32_t& texture) {
  if (layer.LightmapStage) {
    if (!FrameVars.renderLightmap || !FrameVars.multiTexture || batch.lightmap < 0 ||
        static_cast<size_t>(batch.lightmap) >= level.lightmaps.size())
      return false;
    texture = level.lightmaps[static_cast<size_t>(batch.lightmap)];
    return true;
  }
  texture = FaceStageTexture(layer, batch.dynamic);
  return true;
}

bool ModulateAddAvailable() {
  if (WorldRender.modulateAdd < 0)
    WorldRender.modulateAdd = gl::GLHas("GL_ATI_texture_env_combine3") ? 1 : 0;
  return WorldRender.modulateAdd == 1;
}

bool IsWhite(const std::array<uint8_t, 4>& c) { return c[0] == 255 && c[1] == 255 && c[2] == 255; }

// A stage whose colour changes nothing: white and opaque.
bool Untinted(TColourSource colours, const std::array<uint8_t, 4>& constant) {
  return colours == TColourSource::kWhite ||
         (colours == TColourSource::kConstant && IsWhite(constant) && constant[3] == 255);
}

// Texture environment of a unit that mixes the texture over what the units
// below made, by the texture's alpha (alpha mixed the same way), and back.
void SetMixByAlpha(bool on) {
  glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, on ? GL_COMBINE : GL_MODULATE);
  glTexEnvi(GL_TEXTURE_ENV, GL_COMBINE_RGB, on ? GL_INTERPOLATE : GL_MODULATE);
  glTexEnvi(GL_TEXTURE_ENV, GL_COMBINE_ALPHA, on ? GL_INTERPOLATE : GL_MODULATE);
  glTexEnvi(GL_TEXTURE_ENV, GL_SOURCE2_RGB, on ? GL_TEXTURE : GL_CONSTANT);
  glTexEnvi(GL_TEXTURE_ENV, GL_SOURCE2_ALPHA, on ? GL_TEXTURE : GL_CONSTANT);
}

// A unit that adds texture times `colour` to what the units below made
// (texture times the environment colour plus the previous result), and back.
void SetAdd(bool on, const std::array<uint8_t, 4>& colour) {
  const GLfloat rgba[4] = {colour[0] / 255.0f, colour[1] / 255.0f, colour[2] / 255.0f,
                           colour[3] / 255.0f};
  const GLfloat none[4] = {0.0f, 0.0f, 0.0f, 0.0f};
  glTexEnvfv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_COLOR, on ? rgba : none);
  glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, on ? GL_COMBINE : GL_MODULATE);
  glTexEnvi(GL_TEXTURE_ENV, GL_COMBINE_RGB, on ? GL_MODULATE_ADD_ATI : GL_MODULATE);
  glTexEnvi(GL_TEXTURE_ENV, GL_COMBINE_ALPHA, on ? GL_MODULATE_ADD_ATI : GL_MODULATE);
  glTexEnvi(GL_TEXTURE_ENV, GL_OPERAND2_RGB, on ? GL_SRC_COLOR : GL_SRC_ALPHA);
}

}  // namespace

TFold FoldOf(const TLayer& layer) {
  if (!layer.Blend || layer.AlphaTest) return TFold::kNone;
  if (layer.BlendSrc == GL_ONE && layer.BlendDst == GL_ONE)
    return ModulateAddAvailable() ? TFold::kAdd : TFold::kNone;
  if (layer.BlendSrc == GL_SRC_ALPHA && layer.BlendDst == GL_ONE_MINUS_SRC_ALPHA)
    return TFold::kMixByAlpha;
  if ((layer.BlendSrc == GL_DST_COLOR && layer.BlendDst == GL_ZERO) ||
      (layer.BlendSrc == GL_ZERO && layer.BlendDst == GL_SRC_COLOR))
    return TFold::kModulate;
  if ((layer.BlendSrc == GL_DST_COLOR && layer.BlendDst == GL_SRC_COLOR) ||
      (layer.BlendSrc == GL_SRC_COLOR && layer.BlendDst == GL_DST_COLOR))
    return TFold::kModulateTwice;
  return TFold::kNone;
}

int32_t FoldUnits() {
  int32_t& units = WorldRender.maxFoldUnits;
  if (units < 0) {
    GLint count = 1;
    glGetIntegerv(GL_MAX_TEXTURE_UNITS, &count);
    units = std::clamp<int32_t>(count, 1, 4);
  }
  return units;
}

void SetFoldEnvironment(TFold fold, const std::array<uint8_t, 4>& addColour, bool on) {
  if (fold == TFold::kModulateTwice) {
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, on ? GL_COMBINE : GL_MODULATE);
    if (on) glTexEnvi(GL_TEXTURE_ENV, GL_COMBINE_RGB, GL_MODULATE);
    glTexEnvf(GL_TEXTURE_ENV, GL_RGB_SCALE, on ? 2.0f : 1.0f);
  } else if (fold == TFold::kMixByAlpha) {
    SetMixByAlpha(on);
  } else if (fold == TFold::kAdd) {
    SetAdd(on, addColour);
  }
}

namespace {

TUnit UnitOf(const TLayer& layer, uint32_t texture, double t) {
  TUnit unit;
  unit.texture = texture;
  unit.lightmapCoords = layer.LightmapStage || layer.TcGen == kTcGenLightmap;
  unit.matrix = !layer.LightmapStage && !layer.TcMods.empty();
  if (unit.matrix) unit.textureMatrix = StageTextureMatrix(layer, t);
  unit.clamp = layer.Clamp;
  unit.fold = FoldOf(layer);
  return unit;
}

// Draws a static pass from the level's buffers: unit 0 is the stage
// `stage`, further units are the filter stages folded onto it (the product
// of the textures is what the separate passes leave in the frame buffer).
void DrawStaticPass(const TShader& shader, int32_t stage, const TBatch& batch,
                    const std::vector<TUnit>& units, TColourSource colours,
                    const std::array<uint8_t, 4>& constant) {
  UseLevelArrays();
  const TUnit& first = units.front();
  glTexCoordPointer(2, GL_FLOAT, kVertexStride,
                    LevelField(first.lightmapCoords ? kLightmapOffset : kTexCoordOffset));
  if (first.matrix) SetTextureMatrix(first.textureMatrix.data());
  if (colours == TColourSource::kVertex)
    glEnableClientState(GL_COLOR_ARRAY);
  else if (colours == TColourSource::kConstant)
    glColor4ub(constant[0], constant[1], constant[2], constant[3]);
  glEnable(GL_TEXTURE_2D);
  glBindTexture(GL_TEXTURE_2D, first.texture);
  ApplyStageState(shader, stage);
  // A white stage takes its texture as it is (see DrawPlainFaces).
  if (colours == TColourSource::kWhite) glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
  for (size_t u = 1; u < units.size(); ++u) {
    const TUnit& unit = units[u];
    glActiveTexture(static_cast<GLenum>(GL_TEXTURE0 + u));
    glEnable(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, unit.texture);
    const GLint wrap = unit.clamp ? GL_CLAMP : GL_REPEAT;
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, wrap);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, wrap);
    SetFoldEnvironment(unit.fold, unit.addColour, true);
    if (unit.matrix) SetTextureMatrix(unit.textureMatrix.data());
    glClientActiveTexture(static_cast<GLenum>(GL_TEXTURE0 + u));
    glTexCoordPointer(2, GL_FLOAT, kVertexStride,
                      LevelField(unit.lightmapCoords ? kLightmapOffset : kTexCoordOffset));
    glEnableClientState(GL_TEXTURE_COORD_ARRAY);
  }
  glActiveTexture(GL_TEXTURE0);
  glClientActiveTexture(GL_TEXTURE0);
  DrawBatchElements(batch);
  for (size_t u = 1; u < units.size(); ++u) {
    glActiveTexture(static_cast<GLenum>(GL_TEXTURE0 + u));
    if (units[u].matrix) SetTextureMatrix(nullptr);
    SetFoldEnvironment(units[u].fold, units[u].addColour, false);
    glDisable(GL_TEXTURE_2D);
    glClientActiveTexture(static_cast<GLenum>(GL_TEXTURE0 + u));
    if (u == 1) glTexCoordPointer(2, GL_FLOAT, kVertexStride, LevelField(kLightmapOffset));
    glDisableClientState(GL_TEXTURE_COORD_ARRAY);
  }
  glActiveTexture(GL_TEXTURE0);
  glClientActiveTexture(GL_TEXTURE0);
  if (first.matrix) SetTextureMatrix(nullptr);
  if (colours != TColourSource::kWhite) {
    glDisableClientState(GL_COLOR_ARRAY);
    glColor4ub(255, 255, 255, 255);
  } else {
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
  }
}

// Unrolls the batch's faces into the scratch (one vertex per index) and
// deforms them; returns the vertex count.
int32_t UnrollBatch(const TQuake3BSP& level, const TShader& shader, const TBatch& batch, double t) {
  size_t count = 0;
  for (uint32_t k = 0; k < batch.faceCount; ++k)
    count += buffers.faceIndexCount[static_cast<size_t>(batchFaces[batch.firstFace + k])];
  if (FaceVertexScratch().size() < count) FaceVertexScratch().resize(count);
  if (StageTexCoordBuffer().size() < count * 2) StageTexCoordBuffer().resize(count * 2);
  if (StageColourBuffer().size() < count * 4) StageColourBuffer().resize(count * 4);
  size_t n = 0;
  for (uint32_t k = 0; k < batch.faceCount; ++k) {
    const auto f = static_cast<size_t>(batchFaces[batch.firstFace + k]);
    const uint32_t first = buffers.faceFirstIndex[f];
    for (uint32_t i = 0; i < buffers.faceIndexCount[f]; ++i)
      FaceVertexScratch()[n++] = level.vertices[buffers.indices[first + i]];
  }
  DeformVertices(shader, FaceVertexScratch().data(), static_cast<int32_t>(count), t);
  return static_cast<int32_t>(count);
}

// A stage computed per vertex on the unrolled scratch.
void DrawScratchStage(TShader& shader, int32_t stage, const TBatch& batch, uint32_t texture,
                      int32_t count, double t, const float* fogCoords) {
  const TLayer& layer = shader.Layers[static_cast<size_t>(stage)];
  TBSPVertex* scratch = FaceVertexScratch().data();
  UseClientArrays(scratch);
  ComputeStageTexCoords(shader, stage, scratch, count, TStageVariant::kLevelFace, t,
                        ShaderRender().renderEye, StageTexCoordBuffer().data(), 2 * sizeof(float));
  if (layer.LightmapStage)
    glTexCoordPointer(2, GL_FLOAT, kVertexStride, &scratch[0].lightmapCoord);
  else
    glTexCoordPointer(2, GL_FLOAT, 0, StageTexCoordBuffer().data());
  DrawStageTriangles(shader, stage, scratch, count, StageHasOwnColour(layer) || batch.mesh, texture,
                     t, fogCoords);
}

// Every stage of one shader over the faces of a batch, then their fog.
void DrawShaderBatch(const TQuake3BSP& level, const TBatch& batch, double t) {
  TShader& shader = LevelShaders()->Items(batch.shader);
  if (shader.Cull != 0)
    SetGLState(TGLState().Cull(true).CullFace(static_cast<uint32_t>(shader.Cull)));
  else
    SetGLState(TGLState().Cull(false));
  const bool perVertexGeometry = DeformsVertices(shader);
  const bool canFold = FrameVars.multiTexture && glActiveTexture && glClientActiveTexture;
  const bool levelFog = canFold && glIsEnabled(GL_FOG);
  // In a fog volume, blended stages of a blended shader fade per vertex.
  const TFogVolume* fog = FogVolumeFor(level, batch.effect);
  const auto fades = [&](const TLayer& stage) {
    return fog && FogAdjustOf(shader, stage) != TFogAdjust::kNone;
  };
  int32_t unrolled = -1;
  const float* fogCoords = nullptr;
  const auto stages = static_cast<int32_t>(shader.Layers.size());
  for (int32_t i = 0; i < stages; ++i) {
    TLayer& layer = shader.Layers[static_cast<size_t>(i)];
    layer.CurrentFrame = AnimationFrameAt(layer, t);
    uint32_t texture = 0;
    if (!StageTexture(level, batch, layer, texture)) continue;
    std::array<uint8_t, 4> constant{};
    const TColourSource colours = StageColours(shader, layer, batch.mesh, t, constant);
    if (perVertexGeometry || !StageIsStatic(shader, layer, colours) || fades(layer)) {
      if (unrolled < 0) unrolled = UnrollBatch(level, shader, batch, t);
      if (fades(layer) && !fogCoords) {
        float* coords = FogCoords(static_cast<size_t>(unrolled));
        ComputeFogTexCoords(*fog, FogRender().view, FaceVertexScratch().data(), unrolled, coords);
        fogCoords = coords;
      }
      DrawScratchStage(shader, i, batch, texture, unrolled, t, fades(layer) ? fogCoords : nullptr);
      continue;
    }
    // Filter, alpha-blended and additive stages after an opaque stage fold
    // onto further texture units of the same pass, as long as at most one
    // of them takes vertex colours and the others are white or constant.
    // The pass's colour is applied on the first unit, so once a unit has
    // mixed or added every later stage must be untinted (neither commutes
    // with a colour); a mixing stage must be untinted itself, an adding one
    // brings its constant colour on its own unit.
    std::vector<TUnit>& units = foldUnits;
    units.assign(1, UnitOf(layer, texture, t));
    int32_t vertexSources = colours == TColourSource::kVertex ? 1 : 0;
    bool tinted = colours == TColourSource::kConstant && !IsWhite(constant);
    std::array<uint8_t, 4> product = constant;
    int32_t last = i;
    bool mixed = false;
    if (canFold && !layer.Blend && !layer.AlphaTest) {
      for (int32_t j = i + 1; j < stages && static_cast<int32_t>(units.size()) < FoldUnits(); ++j) {
        TLayer& next = shader.Layers[static_cast<size_t>(j)];
        if (FoldOf(next) == TFold::kNone || next.DepthFunc != layer.DepthFunc || fades(next)) break;
        next.CurrentFrame = AnimationFrameAt(next, t);
        std::array<uint8_t, 4> nextConstant{};
        const TColourSource nextColours = StageColours(shader, next, batch.mesh, t, nextConstant);
        if (!StageIsStatic(shader, next, nextColours)) break;
        uint32_t nextTexture = 0;
        if (!StageTexture(level, batch, next, nextTexture)) {
          last = j;  // a lightmap stage that is not drawn: nothing to fold
          continue;
        }
        const TFold fold = FoldOf(next);
        if (fold == TFold::kAdd) {
          // The level's fog colours every fragment of a separate additive
          // pass before it is added, so that pass adds fog too; folded, the
          // sum is fogged once. Kept apart under fog for the same picture.
          if (levelFog || nextColours == TColourSource::kVertex ||
              (mixed && !Untinted(nextColours, nextConstant)))
            break;
          units.push_back(UnitOf(next, nextTexture, t));
          units.back().addColour = nextConstant;
          mixed = true;
          last = j;
          continue;
        }
        const bool mixes = fold == TFold::kMixByAlpha;
        if ((mixes || mixed) && !Untinted(nextColours, nextConstant)) break;
        mixed = mixed || mixes;
        const int32_t sources = vertexSources + (nextColours == TColourSource::kVertex ? 1 : 0);
        const bool nextTinted = nextColours == TColourSource::kConstant && !IsWhite(nextConstant);
        if (sources > 1 || (sources == 1 && (tinted || nextTinted))) break;
        vertexSources = sources;
        tinted = tinted || nextTinted;
        for (size_t c = 0; c < 4; ++c)
          product[c] = static_cast<uint8_t>((product[c] * nextConstant[c] + 127) / 255);
        units.push_back(UnitOf(next, nextTexture, t));
        last = j;
      }
    }
    TColourSource combined = colours;
    if (units.size() > 1)
      combined = vertexSources > 0                               ? TColourSource::kVertex
                 : tinted || colours == TColourSource::kConstant ? TColourSource::kConstant
                                                                 : TColourSource::kWhite;
    DrawStaticPass(shader, i, batch, units, combined, units.size() > 1 ? product : constant);
    i = units.size() > 1 ? last : i;
  }
  ResetSurfaceState();
  if (fog && !shader.PolygonOffset && FogPassOf(shader)) {
    if (unrolled >= 0 || perVertexGeometry) {
      if (unrolled < 0) unrolled = UnrollBatch(level, shader, batch, t);
      DrawScratchFog(*fog, unrolled);
    } else {
      DrawFogBatch(level, *fog, &batchFaces[batch.firstFace], batch.faceCount);
    }
    ResetSurfaceState();
    if (FrameVars.multiTexture) SetUnitOneTexture(false);
    glEnable(GL_TEXTURE_2D);
  }
  const GLenum error = glGetError();
  if (error == GL_NO_ERROR) {
    NoteShaderDrawn(batch.shader);
    return;
  }
  if (!LogHasConsole()) return;
  const std::string last = LevelShaders()->Valid(ShaderRender().lastShaderId)
                               ? LevelShaders()->Items(ShaderRender().lastShaderId).Name
                               : std::string();
  PrintOnce("world", "RenderSurfaceShader Error: " + GLErrorText(error) + " Face:" +
                         std::to_string(batchFaces[batch.firstFace]) + " Shader: " + shader.Name +
                         " ShaderID: " + std::to_string(batch.shader) + " LastShader: " + last);
}

// Whether the order of this shader's faces changes the picture: blended
// first stages, two-sided faces and fog volumes are drawn back to front.
bool DrawnInOrder(const TShader& shader) {
  return shader.Fog || shader.FirstStageBlends || shader.Cull == 0;
}

TBatch ShaderBatchOf(const TQuake3BSP& level, int32_t face, int32_t shader) {
  const TBSPFace& f = FaceAt(level, face);
  TBatch batch;
  batch.shader = shader;
  batch.lightmap = f.lightmap;
  batch.effect = f.effect;
  batch.dynamic = DynamicTextureOf(level, face);
  batch.mesh = f.type == kFaceMesh;
  return batch;
}

bool SameState(const TBatch& a, const TBatch& b) {
  return a.shader == b.shader && a.lightmap == b.lightmap && a.effect == b.effect &&
         a.dynamic == b.dynamic && a.mesh == b.mesh;
}

void AddToBatches(const TQuake3BSP& level, int32_t face, int32_t shader, bool mayMerge) {
  const TBatch batch = ShaderBatchOf(level, face, shader);
  if (!mayMerge || batches.empty() || !SameState(batches.back(), batch)) {
    batches.push_back(batch);
    batches.back().firstFace = static_cast<uint32_t>(batchFaces.size());
  }
  batchFaces.push_back(face);
  ++batches.back().faceCount;
}

// The shader list: sorted by key (back to front); the faces whose order
// does not matter are then regrouped by state and drawn first, decals last
// among them; the rest follow in list order.
void DrawShaderFaces(const TQuake3BSP& level) {
  TFaceListEntry* entries = ShaderFaces.data();
  const auto count = static_cast<uint32_t>(ShaderFaceCount);
  QuickSort(
      count,
      [&](uint32_t i, uint32_t j) {
        return entries[i].key < entries[j].key ? -1 : entries[i].key > entries[j].key ? 1 : 0;
      },
      [&](uint32_t i, uint32_t j) { std::swap(entries[i], entries[j]); });
  CountFacesDrawn(static_cast<int32_t>(count));

  // Movers' faces go to the mover-face renderer; the rest split into the
  // free and the ordered part, each keeping the key order.
  std::vector<TFaceListEntry>& ordered = orderedFaces;
  ordered.clear();
  uint32_t freeCount = 0;
  for (uint32_t i = 0; i < count; ++i) {
    const int32_t f = entries[i].face;
    if (FrameVars.drawEOs && static_cast<size_t>(f) < level.faceEntityObject.size() &&
        level.faceEntityObject[static_cast<size_t>(f)] >= 0)
      continue;
    const int32_t s = ShaderOfTexture(level, FaceAt(level, f).texture);
    if (s < 0) continue;
    if (DrawnInOrder(LevelShaders()->Items(s)))
      ordered.push_back(entries[i]);
    else
      entries[freeCount++] = entries[i];
  }
  QuickSort(
      freeCount,
      [&](uint32_t i, uint32_t j) {
        const TFaceListEntry& a = entries[i];
        const TFaceListEntry& b = entries[j];
        const int32_t sa = ShaderOfTexture(level, FaceAt(level, a.face).texture);
        const int32_t sb = ShaderOfTexture(level, FaceAt(level, b.face).texture);
        const bool da = LevelShaders()->Items(sa).PolygonOffset;
        const bool db = LevelShaders()->Items(sb).PolygonOffset;
        if (da != db) return da ? 1 : -1;
        if (sa != sb) return sa < sb ? -1 : 1;
        const TBatch ba = ShaderBatchOf(level, a.face, sa), bb = ShaderBatchOf(level, b.face, sb);
        if (ba.lightmap != bb.lightmap) return ba.lightmap < bb.lightmap ? -1 : 1;
        if (ba.effect != bb.effect) return ba.effect < bb.effect ? -1 : 1;
        if (ba.dynamic != bb.dynamic) return ba.dynamic < bb.dynamic ? -1 : 1;
        if (ba.mesh != bb.mesh) return ba.mesh ? 1 : -1;
        if (a.key != b.key) return a.key > b.key ? -1 : 1;  // nearest first
        return 0;
      },
      [&](uint32_t i, uint32_t j) { std::swap(entries[i], entries[j]); });

  batches.clear();
  batchFaces.clear();
  streamIndices.clear();
  for (uint32_t i = 0; i < freeCount; ++i)
    AddToBatches(level, entries[i].face,
                 ShaderOfTexture(level, FaceAt(level, entries[i].face).texture), true);
  const size_t freeBatches = batches.size();
  for (const TFaceListEntry& entry : ordered) {
    const int32_t s = ShaderOfTexture(level, FaceAt(level, entry.face).texture);
    const TShader& shader = LevelShaders()->Items(s);
    // A run of faces of a one-stage shader without fog draws the same in
    // one call as face by face.
    const bool onePass =
        shader.Layers.size() == 1 &&
        (shader.PolygonOffset || !FogDrawnFor(level, FaceAt(level, entry.face).effect));
    AddToBatches(level, entry.face, s, onePass && batches.size() > freeBatches);
  }
  for (TBatch& batch : batches) {
    const TShader& shader = LevelShaders()->Items(batch.shader);
    FillBatchIndices(level, batch, DeformsVertices(shader) ? 0 : static_cast<GLenum>(shader.Cull));
  }
  UseLevelArrays();
  UploadStream();
  const double t = ShaderClock();
  for (const TBatch& batch : batches) DrawShaderBatch(level, batch, t);
}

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
    return FrameVars.renderLightmap && FrameVars.multiTexture && face.lightmap >= 0 &&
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

void DrawDepthPrepass(const TQuake3BSP& level) {
  // Batched by the face each culls.
  std::vector<TFaceListEntry>& list = orderedFaces;
  list.clear();
  for (int32_t i = 0; i < ShaderFaceCount; ++i) {
    const TFaceListEntry& entry = ShaderFaces[static_cast<size_t>(i)];
    const int32_t f = entry.face;
    if (FrameVars.drawEOs && static_cast<size_t>(f) < level.faceEntityObject.size() &&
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

// ---- movers -----------------------------------------------------------------------------------

// The faces of the frame's movers, each through its model matrix: the plain
// ones as world faces, then those with a shader stage by stage. Faces the
// world pass would leave out (billboards, sky, nodraw) are left out here too.
void DrawMovers(TQuake3BSP& level, bool plain, bool shaded) {
  if (!FrameVars.drawEOs) return;
  moverDraws.clear();
  WorldHost().MoverDraws(ShaderRender().renderEye, moverDraws);
  for (int pass = 0; pass < 2; ++pass) {
    if ((pass == 0 && !plain) || (pass == 1 && !shaded)) continue;
    if (pass == 0) SetUnitOneCoordArray(true);
    for (const TMoverDraw& mover : moverDraws) {
      bool pushed = false;
      for (int32_t f = mover.firstFace; f < mover.firstFace + mover.faceCount; ++f) {
        if (f < 0 || static_cast<size_t>(f) >= level.faces.size()) continue;
        const TBSPFace& face = level.faces[static_cast<size_t>(f)];
        if (face.type == kFaceBillboard || CompiledNoDraw(level, face.texture)) continue;
        const int32_t s = FrameVars.simpleRender ? -1 : ShaderOfTexture(level, face.texture);
        if ((s >= 0) != (pass == 1)) continue;
        if (s >= 0) {
          const TShader& shader = LevelShaders()->Items(s);
          if ((shader.SurfaceFlags & kNoDrawFlag) || shader.Sky) continue;
        }
        if (!pushed) {
          glPushMatrix();
          glMultMatrixf(mover.matrix);
          pushed = true;
        }
        if (s < 0) {
          RenderSurface(f);
          SetUnitOneTexture(false);
        } else {
          RenderSurfaceShader(f, s);
        }
        CountFacesDrawn();
      }
      if (pushed) glPopMatrix();
    }
    if (pass == 0) SetUnitOneCoordArray(false);
  }
  arrays = TArrays::kNone;
}

// ---- collection ---------------------------------------------------------------------------

// Puts face f into the opaque or the shader list (or leaves it out), once
// per frame.
void CollectFace(TQuake3BSP& level, int32_t f, bool withoutLeafs) {
  const auto index = static_cast<size_t>(f);
  const TBSPFace& face = level.faces[index];
  if (level.faceDrawn[index] || CompiledNoDraw(level, face.texture)) return;
  const float key = -Vec3Distance(ShaderRender().renderEye, level.faceCentres[index]);
  int32_t s = -1;
  if (!withoutLeafs || (face.texture > 0 && TextureState().loadCount != 0))
    s = ShaderOfTexture(level, face.texture);
  if (s < 0) {
    OpaqueFaces[static_cast<size_t>(OpaqueFaceCount++)] = {f, key, face.texture};
    level.faceDrawn[index] = 1;
    return;
  }
  const TShader& shader = LevelShaders()->Items(s);
  if (shader.Sky) {
    WorldRender.skyFaces.push_back(f);
    level.faceDrawn[index] = 1;
    return;
  }
  if (shader.SurfaceFlags & kNoDrawFlag) return;
  float shaderKey = key;
  if (shader.Fog || shader.FirstStageBlends || shader.Cull == 0) shaderKey += kLateShaderBias;
  if (shader.PolygonOffset && !shader.Fog) shaderKey += kDecalBias;
  ShaderFaces[static_cast<size_t>(ShaderFaceCount++)] = {f, shaderKey, face.texture};
  level.faceDrawn[index] = 1;
}

bool LeafVisible(const TQuake3BSP& level, size_t l, int32_t cameraCluster) {
  const TBSPLeaf& leaf = level.leafs[l];
  if (l < level.leafHasBrushModelFace.size() && level.leafHasBrushModelFace[l]) return false;
  if (!IsClusterVisible(cameraCluster, leaf.cluster)) return false;
  return BoxInFrustum(frustum, static_cast<float>(leaf.mins[0]), static_cast<float>(leaf.mins[1]),
                      static_cast<float>(leaf.mins[2]), static_cast<float>(leaf.maxs[0]),
                      static_cast<float>(leaf.maxs[1]), static_cast<float>(leaf.maxs[2]));
}

void RenderSimple(TQuake3BSP& level, int32_t cameraCluster) {
  simpleList.clear();
  SetUnitOneCoordArray(true);
  for (size_t l = level.leafs.size(); l-- > 0;) {
    if (!LeafVisible(level, l, cameraCluster)) continue;
    const TBSPLeaf& leaf = level.leafs[l];
    for (int32_t k = leaf.leafFaceCount; k-- > 0;) {
      const int32_t f = level.leafFaces[static_cast<size_t>(leaf.firstLeafFace + k)];
      const auto index = static_cast<size_t>(f);
      if (level.faces[index].type == kFaceBillboard || level.faceDrawn[index] ||
          CompiledNoDraw(level, level.faces[index].texture))
        continue;
      level.faceDrawn[index] = 1;
      simpleList.push_back({f, 0.0f, level.faces[index].texture});
      CountFacesDrawn();
    }
  }
  if (PerFaceRendering) {
    for (const TFaceListEntry& entry : simpleList) RenderSurface(entry.face);
    SetUnitOneCoordArray(false);
    return;
  }
  // The binds are counted in the order the faces are met; the drawing
  // groups them by texture and lightmap.
  CountBinds(level, simpleList.data(), static_cast<uint32_t>(simpleList.size()));
  SortPlainFaces(simpleList.data(), static_cast<uint32_t>(simpleList.size()), level);
  DrawPlainFaces(level, simpleList.data(), static_cast<uint32_t>(simpleList.size()), false);
  SetUnitOneCoordArray(false);
  DrawMovers(level, true, false);
}

// The lists drawn face by face in the order of the design, through the
// per-face operations; the reference the batched drawing is compared with.
void DrawMirrorPicture(const TQuake3BSP& level);

void RenderListsPerFace(TQuake3BSP& level) {
  SetUnitOneCoordArray(true);
  TFaceListEntry* opaque = OpaqueFaces.data();
  const auto opaqueCount = static_cast<uint32_t>(OpaqueFaceCount);
  const auto byKey = [](TFaceListEntry* e) {
    return [e](uint32_t i, uint32_t j) {
      return e[i].key < e[j].key ? -1 : e[i].key > e[j].key ? 1 : 0;
    };
  };
  const auto swapIn = [](TFaceListEntry* e) {
    return [e](uint32_t i, uint32_t j) { std::swap(e[i], e[j]); };
  };
  QuickSort(opaqueCount, byKey(opaque), swapIn(opaque));
  QuickSort(
      opaqueCount,
      [opaque](uint32_t i, uint32_t j) {
        const auto a = static_cast<uint32_t>(opaque[i].texture),
                   b = static_cast<uint32_t>(opaque[j].texture);
        return a < b ? -1 : a > b ? 1 : 0;
      },
      swapIn(opaque));
  for (uint32_t i = 0; i < opaqueCount; ++i) {
    RenderSurface(opaque[i].face);
    SetUnitOneTexture(false);
    CountFacesDrawn();
  }
  DrawMovers(level, true, true);
  SetUnitOneCoordArray(true);
  if (level.skyShader != -1 && FrameVars.renderSky) RenderSky();
  if (FrameVars.multiTexture) {
    SetUnitOneCoordArray(false);
    SetUnitOneTexture(false);
  }
  DrawMirrorPicture(level);
  TFaceListEntry* shaded = ShaderFaces.data();
  const auto shaderCount = static_cast<uint32_t>(ShaderFaceCount);
  QuickSort(shaderCount, byKey(shaded), swapIn(shaded));
  for (uint32_t i = 0; i < shaderCount; ++i) {
    const int32_t s = ShaderOfTexture(level, FaceAt(level, shaded[i].face).texture);
    if (s >= 0) RenderSurfaceShader(shaded[i].face, s);
    CountFacesDrawn();
  }
  SetUnitOneCoordArray(false);
  arrays = TArrays::kNone;
}

// The window rectangle that holds the frame's sky faces: the sky shows
// only through them (they are never drawn, so nothing else leaves those
// pixels at the cleared depth). Each face's box is cut at the eye's plane
// and projected; a face whose shape is unknown gives the whole view.
TSkyArea SkyAreaOfFaces() {
  TSkyArea area;
  if (World().wireframe) return area;  // the sky shows between the lines everywhere
  const float* m = frustum.clip;
  float minX = 1.0f, minY = 1.0f, maxX = -1.0f, maxY = -1.0f;
  const auto include = [&](const std::array<float, 4>& c) {
    minX = std::min(minX, c[0] / c[3]);
    maxX = std::max(maxX, c[0] / c[3]);
    minY = std::min(minY, c[1] / c[3]);
    maxY = std::max(maxY, c[1] / c[3]);
  };
  // Points nearer to the eye's plane than this are clipped by the near
  // plane anyway; keeping them only widens the rectangle.
  constexpr float kInFront = 1e-3f;
  for (const int32_t f : WorldRender.skyFaces) {
    const auto index = static_cast<size_t>(f);
    if (index >= buffers.faceShapes.size() || buffers.faceIndexCount[index] == 0) return area;
    const TFaceShape& shape = buffers.faceShapes[index];
    std::array<std::array<float, 4>, 8> clip;
    for (size_t k = 0; k < 8; ++k) {
      const float x = k & 1 ? shape.maxs.x : shape.mins.x;
      const float y = k & 2 ? shape.maxs.y : shape.mins.y;
      const float z = k & 4 ? shape.maxs.z : shape.mins.z;
      for (size_t r = 0; r < 4; ++r)
        clip[k][r] = m[r] * x + m[4 + r] * y + m[8 + r] * z + m[12 + r];
      if (clip[k][3] >= kInFront) include(clip[k]);
    }
    for (size_t k = 0; k < 8; ++k) {
      for (const size_t bit : {1u, 2u, 4u}) {
        if (k & bit) continue;
        const std::array<float, 4>& a = clip[k];
        const std::array<float, 4>& b = clip[k | bit];
        if ((a[3] >= kInFront) == (b[3] >= kInFront)) continue;
        const float u = (kInFront - a[3]) / (b[3] - a[3]);
        std::array<float, 4> cut;
        for (size_t r = 0; r < 4; ++r) cut[r] = a[r] + u * (b[r] - a[r]);
        cut[3] = kInFront;
        include(cut);
      }
    }
  }
  area.whole = false;
  if (minX >= maxX || minY >= maxY) return area;  // no sky face in front of the eye
  GLint viewport[4] = {0, 0, 0, 0};
  glGetIntegerv(GL_VIEWPORT, viewport);
  // A few pixels more than the projected bounds: rasterisation rounds.
  constexpr float kMargin = 2.0f;
  const auto window = [](float ndc, GLint origin, GLint size) {
    return static_cast<float>(origin) +
           (std::clamp(ndc, -1.0f, 1.0f) + 1.0f) * 0.5f * static_cast<float>(size);
  };
  const float x0 = std::max(std::floor(window(minX, viewport[0], viewport[2]) - kMargin),
                            static_cast<float>(viewport[0]));
  const float y0 = std::max(std::floor(window(minY, viewport[1], viewport[3]) - kMargin),
                            static_cast<float>(viewport[1]));
  const float x1 = std::min(std::ceil(window(maxX, viewport[0], viewport[2]) + kMargin),
                            static_cast<float>(viewport[0] + viewport[2]));
  const float y1 = std::min(std::ceil(window(maxY, viewport[1], viewport[3]) + kMargin),
                            static_cast<float>(viewport[1] + viewport[3]));
  area.x = static_cast<int32_t>(x0);
  area.y = static_cast<int32_t>(y0);
  area.width = std::max(0, static_cast<int32_t>(x1) - area.x);
  area.height = std::max(0, static_cast<int32_t>(y1) - area.y);
  return area;
}

void RenderNormal(TQuake3BSP& level, int32_t cameraCluster) {
  OpaqueFaceCount = 0;
  ShaderFaceCount = 0;
  WorldRender.skyFaces.clear();
  if (!level.leafs.empty()) {
    for (size_t l = level.leafs.size(); l-- > 0;) {
      if (!LeafVisible(level, l, cameraCluster)) continue;
      const TBSPLeaf& leaf = level.leafs[l];
      for (int32_t k = 0; k < leaf.leafFaceCount; ++k)
        CollectFace(level, level.leafFaces[static_cast<size_t>(leaf.firstLeafFace + k)], false);
    }
  } else {
    for (size_t f = 0; f < level.faces.size(); ++f)
      CollectFace(level, static_cast<int32_t>(f), true);
  }
  if (PerFaceRendering) {
    RenderListsPerFace(level);
    return;
  }

  SetUnitOneCoordArray(true);
  if (OpaqueFaceCount > 0) {
    TFaceListEntry* entries = OpaqueFaces.data();
    const auto count = static_cast<uint32_t>(OpaqueFaceCount);
    SortPlainFaces(entries, count, level);
    CountBinds(level, entries, count);
    DrawPlainFaces(level, entries, count, true);
    CountFacesDrawn(OpaqueFaceCount);
    SetUnitOneTexture(false);
  }
  // Movers after the opaque world, before anything that blends over them.
  SetUnitOneCoordArray(false);
  DrawMovers(level, true, true);
  if (DepthPrepass && !World().wireframe) DrawDepthPrepass(level);
  SetUnitOneCoordArray(true);
  if (level.skyShader != -1 && FrameVars.renderSky) RenderSky(SkyAreaOfFaces());
  if (FrameVars.multiTexture) {
    SetUnitOneCoordArray(false);
    SetUnitOneTexture(false);
  }
  DrawMirrorPicture(level);
  if (ShaderFaceCount > 0 && LevelShaders()) DrawShaderFaces(level);
  SetUnitOneCoordArray(false);
}

}  // namespace

// ---- face lists ------------------------------------------------------------------------------

void SizeFaceLists(size_t faceCount) {
  if (OpaqueFaces.size() < faceCount) OpaqueFaces.resize(faceCount);
  if (ShaderFaces.size() < faceCount) ShaderFaces.resize(faceCount);
}

void ClearFaceLists() {
  OpaqueFaces.clear();
  ShaderFaces.clear();
  OpaqueFaceCount = 0;
  ShaderFaceCount = 0;
}

// ---- visibility --------------------------------------------------------------------------------

int32_t FindLeaf(const Vec3& point) {
  if (!Level() || Level()->nodes.empty() || Level()->planes.empty()) return -1;
  const TQuake3BSP& level = *Level();
  int32_t index = 0;
  // Children always lie after their node, so the walk ends within the node
  // count; the bound only guards a level that broke that rule.
  for (size_t steps = 0; index >= 0 && steps <= level.nodes.size(); ++steps) {
    if (static_cast<size_t>(index) >= level.nodes.size()) return -1;
    const TBSPNode& node = level.nodes[static_cast<size_t>(index)];
    const TBSPPlane& plane = level.planes[static_cast<size_t>(node.plane)];
    index = Vec3Dot(plane.normal, point) - plane.distance >= 0.0f ? node.front : node.back;
  }
  return index < 0 ? -(index + 1) : -1;
}

bool IsClusterVisible(int32_t from, int32_t to) {
  if (!Level() || Level()->visibility.size() < 2 || from < 0) return true;
  if (to < 0) return false;
  const TQuake3BSP& level = *Level();
  const size_t byte = static_cast<size_t>(from) * static_cast<size_t>(level.bytesPerCluster) +
                      static_cast<size_t>(to / 8);
  // A cluster beyond the table is shown rather than hidden.
  if (byte >= level.visibility.size()) return true;
  return (level.visibility[byte] >> (to % 8)) & 1;
}

bool IsPointVisible(const Vec3& a, const Vec3& b) {
  if (!Level() || Level()->nodes.empty() || Level()->planes.empty()) return true;
  const auto clusterOf = [](const Vec3& p) {
    const int32_t leaf = FindLeaf(p);
    return leaf >= 0 && static_cast<size_t>(leaf) < Level()->leafs.size()
               ? Level()->leafs[static_cast<size_t>(leaf)].cluster
               : -1;
  };
  return IsClusterVisible(clusterOf(a), clusterOf(b));
}

Vec3 ViewEyePosition() {
  float m[16];
  glGetFloatv(GL_MODELVIEW_MATRIX, m);
  // The modelview is R p + T; the eye is -R^T T.
  const float tx = m[12], ty = m[13], tz = m[14];
  return {-(m[0] * tx + m[1] * ty + m[2] * tz), -(m[4] * tx + m[5] * ty + m[6] * tz),
          -(m[8] * tx + m[9] * ty + m[10] * tz)};
}

// The buffers are built on the first frame of a level, when the GL context
// is sure to be current.
void BeginWorldRenderLevel(TQuake3BSP& level) {
  buffers.ready = false;
  SizeFaceLists(level.faces.size());
}
void EndWorldRenderLevel() {
  buffers.ready = false;
  ForgetFogTexture();
}

// ---- the world pass ------------------------------------------------------------------------------

namespace {

// ---- mirrors

// The mirror the eye sees this frame, nearest first: in view, in a cluster
// visible from the eye's, with the eye in front of it. Its plane (world, y
// up, facing the eye) goes to `normal` and `distance`; -1 when none.
int32_t PickMirror(const TQuake3BSP& level, int32_t cameraCluster, Vec3& normal, float& distance) {
  int32_t best = -1;
  float bestDistance = 0.0f;
  for (size_t m = 0; m < WorldRender.mirrorFaces.size(); ++m) {
    const int32_t f = WorldRender.mirrorFaces[m];
    const TFaceShape& shape = buffers.faceShapes[static_cast<size_t>(f)];
    const std::vector<int32_t>& clusters = WorldRender.mirrorClusters[m];
    if (!std::any_of(clusters.begin(), clusters.end(),
                     [&](int32_t c) { return IsClusterVisible(cameraCluster, c); }))
      continue;
    if (!BoxInFrustum(frustum, shape.mins.x, shape.mins.y, shape.mins.z, shape.maxs.x, shape.maxs.y,
                      shape.maxs.z))
      continue;
    Vec3 n = shape.normal;
    float d = shape.distance;
    if (Vec3Dot(n, ShaderRender().renderEye) - d < 0.0f) n = n * -1.0f, d = -d;
    if (Vec3Dot(n, ShaderRender().renderEye) - d < 1.0f) continue;  // on the plane
    const float away = Vec3Distance(ShaderRender().renderEye, shape.centre);
    if (best >= 0 && away >= bestDistance) continue;
    best = f, bestDistance = away, normal = n, distance = d;
  }
  return best;
}

// Draws the world reflected in the plane (normal, distance) - what lies in
// front of the mirror, seen from the eye's image behind it - copies the
// view into the mirror texture and clears the frame again.
// The window rectangle (x, y, width, height) the face covers, from its
// vertices; the whole viewport when a vertex lies behind the eye.
std::array<GLint, 4> FaceWindowRect(const TQuake3BSP& level, int32_t f, const float* projection,
                                    const float* modelview, const GLint* viewport) {
  const std::array<GLint, 4> whole = {viewport[0], viewport[1], viewport[2], viewport[3]};
  float x0 = 1.0f, y0 = 1.0f, x1 = -1.0f, y1 = -1.0f;
  const uint32_t first = buffers.faceFirstIndex[static_cast<size_t>(f)];
  for (uint32_t i = 0; i < buffers.faceIndexCount[static_cast<size_t>(f)]; ++i) {
    const Vec3& p = level.vertices[buffers.indices[first + i]].position;
    float view[4], clip[4];
    for (int r = 0; r < 4; ++r)
      view[r] =
          modelview[r] * p.x + modelview[4 + r] * p.y + modelview[8 + r] * p.z + modelview[12 + r];
    for (int r = 0; r < 4; ++r)
      clip[r] = projection[r] * view[0] + projection[4 + r] * view[1] +
                projection[8 + r] * view[2] + projection[12 + r] * view[3];
    if (clip[3] <= 1e-3f) return whole;
    x0 = std::min(x0, clip[0] / clip[3]), x1 = std::max(x1, clip[0] / clip[3]);
    y0 = std::min(y0, clip[1] / clip[3]), y1 = std::max(y1, clip[1] / clip[3]);
  }
  x0 = std::max(x0, -1.0f), y0 = std::max(y0, -1.0f), x1 = std::min(x1, 1.0f),
  y1 = std::min(y1, 1.0f);
  if (x1 <= x0 || y1 <= y0) return {viewport[0], viewport[1], 0, 0};
  const auto px = [&](float v, int axis) {
    return static_cast<GLint>(
        std::floor((v + 1.0f) * 0.5f * static_cast<float>(viewport[2 + axis])));
  };
  const GLint left = px(x0, 0) - 1, bottom = px(y0, 1) - 1;
  const GLint right = std::min(px(x1, 0) + 2, viewport[2]),
              top = std::min(px(y1, 1) + 2, viewport[3]);
  return {viewport[0] + std::max(left, 0), viewport[1] + std::max(bottom, 0),
          right - std::max(left, 0), top - std::max(bottom, 0)};
}

void DrawReflection(TQuake3BSP& level, int32_t cameraCluster, int32_t f, const Vec3& n, float d) {
  float projection[16], modelview[16];
  glGetFloatv(GL_PROJECTION_MATRIX, projection);
  glGetFloatv(GL_MODELVIEW_MATRIX, modelview);
  GLint viewport[4] = {0, 0, 0, 0};
  glGetIntegerv(GL_VIEWPORT, viewport);
  // Only the mirror's rectangle of the window is drawn (and kept).
  const std::array<GLint, 4> rect = FaceWindowRect(level, f, projection, modelview, viewport);
  if (rect[2] <= 0 || rect[3] <= 0) return;
  const bool scissor = !glIsEnabled(GL_SCISSOR_TEST);
  if (scissor) {
    glEnable(GL_SCISSOR_TEST);
    glScissor(rect[0], rect[1], rect[2], rect[3]);
  }
  const float reflect[16] = {1 - 2 * n.x * n.x, -2 * n.x * n.y,    -2 * n.x * n.z,    0,
                             -2 * n.y * n.x,    1 - 2 * n.y * n.y, -2 * n.y * n.z,    0,
                             -2 * n.z * n.x,    -2 * n.z * n.y,    1 - 2 * n.z * n.z, 0,
                             2 * d * n.x,       2 * d * n.y,       2 * d * n.z,       1};
  glMultMatrixf(reflect);
  float reflected[16];
  glGetFloatv(GL_MODELVIEW_MATRIX, reflected);
  const Vec3 eye = ShaderRender().renderEye;
  // The reflected pass culls to the mirror's rectangle: the projection
  // narrowed to it (as a pick matrix does) bounds the frustum, not the draw.
  const float w = static_cast<float>(rect[2]), h = static_cast<float>(rect[3]);
  const float cx = static_cast<float>(rect[0] - viewport[0]) + w * 0.5f;
  const float cy = static_cast<float>(rect[1] - viewport[1]) + h * 0.5f;
  const float pick[16] = {static_cast<float>(viewport[2]) / w,
                          0,
                          0,
                          0,
                          0,
                          static_cast<float>(viewport[3]) / h,
                          0,
                          0,
                          0,
                          0,
                          1,
                          0,
                          (static_cast<float>(viewport[2]) - 2.0f * cx) / w,
                          (static_cast<float>(viewport[3]) - 2.0f * cy) / h,
                          0,
                          1};
  float narrowed[16];
  for (int c = 0; c < 4; ++c)
    for (int r = 0; r < 4; ++r)
      narrowed[c * 4 + r] = pick[r] * projection[c * 4] + pick[4 + r] * projection[c * 4 + 1] +
                            pick[8 + r] * projection[c * 4 + 2] +
                            pick[12 + r] * projection[c * 4 + 3];
  CalculateFrustumFromMatrices(frustum, narrowed, reflected);
  SetRenderEye(eye - n * (2.0f * (Vec3Dot(n, eye) - d)));
  // Only what lies in front of the mirror shows in it.
  const GLdouble plane[4] = {n.x, n.y, n.z, -d};
  glClipPlane(GL_CLIP_PLANE0, plane);
  glEnable(GL_CLIP_PLANE0);
  glFrontFace(GL_CW);  // a reflection turns every winding round
  level.faceDrawn.assign(level.faces.size(), 0);
  WorldRender.inReflection = true;
  RenderNormal(level, cameraCluster);
  WorldRender.inReflection = false;
  ReleaseArrays();
  glFrontFace(GL_CCW);
  glDisable(GL_CLIP_PLANE0);

  if (WorldRender.mirrorTexture == 0) glGenTextures(1, &WorldRender.mirrorTexture);
  glBindTexture(GL_TEXTURE_2D, WorldRender.mirrorTexture);
  NoteBoundTexture(-1);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  // The texture holds the whole viewport; only the mirror's rectangle is
  // copied into it.
  if (WorldRender.mirrorSize[0] != viewport[2] || WorldRender.mirrorSize[1] != viewport[3]) {
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB, viewport[2], viewport[3], 0, GL_RGB, GL_UNSIGNED_BYTE,
                 nullptr);
    WorldRender.mirrorSize = {viewport[2], viewport[3]};
  }
  glCopyTexSubImage2D(GL_TEXTURE_2D, 0, rect[0] - viewport[0], rect[1] - viewport[1], rect[0],
                      rect[1], rect[2], rect[3]);
  SetGLState(TGLState().DepthMask(true).ColourMask(true));
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  if (scissor) glDisable(GL_SCISSOR_TEST);

  glLoadMatrixf(modelview);
  CalculateFrustumFromMatrices(frustum, projection, modelview);
  SetRenderEye(eye);
  level.faceDrawn.assign(level.faces.size(), 0);
  ResetWorldState();
}

// Lays the reflected view on the frame's mirror face, each vertex at the
// place of the view it covers, before the face's own stages blend over it.
void DrawMirrorPicture(const TQuake3BSP& level) {
  const int32_t f = WorldRender.frameMirror;
  if (f < 0 || WorldRender.inReflection || !level.faceDrawn[static_cast<size_t>(f)]) return;
  float projection[16], modelview[16];
  glGetFloatv(GL_PROJECTION_MATRIX, projection);
  glGetFloatv(GL_MODELVIEW_MATRIX, modelview);
  const auto transform = [](const float* m, const float in[4], float out[4]) {
    for (int r = 0; r < 4; ++r)
      out[r] = m[r] * in[0] + m[4 + r] * in[1] + m[8 + r] * in[2] + m[12 + r] * in[3];
  };
  vx::UseClientArrays();
  arrays = TArrays::kNone;
  glEnable(GL_TEXTURE_2D);
  glBindTexture(GL_TEXTURE_2D, WorldRender.mirrorTexture);
  NoteBoundTexture(-1);
  SetGLState(TGLState()
                 .DepthTest(true)
                 .DepthFunc(GL_LEQUAL)
                 .DepthMask(true)
                 .Blend(false)
                 .AlphaTest(false)
                 .Cull(false)
                 .PolygonOffset(0.1f, 100.0f));
  glColor4ub(255, 255, 255, 255);
  const uint32_t first = buffers.faceFirstIndex[static_cast<size_t>(f)];
  glBegin(GL_TRIANGLES);
  for (uint32_t i = 0; i < buffers.faceIndexCount[static_cast<size_t>(f)]; ++i) {
    const Vec3& p = level.vertices[buffers.indices[first + i]].position;
    const float world[4] = {p.x, p.y, p.z, 1.0f};
    float view[4], clip[4];
    transform(modelview, world, view);
    transform(projection, view, clip);
    glTexCoord4f((clip[0] + clip[3]) * 0.5f, (clip[1] + clip[3]) * 0.5f, 0.0f, clip[3]);
    glVertex3f(p.x, p.y, p.z);
  }
  glEnd();
}

// The overbright step: the world was drawn at half its brightness per
// overbright bit (lightmaps and vertex colours hold light above white), so
// the picture is doubled, once per bit, over the whole viewport (the
// destination added to itself, saturating at white).
void ApplyOverbright() {
  const int32_t bits = ShaderRender().drawnOverbrightBits;
  if (bits == 0) return;
  const bool fog = glIsEnabled(GL_FOG);
  if (fog) glDisable(GL_FOG);
  glDisable(GL_TEXTURE_2D);
  SetGLState(TGLState()
                 .DepthTest(false)
                 .DepthMask(false)
                 .AlphaTest(false)
                 .Cull(false)
                 .Blend(true)
                 .BlendFunc(GL_DST_COLOR, GL_ONE));
  glColor4ub(255, 255, 255, 255);
  glMatrixMode(GL_PROJECTION);
  glPushMatrix();
  glLoadIdentity();
  glMatrixMode(GL_MODELVIEW);
  glPushMatrix();
  glLoadIdentity();
  for (int32_t i = 0; i < bits; ++i) {
    glBegin(GL_QUADS);
    glVertex2f(-1.0f, -1.0f);
    glVertex2f(1.0f, -1.0f);
    glVertex2f(1.0f, 1.0f);
    glVertex2f(-1.0f, 1.0f);
    glEnd();
  }
  glPopMatrix();
  glMatrixMode(GL_PROJECTION);
  glPopMatrix();
  glMatrixMode(GL_MODELVIEW);
  glEnable(GL_TEXTURE_2D);
  if (fog) glEnable(GL_FOG);
  SetGLState(TGLState().DepthTest(true).DepthMask(true).Blend(false));
}

}  // namespace

void RenderWorld(int32_t cameraLeaf) {
  if (!Level()) return;
  TQuake3BSP& level = *EditLevel();
  PrepareLevel(level);
  if (level.faceCentres.size() != level.faces.size()) return;  // a level the loader did not finish
  // Only the world pass (with the sky and the movers) draws from here to
  // the end: the state cache may trust itself.
  const TGLStateScope glScope;
  level.faceDrawn.assign(level.faces.size(), 0);

  float projection[16], modelview[16];
  glGetFloatv(GL_PROJECTION_MATRIX, projection);
  glGetFloatv(GL_MODELVIEW_MATRIX, modelview);
  CalculateFrustumFromMatrices(frustum, projection, modelview);
  SetRenderEye(ViewEyePosition());
  // The view axis: eye-space depth grows along -z of the modelview.
  SetFogView({ShaderRender().renderEye, {-modelview[2], -modelview[6], -modelview[10]}});

  const int32_t cameraCluster =
      cameraLeaf >= 0 && static_cast<size_t>(cameraLeaf) < level.leafs.size()
          ? level.leafs[static_cast<size_t>(cameraLeaf)].cluster
          : -1;
  ResetFacesDrawn();
  NoteBoundTexture(-1);
  SetDrawnOverbrightBits(level.lightmaps.empty() ? 0
                                                 : std::clamp(ShaderRender().overbrightBits, 0, 2));
  // The level's fog at identity light too, for the time of the pass.
  GLfloat fogColour[4] = {0.0f, 0.0f, 0.0f, 1.0f};
  const bool levelFog = ShaderRender().drawnOverbrightBits > 0 && glIsEnabled(GL_FOG);
  if (levelFog) {
    glGetFloatv(GL_FOG_COLOR, fogColour);
    const float light = 1.0f / static_cast<float>(1 << ShaderRender().drawnOverbrightBits);
    const GLfloat dimmed[4] = {fogColour[0] * light, fogColour[1] * light, fogColour[2] * light,
                               fogColour[3]};
    glFogfv(GL_FOG_COLOR, dimmed);
  }
  glColor4ub(255, 255, 255, 255);
  ResetWorldState();
  arrays = TArrays::kNone;
  buffers.nextStream = 0;
  WorldRender.frameMirror = -1;
  if (!FrameVars.simpleRender && WorldRender.drawMirrors && !WorldRender.inReflection &&
      glClipPlane && glTexCoord4f && glCopyTexSubImage2D && !WorldRender.mirrorFaces.empty()) {
    Vec3 normal;
    float distance = 0.0f;
    const int32_t mirror = PickMirror(level, cameraCluster, normal, distance);
    if (mirror >= 0) {
      DrawReflection(level, cameraCluster, mirror, normal, distance);
      WorldRender.frameMirror = mirror;
    }
  }
  if (FrameVars.simpleRender)
    RenderSimple(level, cameraCluster);
  else
    RenderNormal(level, cameraCluster);
  ReleaseArrays();
  ApplyOverbright();
  if (levelFog) glFogfv(GL_FOG_COLOR, fogColour);
  ResetWorldState();
}

// ---- per-face operations --------------------------------------------------------------------------

void RenderSurface(int32_t faceIndex) {
  if (!Level() || faceIndex < 0 || static_cast<size_t>(faceIndex) >= Level()->faces.size()) return;
  TQuake3BSP& level = *EditLevel();
  PrepareLevel(level);
  const TBSPFace& face = level.faces[static_cast<size_t>(faceIndex)];
  if (buffers.faceIndexCount[static_cast<size_t>(faceIndex)] == 0) return;
  const TBSPVertex* vertices = &level.vertices[static_cast<size_t>(face.firstVertex)];
  if (buffers.gpu) {
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
  }
  arrays = TArrays::kClient;
  glVertexPointer(3, GL_FLOAT, kVertexStride, &vertices->position);
  if (FrameVars.multiTexture) {
    SetClientUnit(GL_TEXTURE1);
    if (FrameVars.renderLightmap)
      glTexCoordPointer(2, GL_FLOAT, kVertexStride, &vertices->lightmapCoord);
    SetClientUnit(GL_TEXTURE0);
  }
  glTexCoordPointer(2, GL_FLOAT, kVertexStride, &vertices->texCoord);
  const bool mesh = face.type == kFaceMesh;
  if (mesh) {
    glColorPointer(4, GL_UNSIGNED_BYTE, kVertexStride, vertices->colour);
    glEnableClientState(GL_COLOR_ARRAY);
  }
  // The face's own vertices, not its index count, bound what may be read.
  const bool locked = Window().compiledVertexArrays;
  if (locked) glLockArraysEXT(0, face.vertexCount);
  BindSurfaceTextures(face.texture, face.lightmap);
  SetGLState(TGLState().PolygonOffset(0.1f, 100.0f));
  glDrawElements(GL_TRIANGLES, face.meshVertexCount, GL_UNSIGNED_INT,
                 &level.meshVertices[static_cast<size_t>(face.firstMeshVertex)]);
  if (mesh) {
    glDisableClientState(GL_COLOR_ARRAY);
    glColor4ub(255, 255, 255, 255);
  }
  if (locked) glUnlockArraysEXT();
  if (FogDrawnFor(level, face.effect)) {
    DrawFogPass(faceIndex, level.fogs[static_cast<size_t>(face.effect)].shader);
    ResetSurfaceState();
  }
  const GLenum error = glGetError();
  if (error != GL_NO_ERROR && LogHasConsole())
    PrintOnce("world", "RenderSurface " + GLErrorText(error) + " " + std::to_string(faceIndex));
}

void BindSurfaceTextures(int32_t texture, int32_t lightmap) {
  if (World().wireframe || !Level()) return;
  const TQuake3BSP& level = *Level();
  BindLightmapUnit(level, lightmap);
  if (texture != RenderCounters().lastBoundTexture || !level.isIBSP) {
    glBindTexture(GL_TEXTURE_2D, GLTextureOfInfo(level, texture));
    NoteBoundTexture(texture);
  } else {
    CountSavedBind();
  }
}

}  // namespace vx
