// MD3 files built in memory for the model tests and the fuzz seeds.
//
// A description lists frames, tags and surfaces; the writer lays them out
// as the format does (header, frames, tags, then each surface with its
// shader entries, triangles, texture coordinates and vertices) and fills in
// every count and offset. Tests that need a broken file patch the result at
// the offsets `SurfaceOffset` gives.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace md3test {

using Bytes = std::vector<uint8_t>;

struct Vertex {
  std::array<float, 3> position{};  // model units; stored × 64
  uint8_t longitude = 0, latitude = 0;
};

struct Surface {
  std::string name = "surface";
  std::vector<std::string> shaders;
  std::vector<std::array<int32_t, 3>> triangles;
  std::vector<std::array<float, 2>> texCoords;  // one per vertex
  std::vector<std::vector<Vertex>> frames;      // per frame, one per vertex
};

struct Model {
  std::string ident = "IDP3";
  int32_t version = 15;
  int32_t frameCount = 1;
  std::vector<std::string> tagNames;  // the same tags in every frame
  std::vector<Surface> surfaces;
};

Bytes WriteMD3(const Model& model);

// Where surface `index` starts in the file `WriteMD3` makes.
size_t SurfaceOffset(const Model& model, size_t index);

// A flat square of side 2·half in the z = 0 plane, normal +z, two
// triangles wound clockwise seen from +z (the format's front side), one
// frame, with the given shader name.
Model Square(float half, const std::string& shader);

// Writes little-endian values into a file (patching helpers for tests).
void PutI32(Bytes& bytes, size_t offset, int32_t value);

}  // namespace md3test
