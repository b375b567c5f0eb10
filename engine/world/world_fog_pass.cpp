// The fog passes of batches: the fog of plain faces volume by volume, and
// of the unrolled scratch of a shader batch.
#include "engine/world/world_render_local.h"

#include <algorithm>

#include "engine/materials/fog_render.h"
#include "engine/materials/shader_render.h"

namespace vx {

namespace world_pass {

namespace {

// Short names for the pass's state.
TLevelBuffers& buffers = EditWorldRender().buffers;
std::vector<uint32_t>& clientIndices = EditWorldRender().clientIndices;

}  // namespace

// Room for the fog coordinates of `count` vertices.
float* FogCoords(size_t count) {
  std::vector<float>& coords = EditWorldRender().fogCoords;
  if (coords.size() < count * 2) coords.resize(count * 2);
  return coords.data();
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

}  // namespace world_pass

}  // namespace vx
