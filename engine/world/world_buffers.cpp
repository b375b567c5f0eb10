// The level's GL buffers (vertices, every face's indices, each face's
// shape and the stream buffers), the face lists' sizes, and where the
// vertex arrays point.
#include "engine/world/world_render_local.h"

#include <algorithm>
#include <cmath>

#include "engine/materials/shader_render.h"
#include "engine/platform/gl_api.h"

namespace vx {

namespace world_pass {

namespace {

// Short names for the pass's state.
TLevelBuffers& buffers = EditWorldRender().buffers;
TArrays& arrays = EditWorldRender().arrays;
std::vector<TFaceListEntry>& opaqueFaces = EditWorldRender().opaqueFaces;
int32_t& opaqueFaceCount = EditWorldRender().opaqueFaceCount;
std::vector<TFaceListEntry>& shaderFaces = EditWorldRender().shaderFaces;
int32_t& shaderFaceCount = EditWorldRender().shaderFaceCount;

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

}  // namespace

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

}  // namespace world_pass

using namespace world_pass;

// ---- face lists ------------------------------------------------------------------------------

void SizeFaceLists(size_t faceCount) {
  if (opaqueFaces.size() < faceCount) opaqueFaces.resize(faceCount);
  if (shaderFaces.size() < faceCount) shaderFaces.resize(faceCount);
}

}  // namespace vx
