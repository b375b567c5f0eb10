// The loaded level: `TQuake3BSP` and its loader.
//
// One level object exists at a time (`Level`); it is replaced by a new,
// empty one before every load, and `LoadBSP` fills it from a level file of
// the "IBSP" variants 46 (Quake III) and 47 (Return to Castle Wolfenstein)
// or the "RBSP" variant 1, which is converted record by record to the IBSP
// layout kept here. A level counts as loaded only when `LoadBSP` returned
// true; a load that fails leaves the object empty and the engine able to
// load another level.
//
// Coordinates: every position, normal and box is stored y-up; a file's
// (x, y, z) becomes (x, z, -y). Plane distances stay as stored. Texture
// coordinate t is stored as 1 - t; lightmap coordinates as in the file.
// Vertex colours and lightmap texels are brightened by the display gamma.
//
// Indices: every index read from the file (plane, node child, leaf face,
// leaf brush, brush side, vertex, mesh vertex, texture, effect, model face
// and brush ranges, patch size and control points) has been checked against
// its array when a load returns true, so users index without checking. A
// face's effect and lightmap indices are -1 or valid (one outside the
// file's effects or lightmaps, as in a level whose lightmap lump is empty,
// counts as none). A face's mesh vertices are offsets from its first
// vertex. Lists are std::vectors; their sizes are the level's counts.
//
// GL: lightmap and plain textures are uploaded while loading (a context must
// be current) unless the load options say otherwise; they live as long as
// the context.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "engine/materials/fog_render.h"
#include "engine/world/bsp_entities.h"
#include "engine/common/vec_math.h"
#include "engine/common/vertex.h"

namespace vx {

class TShaderManager;

// ---- in-memory records (the IBSP file layouts) ---------------------------------

enum TBSPFaceType : int32_t {
  kFacePolygon = 1,
  kFacePatch = 2,  // tessellated on load; drawn like a mesh afterwards
  kFaceMesh = 3,
  kFaceBillboard = 4,
};

struct TBSPPlane {
  Vec3 normal;
  float distance = 0.0f;
};
static_assert(sizeof(TBSPPlane) == 16);

struct TBSPNode {
  int32_t plane = 0;
  // A child >= 0 is a node (always one after this node, so walks end); a
  // negative child c is leaf -(c + 1).
  int32_t front = 0;
  int32_t back = 0;
  int32_t mins[3] = {0, 0, 0};
  int32_t maxs[3] = {0, 0, 0};
};
static_assert(sizeof(TBSPNode) == 36);

struct TBSPLeaf {
  int32_t cluster = 0;  // negative: outside the level, sees nothing
  int32_t area = 0;
  int32_t mins[3] = {0, 0, 0};
  int32_t maxs[3] = {0, 0, 0};
  int32_t firstLeafFace = 0;
  int32_t leafFaceCount = 0;
  int32_t firstLeafBrush = 0;
  int32_t leafBrushCount = 0;
};
static_assert(sizeof(TBSPLeaf) == 48);

// Model 0 is the static world; models 1 and up are brush entities.
struct TBSPModel {
  Vec3 mins;
  Vec3 maxs;
  int32_t firstFace = 0;
  int32_t faceCount = 0;
  int32_t firstBrush = 0;
  int32_t brushCount = 0;
};
static_assert(sizeof(TBSPModel) == 40);

struct TBSPBrush {
  int32_t firstSide = 0;
  int32_t sideCount = 0;
  int32_t texture = 0;
};
static_assert(sizeof(TBSPBrush) == 12);

struct TBSPBrushSide {
  int32_t plane = 0;
  int32_t texture = 0;
};
static_assert(sizeof(TBSPBrushSide) == 8);

struct TBSPFace {
  int32_t texture = 0;
  int32_t effect = -1;  // fog volume, -1 for none
  int32_t type = 0;     // TBSPFaceType
  int32_t firstVertex = 0;
  int32_t vertexCount = 0;
  int32_t firstMeshVertex = 0;
  int32_t meshVertexCount = 0;
  int32_t lightmap = -1;
  int32_t lightmapCorner[2] = {0, 0};
  int32_t lightmapSize[2] = {0, 0};
  Vec3 lightmapOrigin;
  Vec3 lightmapVecs[2];
  Vec3 normal;
  int32_t patchSize[2] = {0, 0};  // control grid width and height
};
static_assert(sizeof(TBSPFace) == 104);

struct TBSPTextureInfo {
  std::string name;          // lower case, '\' separated
  uint32_t texture = 0;      // GL texture; 0 when none could be loaded
  int32_t surfaceFlags = 0;  // the file's, or the shader's when it has one
  int32_t contentFlags = 0;
  int32_t fileSurfaceFlags = 0;  // as the level compiler wrote them (0x80: not drawn)
  int32_t shader = -1;           // level shader index, -1 when the name has no shader
};

struct TBSPFog {
  std::string name;          // the effect's shader name, lower case, '\' separated
  int32_t shader = -1;       // -1 when no shader of that name is loaded
  int32_t brush = -1;        // the fog brush; -1 for a fog that fills the level
  int32_t visibleSide = -1;  // the brush side the fog is seen through, -1 for none
  TFogVolume volume;         // the shader's fog with the visible side's plane
};

// Which parts of a load may touch OpenGL or the disk. A load without
// uploads leaves every GL texture 0 and does not ask the shader manager to
// load its shaders (which loads their textures); tools and the fuzzer run
// without either.
struct TBSPLoadOptions {
  bool uploadTextures = true;  // lightmaps, plain textures, shaders, sky
  bool writeFiles = true;      // "entitys.txt" and "maptextures.txt" in the base folder
  bool messageBoxes = true;    // failures also show a message box
};

// Milliseconds spent in one stage of the last load.
struct TBSPStageTime {
  std::string stage;
  double milliseconds = 0.0;
};

class TQuake3BSP {
 public:
  TQuake3BSP() = default;
  TQuake3BSP(const TQuake3BSP&) = delete;
  TQuake3BSP& operator=(const TQuake3BSP&) = delete;

  // Loads folder + '/' + relativePath (a path that vx::fs resolves, archive
  // entries included). True when the whole load completed; on failure the
  // step's message has been shown and the level is empty.
  bool LoadBSP(const std::string& folder, const std::string& relativePath,
               const TBSPLoadOptions& options = {});
  // The same on a file already in memory; `relativePath` names it in the
  // report and in the level-script lookup.
  bool LoadBSPFromMemory(std::span<const uint8_t> file, const std::string& relativePath,
                         const TBSPLoadOptions& options = {});

  // Looks every texture name up again in the shader manager (after new
  // shaders were loaded), without writing "maptextures.txt".
  void RebindShaders();

  // The current player start, then advances to the next one (wrapping).
  // False, with the outputs untouched, when the level has none.
  bool GetSpawnPoint(Vec3& origin, float& angle);

  // Empties every list and deletes the lightmap textures; the level is then
  // what a new object is.
  void Clear();
  // Deletes the lightmap textures (while the OpenGL window exists) and
  // empties the list.
  void ReleaseLightmaps();

  TShaderManager* shaderManager = nullptr;  // the level shader manager, set by the creator
  // The level's own sky box (initialised by the load when the level has a
  // sky shader) joins here with the sky subsystem.
  std::string folder;  // the level's folder, with a trailing '/'

  std::vector<int32_t> meshVertices;
  std::vector<TBSPVertex> vertices;  // grows by the tessellated patches
  std::vector<TBSPFace> faces;
  std::vector<int32_t> faceDynamicTexture;  // per face; set by entity spawning

  std::vector<std::string> entityText;  // the entity lump, one line each
  std::vector<TBSPEntity> entities;
  // Entity indices, filled in spawn order by entity spawning.
  std::vector<int32_t> TriggerList;
  std::vector<int32_t> WaterList;
  std::vector<int32_t> LadderList;

  std::vector<TBSPNode> nodes;
  std::vector<TBSPLeaf> leafs;
  std::vector<TBSPPlane> planes;
  std::vector<int32_t> leafFaces;
  std::vector<TBSPModel> models;
  std::vector<TBSPFog> fogs;

  // Bit (c mod 8) of visibility[a * bytesPerCluster + c / 8] is set when
  // cluster c may be seen from cluster a. Empty: every cluster is visible.
  // When present, bytesPerCluster * 8 >= clusterCount and every leaf's
  // cluster is below clusterCount.
  int32_t clusterCount = 0;
  int32_t bytesPerCluster = 0;
  std::vector<uint8_t> visibility;

  std::vector<uint8_t> faceDrawn;  // cleared every frame by the renderer

  std::vector<TBSPTextureInfo> textures;
  std::vector<TBSPBrush> brushes;
  std::vector<TBSPBrushSide> brushSides;
  std::vector<int32_t> leafBrushes;
  std::vector<uint32_t> lightmaps;  // GL textures in file order (0 without uploads)

  std::vector<Vec3> faceCentres;          // middle of the box of the vertices a face draws
  std::vector<uint8_t> faceInBrushModel;  // the face belongs to model 1 or up
  std::vector<int32_t> faceEntityObject;  // -1, or the mover drawing the face
  std::vector<uint8_t> leafHasBrushModelFace;

  std::vector<TBSPSpawnPoint> spawnPoints;
  int32_t currentSpawnPoint = 0;

  int32_t skyShader = -1;  // level shader index of the sky, -1 for none
  bool isIBSP = true;      // false for RBSP
  int32_t version = 0;     // the file's: 46 Quake III, 47 Return to Castle Wolfenstein, 1 RBSP

  // Diagnostics of the last load.
  std::string loadError;                  // the failure message; empty after success
  std::vector<TBSPStageTime> stageTimes;  // one entry per stage text
};

// The level's state, one instance owned by bsp_loader.cpp:
//   level         the one level object; replaced by a new, empty one before
//                 every load by the one load path, LoadLevel (level_life.h)
//   worldSize,    set from model 0 by every load that has models; read by
//   viewDistance  the sky and the projection (start-up values 250 and 4000)
// The world's own files change it through bsp_loader_local.h.
struct TLevelState {
  std::unique_ptr<TQuake3BSP> level;
  float worldSize = 250.0f;
  float viewDistance = 4000.0f;
};
const TLevelState& LevelState();

// The level object now; null before the first load and after shut-down.
const TQuake3BSP* Level();
// Drops the level object (tests; a level built without GL data).
void FreeLevel();
// Releases the level's data and lightmaps, then drops it (shut-down).
void ReleaseLevel();
// The current level's next player start (they take turns); false without
// a level or a start.
bool NextSpawnPoint(Vec3& origin, float& angle);
// Binds the current level's textures again to the shaders loaded since
// (nothing without a level).
void RebindLevelShaders();
// The shader manager the current level's textures are bound with (a game
// change replaces the managers).
void SetLevelShaderManager(TShaderManager* manager);

// Brings a file box (x, y, z) to (x, z, -y), then swaps the y and z
// components between mins and maxs wherever mins > maxs.
void ConvertBoxInt(int32_t mins[3], int32_t maxs[3]);
void ConvertBoxFloat(Vec3& mins, Vec3& maxs);

// Multiplies r, g, b by `gamma`; a colour that would overflow is scaled
// down as a whole so that its brightest channel reaches 255.
void BrightenColour(uint8_t* rgb, float gamma);

// Requests the shaders of the level's texture names from its shader
// manager, loads them and binds every texture info to its shader or plain
// image, as a level file's load does; for levels built another way (text
// maps). Without uploads no shader is loaded and no image either. Returns
// the number of shaders the manager holds.
int32_t BindLevelTextures(TQuake3BSP& level, bool upload);

}  // namespace vx
