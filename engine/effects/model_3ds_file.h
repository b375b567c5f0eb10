// The 3D Studio ".3ds" chunk format read from memory: named objects with
// their vertices, faces, texture coordinates and the material their face
// groups name. Keyframer data, mesh matrices, lights and cameras are skipped.
//
// Chunk header: id (u16) and length (u32, header included), little-endian.
// A child never reaches past its parent: a length that claims more is cut to
// what the parent has left, and a length below the header's 6 bytes ends the
// parent's children. Faces are read as the engine always has: after the face
// data the reader goes on at object level, so the material groups nested in a
// face list count as if they followed it.
//
// Vertices become y-up on load: the file's (x, y, z) is stored as (x, z, −y).
// Faces whose indices reach past the object's vertices are dropped and
// counted; texture coordinates are padded with zeros to the vertex count.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace vx {

namespace chunk3ds {
inline constexpr uint16_t kMain = 0x4D4D;
inline constexpr uint16_t kVersion = 0x0002;
inline constexpr uint16_t kEditor = 0x3D3D;
inline constexpr uint16_t kObject = 0x4000;
inline constexpr uint16_t kMaterial = 0xAFFF;
inline constexpr uint16_t kTriangleMesh = 0x4100;
inline constexpr uint16_t kVertices = 0x4110;
inline constexpr uint16_t kFaces = 0x4120;
inline constexpr uint16_t kFaceMaterial = 0x4130;
inline constexpr uint16_t kTexCoords = 0x4140;
inline constexpr uint16_t kMaterialName = 0xA000;
inline constexpr uint16_t kAmbient = 0xA010;
inline constexpr uint16_t kDiffuse = 0xA020;
inline constexpr uint16_t kSpecular = 0xA030;
inline constexpr uint16_t kShininess = 0xA040;
inline constexpr uint16_t kTransparency = 0xA050;
inline constexpr uint16_t kTextureMap = 0xA200;
inline constexpr uint16_t kMapFile = 0xA300;
}  // namespace chunk3ds

inline constexpr uint32_t kMax3DSVersion = 3;

using TColour4 = std::array<float, 4>;

// A material as the file describes it. `mapName` is the texture map's file
// name relative to the model's folder; loading it is the caller's business.
struct T3DSMaterialData {
  std::string name;
  std::string mapName;
  TColour4 ambient{}, diffuse{}, specular{}, emission{};
  float shininess = 0;
  float transparency = 0;
};

struct T3DSObjectData {
  std::string name;
  T3DSMaterialData material;  // defaults (black, no map) without a face group
  bool hasMaterial = false;
  std::vector<std::array<float, 3>> vertices;   // y-up
  std::vector<std::array<float, 3>> normals;    // one per vertex, unit or zero
  std::vector<std::array<float, 2>> texCoords;  // one per vertex
  std::vector<std::array<int32_t, 3>> faces;    // every index < vertices.size()
};

struct T3DSData {
  std::vector<T3DSObjectData> objects;
  uint32_t version = 0;        // 0 when the file has no version chunk
  bool versionTooNew = false;  // version above kMax3DSVersion: warn, go on
  int32_t droppedFaces = 0;    // faces whose indices were past the vertex list
  int32_t cutChunks = 0;       // chunks whose length was cut to their parent's
};

// False when the data does not start with the main chunk (nothing is kept).
bool Read3DS(std::span<const uint8_t> data, T3DSData& model);

// Per-vertex normals: the negated mean of the unnormalised face normals
// (v[a] − v[c]) × (v[c] − v[b]) of the faces that use the vertex, made unit
// length. A vertex used by no face gets a zero normal.
void Compute3DSNormals(T3DSObjectData& object);

}  // namespace vx
