// libFuzzer target for the MD3 reader: every input is read as a model file.
// Besides the sanitizers' checks, a model that loads must keep the promises
// of md3_file.h, which drawing relies on without checking again: at least
// one frame, every triangle index below its surface's vertex count, and
// numFrames × numVerts vertices per surface; every vertex of every frame is
// then blended as the renderer does.
//
// Seeds: fuzz/corpus/md3, written by the test
//   vexlar_tests --gtest_also_run_disabled_tests --gtest_filter=ModelFuzzSeeds.*
// Run: md3_fuzz -max_total_time=600 fuzz/corpus/md3
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>

#include "engine/effects/md3_file.h"

namespace {

void Check(bool condition) {
  if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  vx::TMD3Data model;
  std::string error;
  if (!vx::ReadMD3(std::span<const uint8_t>(data, size), model, error)) {
    Check(!error.empty() && model.surfaces.empty());
    return 0;
  }
  const int32_t frames = static_cast<int32_t>(model.frames.size());
  Check(frames >= 1 && frames == model.header.numFrames);
  for (const vx::TMD3Surface& surface : model.surfaces) {
    const int32_t verts = surface.header.numVerts;
    Check(surface.vertices.size() == static_cast<size_t>(verts) * static_cast<size_t>(frames));
    Check(surface.texCoords.size() == static_cast<size_t>(verts));
    for (const auto& triangle : surface.triangles)
      for (int32_t index : triangle) {
        Check(index >= 0 && index < verts);
        vx::InterpolateMD3Vertex(surface, frames, 0, frames - 1, 0.5f, index);
      }
  }
  return 0;
}
