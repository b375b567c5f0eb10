// Tests of bezier patch tessellation on hand-made control grids.
#include "engine/world/patch.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// A W x H grid whose control vertex (row r, column c) sits at (c, r, r*c)
// with matching texture and lightmap coordinates.
std::vector<vx::TBSPVertex> Grid(int w, int h) {
  // Vertices are stored row by row, so (r, c) is at index r × w + c: in a 3 x 3 grid, index 6 is
  // row 2, column 0.
  std::vector<vx::TBSPVertex> grid;
  for (int r = 0; r < h; ++r)
    for (int c = 0; c < w; ++c) {
      vx::TBSPVertex v;
      v.position = {static_cast<float>(c), static_cast<float>(r), static_cast<float>(r * c)};
      // The four factors differ, so swapped coordinates would show, and they are powers of two, so
      // the products are exact.
      v.texCoord[0] = c * 0.5f;
      v.texCoord[1] = r * 0.25f;
      v.lightmapCoord[0] = c * 0.125f;
      v.lightmapCoord[1] = r * 2.0f;
      v.normal = {0, 1, 0};
      // Not zero, so that a colour copied from the control points can be told from the zero the
      // tessellated vertices must have.
      for (uint8_t& byte : v.colour) byte = 200;
      grid.push_back(v);
    }
  return grid;
}

vx::TBSPFace PatchFace(int w, int h) {
  // firstVertex keeps its default; a test that needs another start sets it afterwards.
  vx::TBSPFace face;
  face.type = vx::kFacePatch;
  face.vertexCount = w * h;
  face.patchSize[0] = w;
  face.patchSize[1] = h;
  return face;
}

TEST(Patch, ThreeByThreeIsOnePieceThroughItsCorners) {
  std::vector<vx::TBSPVertex> vertices = Grid(3, 3);
  std::vector<int32_t> indices = {0, 0, 0};  // earlier faces' indices
  vx::TBSPFace face = PatchFace(3, 3);
  ASSERT_TRUE(vx::PatchFits(face, vertices.size()));
  vx::TessellatePatchFace(face, vertices, indices);

  // The new vertices go behind the 9 control points and the new indices behind the 3 earlier ones,
  // and the face is redirected to them. The piece has 2 x 2 squares of two triangles each, so 2 ×
  // 2 × 6 = 24 indices.
  EXPECT_EQ(face.firstVertex, 9);
  EXPECT_EQ(face.vertexCount, 9);
  EXPECT_EQ(face.firstMeshVertex, 3);
  EXPECT_EQ(face.meshVertexCount, 24);
  ASSERT_EQ(vertices.size(), 18u);
  // Vertex (L + 1) j + i runs across the rows with i and along them with j.
  EXPECT_EQ(vertices[9 + 0].position, vertices[0].position);
  EXPECT_EQ(vertices[9 + 2].position, vertices[6].position);
  EXPECT_EQ(vertices[9 + 6].position, vertices[2].position);
  EXPECT_EQ(vertices[9 + 8].position, vertices[8].position);
  // The middle: z = r * c is bilinear, so the surface there is at (1, 1, 1).
  const vx::TBSPVertex& middle = vertices[9 + 4];
  EXPECT_EQ(middle.position, (vx::Vec3{1, 1, 1}));
  EXPECT_FLOAT_EQ(middle.texCoord[0], 0.5f);
  EXPECT_FLOAT_EQ(middle.texCoord[1], 0.25f);
  EXPECT_FLOAT_EQ(middle.lightmapCoord[0], 0.125f);
  EXPECT_FLOAT_EQ(middle.lightmapCoord[1], 2.0f);
  for (int k = 9; k < 18; ++k)
    EXPECT_EQ(vertices[k].colour[0] | vertices[k].colour[1] | vertices[k].colour[2] |
                  vertices[k].colour[3],
              0);
  // Indices count from the face's firstVertex, so they start at 0 and not at 9. The first square
  // gives the triangles 0, 1, 3 and 3, 1, 4.
  EXPECT_EQ(std::vector<int32_t>(indices.begin() + 3, indices.end()),
            (std::vector<int32_t>{0, 1, 3, 3, 1, 4, 1, 2, 4, 4, 2, 5,
                                  3, 4, 6, 6, 4, 7, 4, 5, 7, 7, 5, 8}));
}

// Columns 0 to 2 and 2 to 4 form the two pieces. Each has its own 9 vertices, so the shared column
// is stored twice: 18 vertices and 2 × 24 indices.
TEST(Patch, FiveByThreeIsTwoPiecesSharingAnEdge) {
  std::vector<vx::TBSPVertex> vertices = Grid(5, 3);
  std::vector<int32_t> indices;
  vx::TBSPFace face = PatchFace(5, 3);
  ASSERT_TRUE(vx::PatchFits(face, vertices.size()));
  vx::TessellatePatchFace(face, vertices, indices);
  EXPECT_EQ(face.vertexCount, 18);
  EXPECT_EQ(face.meshVertexCount, 48);
  // Taken after the tessellation, because growing the vector can move its elements.
  const vx::TBSPVertex* out = &vertices[15];
  // The last run of the first piece (6 to 8) has to meet the first run of the second (9 to 11), or
  // a crack would show.
  for (int i = 0; i < 3; ++i) EXPECT_EQ(out[6 + i].position, out[9 + i].position);
  EXPECT_EQ(out[17].position, (vx::Vec3{4, 2, 8}));
  // The second piece's indices start after the first 24 and are shifted by the first piece's 9
  // vertices.
  EXPECT_EQ(indices[24], 9);
}

TEST(Patch, FitsOnlyWhenItsControlPointsAreInItsRange) {
  struct Case {
    int w, h, first, count;
    size_t vertices;
    bool fits;
  };
  // A range that ends exactly at the last vertex fits (2 + 15 = 17), while one starting at 1 needs
  // 1 + 9 = 10 of 9. A count of 8 is too small for 3 x 3 even though the vertices exist.
  for (const Case& c :
       {Case{3, 3, 0, 9, 9, true}, Case{5, 3, 2, 15, 17, true}, Case{1, 1, 0, 1, 1, true},
        Case{3, 3, 1, 9, 9, false}, Case{3, 3, 0, 8, 9, false}, Case{5, 5, 0, 9, 9, false},
        Case{0, 3, 0, 9, 9, false}, Case{3, -3, 0, 9, 9, false}, Case{70000, 3, 0, 9, 9, false},
        Case{3, 3, -1, 9, 9, false}}) {
    vx::TBSPFace face = PatchFace(c.w, c.h);
    face.firstVertex = c.first;
    // Replaces the w × h set by PatchFace, so that size and count can disagree.
    face.vertexCount = c.count;
    EXPECT_EQ(vx::PatchFits(face, c.vertices), c.fits) << c.w << "x" << c.h << " at " << c.first;
  }
}

}  // namespace
