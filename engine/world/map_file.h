// Text map files: the editor's brace-structured format, read from a byte
// span into `TD3Map` records.
//
// A file is an optional "Version n" line followed by entities. An entity is
// a brace block of "key" "value" lines and primitives; a primitive is a
// brace block holding a keyword and a second brace block:
//
//   brushDef3 { ( a b c d ) ( ( s0 s1 s2 ) ( t0 t1 t2 ) ) "material" 0 0 0 ... }
//   patchDef2 { "material" ( w h 0 0 0 ) ( ( ( x y z s t ) ... ) ... ) }
//   patchDef3 { "material" ( w h sx sy 0 0 0 ) ( ... ) }
//
// A plane line describes the plane a x + b y + c z + d = 0 whose normal
// (a, b, c) points out of the brush, and the texture matrix that maps the
// plane's texture axes to texture coordinates (brush_geometry.h). A patch
// lists w columns of h control points each.
//
// Every primitive is kept on its own (an entity may mix brushes and
// patches). Keywords are matched ignoring case; "//" and "/* */" comments
// are skipped. A primitive that does not read (a number that is not a
// finite number, a missing bracket, a patch of a size it cannot hold, an
// unknown keyword) is dropped with one problem line naming its line
// number; the rest of the file still loads. Unbalanced braces end the
// entity they occur in, with a problem line. The parser makes one pass
// over the bytes and allocates in proportion to what it keeps.
//
// Coordinates here are the file's (z up, brushes of entities after the
// first moved by the entity's "origin" in files of version 2 and up, where
// they are written relative to it); the geometry pass turns them into the
// engine's y-up axes.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "engine/common/vec_math.h"

namespace vx {

// Files above this size are refused before they are read.
inline constexpr size_t kMaxMapFileBytes = size_t{32} << 20;
// A brush of more planes is refused (the polygon pass is quadratic in them).
inline constexpr size_t kMaxBrushPlanes = 128;
// Largest patch side in control points.
inline constexpr int32_t kMaxMapPatchSide = 129;
// Problem lines kept per file; later ones are only counted.
inline constexpr size_t kMaxMapProblems = 50;

enum TD3PrimitiveKind : int32_t {
  kD3BrushDef3 = 0,
  kD3PatchDef2 = 1,
  kD3PatchDef3 = 2,
};

// One plane line of a brush, in file axes. The points p of the plane satisfy
// normal . p = distance; normal has unit length and points out of the brush.
struct TD3BrushPlane {
  double normal[3] = {0.0, 0.0, 0.0};
  double distance = 0.0;
  double texMatrix[2][3] = {{0.0, 0.0, 0.0}, {0.0, 0.0, 0.0}};
  int32_t material = 0;  // index into TD3Map::materials
};

struct TD3PatchPoint {
  double position[3] = {0.0, 0.0, 0.0};
  double texCoord[2] = {0.0, 0.0};
};

struct TD3Primative {
  int32_t kind = kD3BrushDef3;  // TD3PrimitiveKind
  int32_t line = 0;             // line of the primitive's opening brace, from 1
  // Brushes.
  std::vector<TD3BrushPlane> planes;
  // Patches: width (columns) x height (rows) control points, row r and
  // column c at r * width + c. Both sides are at least 3.
  int32_t material = 0;
  int32_t width = 0;
  int32_t height = 0;
  std::vector<TD3PatchPoint> controls;
  // Filled by the geometry pass: the triangles made from the primitive,
  // three vertices each from `firstVertex`, and for a brush the planes that
  // bound it (those that gave a polygon), for collision. `built` is false
  // when the primitive gave nothing.
  int32_t firstVertex = 0;
  int32_t vertexCount = 0;
  std::vector<int32_t> sidePlanes;
  bool built = false;
};

// One entity of the file.
struct TD3MapObject {
  int32_t line = 0;
  // The entity's "key" "value" lines in file order, written back as
  // "key" "value" (quotes inside a key or value cannot occur).
  std::vector<std::string> keyLines;
  std::vector<TD3Primative> primitives;
};

// One vertex of the flat triangle list: y-up position, texture coordinates
// as the texture matrix or the patch gives them (t grows downwards in the
// image), the face's outward normal (y-up) and the material index.
struct TD3Vertex {
  float texCoord[2] = {0.0f, 0.0f};
  Vec3 position;
  Vec3 normal;
  int32_t material = 0;
};

struct TD3Map {
  int32_t version = 0;  // the "Version" line; 0 when there is none
  std::vector<TD3MapObject> objects;
  std::vector<std::string> materials;  // lower case, '/' separated, each once
  // Triangles, three vertices each; a remainder of one or two vertices (which
  // the geometry pass never leaves) makes no triangle.
  std::vector<TD3Vertex> vertices;
  // Problem lines ("line N: ...") of both passes, at most kMaxMapProblems,
  // and how many there were in all.
  std::vector<std::string> problems;
  size_t problemCount = 0;

  void AddProblem(std::string text);
};

// The text pass: replaces `map`'s objects and materials with those of
// `text`. Never fails; what does not read is reported in map.problems.
void ParseMapText(std::span<const uint8_t> text, TD3Map& map);

// The value of `key` (matched ignoring case) in an entity's key lines;
// empty when it has none.
std::string MapKeyValue(const TD3MapObject& object, const std::string& key);

}  // namespace vx
