// Text map levels (see map_level.h).
#include "engine/world/map_level.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "engine/common/text.h"
#include "engine/materials/shader_parser.h"
#include "engine/platform/game_fs.h"
#include "engine/common/log.h"
#include "engine/world/brush_geometry.h"
#include "engine/world/bsp_loader_local.h"
#include "engine/world/bsp_entities.h"
#include "engine/world/loading_progress.h"

namespace vx {

namespace {

// Bit tested in a texture's contentFlags to tell whether a brush side counts as solid.
constexpr int32_t kSolidContents = 1;

// Lower case with '\' separators, the form level texture names take.
std::string LevelTextureName(const std::string& material) {
  std::string name = Lower(material);
  std::replace(name.begin(), name.end(), '/', '\\');
  return name;
}

void Stage(const char* text, float percent) {
  SetLoadingMessage(text);
  ReportLoadingProgress(percent);
}

// Starts inside out, so the first point added sets both corners and no "first point" flag is
// needed. Until then lo.x is greater than hi.x, which is what Empty() tests.
struct TBox {
  Vec3 lo{1e30f, 1e30f, 1e30f};
  Vec3 hi{-1e30f, -1e30f, -1e30f};
  void Add(const Vec3& p) {
    lo = {std::min(lo.x, p.x), std::min(lo.y, p.y), std::min(lo.z, p.z)};
    hi = {std::max(hi.x, p.x), std::max(hi.y, p.y), std::max(hi.z, p.z)};
  }
  bool Empty() const { return lo.x > hi.x; }
};

// The folder a file was found in, for "<folder>/maps/game/<name>.map".
std::string LevelFolderOf(const std::string& fileName) {
  std::string folder = fileName;
  // Removes the file name and two folders: "base/maps/game/a.map" becomes "base/maps/game",
  // "base/maps" and then "base", and the result is "base/".
  for (int i = 0; i < 3; ++i) {
    const size_t slash = folder.find_last_of('/');
    folder = slash == std::string::npos ? std::string() : folder.substr(0, slash);
  }
  return folder + "/";
}

// The entity text a level file would hold for these entities.
std::string EntityText(const TD3Map& map) {
  std::string text;
  for (const TD3MapObject& object : map.objects) {
    text += "{\n";
    for (const std::string& line : object.keyLines) text += line + "\n";
    text += "}\n";
  }
  return text;
}

// Turns the parsed and triangulated map into level records. The order in Run() matters: the faces
// need drawn_ and the brushes need the content flags, both from BuildTextures(), and the totals,
// per-face arrays and world model can only be made once all faces and brushes exist.
class TMapLevelBuilder {
 public:
  TMapLevelBuilder(const TD3Map& map, TQuake3BSP& level, const TBSPLoadOptions& options)
      : map_(map), level_(level), options_(options) {}

  void Run() {
    // Held aside across Clear() so that the level has the same manager afterwards, before textures
    // are bound.
    TShaderManager* manager = level_.shaderManager;
    level_.Clear();
    level_.shaderManager = manager;
    level_.isIBSP = true;
    BuildTextures();
    BuildVertices();
    // Leaf 0 and the node leading to it, for collision.
    level_.leafs.emplace_back();
    // Its plane lies below the world, so every point is in front of it.
    level_.planes.push_back({{0.0f, 1.0f, 0.0f}, static_cast<float>(-4.0 * kMapWorldLimit)});
    // Both children are -1, which in this tree format means leaf 0, so every walk down the tree
    // ends there. Leaf 0 has to be the first leaf added; the leaves from AddFaces() follow it.
    level_.nodes.push_back({0, -1, -1, {0, 0, 0}, {0, 0, 0}});
    for (const TD3MapObject& object : map_.objects)
      for (const TD3Primative& primitive : object.primitives) {
        if (!primitive.built) continue;
        AddFaces(primitive);
        if (primitive.kind == kD3BrushDef3) AddBrush(primitive);
      }
    FinishLeafsAndWorld();
    AddEntities();
  }

 private:
  void BuildTextures() {
    level_.textures.resize(map_.materials.size());
    for (size_t i = 0; i < map_.materials.size(); ++i) {
      level_.textures[i].name = LevelTextureName(map_.materials[i]);
      level_.textures[i].contentFlags = kSolidContents;
    }
    // Names and the default solid flag are set before binding; the surface flags are read only
    // afterwards, since nothing here fills them in.
    const int32_t shaders = BindLevelTextures(level_, options_.uploadTextures);
    EngineLog("Loaded shaders = " + std::to_string(shaders));
    const auto nodraw = static_cast<uint32_t>(LookupValue("nodraw"));
    const auto nonsolid = static_cast<uint32_t>(LookupValue("nonsolid"));
    drawn_.resize(level_.textures.size());
    for (size_t i = 0; i < level_.textures.size(); ++i) {
      TBSPTextureInfo& info = level_.textures[i];
      const auto flags = static_cast<uint32_t>(info.surfaceFlags);
      // Affects faces only: a brush with undrawn sides still gets a collision record in
      // AddBrush().
      drawn_[i] = (flags & nodraw) == 0;
      if (flags & nonsolid) info.contentFlags = 0;
    }
  }

  // Copies one to one, so the firstVertex of a primitive is valid in the level's vertex list too.
  void BuildVertices() {
    level_.vertices.resize(map_.vertices.size());
    for (size_t i = 0; i < map_.vertices.size(); ++i) {
      const TD3Vertex& from = map_.vertices[i];
      TBSPVertex& to = level_.vertices[i];
      to.position = from.position;
      to.texCoord[0] = from.texCoord[0];
      // Turns the image's downward t around: 0.25 becomes 0.75.
      to.texCoord[1] = 1.0f - from.texCoord[1];
      to.normal = from.normal;
      for (uint8_t& channel : to.colour) channel = 255;
    }
  }

  bool Drawn(int32_t material) const {
    return material >= 0 && static_cast<size_t>(material) < drawn_.size() &&
           drawn_[static_cast<size_t>(material)];
  }

  // One face per run of whole triangles of one material; the primitive's
  // faces make one leaf.
  void AddFaces(const TD3Primative& primitive) {
    const size_t first = static_cast<size_t>(std::max(primitive.firstVertex, 0));
    if (first >= map_.vertices.size()) return;
    size_t count = std::min(static_cast<size_t>(std::max(primitive.vertexCount, 0)),
                            map_.vertices.size() - first);
    count -= count % 3;
    TBSPLeaf leaf;
    leaf.firstLeafFace = static_cast<int32_t>(level_.leafFaces.size());
    TBox leafBox;
    // `count` is a multiple of three and `end` grows by three, so a run ends on a triangle border
    // and no vertex past the range is read. A brush whose sides use different materials gives
    // several faces, and undrawn runs are stepped over.
    for (size_t start = 0; start < count;) {
      const int32_t material = map_.vertices[first + start].material;
      size_t end = start + 3;
      while (end < count && map_.vertices[first + end].material == material) end += 3;
      if (Drawn(material)) {
        TBSPFace face;
        face.texture = material;
        face.type = kFacePolygon;
        face.firstVertex = static_cast<int32_t>(first + start);
        face.vertexCount = static_cast<int32_t>(end - start);
        face.firstMeshVertex = static_cast<int32_t>(level_.meshVertices.size());
        face.meshVertexCount = face.vertexCount;
        face.normal = map_.vertices[first + start].normal;
        TBox faceBox;
        for (size_t k = start; k < end; ++k) {
          // Mesh vertices count from the face's own firstVertex, so every face starts again at 0.
          // The triangles are already a flat list, which makes the indices simply 0, 1, 2 and so
          // on.
          level_.meshVertices.push_back(static_cast<int32_t>(k - start));
          faceBox.Add(map_.vertices[first + k].position);
        }
        leafBox.Add(faceBox.lo);
        leafBox.Add(faceBox.hi);
        // Takes the face's index before the face is added below. faceCentres must grow together
        // with faces, as both are indexed by face number.
        level_.leafFaces.push_back(static_cast<int32_t>(level_.faces.size()));
        level_.faceCentres.push_back((faceBox.lo + faceBox.hi) * 0.5f);
        level_.faces.push_back(face);
      }
      start = end;
    }
    leaf.leafFaceCount = static_cast<int32_t>(level_.leafFaces.size()) - leaf.firstLeafFace;
    if (leaf.leafFaceCount == 0) return;
    for (int k = 0; k < 3; ++k) {
      // Rounds outwards and adds one unit, so a flat primitive still gets a box with some
      // thickness: a floor at y = 64 spans 63 to 65.
      leaf.mins[k] = static_cast<int32_t>(std::floor((&leafBox.lo.x)[k])) - 1;
      leaf.maxs[k] = static_cast<int32_t>(std::ceil((&leafBox.hi.x)[k])) + 1;
    }
    // Only drawn faces enlarge the world box, so undrawn geometry has no effect on world size or
    // view distance.
    worldBox_.Add(leafBox.lo);
    worldBox_.Add(leafBox.hi);
    level_.leafs.push_back(leaf);
  }

  void AddBrush(const TD3Primative& brush) {
    TBSPBrush record;
    record.firstSide = static_cast<int32_t>(level_.brushSides.size());
    record.texture = -1;
    for (const int32_t index : brush.sidePlanes) {
      if (index < 0 || static_cast<size_t>(index) >= brush.planes.size()) continue;
      const TD3BrushPlane& plane = brush.planes[static_cast<size_t>(index)];
      if (plane.material < 0 || static_cast<size_t>(plane.material) >= level_.textures.size())
        continue;
      // File (x, y, z) is (x, z, -y); the distance is unchanged by the turn.
      level_.planes.push_back(
          {{static_cast<float>(plane.normal[0]), static_cast<float>(plane.normal[2]),
            static_cast<float>(-plane.normal[1])},
           static_cast<float>(plane.distance)});
      level_.brushSides.push_back({static_cast<int32_t>(level_.planes.size()) - 1, plane.material});
      const bool solid =
          level_.textures[static_cast<size_t>(plane.material)].contentFlags & kSolidContents;
      // Picks the texture that stands for the whole brush: the first side's, replaced by the first
      // solid one if that side was not solid. With sides nonsolid, solid A, solid B the brush gets
      // A.
      if (record.texture < 0 ||
          (solid &&
           !(level_.textures[static_cast<size_t>(record.texture)].contentFlags & kSolidContents)))
        record.texture = plane.material;
    }
    record.sideCount = static_cast<int32_t>(level_.brushSides.size()) - record.firstSide;
    // Fewer than four planes cannot enclose a volume, so the brush is dropped and its sides are
    // taken back. Its planes stay in the plane list, where no side refers to them.
    if (record.sideCount < 4 || record.texture < 0) {
      level_.brushSides.resize(static_cast<size_t>(record.firstSide));
      return;
    }
    level_.leafBrushes.push_back(static_cast<int32_t>(level_.brushes.size()));
    level_.brushes.push_back(record);
  }

  void FinishLeafsAndWorld() {
    TBSPLeaf& collision = level_.leafs[0];
    // Every brush goes into leaf 0, so collision tests find them all there, while the other leaves
    // carry only faces.
    collision.leafBrushCount = static_cast<int32_t>(level_.leafBrushes.size());
    const size_t faceCount = level_.faces.size();
    // These arrays run parallel to the faces and leaves and are sized here because neither list
    // grows any more.
    level_.faceDrawn.assign(faceCount, 0);
    level_.faceInBrushModel.assign(faceCount, 0);
    level_.faceDynamicTexture.assign(faceCount, 0);
    level_.faceEntityObject.assign(faceCount, -1);
    level_.leafHasBrushModelFace.assign(level_.leafs.size(), 0);

    TBSPModel world;
    if (!worldBox_.Empty()) {
      world.mins = worldBox_.lo;
      world.maxs = worldBox_.hi;
    }
    world.faceCount = static_cast<int32_t>(faceCount);
    world.brushCount = static_cast<int32_t>(level_.brushes.size());
    level_.models.push_back(world);
    // The longest edge of the world box, with a floor of 1 so that it stays positive when nothing
    // is drawn. A box of 1000 x 200 x 800 gives 1000, and the next line, which reads the value
    // back, a view distance of 3000.
    EditLevelState().worldSize = std::max({world.maxs.x - world.mins.x, world.maxs.y - world.mins.y,
                                           world.maxs.z - world.mins.z, 1.0f});
    EditLevelState().viewDistance = std::round(3.0f * LevelState().worldSize);
  }

  void AddEntities() {
    TEntityText text = ParseEntities(EntityText(map_));
    level_.entityText = std::move(text.lines);
    level_.entities = std::move(text.entities);
    level_.spawnPoints = std::move(text.spawnPoints);
    level_.currentSpawnPoint = text.currentSpawnPoint;
    // The lift is along y, the engine's up axis, and applies to each spawn point.
    for (TBSPSpawnPoint& start : level_.spawnPoints) start.origin.y += kMapStartLift;
  }

  const TD3Map& map_;
  TQuake3BSP& level_;
  const TBSPLoadOptions& options_;
  std::vector<bool> drawn_;
  TBox worldBox_;
};

void LogProblems(const TD3Map& map, const std::string& fileName) {
  for (const std::string& line : map.problems)
    Log(LogLevel::kWarning, "world", fileName + " " + line);
  // The list stops at kMaxMapProblems while the count goes on: 73 problems give 50 lines and then
  // "23 more problems".
  if (map.problemCount > map.problems.size())
    Log(LogLevel::kWarning, "world",
        fileName + ": " + std::to_string(map.problemCount - map.problems.size()) +
            " more problems");
}

}  // namespace

// Needs a map that has been through BuildMapTriangles(). With less than one triangle it returns
// before touching the level.
bool BuildMapLevel(const TD3Map& map, TQuake3BSP& level, const TBSPLoadOptions& options) {
  if (map.vertices.size() < 3) return false;
  TMapLevelBuilder(map, level, options).Run();
  return true;
}

bool LoadMapFile(TD3Map& map, const std::string& fileName, TQuake3BSP& level,
                 const TBSPLoadOptions& options) {
  // The size is checked first so that an oversized file is refused without reading it. A negative
  // size means not found, and ruling that out makes the unsigned cast below valid.
  const int64_t size = fs::FileSize(fileName);
  if (size < 0) {
    Log(LogLevel::kError, "world", "Map file not found: " + fileName);
    return false;
  }
  if (static_cast<uint64_t>(size) > kMaxMapFileBytes) {
    Log(LogLevel::kError, "world",
        "Couldn`t Load: " + fileName + " (" + std::to_string(size) + " bytes; text maps may have " +
            std::to_string(kMaxMapFileBytes >> 20) + " MB)");
    return false;
  }
  std::vector<uint8_t> bytes;
  if (!fs::ReadFile(fileName, bytes)) {
    Log(LogLevel::kError, "world", "Couldn`t Load: " + fileName);
    return false;
  }
  EngineLog("");
  EngineLog("--- Text Map ---");
  EngineLog("Loading " + fileName);
  Stage("Parsing Map", 0.0f);
  ParseMapText(bytes, map);
  // The tokens were only views into these bytes; the map holds its own copies.
  bytes = {};
  Stage("Building Brushes", 30.0f);
  BuildMapTriangles(map);
  // Logged after the geometry pass so that its problems are included, and before the early return
  // so that a map with nothing to draw still tells why.
  LogProblems(map, fileName);
  if (map.vertices.size() < 3) {
    Log(LogLevel::kError, "world", "Couldn`t Load: " + fileName + " (no brush or patch to draw)");
    return false;
  }
  Stage("Processing Textures", 60.0f);
  const std::string folder = LevelFolderOf(fileName);
  // The level is first changed here, so every failure above leaves the loaded level as it was,
  // although `map` may already hold the new file.
  TShaderManager* manager = level.shaderManager;
  level.Clear();
  level.shaderManager = manager;
  level.folder = folder;
  BuildMapLevel(map, level, options);
  // Assigned again because the builder runs Clear() once more; the folder is then set whatever
  // that call resets.
  level.folder = folder;

  size_t brushes = 0, patches = 0, built = 0, primitives = 0;
  for (const TD3MapObject& object : map.objects)
    for (const TD3Primative& primitive : object.primitives) {
      ++primitives;
      if (!primitive.built) continue;
      ++built;
      (primitive.kind == kD3BrushDef3 ? brushes : patches) += 1;
    }
  EngineLog("Entities = " + std::to_string(map.objects.size()) +
            ", brushes = " + std::to_string(brushes) + ", patches = " + std::to_string(patches) +
            ", triangles = " + std::to_string(map.vertices.size() / 3) +
            ", materials = " + std::to_string(map.materials.size()));
  // Compares only primitives that parsed; those dropped by the parser are not in the map and were
  // reported as problems instead.
  if (built < primitives)
    Log(LogLevel::kWarning, "world",
        std::to_string(primitives - built) + " of " + std::to_string(primitives) +
            " primitives not drawn");
  SetLoadingMessage("Finished");
  ReportLoadingProgress(100.0f);
  return true;
}

}  // namespace vx
