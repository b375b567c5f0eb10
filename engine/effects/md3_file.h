// The MD3 model format (ident "IDP3", version 15) read from memory.
//
// The reader follows the layout the engine has always assumed: frames
// right after the 108-byte header, then numFrames × numTags tags, then the
// surfaces one after the other, each surface's own offsets counted from its
// start and its size (ofsEnd) leading to the next. The header's own offsets
// are kept but not followed. Every count, offset and vertex index is checked
// against the data; a file that breaks one of them is refused with one
// sentence saying what is wrong, and nothing is kept of it.
//
// Coordinates are the model's own (z up, as stored); the instance's rotation
// orients the model in the world. Positions are in file units / 64.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace vx {

inline constexpr int32_t kMD3Version = 15;
inline constexpr size_t kMD3HeaderSize = 108;
inline constexpr size_t kMD3FrameSize = 56;
inline constexpr size_t kMD3TagSize = 112;
inline constexpr size_t kMD3SurfaceHeaderSize = 108;
inline constexpr size_t kMD3ShaderSize = 68;
inline constexpr size_t kMD3TriangleSize = 12;
inline constexpr size_t kMD3TexCoordSize = 8;
inline constexpr size_t kMD3VertexSize = 8;

struct TMD3Header {
  std::string ident;  // the four bytes as stored
  int32_t version = 0;
  std::string name;
  int32_t flags = 0;
  int32_t numFrames = 0, numTags = 0, numSurfaces = 0, numSkins = 0;
  int32_t ofsFrames = 0, ofsTags = 0, ofsSurfaces = 0, ofsEnd = 0;
};

struct TMD3Frame {
  std::array<float, 3> mins{}, maxs{}, localOrigin{};
  float radius = 0;
  std::string name;
};

struct TMD3Tag {
  std::string name;
  std::array<float, 3> origin{};
  std::array<float, 9> axis{};
};

struct TMD3ShaderRef {
  std::string name;
  int32_t index = 0;
};

// A vertex as stored: position × 64 and the two normal bytes.
struct TMD3Vertex {
  int16_t x = 0, y = 0, z = 0;
  uint8_t longitude = 0, latitude = 0;
};

struct TMD3SurfaceHeader {
  std::string ident, name;
  int32_t flags = 0, numFrames = 0, numShaders = 0, numVerts = 0, numTriangles = 0;
  int32_t ofsTriangles = 0, ofsShaders = 0, ofsSt = 0, ofsXyzNormals = 0, ofsEnd = 0;
};

// One surface (the design's TMesh without its run-time texture fields).
struct TMD3Surface {
  TMD3SurfaceHeader header;
  std::vector<TMD3ShaderRef> shaderRefs;
  std::vector<std::array<int32_t, 3>> triangles;  // every index < header.numVerts
  std::vector<std::array<float, 2>> texCoords;    // numVerts
  std::vector<TMD3Vertex> vertices;               // numFrames × numVerts, frame after frame
};

struct TMD3Data {
  TMD3Header header;
  std::vector<TMD3Frame> frames;  // at least one
  std::vector<TMD3Tag> tags;      // numFrames × numTags
  std::vector<TMD3Surface> surfaces;
};

// Reads a whole MD3 file. On failure `model` is left empty and `error` holds
// one sentence ("surface 2: triangle 5 uses vertex 40 of 12").
bool ReadMD3(std::span<const uint8_t> data, TMD3Data& model, std::string& error);

// A decoded vertex: position in model units and its unit normal.
struct TMD3DecodedVertex {
  std::array<float, 3> position{};
  std::array<float, 3> normal{};
};

TMD3DecodedVertex DecodeMD3Vertex(const TMD3Vertex& vertex);

// The vertex `index` of `surface` blended from frame `frame` towards frame
// `nextFrame` by `fraction` (0: frame, 1: nextFrame), position and normal
// alike. Frames outside the model are clamped to its last frame.
TMD3DecodedVertex InterpolateMD3Vertex(const TMD3Surface& surface, int32_t frameCount,
                                       int32_t frame, int32_t nextFrame, float fraction,
                                       int32_t index);

}  // namespace vx
