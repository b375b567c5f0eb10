// The sky: `TSkyBox` and the level's sky drawing `RenderSky`.
//
// A level's sky comes from the shader that carries "skyparms". With six box
// images (SkyType 2) it is a textured cube around the eye, compiled into a
// display list on first use, with the shader's stages (its cloud layers)
// drawn over it on the dome; without them (SkyType 1) it is a half-sphere
// dome around the eye or, in games of type 1 (liblist.gam), a flat square
// above the level that follows the eye in x and z only (Quake III levels
// keep the dome there too: `FlatInTypeOne`). Dome and square are
// drawn stage by stage with the sky shader's stages (the sky variant of the
// stage operations, shader_render.h), with one colour per stage; stages that
// give the same colours on texture units are drawn in one pass. The world
// pass tells where the sky may show this frame (`TSkyArea`): the sky is
// drawn only there, and not at all when no sky face is in view.
//
// Two sky boxes exist: `LevelSky`, the loaded level's, initialised by
// `InitLevelSky` and drawn by `RenderSky`; and the engine-wide `SkyBox`,
// created by the start-up, returned to its constructed state by every map
// load and never drawn. Positions are world coordinates (y up); sizes come
// from `WorldSize` (bsp_loader.h). Main thread, GL context current.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "engine/world/bsp_loader.h"
#include "engine/common/vec_math.h"

namespace vx {

class TSkyBox {
 public:
  enum Mode : int32_t { kDome = 1, kCube = 2, kPlane = 3 };

  TSkyBox() = default;
  TSkyBox(const TSkyBox&) = delete;
  TSkyBox& operator=(const TSkyBox&) = delete;

  // Frees the arrays and the cube's display list; back to the constructed
  // state.
  void ResetSky();
  // Builds the geometry of `skyType` (1 dome or plane, 2 cube). `size` is
  // not used; `step` is the dome's grid step in degrees (1..36; the level
  // loader passes 10); `textures` are the six box images right, left, front,
  // back, up, down.
  void InitSky(int32_t size, int32_t step, std::span<const uint32_t> textures, int32_t skyType);
  void AddDomeVertex(int32_t theta, int32_t phi, int32_t dTheta, int32_t dPhi);
  void AddPlaneVertex(const Vec3& position, float s, float t);
  // Gives the dome's vertices the texture coordinates of a cloud layer
  // `cloudHeight` above the eye (the dome's own s = e / 90, t = h / 90 stretch
  // a sky texture into streaks); the plane keeps its own.
  void ProjectClouds(float cloudHeight);
  // Fills `WorkingVertices` from `BaseVertices` around the eye.
  void PositionSky(const Vec3& eye);
  void DrawSkyCube(const Vec3& eye);
  void DrawSkyTriangles() const;
  // The working vertices that make triangles with an area: the written ones.
  int32_t DrawnVertexCount() const;

  float Radius = 5000.0f;
  int32_t Step = 18;
  int32_t Mode = 0;
  int32_t VertexCount = 0;
  int32_t AllocatedCount = 0;
  std::vector<TBSPVertex> BaseVertices;
  int32_t WorkingCount = 0;
  int32_t TriangleCount = 0;
  uint32_t FaceTextures[6] = {0, 0, 0, 0, 0, 0};
  int32_t DisplayList = -1;
  bool Initialised = false;
  std::vector<TBSPVertex> WorkingVertices;
  // Whether a game of type 1 turns the dome into the flat square; set per
  // level before InitSky, true after ResetSky.
  bool FlatInTypeOne = true;
};

// Where the frame's sky may show, from the world pass: the window rectangle
// (pixels, origin bottom left, as glScissor takes it) holding the sky faces
// in view, since the sky shows only through them.
struct TSkyArea {
  bool whole = true;                            // no bound known: the whole view
  int32_t x = 0, y = 0, width = 0, height = 0;  // when not whole; empty: no sky face in view
};

// The sky's state, one instance owned by sky.cpp.
struct TSkyState {
  // Draws the sky only inside the area the world pass gives, nothing when
  // no sky face is in view (same picture).
  bool clipToArea = true;
  // Draws a dome or plane sky whose stages give the same colours on texture
  // units in one pass (multitexture on, no fog): an opaque first stage, or an
  // additive one over the cleared black frame, then filter stages.
  bool foldStages = true;
  // The folded pass's texture coordinates, two floats per vertex and unit.
  std::vector<float> foldCoords;
  // The engine-wide sky box (created and freed by the start-up and shut-down).
  std::unique_ptr<TSkyBox> skyBox;
  // The loaded level's sky box.
  std::unique_ptr<TSkyBox> levelSky;
  // `levelSky` holds the current level's sky: set by the level's begin,
  // cleared by its end.
  bool levelSkyReady = false;
};
const TSkyState& SkyState();

// The two drawing choices above (benchmarks and picture tests compare them).
void SetSkyClipToArea(bool clip);
void SetSkyFoldStages(bool fold);
// The engine-wide sky box: made by the start-up, emptied when a level is
// put in place, freed with the level's sky by the shut-down.
void CreateSkyBox();
void ResetSkyBox();
void FreeSkyBoxes();
// Places the level's sky around `eye`, when there is one.
void PositionLevelSky(const Vec3& eye);

// Initialises `LevelSky` for `level`: its sky shader's type and box images,
// step 10, then positions it at `eye`. Called when a level begins; the sky
// pass also calls it on its first frame of a level that was put in place
// without the begin signal.
void InitLevelSky(const TQuake3BSP& level, int32_t size, const Vec3& eye);

// The level's begin and end for the sky (called by the level life): the sky
// is built when a level begins and dropped when it ends.
void BeginSkyLevel(TQuake3BSP& level);
void EndSkyLevel();

// Draws the current level's sky with its sky shader inside `area`;
// nothing when the level has no sky shader. Expects the frame cleared before
// the world pass: where the sky passes the depth test nothing was drawn yet.
void RenderSky(const TSkyArea& area = {});

}  // namespace vx
