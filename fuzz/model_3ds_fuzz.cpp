// libFuzzer target for the 3DS chunk reader: every input is read as a model
// file. Besides the sanitizers' checks, a model that loads must keep the
// promises of model_3ds_file.h that drawing relies on: every face index
// below its object's vertex count, one normal and one texture coordinate
// per vertex.
//
// Seeds: fuzz/corpus/model_3ds, written by the test
//   vexlar_tests --gtest_also_run_disabled_tests --gtest_filter=ModelFuzzSeeds.*
// Run: model_3ds_fuzz -max_total_time=600 fuzz/corpus/model_3ds
#include <cstdint>
#include <cstdlib>
#include <span>

#include "engine/effects/model_3ds_file.h"

namespace {

void Check(bool condition) {
  if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  vx::T3DSData model;
  if (!vx::Read3DS(std::span<const uint8_t>(data, size), model)) {
    Check(model.objects.empty());
    return 0;
  }
  for (const vx::T3DSObjectData& object : model.objects) {
    Check(object.normals.size() == object.vertices.size());
    Check(object.texCoords.size() == object.vertices.size());
    for (const auto& face : object.faces)
      for (int32_t index : face)
        Check(index >= 0 && static_cast<size_t>(index) < object.vertices.size());
  }
  return 0;
}
