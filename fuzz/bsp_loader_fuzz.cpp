// libFuzzer target for the level loader: every input is loaded as a level
// file from memory (without OpenGL, files or dialogs) and parsed as entity
// text. Besides the sanitizers' checks, a level that loads must keep the
// promises of bsp_loader.h: every index it holds points into its array.
//
// Seeds: fuzz/corpus/bsp_loader, written by the test
//   vexlar_tests --gtest_also_run_disabled_tests --gtest_filter=BspFuzzSeeds.*
// Run: bsp_loader_fuzz -max_total_time=600 fuzz/corpus/bsp_loader
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <span>
#include <string_view>

#include "engine/world/bsp_entities.h"
#include "engine/world/bsp_loader.h"

namespace {

void Check(bool condition) {
  if (!condition) std::abort();
}

bool InRange(int64_t first, int64_t count, size_t size) {
  return first >= 0 && count >= 0 && first + count <= static_cast<int64_t>(size);
}

// The walks that later subsystems make over a loaded level.
void CheckLevel(const vx::TQuake3BSP& level) {
  const size_t faces = level.faces.size();
  Check(level.faceCentres.size() == faces && level.faceDrawn.size() == faces &&
        level.faceInBrushModel.size() == faces && level.faceEntityObject.size() == faces);
  for (const vx::TBSPFace& face : level.faces) {
    Check(face.texture >= 0 && static_cast<size_t>(face.texture) < level.textures.size());
    Check(face.effect >= -1 && face.effect < static_cast<int64_t>(level.fogs.size()));
    Check(face.lightmap >= -1 && face.lightmap < static_cast<int64_t>(level.lightmaps.size()));
    Check(InRange(face.firstVertex, face.vertexCount, level.vertices.size()));
    Check(InRange(face.firstMeshVertex, face.meshVertexCount, level.meshVertices.size()));
    for (int32_t k = 0; k < face.meshVertexCount; ++k) {
      const int32_t offset = level.meshVertices[face.firstMeshVertex + k];
      Check(offset >= 0 && offset < face.vertexCount);
    }
  }
  for (size_t i = 0; i < level.nodes.size(); ++i) {
    const vx::TBSPNode& node = level.nodes[i];
    Check(node.plane >= 0 && static_cast<size_t>(node.plane) < level.planes.size());
    for (const int32_t child : {node.front, node.back})
      Check(child >= 0
                ? static_cast<size_t>(child) > i && static_cast<size_t>(child) < level.nodes.size()
                : static_cast<size_t>(-(static_cast<int64_t>(child) + 1)) < level.leafs.size());
  }
  for (const vx::TBSPLeaf& leaf : level.leafs) {
    Check(InRange(leaf.firstLeafFace, leaf.leafFaceCount, level.leafFaces.size()));
    Check(InRange(leaf.firstLeafBrush, leaf.leafBrushCount, level.leafBrushes.size()));
    if (!level.visibility.empty()) Check(leaf.cluster < level.clusterCount);
  }
  for (const int32_t face : level.leafFaces) Check(face >= 0 && static_cast<size_t>(face) < faces);
  for (const int32_t brush : level.leafBrushes)
    Check(brush >= 0 && static_cast<size_t>(brush) < level.brushes.size());
  for (const vx::TBSPBrush& brush : level.brushes)
    Check(InRange(brush.firstSide, brush.sideCount, level.brushSides.size()));
  for (const vx::TBSPBrushSide& side : level.brushSides)
    Check(side.plane >= 0 && static_cast<size_t>(side.plane) < level.planes.size());
  for (const vx::TBSPModel& model : level.models) {
    Check(InRange(model.firstFace, model.faceCount, faces));
    Check(InRange(model.firstBrush, model.brushCount, level.brushes.size()));
  }
  Check(level.visibility.size() ==
        static_cast<size_t>(level.clusterCount) * static_cast<size_t>(level.bytesPerCluster));
  Check(static_cast<int64_t>(level.bytesPerCluster) * 8 >= level.clusterCount);
}

}  // namespace

// Called by libFuzzer only (not by the corpus replay): the load report goes
// to standard output through the engine log; keep the fuzzer's output
// readable.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
  std::freopen("/dev/null", "w", stdout);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::span<const uint8_t> bytes(data, size);
  vx::TQuake3BSP level;
  const vx::TBSPLoadOptions options{false, false, false};
  if (level.LoadBSPFromMemory(bytes, "maps/fuzz.bsp", options)) {
    CheckLevel(level);
    vx::Vec3 origin;
    float angle = 0.0f;
    for (size_t i = 0; i <= level.spawnPoints.size(); ++i) level.GetSpawnPoint(origin, angle);
  } else {
    Check(level.faces.empty() && level.vertices.empty() && !level.loadError.empty());
  }

  const vx::TEntityText text =
      vx::ParseEntities(std::string_view(reinterpret_cast<const char*>(data), size));
  Check(text.spawnPoints.empty() ||
        static_cast<size_t>(text.currentSpawnPoint) < text.spawnPoints.size());
  return 0;
}
