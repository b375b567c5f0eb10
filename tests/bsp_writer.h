// Level files built in memory for the loader tests and the fuzz seeds.
//
// One description, in the file's own z-up coordinates and IBSP fields,
// is written as any of the three accepted variants: "IBSP" 46, "IBSP" 47
// or "RBSP" 1. The RBSP form fills its extra fields (three more lightmap
// coordinate pairs and colours per vertex, lightmap styles, three more
// lightmap indices and corners per face, a draw surface per brush side)
// with values that differ from the first ones, so a loader that read them
// instead of dropping them would be caught. Records are written field by
// field at their file offsets, independently of the engine's structures.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace bsptest {

using Bytes = std::vector<uint8_t>;

enum class Variant { IBSP46, IBSP47, RBSP1 };

struct FileVec {
  float x = 0, y = 0, z = 0;
};

struct LevelDescription {
  struct Texture {
    std::string name;
    int32_t surfaceFlags = 0;
    int32_t contentFlags = 0;
  };
  struct Plane {
    FileVec normal;
    float distance = 0;
  };
  struct Node {
    int32_t plane = 0, front = 0, back = 0;
    std::array<int32_t, 3> mins{}, maxs{};
  };
  struct Leaf {
    int32_t cluster = 0, area = 0;
    std::array<int32_t, 3> mins{}, maxs{};
    int32_t firstLeafFace = 0, leafFaceCount = 0, firstLeafBrush = 0, leafBrushCount = 0;
  };
  struct Model {
    FileVec mins, maxs;
    int32_t firstFace = 0, faceCount = 0, firstBrush = 0, brushCount = 0;
  };
  struct Brush {
    int32_t firstSide = 0, sideCount = 0, texture = 0;
  };
  struct BrushSide {
    int32_t plane = 0, texture = 0;
  };
  struct Vertex {
    FileVec position;
    float st[2] = {0, 0};
    float lightmap[2] = {0, 0};
    FileVec normal;
    std::array<uint8_t, 4> colour{255, 255, 255, 255};
  };
  struct Effect {
    std::string name;
    int32_t brush = 0, visibleSide = 0;
  };
  struct Face {
    int32_t texture = 0, effect = -1, type = 1;
    int32_t firstVertex = 0, vertexCount = 0, firstMeshVertex = 0, meshVertexCount = 0;
    int32_t lightmap = -1;
    int32_t lightmapCorner[2] = {0, 0};
    int32_t lightmapSize[2] = {0, 0};
    FileVec lightmapOrigin;
    FileVec lightmapVecs[2];
    FileVec normal;
    int32_t patchWidth = 0, patchHeight = 0;
  };

  std::string entities;
  std::vector<Texture> textures;
  std::vector<Plane> planes;
  std::vector<Node> nodes;
  std::vector<Leaf> leafs;
  std::vector<int32_t> leafFaces;
  std::vector<int32_t> leafBrushes;
  std::vector<Model> models;
  std::vector<Brush> brushes;
  std::vector<BrushSide> brushSides;
  std::vector<Vertex> vertices;
  std::vector<int32_t> meshVertices;
  std::vector<Effect> effects;
  std::vector<Face> faces;
  std::vector<Bytes> lightmaps;  // 128 x 128 RGB each
  Bytes visibility;              // the whole lump; empty for none
};

// A written file and where its lumps went.
struct WrittenLevel {
  Bytes bytes;
  std::array<int32_t, 19> offset{};
  std::array<int32_t, 19> length{};
};

WrittenLevel WriteLevel(const LevelDescription& level, Variant variant);

// A small complete level: a box room of six walls split into two leafs and
// two clusters (cluster 0 does not see cluster 1), a 5 x 3 bezier patch
// (two pieces), a triangle mesh inside a fog volume, a billboard, a door
// (model 1 with one face and one brush), two lightmaps, entity text with
// two player starts and the door.
LevelDescription BoxRoom();

// Visibility lump: cluster count, bytes per cluster, the rows.
Bytes VisibilityLump(int32_t clusters, int32_t bytesPerCluster, const Bytes& rows);

}  // namespace bsptest
