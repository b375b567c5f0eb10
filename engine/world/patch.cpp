// Bezier patch tessellation (see patch.h).
#include "engine/world/patch.h"

namespace vx {

namespace {

// Turns a face's grid of control vertices into triangles. PatchFits has to accept the face first,
// since the later steps index the arrays without checks. TessellatePatchFace then grows both
// arrays piece by piece, and TessellatePiece writes into the new tail. This one constant sizes the
// counts and the loops alike, which keeps them in step; it is also a divisor, so it must be at
// least 1.
constexpr int32_t kTessellationLevel = 2;

}  // namespace

int32_t TessellationLevel() { return kTessellationLevel; }

namespace {

constexpr int32_t kMaxPatchSide = 65535;

// The vertex arithmetic of the evaluation: every float field, colour 0.
TBSPVertex Scaled(const TBSPVertex& v, float s) {
  TBSPVertex out;
  out.position = v.position * s;
  out.texCoord[0] = v.texCoord[0] * s;
  out.texCoord[1] = v.texCoord[1] * s;
  out.lightmapCoord[0] = v.lightmapCoord[0] * s;
  out.lightmapCoord[1] = v.lightmapCoord[1] * s;
  out.normal = v.normal * s;
  return out;
}

TBSPVertex Sum(const TBSPVertex& a, const TBSPVertex& b) {
  TBSPVertex out;
  out.position = a.position + b.position;
  out.texCoord[0] = a.texCoord[0] + b.texCoord[0];
  out.texCoord[1] = a.texCoord[1] + b.texCoord[1];
  out.lightmapCoord[0] = a.lightmapCoord[0] + b.lightmapCoord[0];
  out.lightmapCoord[1] = a.lightmapCoord[1] + b.lightmapCoord[1];
  out.normal = a.normal + b.normal;
  return out;
}

// (1 - t)^2 a + 2 t (1 - t) b + t^2 c.
TBSPVertex Bezier(float t, const TBSPVertex& a, const TBSPVertex& b, const TBSPVertex& c) {
  // The weights sum to 1: t = 0 gives a, t = 1 gives c, and t = 0.5 weighs them 0.25, 0.5 and
  // 0.25.
  const float s = 1.0f - t;
  return Sum(Sum(Scaled(a, s * s), Scaled(b, 2.0f * t * s)), Scaled(c, t * t));
}

// Neighbouring pieces share a line of controls, so 3 controls make one piece and 5 make two.
// Integer division drops the spare line of an even side, and a side of 1 or 2 gives no piece.
int64_t PiecesAcross(const TBSPFace& face) { return (face.patchSize[0] - 1) / 2; }
int64_t PiecesDown(const TBSPFace& face) { return (face.patchSize[1] - 1) / 2; }

}  // namespace

int64_t PatchVertexCount(const TBSPFace& face) {
  const int64_t side = TessellationLevel() + 1;
  return PiecesAcross(face) * PiecesDown(face) * side * side;
}

int64_t PatchIndexCount(const TBSPFace& face) {
  const int64_t level = TessellationLevel();
  return PiecesAcross(face) * PiecesDown(face) * 6 * level * level;
}

bool PatchFits(const TBSPFace& face, size_t vertexCount) {
  // Widened to 64 bits so that neither first + count nor w * h overflows before it is compared.
  const int64_t w = face.patchSize[0], h = face.patchSize[1];
  if (w < 1 || h < 1 || w > kMaxPatchSide || h > kMaxPatchSide) return false;
  const int64_t first = face.firstVertex, count = face.vertexCount;
  if (first < 0 || count < 0 || first + count > static_cast<int64_t>(vertexCount)) return false;
  if (w * h > count) return false;
  const int64_t nx = PiecesAcross(face), ny = PiecesDown(face);
  // Without pieces no control is read, and the face becomes an empty mesh.
  if (nx == 0 || ny == 0) return true;
  // The last control vertex a piece reads: row 2 ny, column 2 nx.
  return 2 * ny * w + 2 * nx < count;
}

void TessellatePiece(const TBSPQuadricPatch& piece, int32_t indexBase, size_t indexPosition,
                     size_t vertexPosition, std::vector<TBSPVertex>& vertices,
                     std::vector<int32_t>& meshVertices) {
  const int32_t level = TessellationLevel();
  const int32_t side = level + 1;
  const TBSPVertex* p = piece.controls;
  // At u = 0 each control row reduces to its first vertex, so this first line of points needs no
  // row evaluation.
  for (int32_t i = 0; i <= level; ++i)
    vertices[vertexPosition + i] = Bezier(static_cast<float>(i) / level, p[0], p[3], p[6]);
  for (int32_t j = 1; j <= level; ++j) {
    const float u = static_cast<float>(j) / level;
    TBSPVertex rows[3];
    for (int k = 0; k < 3; ++k) rows[k] = Bezier(u, p[3 * k], p[3 * k + 1], p[3 * k + 2]);
    for (int32_t i = 0; i <= level; ++i)
      vertices[vertexPosition + side * j + i] =
          Bezier(static_cast<float>(i) / level, rows[0], rows[1], rows[2]);
  }
  size_t out = indexPosition;
  for (int32_t r = 0; r < level; ++r)
    for (int32_t c = 0; c < level; ++c) {
      const int32_t a = indexBase + r * side + c;
      const int32_t d = indexBase + (r + 1) * side + c;
      // Two triangles sharing the edge from a + 1 to d, wound the same way: with side 3 and base 0
      // the first cell gives 0, 1, 3 and 3, 1, 4.
      for (const int32_t index : {a, a + 1, d, d, a + 1, d + 1}) meshVertices[out++] = index;
    }
}

void TessellatePatchFace(TBSPFace& face, std::vector<TBSPVertex>& vertices,
                         std::vector<int32_t>& meshVertices) {
  const int32_t w = face.patchSize[0];
  const int32_t nx = static_cast<int32_t>(PiecesAcross(face));
  const int32_t ny = static_cast<int32_t>(PiecesDown(face));
  const int32_t side = TessellationLevel() + 1;
  const int32_t perPieceVertices = side * side;
  const int32_t perPieceIndices = 6 * TessellationLevel() * TessellationLevel();
  const size_t controlsStart = static_cast<size_t>(face.firstVertex);

  const int32_t newFirst = static_cast<int32_t>(vertices.size());
  face.firstMeshVertex = static_cast<int32_t>(meshVertices.size());
  face.meshVertexCount = nx * ny * perPieceIndices;
  face.vertexCount = nx * ny * perPieceVertices;

  // Indices count from the face's own first new vertex, not from the start of the array: the first
  // piece uses 0 to 8, the second starts at 9.
  int32_t base = 0;
  for (int32_t y = 0; y < ny; ++y)
    for (int32_t x = 0; x < nx; ++x) {
      // The controls are copied out because the resize below may move the vertex array they come
      // from.
      TBSPQuadricPatch piece;
      for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
          piece.controls[3 * i + j] =
              vertices[controlsStart + static_cast<size_t>(2 * y * w + 2 * x + i * w + j)];
      const size_t m = meshVertices.size(), v = vertices.size();
      vertices.resize(v + perPieceVertices);
      meshVertices.resize(m + perPieceIndices);
      TessellatePiece(piece, base, m, v, vertices, meshVertices);
      base += perPieceVertices;
    }
  face.firstVertex = newFirst;
}

}  // namespace vx
