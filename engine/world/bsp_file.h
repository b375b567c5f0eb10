// On-disk layout of a level file, private to the level loader.
//
// A level file starts with an 8-byte header (four magic characters and an
// int32 version) and a directory of 19 lumps (offset and length in bytes
// from the start of the file). Every integer is a 32-bit little-endian
// signed value, every real a 32-bit IEEE float. The "IBSP" variants (46:
// Quake III, 47: Return to Castle Wolfenstein) share one layout whose
// records the loaded level keeps as they are (bsp_loader.h); the "RBSP"
// variant widens vertices, faces and brush sides, and the loader copies the
// fields it keeps into the IBSP records.
//
// Only the loader and its tests (which write level files) include this.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <type_traits>

namespace vx::bsp {

static_assert(std::endian::native == std::endian::little,
              "level records are copied from little-endian files as they are");

// ---- header and directory ------------------------------------------------------

enum Lump : int {
  kLumpEntities = 0,
  kLumpTextures = 1,
  kLumpPlanes = 2,
  kLumpNodes = 3,
  kLumpLeafs = 4,
  kLumpLeafFaces = 5,
  kLumpLeafBrushes = 6,
  kLumpModels = 7,
  kLumpBrushes = 8,
  kLumpBrushSides = 9,
  kLumpVertices = 10,
  kLumpMeshVertices = 11,
  kLumpEffects = 12,
  kLumpFaces = 13,
  kLumpLightmaps = 14,
  kLumpLightGrid = 15,
  kLumpVisibility = 16,
  kLumpCount = 19,  // the directory always has 19 entries; 15, 17 and 18 are unused
};

constexpr size_t kHeaderSize = 8;
constexpr size_t kDirectoryEntrySize = 8;
constexpr size_t kDirectoryEnd = kHeaderSize + kLumpCount * kDirectoryEntrySize;  // 160

constexpr int32_t kIBSPVersionQ3 = 46;
constexpr int32_t kIBSPVersionRTCW = 47;
constexpr int32_t kRBSPVersion = 1;

// ---- record sizes -----------------------------------------------------------------

constexpr size_t kTextureSize = 72;
constexpr size_t kPlaneSize = 16;
constexpr size_t kNodeSize = 36;
constexpr size_t kLeafSize = 48;
constexpr size_t kIndexSize = 4;  // leaf face, leaf brush, mesh vertex
constexpr size_t kModelSize = 40;
constexpr size_t kBrushSize = 12;
constexpr size_t kBrushSideSize = 8;
constexpr size_t kRBSPBrushSideSize = 12;
constexpr size_t kVertexSize = 44;
constexpr size_t kRBSPVertexSize = 80;
constexpr size_t kEffectSize = 72;
constexpr size_t kFaceSize = 104;
constexpr size_t kRBSPFaceSize = 148;
constexpr int kLightmapSide = 128;
constexpr size_t kLightmapSize = kLightmapSide * kLightmapSide * 3;  // 49152
constexpr size_t kNameSize = 64;  // texture and effect names, zero padded

// ---- records that exist only in the file ------------------------------------------

struct FileTexture {
  char name[kNameSize];
  int32_t surfaceFlags;
  int32_t contentFlags;
};
static_assert(sizeof(FileTexture) == kTextureSize);

struct FileEffect {
  char name[kNameSize];
  int32_t brush;
  int32_t visibleSide;
};
static_assert(sizeof(FileEffect) == kEffectSize);

struct RBSPVertex {
  float position[3];
  float texCoord[2];
  float lightmapCoord[4][2];
  float normal[3];
  uint8_t colour[4][4];
};
static_assert(sizeof(RBSPVertex) == kRBSPVertexSize);

struct RBSPFace {
  int32_t texture;
  int32_t effect;
  int32_t type;
  int32_t firstVertex;
  int32_t vertexCount;
  int32_t firstMeshVertex;
  int32_t meshVertexCount;
  uint8_t lightmapStyles[4];
  uint8_t vertexStyles[4];
  int32_t lightmap[4];
  int32_t lightmapX[4];
  int32_t lightmapY[4];
  int32_t lightmapWidth;
  int32_t lightmapHeight;
  float lightmapOrigin[3];
  float lightmapVecs[2][3];
  float normal[3];
  int32_t patchWidth;
  int32_t patchHeight;
};
static_assert(sizeof(RBSPFace) == kRBSPFaceSize);

struct RBSPBrushSide {
  int32_t plane;
  int32_t texture;
  int32_t drawSurface;  // dropped on load
};
static_assert(sizeof(RBSPBrushSide) == kRBSPBrushSideSize);

}  // namespace vx::bsp
