// libFuzzer target for text map files: every input is parsed as one map
// and turned into triangles. Besides the sanitizers' checks, the result
// must hold what the level builder indexes by: whole triangles, primitive
// ranges inside the vertex list, material indices inside the material
// list, finite positions inside the world limit, and a bounded problem list.
//
// Seeds: fuzz/corpus/map_file (small hand-written maps).
// Run: map_file_fuzz -max_total_time=600 fuzz/corpus/map_file
#include <cmath>
#include <cstdint>
#include <cstdlib>

#include "engine/world/brush_geometry.h"
#include "engine/world/map_file.h"

namespace {

void Check(bool condition) {
  if (!condition) std::abort();
}

bool Inside(float value) { return std::fabs(value) <= vx::kMapWorldLimit; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  vx::TD3Map map;
  vx::ParseMapText({data, size}, map);
  vx::BuildMapTriangles(map);

  Check(map.vertices.size() % 3 == 0);
  Check(map.vertices.size() / 3 <= vx::kMaxMapTriangles);
  Check(map.problems.size() <= vx::kMaxMapProblems && map.problems.size() <= map.problemCount);
  for (const vx::TD3Vertex& v : map.vertices) {
    Check(v.material >= 0 && static_cast<size_t>(v.material) < map.materials.size());
    Check(Inside(v.position.x) && Inside(v.position.y) && Inside(v.position.z));
    Check(std::isfinite(v.texCoord[0]) && std::isfinite(v.texCoord[1]));
  }
  for (const vx::TD3MapObject& object : map.objects)
    for (const vx::TD3Primative& primitive : object.primitives) {
      Check(primitive.firstVertex >= 0 && primitive.vertexCount >= 0);
      Check(static_cast<size_t>(primitive.firstVertex) +
                static_cast<size_t>(primitive.vertexCount) <=
            map.vertices.size());
      Check(primitive.planes.size() <= vx::kMaxBrushPlanes);
      for (const int32_t plane : primitive.sidePlanes)
        Check(plane >= 0 && static_cast<size_t>(plane) < primitive.planes.size());
      if (primitive.built) Check(primitive.vertexCount > 0 && primitive.vertexCount % 3 == 0);
    }
  return 0;
}
