// Level file writer for the loader tests and fuzz seeds (see bsp_writer.h).
#include "tests/bsp_writer.h"

#include <cstring>

namespace bsptest {

namespace {

// Appends fields in the host's byte order with no padding between them, so the order of calls is
// the file layout.
class Out {
 public:
  void I32(int32_t v) { Raw(&v, 4); }
  void F(float v) { Raw(&v, 4); }
  void V(const FileVec& v) {
    F(v.x);
    F(v.y);
    F(v.z);
  }
  void U8(uint8_t v) { bytes.push_back(v); }
  // Cuts the name at 64 bytes and fills the rest with zeros. A name of 64 bytes or more therefore
  // gets no terminator.
  void Name64(const std::string& name) {
    for (size_t i = 0; i < 64; ++i) U8(i < name.size() ? static_cast<uint8_t>(name[i]) : 0);
  }
  void Raw(const void* data, size_t size) {
    const auto* p = static_cast<const uint8_t*>(data);
    bytes.insert(bytes.end(), p, p + size);
  }
  Bytes bytes;
};

// An IBSP vertex takes 44 bytes. RBSP adds 24 for three more lightmap coordinate pairs and 12 for
// three more colours, making 80.
void WriteVertex(Out& out, const LevelDescription::Vertex& v, bool rbsp) {
  out.V(v.position);
  out.F(v.st[0]);
  out.F(v.st[1]);
  out.F(v.lightmap[0]);
  out.F(v.lightmap[1]);
  if (rbsp)
    for (int k = 1; k < 4; ++k) {  // lightmap styles 1..3, dropped on load
      // Shifted well away from style 0, so a loader reading the wrong slot gives a wrong value:
      // 0.25 becomes 10.25, 20.25 and 30.25.
      out.F(v.lightmap[0] + 10.0f * k);
      out.F(v.lightmap[1] - 10.0f * k);
    }
  out.V(v.normal);
  for (uint8_t c : v.colour) out.U8(c);
  // The mask is never zero, so each extra colour byte differs from the real one: 0x64 becomes
  // 0x75, 0x46 and 0x57.
  if (rbsp)
    for (int k = 1; k < 4; ++k)
      for (uint8_t c : v.colour) out.U8(static_cast<uint8_t>(c ^ (0x11 * k)));
}

// Writes 104 bytes for IBSP and 148 for RBSP, where the lightmap index and corners become arrays
// of four, preceded by eight style bytes.
void WriteFace(Out& out, const LevelDescription::Face& f, bool rbsp) {
  for (int32_t v : {f.texture, f.effect, f.type, f.firstVertex, f.vertexCount, f.firstMeshVertex,
                    f.meshVertexCount})
    out.I32(v);
  if (!rbsp) {
    out.I32(f.lightmap);
    out.I32(f.lightmapCorner[0]);
    out.I32(f.lightmapCorner[1]);
  } else {
    for (uint8_t style : {0, 1, 2, 255}) out.U8(style);  // lightmap styles
    for (uint8_t style : {0, 3, 4, 255}) out.U8(style);  // vertex styles
    // Only slot 0 carries the described value. The other slots hold 78 to 80 here, and 501 to 503
    // and 601 to 603 below, so a mixed-up slot is noticeable.
    for (int k = 0; k < 4; ++k) out.I32(k == 0 ? f.lightmap : 77 + k);
    for (int k = 0; k < 4; ++k) out.I32(k == 0 ? f.lightmapCorner[0] : 500 + k);
    for (int k = 0; k < 4; ++k) out.I32(k == 0 ? f.lightmapCorner[1] : 600 + k);
  }
  out.I32(f.lightmapSize[0]);
  out.I32(f.lightmapSize[1]);
  out.V(f.lightmapOrigin);
  out.V(f.lightmapVecs[0]);
  out.V(f.lightmapVecs[1]);
  out.V(f.normal);
  out.I32(f.patchWidth);
  out.I32(f.patchHeight);
}

// Builds one lump by its directory index. The variant changes only lumps 9, 10 and 13; indices
// without a case give an empty lump.
Bytes Lump(int index, const LevelDescription& l, bool rbsp) {
  Out out;
  switch (index) {
    case 0:
      out.Raw(l.entities.data(), l.entities.size());
      // The entity text ends in a zero byte, so this lump is one byte longer than the string and
      // never empty.
      out.U8(0);
      break;
    case 1:
      for (const auto& t : l.textures) {
        out.Name64(t.name);
        out.I32(t.surfaceFlags);
        out.I32(t.contentFlags);
      }
      break;
    case 2:
      for (const auto& p : l.planes) {
        out.V(p.normal);
        out.F(p.distance);
      }
      break;
    case 3:
      for (const auto& n : l.nodes) {
        out.I32(n.plane);
        out.I32(n.front);
        out.I32(n.back);
        for (int32_t v : n.mins) out.I32(v);
        for (int32_t v : n.maxs) out.I32(v);
      }
      break;
    case 4:
      for (const auto& f : l.leafs) {
        out.I32(f.cluster);
        out.I32(f.area);
        for (int32_t v : f.mins) out.I32(v);
        for (int32_t v : f.maxs) out.I32(v);
        for (int32_t v : {f.firstLeafFace, f.leafFaceCount, f.firstLeafBrush, f.leafBrushCount})
          out.I32(v);
      }
      break;
    case 5:
      for (int32_t v : l.leafFaces) out.I32(v);
      break;
    case 6:
      for (int32_t v : l.leafBrushes) out.I32(v);
      break;
    case 7:
      for (const auto& m : l.models) {
        out.V(m.mins);
        out.V(m.maxs);
        for (int32_t v : {m.firstFace, m.faceCount, m.firstBrush, m.brushCount}) out.I32(v);
      }
      break;
    case 8:
      for (const auto& b : l.brushes)
        for (int32_t v : {b.firstSide, b.sideCount, b.texture}) out.I32(v);
      break;
    case 9:
      // The index is needed for the RBSP field: side 0 gets 1000, side 1 gets 1001. It makes the
      // record 12 bytes instead of 8.
      for (size_t i = 0; i < l.brushSides.size(); ++i) {
        out.I32(l.brushSides[i].plane);
        out.I32(l.brushSides[i].texture);
        if (rbsp) out.I32(static_cast<int32_t>(1000 + i));  // draw surface, dropped
      }
      break;
    case 10:
      for (const auto& v : l.vertices) WriteVertex(out, v, rbsp);
      break;
    case 11:
      for (int32_t v : l.meshVertices) out.I32(v);
      break;
    case 12:
      for (const auto& e : l.effects) {
        out.Name64(e.name);
        out.I32(e.brush);
        out.I32(e.visibleSide);
      }
      break;
    case 13:
      for (const auto& f : l.faces) WriteFace(out, f, rbsp);
      break;
    case 14:
      // Images are joined as they are, with no size check, so a description can also produce a
      // lump that is not a whole number of lightmaps.
      for (const Bytes& lightmap : l.lightmaps) out.Raw(lightmap.data(), lightmap.size());
      break;
    case 16:
      // Written verbatim; the description must already include the header that VisibilityLump puts
      // before the rows.
      out.Raw(l.visibility.data(), l.visibility.size());
      break;
    default:
      break;
  }
  return out.bytes;
}

}  // namespace

// Writes the magic and version, reserves the directory, appends the lumps in index order, then
// fills the directory in. The header takes 8 + 19 * 8 = 160 bytes, so the first lump starts at
// 160.
WrittenLevel WriteLevel(const LevelDescription& level, Variant variant) {
  const bool rbsp = variant == Variant::RBSP1;
  WrittenLevel written;
  Out out;
  out.Raw(rbsp ? "RBSP" : "IBSP", 4);
  out.I32(variant == Variant::IBSP46 ? 46 : variant == Variant::IBSP47 ? 47 : 1);
  const size_t directory = out.bytes.size();
  out.bytes.resize(directory + 19 * 8, 0);
  for (int i = 0; i < 19; ++i) {
    const Bytes lump = Lump(i, level, rbsp);
    written.offset[i] = static_cast<int32_t>(out.bytes.size());
    // Taken before the padding, so the directory gives the true length: a lump of 10 bytes
    // occupies 12 but is recorded as 10.
    written.length[i] = static_cast<int32_t>(lump.size());
    out.Raw(lump.data(), lump.size());
    while (out.bytes.size() % 4 != 0) out.U8(0);
  }
  // Done once the buffer has stopped growing and each offset is known. The same numbers are
  // returned in the result, letting a caller find a lump without parsing the file.
  for (int i = 0; i < 19; ++i) {
    std::memcpy(&out.bytes[directory + i * 8], &written.offset[i], 4);
    std::memcpy(&out.bytes[directory + i * 8 + 4], &written.length[i], 4);
  }
  written.bytes = std::move(out.bytes);
  return written;
}

// The rows are not checked against clusters * bytesPerCluster, so a caller can write a lump whose
// header and data disagree.
Bytes VisibilityLump(int32_t clusters, int32_t bytesPerCluster, const Bytes& rows) {
  Out out;
  out.I32(clusters);
  out.I32(bytesPerCluster);
  out.Raw(rows.data(), rows.size());
  return out.bytes;
}

namespace {

using D = LevelDescription;

// A quad of four vertices and two triangles, appended as a polygon face.
void AddQuad(D& l, const std::array<FileVec, 4>& corners, const FileVec& normal, int32_t texture,
             int32_t lightmap) {
  D::Face face;
  face.type = 1;
  face.texture = texture;
  face.lightmap = lightmap;
  // Both start indices are the list sizes before this quad's entries are appended, so they must be
  // read ahead of the pushes below.
  face.firstVertex = static_cast<int32_t>(l.vertices.size());
  face.vertexCount = 4;
  face.firstMeshVertex = static_cast<int32_t>(l.meshVertices.size());
  face.meshVertexCount = 6;
  face.normal = normal;
  face.lightmapSize[0] = face.lightmapSize[1] = 16;
  face.lightmapCorner[0] = 16 * static_cast<int32_t>(l.faces.size());
  for (int i = 0; i < 4; ++i) {
    D::Vertex v;
    v.position = corners[i];
    // Corners 0 to 3 get (0, 0.25), (1, 0.25), (1, 0.75) and (0, 0.75); the lightmap coordinates
    // are half of these.
    v.st[0] = (i == 1 || i == 2) ? 1.0f : 0.0f;
    v.st[1] = (i >= 2) ? 0.75f : 0.25f;
    v.lightmap[0] = v.st[0] * 0.5f;
    v.lightmap[1] = v.st[1] * 0.5f;
    v.normal = normal;
    // Red runs from 100 to 103, which tells the four corners apart.
    v.colour = {static_cast<uint8_t>(100 + i), 50, 25, 255};
    l.vertices.push_back(v);
  }
  // Indices count from the face's first vertex, not from the start of the vertex list, so they are
  // the same for each quad.
  for (int32_t index : {0, 1, 2, 0, 2, 3}) l.meshVertices.push_back(index);
  l.faces.push_back(face);
}

// Texels stay within 0 to 25 and depend on the seed: seed 1 begins 5, 12, 19, 0 and seed 2 begins
// with 10, so swapped lightmaps can be noticed.
Bytes LightmapPattern(int seed) {
  Bytes texels(128 * 128 * 3);
  for (size_t i = 0; i < texels.size(); ++i)
    texels[i] = static_cast<uint8_t>((i * 7 + seed * 31) % 26);
  return texels;
}

}  // namespace

// The tables refer to each other by position. Inserting a face, plane or texture means renumbering
// the leaf faces, models, brush sides and effects that point past it.
LevelDescription BoxRoom() {
  D l;
  l.entities =
      "{\n\"classname\" \"worldspawn\"\n\"message\" \"Box Room\"\n}\n"
      "{\n\"classname\" \"info_player_deathmatch\"\n\"origin\" \"64 64 24\"\n\"angle\" \"90\"\n}\n"
      "{\n\"classname\" \"info_player_deathmatch\"\n\"origin\" \"192 192 24\"\n\"angle\" \"180\"\n"
      "\"spawnflags\" \"1\"\n}\n"
      "{\n\"classname\" \"func_door\"\n\"model\" \"*1\"\n\"targetname\" \"Door1\"\n\"sound\" "
      "\"doors/open\"\n}\n";
  l.textures = {{"textures/base/Wall", 0, 1},
                {"textures/base/floor", 0, 1},
                {"textures/sfx/fog", 0x80, 0x40},
                {"flareShader", 0, 0}};

  // Plane 0 splits the room at x = 128; planes 1..6 bound it.
  l.planes = {{{1, 0, 0}, 128}, {{-1, 0, 0}, 0}, {{1, 0, 0}, 256}, {{0, -1, 0}, 0},
              {{0, 1, 0}, 256}, {{0, 0, -1}, 0}, {{0, 0, 1}, 128}};
  // A negative child is a leaf, stored as -(leaf + 1). The front, x above 128, is -2 and so leaf
  // 1; the back is -1 and so leaf 0.
  l.nodes = {{0, -2, -1, {0, 0, 0}, {256, 256, 128}}};
  // The last four numbers are ranges into leafFaces and leafBrushes: leaf 0 takes entries 0 to 3,
  // which are faces 0, 1, 2 and 6, and leaf 1 takes the six after them.
  l.leafs = {{0, 0, {0, 0, 0}, {128, 256, 128}, 0, 4, 0, 1},
             {1, 0, {128, 0, 0}, {256, 256, 128}, 4, 6, 1, 1}};

  const float s = 256, h = 128;
  AddQuad(l, {{{0, 0, 0}, {s, 0, 0}, {s, s, 0}, {0, s, 0}}}, {0, 0, 1}, 1, 0);   // floor
  AddQuad(l, {{{0, 0, h}, {0, s, h}, {s, s, h}, {s, 0, h}}}, {0, 0, -1}, 0, 0);  // ceiling
  AddQuad(l, {{{0, 0, 0}, {0, s, 0}, {0, s, h}, {0, 0, h}}}, {1, 0, 0}, 0, 1);   // west
  AddQuad(l, {{{s, 0, 0}, {s, 0, h}, {s, s, h}, {s, s, 0}}}, {-1, 0, 0}, 0, 1);  // east
  AddQuad(l, {{{0, 0, 0}, {0, 0, h}, {s, 0, h}, {s, 0, 0}}}, {0, 1, 0}, 0, 1);   // south
  AddQuad(l, {{{0, s, 0}, {s, s, 0}, {s, s, h}, {0, s, h}}}, {0, -1, 0}, 0, 1);  // north

  // Face 6: a 5 x 3 patch, an arch over the floor.
  {
    D::Face face;
    face.type = 2;
    face.texture = 0;
    face.lightmap = 1;
    face.firstVertex = static_cast<int32_t>(l.vertices.size());
    face.patchWidth = 5;
    face.patchHeight = 3;
    // Must equal width times height, 5 * 3. The face brings no mesh vertices of its own; its
    // triangles come from tessellation.
    face.vertexCount = 15;
    face.normal = {0, 0, 1};
    for (int row = 0; row < 3; ++row)
      for (int col = 0; col < 5; ++col) {
        D::Vertex v;
        // Odd columns are raised to 48 and even ones stay at 16, with 4 more per row: column 1 of
        // row 2 lies at (48, 64, 56).
        v.position = {32.0f + 16 * col, 32.0f + 16 * row, (col % 2 == 1 ? 48.0f : 16.0f) + 4 * row};
        v.st[0] = col / 4.0f;
        v.st[1] = row / 2.0f;
        v.lightmap[0] = col / 8.0f;
        v.lightmap[1] = row / 4.0f;
        v.normal = {0, 0, 1};
        v.colour = {200, 200, 200, 255};
        l.vertices.push_back(v);
      }
    l.faces.push_back(face);
  }
  // Face 7: a triangle mesh in the fog volume.
  {
    D::Face face;
    face.type = 3;
    face.texture = 2;
    // Index into the effects list, whose single entry is the fog.
    face.effect = 0;
    face.firstVertex = static_cast<int32_t>(l.vertices.size());
    face.vertexCount = 3;
    face.firstMeshVertex = static_cast<int32_t>(l.meshVertices.size());
    face.meshVertexCount = 3;
    face.normal = {0, 0, 1};
    for (const FileVec& p : {FileVec{150, 20, 8}, FileVec{230, 20, 8}, FileVec{190, 100, 40}}) {
      D::Vertex v;
      v.position = p;
      v.normal = {0, 0, 1};
      v.colour = {10, 20, 30, 128};
      l.vertices.push_back(v);
    }
    for (int32_t index : {0, 1, 2}) l.meshVertices.push_back(index);
    l.faces.push_back(face);
  }
  // Face 8: a billboard (a flare), one vertex and no triangles.
  {
    D::Face face;
    face.type = 4;
    face.texture = 3;
    face.firstVertex = static_cast<int32_t>(l.vertices.size());
    face.vertexCount = 1;
    // The flare's position is given twice, here and in its only vertex, and the two must agree.
    face.lightmapOrigin = {200, 200, 100};
    D::Vertex v;
    v.position = {200, 200, 100};
    l.vertices.push_back(v);
    l.faces.push_back(face);
  }
  // Face 9: the door, a small quad in the east half.
  AddQuad(l, {{{160, 100, 0}, {160, 100, 96}, {160, 140, 96}, {160, 140, 0}}}, {-1, 0, 0}, 0, 0);

  // Grouped by leaf and not in face order: the patch, face 6, lies in the west half and so comes
  // before face 3.
  l.leafFaces = {0, 1, 2, 6, 3, 4, 5, 7, 8, 9};
  l.leafBrushes = {0, 1};
  // Model 0 is the world with faces 0 to 8 and brush 0. Model 1 is the door that the entity text
  // calls *1, with face 9 and brush 1, so the door has to stay the last face.
  l.models = {{{0, 0, 0}, {256, 256, 128}, 0, 9, 0, 1},
              {{156, 100, 0}, {164, 140, 96}, 9, 1, 1, 1}};
  l.brushes = {{0, 6, 0}, {6, 1, 0}};
  // Pairs of plane and texture. The first six bound the room through planes 1 to 6, the floor side
  // using texture 1; the seventh belongs to the door's brush.
  l.brushSides = {{1, 0}, {2, 0}, {3, 0}, {4, 0}, {5, 1}, {6, 0}, {0, 0}};
  // Refers to brush 0 and its side 5, the top at z = 128. The name differs from texture 2's only
  // in the case of one letter.
  l.effects = {{"textures/sfx/Fog", 0, 5}};
  l.lightmaps = {LightmapPattern(1), LightmapPattern(2)};
  // One byte per row, one bit per cluster: cluster 0 sees only itself, cluster 1 sees both. The
  // asymmetry exposes swapped rows and columns.
  l.visibility = VisibilityLump(2, 1, {0x01, 0x03});
  return l;
}

}  // namespace bsptest
