// 3DS files built in memory for the model tests and the fuzz seeds.
//
// `Chunk` is one node of the chunk tree: its own data, then its children;
// `Write` fills in every length (or keeps `lengthOverride` to make a file
// whose lengths lie). `Describe` builds the usual tree of an exporter from
// materials and objects: main → version, editor → mesh version, materials,
// named objects → triangle mesh → vertices, faces → face material group,
// texture coordinates.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tdstest {

using Bytes = std::vector<uint8_t>;

struct Chunk {
  uint16_t id = 0;
  Bytes data;
  std::vector<Chunk> children;
  std::optional<uint32_t> lengthOverride;
};

Bytes Write(const Chunk& chunk);

struct Material {
  std::string name;
  std::array<uint8_t, 3> ambient{}, diffuse{}, specular{};
  int16_t shininessPercent = 0;
  std::string mapFile;  // empty: no texture map
};

struct Object {
  std::string name;
  std::vector<std::array<float, 3>> vertices;  // file coordinates (z up)
  std::vector<std::array<uint16_t, 3>> faces;
  std::vector<std::array<float, 2>> texCoords;
  std::string material;  // empty: no face material group
};

struct Model {
  uint32_t version = 3;
  std::vector<Material> materials;
  std::vector<Object> objects;
  bool materialsAfterObjects = false;
};

Chunk Describe(const Model& model);

// A square of side 2·half in the file's x-y plane (facing +z, which is the
// engine's +y) with one material of the given diffuse colour.
Model Square(float half, std::array<uint8_t, 3> diffuse);

}  // namespace tdstest
