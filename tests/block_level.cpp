// Block levels (see block_level.h).
#include "tests/block_level.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <tuple>

namespace bsptest {

namespace {

using D = LevelDescription;

// A block in the file's axes: file (x, y, z) = engine (x, -z, y).
struct FileBox {
  float mins[3];
  float maxs[3];
};

// Negating the axis swaps its ends, so the file's lower y comes from the engine's upper z. Engine
// z from 100 to 140 becomes file y from -140 to -100, and mins stay below maxs.
FileBox ToFile(const Block& b) {
  return {{b.mins[0], -b.maxs[2], b.mins[1]}, {b.maxs[0], -b.mins[2], b.maxs[1]}};
}

// Appends planes, nodes and leafs to a level that it only refers to, so the level must outlive it.
// Planes must be added through Plane(), or the index map no longer matches the list.
class Builder {
 public:
  explicit Builder(D& level) : level_(level) {}

  // Returns the index of a plane and adds it only if the same axis, sign and distance have not
  // been seen. Distances are compared exactly, so brush sides and tree cuts at one face share a
  // plane.
  int32_t Plane(int axis, float sign, float distance) {
    const auto key = std::make_tuple(axis, sign, distance);
    const auto found = planes_.find(key);
    if (found != planes_.end()) return found->second;
    D::Plane plane;
    float* normal[3] = {&plane.normal.x, &plane.normal.y, &plane.normal.z};
    *normal[axis] = sign;
    plane.distance = distance;
    level_.planes.push_back(plane);
    const int32_t index = static_cast<int32_t>(level_.planes.size()) - 1;
    planes_[key] = index;
    return index;
  }

  // Returns the child reference (node index, or -(leaf + 1)).
  int32_t Build(const std::vector<FileBox>& boxes, std::vector<int32_t> members,
                const float (&lo)[3], const float (&hi)[3], int depth) {
    int bestAxis = -1;
    float bestValue = 0;
    // A cut costs the size of its larger half plus the number of boxes that fall on both sides. If
    // all n boxes straddle it the cost is n + n, so starting at 2n turns down cuts that separate
    // nothing. Two boxes from 0 to 10 and 20 to 30, cut at 10, cost 1 against a limit of 4.
    size_t bestCost = members.size() * 2;
    if (depth < 10 && members.size() > 1) {
      for (const int32_t m : members)
        for (int axis = 0; axis < 3; ++axis)
          for (const float v : {boxes[m].mins[axis], boxes[m].maxs[axis]}) {
            // A cut on or outside the cell's border would leave one half without volume, so only
            // faces strictly inside count.
            if (v <= lo[axis] || v >= hi[axis]) continue;
            size_t front = 0, back = 0;
            for (const int32_t o : members) {
              front += boxes[o].maxs[axis] > v;
              back += boxes[o].mins[axis] < v;
            }
            const size_t cost = std::max(front, back) + (front + back - members.size());
            if (cost < bestCost) {
              bestCost = cost;
              bestAxis = axis;
              bestValue = v;
            }
          }
    }
    // The root is always a node: a level without nodes stops nothing.
    if (bestAxis < 0 && depth == 0) {
      bestAxis = 0;
      bestValue = (lo[0] + hi[0]) / 2;
    }
    // Leaf 0 becomes -1, leaf 1 becomes -2, so a leaf is never mistaken for node 0.
    if (bestAxis < 0) return -(Leaf(members, lo, hi) + 1);

    // The node is stored before its children are built, so the root is node 0 and children have
    // higher numbers than their parent. It is reached by index afterwards because the recursion
    // grows the vector and may move it.
    const int32_t node = static_cast<int32_t>(level_.nodes.size());
    level_.nodes.push_back({});
    level_.nodes[node].plane = Plane(bestAxis, 1.0f, bestValue);
    for (int k = 0; k < 3; ++k) {
      // Rounding down here and up for the maxs keeps the whole cell inside its integer bounds.
      level_.nodes[node].mins[k] = static_cast<int32_t>(std::floor(lo[k]));
      level_.nodes[node].maxs[k] = static_cast<int32_t>(std::ceil(hi[k]));
    }
    std::vector<int32_t> front, back;
    for (const int32_t m : members) {
      // Unlike the cost count, these tests include equality: a box that ends exactly at the cut is
      // listed on both sides, so a trace running along the plane meets it in either leaf.
      if (boxes[m].maxs[bestAxis] >= bestValue) front.push_back(m);
      if (boxes[m].mins[bestAxis] <= bestValue) back.push_back(m);
    }
    float frontLo[3] = {lo[0], lo[1], lo[2]}, backHi[3] = {hi[0], hi[1], hi[2]};
    frontLo[bestAxis] = bestValue;
    backHi[bestAxis] = bestValue;
    const int32_t frontChild = Build(boxes, front, frontLo, hi, depth + 1);
    const int32_t backChild = Build(boxes, back, lo, backHi, depth + 1);
    level_.nodes[node].front = frontChild;
    level_.nodes[node].back = backChild;
    return node;
  }

 private:
  // Writes the members as one unbroken run in leafBrushes. Box numbers serve as brush numbers,
  // which holds because BlockLevel adds one brush per block in the same order before anything
  // else. A cell without boxes still gets a leaf, with count 0.
  int32_t Leaf(const std::vector<int32_t>& members, const float (&lo)[3], const float (&hi)[3]) {
    D::Leaf leaf;
    for (int k = 0; k < 3; ++k) {
      leaf.mins[k] = static_cast<int32_t>(std::floor(lo[k]));
      leaf.maxs[k] = static_cast<int32_t>(std::ceil(hi[k]));
    }
    leaf.firstLeafBrush = static_cast<int32_t>(level_.leafBrushes.size());
    leaf.leafBrushCount = static_cast<int32_t>(members.size());
    for (const int32_t m : members) level_.leafBrushes.push_back(m);
    level_.leafs.push_back(leaf);
    return static_cast<int32_t>(level_.leafs.size()) - 1;
  }

  D& level_;
  std::map<std::tuple<int, float, float>, int32_t> planes_;
};

}  // namespace

LevelDescription BlockLevel(const std::vector<Block>& blocks,
                            const std::vector<LevelDescription::Texture>& textures,
                            const std::string& entities, const std::vector<Block>& models) {
  D level;
  level.entities = entities;
  level.textures = textures;
  Builder builder(level);
  // One six-sided brush for a box.
  const auto AddBrush = [&](const FileBox& box, int32_t texture) {
    D::Brush brush;
    brush.firstSide = static_cast<int32_t>(level.brushSides.size());
    brush.sideCount = 6;
    brush.texture = texture;
    level.brushes.push_back(brush);
    for (int axis = 0; axis < 3; ++axis) {
      // The lower face points the other way, so its distance is negated as well. A box from 10 to
      // 20 gives (+1, 20) and (-1, -10) on that axis.
      level.brushSides.push_back({builder.Plane(axis, 1.0f, box.maxs[axis]), texture});
      level.brushSides.push_back({builder.Plane(axis, -1.0f, -box.mins[axis]), texture});
    }
  };
  std::vector<FileBox> boxes;
  // The tree always covers this fixed cube, and block faces outside it are not used as cuts.
  float lo[3] = {-4096, -4096, -4096}, hi[3] = {4096, 4096, 4096};
  for (const Block& block : blocks) {
    const FileBox box = ToFile(block);
    boxes.push_back(box);
    AddBrush(box, block.texture);
  }
  std::vector<int32_t> all(blocks.size());
  for (size_t i = 0; i < all.size(); ++i) all[i] = static_cast<int32_t>(i);
  builder.Build(boxes, all, lo, hi, 0);

  D::Model world;
  world.mins = {lo[0], lo[1], lo[2]};
  world.maxs = {hi[0], hi[1], hi[2]};
  world.brushCount = static_cast<int32_t>(blocks.size());
  level.models.push_back(world);

  // Models come after the world so that the first one is model 1. Their boxes are not handed to
  // Build, so their brushes are reachable only through the model's own range.
  for (const Block& block : models) {
    const FileBox box = ToFile(block);
    D::Model model;
    model.mins = {box.mins[0], box.mins[1], box.mins[2]};
    model.maxs = {box.maxs[0], box.maxs[1], box.maxs[2]};
    model.firstBrush = static_cast<int32_t>(level.brushes.size());
    model.brushCount = 1;
    AddBrush(box, block.texture);
    // The top face, a quad at the file's z max.
    model.firstFace = static_cast<int32_t>(level.faces.size());
    model.faceCount = 1;
    D::Face face;
    face.type = 1;
    face.texture = block.texture;
    face.firstVertex = static_cast<int32_t>(level.vertices.size());
    face.vertexCount = 4;
    face.firstMeshVertex = static_cast<int32_t>(level.meshVertices.size());
    face.meshVertexCount = 6;
    face.normal = {0, 0, 1};
    const float z = box.maxs[2];
    // The corners run counter-clockwise seen from above, in agreement with the upward normal.
    for (const FileVec& corner :
         {FileVec{box.mins[0], box.mins[1], z}, FileVec{box.maxs[0], box.mins[1], z},
          FileVec{box.maxs[0], box.maxs[1], z}, FileVec{box.mins[0], box.maxs[1], z}}) {
      D::Vertex v;
      v.position = corner;
      v.normal = {0, 0, 1};
      level.vertices.push_back(v);
    }
    // Two triangles share the diagonal from corner 0 to corner 2. The indices count from the
    // face's first vertex, so each quad starts again at 0.
    for (int32_t index : {0, 1, 2, 0, 2, 3}) level.meshVertices.push_back(index);
    level.faces.push_back(face);
    level.models.push_back(model);
  }
  return level;
}

}  // namespace bsptest
