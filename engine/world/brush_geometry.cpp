// Brush polygons, texture coordinates and the triangle list of a text map
// (see brush_geometry.h).
#include "engine/world/brush_geometry.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "engine/world/bsp_loader.h"
#include "engine/world/patch.h"

namespace vx {

namespace {

// A point closer to a plane than this lies on it.
constexpr double kOnPlane = 0.01;
// Corners closer than this are one corner.
constexpr double kSamePoint = 0.001;
// Normals whose dot product is above this face the same way.
constexpr double kSameFacing = 1.0 - 1e-6;
// Half the side of the square every face starts from: larger than any
// polygon inside the world limit can be.
constexpr double kBaseHalfSide = 4.0 * kMapWorldLimit;

TDVec3 operator+(const TDVec3& a, const TDVec3& b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
TDVec3 operator-(const TDVec3& a, const TDVec3& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
TDVec3 operator*(const TDVec3& a, double s) { return {a.x * s, a.y * s, a.z * s}; }
double Dot(const TDVec3& a, const TDVec3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
TDVec3 Cross(const TDVec3& a, const TDVec3& b) {
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
TDVec3 Normal(const TD3BrushPlane& plane) {
  return {plane.normal[0], plane.normal[1], plane.normal[2]};
}

// The engine's y-up axes: (x, y, z) -> (x, z, -y).
Vec3 ToWorld(const TDVec3& p) {
  return {static_cast<float>(p.x), static_cast<float>(p.z), static_cast<float>(-p.y)};
}

// Texture coordinates stay finite as floats whatever the matrix holds.
float TexCoordFloat(double value) { return static_cast<float>(std::clamp(value, -1e9, 1e9)); }

// A square on the plane around the point nearest the origin, wound
// clockwise seen from the front.
std::vector<TDVec3> BaseSquare(const TD3BrushPlane& plane) {
  const TDVec3 n = Normal(plane);
  // The world axis least aligned with the normal gives the first edge.
  const double ax = std::fabs(n.x), ay = std::fabs(n.y), az = std::fabs(n.z);
  const TDVec3 axis = (az <= ax && az <= ay) ? TDVec3{0, 0, 1}
                      : (ay <= ax)           ? TDVec3{0, 1, 0}
                                             : TDVec3{1, 0, 0};
  // The chosen axis is far from parallel to a unit normal, so the cross product has a length well
  // above zero and the division below is sound.
  TDVec3 u = Cross(axis, n);
  u = u * (1.0 / std::sqrt(Dot(u, u)));
  const TDVec3 v = Cross(n, u);  // u, v, n right-handed: u -> v turns counter-clockwise
  // The point of the plane nearest the origin, as long as the normal has unit length. For normal
  // (0, 0, 1) and distance 64 it is (0, 0, 64), with u along x and v along y.
  const TDVec3 centre = n * plane.distance;
  const TDVec3 a = u * kBaseHalfSide, b = v * kBaseHalfSide;
  // Counter-clockwise would be c - a - b, c + a - b, c + a + b, c - a + b.
  return {centre - a + b, centre + a + b, centre + a - b, centre - a - b};
}

// Keeps the part of `points` behind `plane` (or on it).
void ClipBehind(std::vector<TDVec3>& points, const TD3BrushPlane& plane,
                std::vector<TDVec3>& scratch) {
  // Walks the edges p to q and keeps the corners' order, so a clockwise polygon stays clockwise.
  // An empty result means the face lies wholly in front of the plane. `scratch` holds no result
  // for the caller; it is passed in so its memory serves many cuts.
  const TDVec3 n = Normal(plane);
  scratch.clear();
  const size_t count = points.size();
  for (size_t i = 0; i < count; ++i) {
    const TDVec3& p = points[i];
    const TDVec3& q = points[(i + 1) % count];
    const double dp = Dot(n, p) - plane.distance;
    const double dq = Dot(n, q) - plane.distance;
    // Corners within the tolerance count as behind, so a face that merely touches the plane is not
    // shaved.
    if (dp <= kOnPlane) scratch.push_back(p);
    // A new corner needs both ends clearly on opposite sides. An end lying on the plane is already
    // kept as a corner itself, and the distance between the ends can't be near zero in the
    // division.
    const bool crosses = (dp > kOnPlane && dq < -kOnPlane) || (dp < -kOnPlane && dq > kOnPlane);
    // Linear along the edge: dp = -6 and dq = 2 give -6 / -8, three quarters of the way from p to
    // q.
    if (crosses) scratch.push_back(p + (q - p) * (dp / (dp - dq)));
  }
  points.swap(scratch);
}

// Drops repeated corners; true when a polygon of some area is left.
bool Tidy(std::vector<TDVec3>& points) {
  std::vector<TDVec3> kept;
  kept.reserve(points.size());
  // Compares with the last kept corner, not the last one read, so a run of tiny steps can't creep
  // away unnoticed.
  for (const TDVec3& p : points) {
    if (!kept.empty()) {
      const TDVec3 d = p - kept.back();
      if (Dot(d, d) < kSamePoint * kSamePoint) continue;
    }
    kept.push_back(p);
  }
  // The polygon is closed, so its end may repeat its start; the loop above doesn't compare those
  // two.
  while (kept.size() > 1) {
    const TDVec3 d = kept.front() - kept.back();
    if (Dot(d, d) >= kSamePoint * kSamePoint) break;
    kept.pop_back();
  }
  points.swap(kept);
  if (points.size() < 3) return false;
  TDVec3 area{};
  // The fan's cross products add up to a vector twice as long as the area. The test below is on
  // its square, so the vector must be longer than 0.001; a sliver whose corners lie on one line
  // fails.
  for (size_t i = 1; i + 1 < points.size(); ++i)
    area = area + Cross(points[i] - points[0], points[i + 1] - points[0]);
  return Dot(area, area) > 1e-6;
}

void AddProblem(TD3Map& map, int32_t line, const std::string& text) {
  map.AddProblem("line " + std::to_string(line) + ": " + text);
}

// ---- brushes ----------------------------------------------------------------------------

void BuildBrush(TD3Map& map, TD3Primative& brush) {
  std::vector<TBrushPolygon> polygons;
  // A fault returns before the brush is touched, which leaves it with the empty range
  // BuildMapTriangles gave it.
  const TBrushFault fault = BuildBrushPolygons(brush.planes, polygons);
  if (fault != TBrushFault::kNone) {
    AddProblem(map, brush.line, std::string("brush not drawn: ") + BrushFaultText(fault));
    return;
  }
  // Counted for the whole brush before the first vertex goes out, so a brush is drawn complete or
  // not at all. A polygon has at least three corners here, so the subtraction can't wrap.
  size_t triangles = 0;
  for (const TBrushPolygon& polygon : polygons) triangles += polygon.points.size() - 2;
  if (map.vertices.size() / 3 + triangles > kMaxMapTriangles) {
    AddProblem(map, brush.line, "brush not drawn: the map has reached its triangle limit");
    return;
  }
  brush.firstVertex = static_cast<int32_t>(map.vertices.size());
  for (const TBrushPolygon& polygon : polygons) {
    const TD3BrushPlane& plane = brush.planes[static_cast<size_t>(polygon.plane)];
    // One entry per visible face, in the order its triangles follow; planes that gave no polygon
    // have none.
    brush.sidePlanes.push_back(polygon.plane);
    TD3Vertex corner;
    corner.normal = ToWorld(Normal(plane));
    corner.material = plane.material;
    // Normal and material are shared by the whole face; position and texture coordinates are set
    // anew for each corner.
    const auto emit = [&](const TDVec3& p) {
      corner.position = ToWorld(p);
      BrushTexCoords(plane, p, corner.texCoord);
      map.vertices.push_back(corner);
    };
    // A fan around corner 0: four corners give (0, 1, 2) and (0, 2, 3), so a cube makes 12
    // triangles and 36 vertices. It needs a convex polygon and keeps its winding.
    for (size_t k = 1; k + 1 < polygon.points.size(); ++k) {
      emit(polygon.points[0]);
      emit(polygon.points[k]);
      emit(polygon.points[k + 1]);
    }
  }
  brush.vertexCount = static_cast<int32_t>(map.vertices.size()) - brush.firstVertex;
  brush.built = true;
}

// ---- patches -----------------------------------------------------------------------------

void BuildPatch(TD3Map& map, TD3Primative& patch) {
  const size_t count = static_cast<size_t>(patch.width) * static_cast<size_t>(patch.height);
  // The sizes are tested before the count is compared, so a product made from a negative size is
  // not relied on.
  if (patch.width < 3 || patch.height < 3 || patch.controls.size() != count) {
    AddProblem(map, patch.line, "patch not drawn: its control grid is incomplete");
    return;
  }
  std::vector<TBSPVertex> vertices(count);
  for (size_t i = 0; i < count; ++i) {
    const TD3PatchPoint& point = patch.controls[i];
    const TDVec3 p{point.position[0], point.position[1], point.position[2]};
    // The negated form turns away NaN as well as far points.
    if (!(std::fabs(p.x) <= kMapWorldLimit && std::fabs(p.y) <= kMapWorldLimit &&
          std::fabs(p.z) <= kMapWorldLimit)) {
      AddProblem(map, patch.line, "patch not drawn: a control point lies outside the world");
      return;
    }
    vertices[i].position = ToWorld(p);
    vertices[i].texCoord[0] = TexCoordFloat(point.texCoord[0]);
    vertices[i].texCoord[1] = TexCoordFloat(point.texCoord[1]);
  }
  // A stand-alone level face over this patch's own vertices, so the level files' tessellation code
  // can be used as it is.
  TBSPFace face;
  face.type = kFacePatch;
  face.vertexCount = static_cast<int32_t>(count);
  face.patchSize[0] = patch.width;
  face.patchSize[1] = patch.height;
  if (!PatchFits(face, vertices.size())) {
    AddProblem(map, patch.line, "patch not drawn: its control grid is incomplete");
    return;
  }
  // The index count is known from the face alone, so a patch over the limit is refused before any
  // tessellation work.
  if (map.vertices.size() / 3 + static_cast<size_t>(PatchIndexCount(face)) / 3 > kMaxMapTriangles) {
    AddProblem(map, patch.line, "patch not drawn: the map has reached its triangle limit");
    return;
  }
  std::vector<int32_t> indices;
  TessellatePatchFace(face, vertices, indices);

  patch.firstVertex = static_cast<int32_t>(map.vertices.size());
  // The indices count from the face's first vertex, not from the start of the array.
  const size_t first = static_cast<size_t>(face.firstVertex);
  for (size_t k = 0; k + 2 < indices.size(); k += 3) {
    // Pointers into the local array hold, because the loop appends to the map's list and leaves
    // this one alone.
    const TBSPVertex* corners[3];
    for (int c = 0; c < 3; ++c) corners[c] = &vertices[first + static_cast<size_t>(indices[k + c])];
    // Clockwise seen from the front: the front is against the winding's cross product.
    Vec3 normal;
    // One flat normal per triangle. The second edge comes first in the product: corners (0, 0, 0),
    // (0, 1, 0), (1, 1, 0) run clockwise seen from +z and give +z.
    Vec3Cross(corners[2]->position - corners[0]->position,
              corners[1]->position - corners[0]->position, normal);
    Vec3Normalize(normal);
    for (const TBSPVertex* corner : corners) {
      TD3Vertex vertex;
      vertex.position = corner->position;
      vertex.texCoord[0] = corner->texCoord[0];
      vertex.texCoord[1] = corner->texCoord[1];
      vertex.normal = normal;
      vertex.material = patch.material;
      map.vertices.push_back(vertex);
    }
  }
  patch.vertexCount = static_cast<int32_t>(map.vertices.size()) - patch.firstVertex;
  // A tessellation without triangles leaves the patch unbuilt, with an empty range.
  patch.built = patch.vertexCount > 0;
}

}  // namespace

// The texts are literals and need no freeing. The last return answers values outside the
// enumeration.
const char* BrushFaultText(TBrushFault fault) {
  switch (fault) {
    case TBrushFault::kNone:
      return "none";
    case TBrushFault::kTooFewPlanes:
      return "fewer than four planes";
    case TBrushFault::kSameFacing:
      return "two planes face the same way";
    case TBrushFault::kOutsideWorld:
      return "a plane lies outside the world";
    case TBrushFault::kEnclosesNothing:
      return "its planes enclose nothing";
  }
  return "unknown";
}

TBrushFault BuildBrushPolygons(std::span<const TD3BrushPlane> planes,
                               std::vector<TBrushPolygon>& polygons) {
  polygons.clear();
  // A tetrahedron is the smallest closed solid with flat faces.
  if (planes.size() < 4) return TBrushFault::kTooFewPlanes;
  for (const TD3BrushPlane& plane : planes)
    if (!(std::fabs(plane.distance) <= kMapWorldLimit)) return TBrushFault::kOutsideWorld;
  // Distances play no part, so parallel planes facing the same way are refused even when far
  // apart; opposite ones, as in a box, pass. Two equal planes would each lie on the other within
  // the tolerance, and both would keep the same face.
  for (size_t i = 0; i < planes.size(); ++i)
    for (size_t j = i + 1; j < planes.size(); ++j)
      if (Dot(Normal(planes[i]), Normal(planes[j])) > kSameFacing) return TBrushFault::kSameFacing;

  std::vector<TDVec3> scratch;
  for (size_t i = 0; i < planes.size(); ++i) {
    // Every face is cut from a fresh square, so the order of the planes changes the order of the
    // polygons but not which solid they bound.
    std::vector<TDVec3> points = BaseSquare(planes[i]);
    for (size_t j = 0; j < planes.size() && !points.empty(); ++j)
      if (j != i) ClipBehind(points, planes[j], scratch);
    // A plane that the others cut away entirely is redundant, not a fault.
    if (!Tidy(points)) continue;
    // An uncut corner is sure to be caught: it lies about 5.7 world limits from the square's
    // centre, which itself is at most one limit from the origin, so some coordinate is beyond the
    // limit.
    for (const TDVec3& p : points)
      if (!(std::fabs(p.x) <= kMapWorldLimit && std::fabs(p.y) <= kMapWorldLimit &&
            std::fabs(p.z) <= kMapWorldLimit)) {
        // The solid is open on some side: this face runs out to the square's edge.
        polygons.clear();
        return TBrushFault::kEnclosesNothing;
      }
    // The plane's index goes along because skipped planes make the position in the list differ
    // from it.
    polygons.push_back({static_cast<int32_t>(i), std::move(points)});
  }
  // Planes that exclude one another cut every face away and end here with no polygons.
  if (polygons.size() < 4) {
    polygons.clear();
    return TBrushFault::kEnclosesNothing;
  }
  return TBrushFault::kNone;
}

void BrushTexCoords(const TD3BrushPlane& plane, const TDVec3& point, float st[2]) {
  // Tiny components would turn the axes by a quarter for a rounding error.
  const auto clean = [](double v) { return std::fabs(v) < 1e-6 ? 0.0 : v; };
  const double nx = clean(plane.normal[0]), ny = clean(plane.normal[1]),
               nz = clean(plane.normal[2]);
  // For normal (1, 0, 0) both angles are 0, so s is +y and t is -z. For (0, 0, 1) turnY is -90
  // degrees and atan2(0, 0) gives 0 for turnZ, so s is +y and t is +x.
  const double turnY = -std::atan2(nz, std::sqrt(nx * nx + ny * ny));
  const double turnZ = std::atan2(ny, nx);
  const TDVec3 s{-std::sin(turnZ), std::cos(turnZ), 0.0};
  const TDVec3 t{-std::sin(turnY) * std::cos(turnZ), -std::sin(turnY) * std::sin(turnZ),
                 -std::cos(turnY)};
  // The point is measured in file axes along s and t, so the plane's distance doesn't enter. The
  // matrix's last column then shifts the result.
  const double ps = Dot(point, s), pt = Dot(point, t);
  const double(&m)[2][3] = plane.texMatrix;
  st[0] = TexCoordFloat(m[0][0] * ps + m[0][1] * pt + m[0][2]);
  st[1] = TexCoordFloat(m[1][0] * ps + m[1][1] * pt + m[1][2]);
}

void BuildMapTriangles(TD3Map& map) {
  map.vertices.clear();
  for (TD3MapObject& object : map.objects)
    for (TD3Primative& primitive : object.primitives) {
      // Reset before building, so a refused primitive keeps an empty range, and a second run over
      // the same map carries nothing over from the first.
      primitive.firstVertex = static_cast<int32_t>(map.vertices.size());
      primitive.vertexCount = 0;
      primitive.sidePlanes.clear();
      primitive.built = false;
      // Anything that isn't a brush goes the patch way, where an unsuitable control grid is
      // reported.
      if (primitive.kind == kD3BrushDef3)
        BuildBrush(map, primitive);
      else
        BuildPatch(map, primitive);
    }
}

}  // namespace vx
