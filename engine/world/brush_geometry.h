// Geometry of text map primitives: brushes cut from their planes, patches
// tessellated, both turned into the flat triangle list of a `TD3Map`.
//
// A brush is the convex solid behind all of its planes. Each plane's face
// is a large square on the plane clipped by every other plane; what is left
// is a convex polygon, fanned into triangles. A brush that does not close
// is dropped with a problem line: fewer than four planes, two planes that
// face the same way (duplicates included), planes whose solid is empty or
// open, or a plane beyond the world's reach (kMapWorldLimit).
//
// Texture coordinates of a brush face: the plane's normal gives two texture
// axes S and T (S = (-sin z, cos z, 0), T = (-sin y cos z, -sin y sin z,
// -cos y) with z = atan2(n.y, n.x) and y = -atan2(n.z, |n.xy|), small
// normal components taken as 0), and the plane's texture matrix maps a
// point p to s = m00 (p.S) + m01 (p.T) + m02 and t = m10 (p.S) + m11 (p.T)
// + m12, in units of the whole image (t grows downwards in it).
//
// Patches are tessellated like the level files' curved surfaces
// (patch.h), at the engine's tessellation level; the explicit subdivisions
// of patchDef3 are not used.
//
// Triangles are wound like the level files' faces: clockwise seen from the
// side they face. Positions leave here in the engine's y-up axes.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "engine/world/map_file.h"

namespace vx {

// Largest coordinate of a brush corner or a patch control point.
inline constexpr double kMapWorldLimit = 262144.0;
// The flat triangle list stops growing here; the primitives after it are
// reported and not drawn.
inline constexpr size_t kMaxMapTriangles = size_t{1} << 20;

struct TDVec3 {
  double x = 0.0, y = 0.0, z = 0.0;
};

// The face of one plane: its corners in file axes, wound clockwise seen
// from outside the brush.
struct TBrushPolygon {
  int32_t plane = 0;
  std::vector<TDVec3> points;
};

enum class TBrushFault {
  kNone,
  kTooFewPlanes,
  kSameFacing,
  kOutsideWorld,
  kEnclosesNothing,
};

// What a fault is, for problem lines.
const char* BrushFaultText(TBrushFault fault);

// The faces of a brush; planes that give no polygon (clipped away by the
// others) are left out. On a fault, `polygons` is empty.
TBrushFault BuildBrushPolygons(std::span<const TD3BrushPlane> planes,
                               std::vector<TBrushPolygon>& polygons);

// Texture coordinates of `point` (file axes) on `plane`.
void BrushTexCoords(const TD3BrushPlane& plane, const TDVec3& point, float st[2]);

// The geometry pass: replaces map.vertices with the triangles of every
// primitive in file order and fills each primitive's range, side planes
// and `built` flag. Problems go to map.problems.
void BuildMapTriangles(TD3Map& map);

}  // namespace vx
