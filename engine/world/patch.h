// Curved surface patches: tessellation of bezier faces at load time.
//
// A face of type 2 stores a W x H grid of control vertices. It is cut into
// 3 x 3 biquadratic pieces ((W - 1) / 2 across, (H - 1) / 2 down); each
// piece is evaluated on a fixed (L + 1) x (L + 1) grid, L being
// `TessellationLevel()`, and the vertices and triangle indices are appended to
// the level's vertex and mesh-vertex arrays. The face is then rewritten to
// point at the new data, so everything after the loader treats it as a
// triangle mesh. The control vertices stay in the array, unreferenced.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/world/bsp_loader.h"

namespace vx {

// Segments per piece side: (L + 1)^2 vertices and 6 L^2 indices per piece.
// 2 gives 9 vertices and 24 indices.
int32_t TessellationLevel();

// Nine control vertices of one piece, row i and column j at 3 i + j.
struct TBSPQuadricPatch {
  TBSPVertex controls[9];
};

// Vertices and indices a face of type 2 turns into with the current level.
int64_t PatchVertexCount(const TBSPFace& face);
int64_t PatchIndexCount(const TBSPFace& face);

// True when the face's patch size is sane (both sides at least 1, at most
// 65535) and every control vertex that a piece reads lies in the face's own
// vertex range, which lies in an array of `vertexCount` vertices.
bool PatchFits(const TBSPFace& face, size_t vertexCount);

// Tessellates `face` (which `PatchFits` accepted) into `vertices` and
// `meshVertices`, rewriting its first vertex, vertex count, first mesh
// vertex and mesh vertex count.
void TessellatePatchFace(TBSPFace& face, std::vector<TBSPVertex>& vertices,
                         std::vector<int32_t>& meshVertices);

// Evaluates one piece: (L + 1)^2 vertices at `vertexPosition`, 6 L^2 indices
// at `indexPosition` whose values start at `indexBase`. Vertex
// vertexPosition + (L + 1) j + i is the point at j / L along the control
// rows and i / L across them. Both arrays must already be large enough.
void TessellatePiece(const TBSPQuadricPatch& piece, int32_t indexBase, size_t indexPosition,
                     size_t vertexPosition, std::vector<TBSPVertex>& vertices,
                     std::vector<int32_t>& meshVertices);

}  // namespace vx
