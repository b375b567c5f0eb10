// The world pass's own state and the functions its files share (the world
// folder only; other folders use world_render.h).
//
// The pass is cut into files by what they do:
//   world_render.cpp         RenderWorld, the frame's order, the state and the level listener
//   world_buffers.cpp        the level's GL buffers, face shapes and vertex array bindings
//   world_visibility.cpp     leaves, clusters, the frame's collection and the sky's window
//   world_batches.cpp        batch indices, the stream upload, plain faces batched and sorted
//   world_shader_batches.cpp shader faces batched and sorted, static and per-vertex stages
//   stage_folding.cpp        stages folded onto texture units (also the sky's)
//   world_fog_pass.cpp       the fog passes of batches
//   world_depth_prepass.cpp  the depth of opaque shader faces before their stages
//   world_movers.cpp         brush models drawn through their matrices
//   world_mirrors.cpp        mirror faces, the reflected view and its picture
//   world_per_face.cpp       the per-face path: RenderSurface, its binds, the lists face by face
//   level_surfaces.cpp       RenderSurfaceShader and DrawFogPass, one face at a time
// Main thread, GL context current.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "engine/common/cvars.h"
#include "engine/common/vec_math.h"
#include "engine/materials/shader_manager.h"
#include "engine/materials/shader_parser.h"
#include "engine/platform/gl_api.h"
#include "engine/world/bsp_loader.h"
#include "engine/world/sky.h"
#include "engine/world/stage_folding_local.h"
#include "engine/world/world_render.h"

namespace vx {

// ---- face lists -----------------------------------------------------------------------

// One entry of the opaque or the shader list.
struct TFaceListEntry {
  int32_t face = 0;
  float key = 0.0f;     // -(distance from the eye to the face centre), raised for late shaders
  int32_t texture = 0;  // texture info index
};
static_assert(sizeof(TFaceListEntry) == 12);

// Sizes both lists for a level of `faceCount` faces (the level's begin
// calls it; the world pass also does when a level was loaded without it).
void SizeFaceLists(size_t faceCount);

// Sorts positions 0 .. count - 1 in place through compare(i, j) (< 0, 0, > 0)
// and swap(i, j): a three-way quicksort (median of three pivot). Not stable.
template <typename Compare, typename Swap>
void QuickSort(uint32_t count, Compare compare, Swap swap);

// ---- per-face operations -----------------------------------------------------------------

// Fixed-function drawing of one face (texture and lightmap) from client
// memory, then its fog pass.
void RenderSurface(int32_t face);
// Binds a face's texture (unit 0) and lightmap (unit 1) and counts saved
// binds; nothing while the wireframe switch is on.
void BindSurfaceTextures(int32_t texture, int32_t lightmap);
// Draws one face of the current level with every stage of level shader
// `shader`, then its fog pass (level_surfaces.cpp).
void RenderSurfaceShader(int32_t face, int32_t shader);
// Fog of one face with the fog shader `fogShader` of the level shader manager.
void DrawFogPass(int32_t face, int32_t fogShader);

// ---- the world pass's state -------------------------------------------------------------

// Everything the world pass keeps, one instance owned by world_render.cpp:
// the switches, the frame's face lists and the movers' hook, and the pass's
// own working state - the level's GL buffers, where the vertex arrays
// point, the frustum, the batches and their scratch lists.
// `EditWorldRender() = {}` forgets the level's buffers without deleting
// them (the GL context may be gone); the next frame builds new ones.
struct TWorldRenderState : TWorldRenderSwitches {
  std::vector<TFaceListEntry> opaqueFaces;
  int32_t opaqueFaceCount = 0;
  std::vector<TFaceListEntry> shaderFaces;
  int32_t shaderFaceCount = 0;

  // A face's extent and, for a flat face, its plane, for leaving out faces
  // that the driver would cull or clip away whole. The plane's normal
  // follows the triangles' winding (counter-clockwise seen from its front
  // side); `thickness` is how far a vertex strays from the plane and
  // `spread` how far a triangle's unit normal strays from the plane's.
  struct TFaceShape {
    Vec3 mins, maxs;
    Vec3 centre;
    float radius = 0.0f;
    bool flat = false;
    Vec3 normal;
    float distance = 0.0f;
    float thickness = 0.0f;
    float spread = 0.0f;
  };
  // The level's vertices in a GL buffer, every face's indices made absolute
  // (first vertex + mesh vertex) and stored face after face, each face's
  // shape, and the stream buffers for the indices of one frame: one per
  // pass, so that no pass rewrites a buffer an earlier pass of the frame
  // still draws from (the driver would have to finish those draws first).
  struct TLevelBuffers {
    static constexpr int kStreamBuffers = 4;
    bool ready = false;  // built for the current level; cleared by its begin and end
    uint32_t vertexBuffer = 0;
    std::array<uint32_t, kStreamBuffers> streamBuffers{};
    std::array<size_t, kStreamBuffers> streamCapacity{};  // bytes each one's storage holds
    int nextStream = 0;                                   // the buffer the next upload goes to
    uint32_t streamBuffer = 0;                            // the one the current pass draws from
    bool gpu = false;                                     // the driver has buffer objects
    std::vector<uint32_t> faceFirstIndex;
    std::vector<uint32_t> faceIndexCount;
    std::vector<uint32_t> indices;
    std::vector<TFaceShape> faceShapes;
  };
  // Where the vertex arrays currently point.
  enum class TArrays { kNone, kLevel, kClient };
  // Faces drawn with one call per pass.
  struct TBatch {
    int32_t shader = -1;   // level shader, -1 for plain faces
    int32_t texture = -1;  // texture info (plain faces)
    int32_t lightmap = -1;
    int32_t effect = -1;
    int32_t dynamic = 0;  // the per-face video texture, for dynamic stages
    bool mesh = false;
    uint32_t firstFace = 0, faceCount = 0;    // in batchFaces
    uint32_t firstIndex = 0, indexCount = 0;  // in streamIndices
    uint32_t minVertex = 0, maxVertex = 0;
  };
  using TFold = vx::TFold;
  // One texture unit's part of a static pass.
  struct TUnit {
    uint32_t texture = 0;
    bool lightmapCoords = false;
    bool matrix = false;
    std::array<float, 16> textureMatrix{};
    bool clamp = false;
    TFold fold = TFold::kNone;           // units above 0: how they combine with the unit below
    std::array<uint8_t, 4> addColour{};  // kAdd: the stage's constant colour
  };

  TLevelBuffers buffers;
  TArrays arrays = TArrays::kNone;
  TFrustum frustum;
  std::vector<int32_t> batchFaces;      // faces of all batches, batch after batch
  std::vector<uint32_t> streamIndices;  // indices of all level-array batches of the pass
  std::vector<uint32_t> clientIndices;  // indices into the scratch for fog batches
  std::vector<TFaceListEntry> simpleList;
  std::vector<int32_t> foggedFaces;          // plain faces that get a fog pass
  std::vector<float> fogCoords;              // fog texture coordinates of a fog pass
  std::vector<TFaceListEntry> orderedFaces;  // shader faces drawn in list order
  std::vector<TBatch> batches;
  std::vector<TUnit> foldUnits;
  int32_t maxFoldUnits = -1;  // texture units a folded pass may use; -1 until asked
  int32_t modulateAdd = -1;   // the driver has GL_ATI_texture_env_combine3; -1 until asked
  std::vector<TMoverDraw> moverDraws;
  // The frame's sky faces in view (never drawn: the sky shows through them),
  // which bound where the sky is drawn.
  std::vector<int32_t> skyFaces;

  // Mirrors: faces of a portal shader in a level whose portal surface
  // entity has no target. The nearest one in view shows the world
  // reflected in its plane (one reflection, drawn first into `mirrorTexture`
  // and laid on the face before the shader faces); portal cameras and
  // mirrors inside the reflection show the shader's own stages.
  std::vector<int32_t> mirrorFaces;                  // found with the level's buffers
  std::vector<std::vector<int32_t>> mirrorClusters;  // the clusters each lies in
  uint32_t mirrorTexture = 0;                        // GL texture of the reflected view
  std::array<int32_t, 2> mirrorSize = {0, 0};        // its size: the viewport's
  int32_t frameMirror = -1;                          // the face showing the reflection this frame
  bool inReflection = false;                         // the reflected pass is being drawn
};

// The one instance (the switches in it are what WorldRender() shows).
TWorldRenderState& EditWorldRender();

// ---- what the pass's files share ------------------------------------------------------------

namespace world_pass {

using TLevelBuffers = TWorldRenderState::TLevelBuffers;
using TArrays = TWorldRenderState::TArrays;
using TBatch = TWorldRenderState::TBatch;
using TUnit = TWorldRenderState::TUnit;
using TFaceShape = TWorldRenderState::TFaceShape;

constexpr uint32_t kNoDrawFlag = 2048;
// The level compiler's own nodraw bit. It marks faces kept for collision
// only, above all patches with a triangle copy in the same place; drawn,
// they show as black sheets over that copy.
constexpr int32_t kCompiledNoDrawFlag = 0x80;
constexpr float kLateShaderBias = 1000.0f;
constexpr float kDecalBias = 0.01f;

// Byte offsets of the level vertex fields (TBSPVertex).
constexpr size_t kPositionOffset = 0;
constexpr size_t kTexCoordOffset = 12;
constexpr size_t kLightmapOffset = 20;
constexpr size_t kColourOffset = 40;
constexpr GLsizei kVertexStride = sizeof(TBSPVertex);

// The level's faces, textures and fog volumes as the passes look them up.
inline const TBSPFace& FaceAt(const TQuake3BSP& level, int32_t f) {
  return level.faces[static_cast<size_t>(f)];
}

inline int32_t DynamicTextureOf(const TQuake3BSP& level, int32_t f) {
  return static_cast<size_t>(f) < level.faceDynamicTexture.size()
             ? level.faceDynamicTexture[static_cast<size_t>(f)]
             : 0;
}

inline bool CompiledNoDraw(const TQuake3BSP& level, int32_t texture) {
  return texture >= 0 && static_cast<size_t>(texture) < level.textures.size() &&
         (level.textures[static_cast<size_t>(texture)].fileSurfaceFlags & kCompiledNoDrawFlag) != 0;
}

inline int32_t ShaderOfTexture(const TQuake3BSP& level, int32_t texture) {
  if (texture < 0 || static_cast<size_t>(texture) >= level.textures.size()) return -1;
  const int32_t s = level.textures[static_cast<size_t>(texture)].shader;
  return LevelShaders() && LevelShaders()->Valid(s) ? s : -1;
}

inline bool FogDrawnFor(const TQuake3BSP& level, int32_t effect) {
  return !level.fogs.empty() && effect >= 0 && static_cast<size_t>(effect) < level.fogs.size() &&
         !FrameVars().simpleRender && FrameVars().fog &&
         level.fogs[static_cast<size_t>(effect)].volume.usable;
}

// The fog volume faces of `effect` lie in, or nullptr when they are drawn
// without fog.
inline const TFogVolume* FogVolumeFor(const TQuake3BSP& level, int32_t effect) {
  return FogDrawnFor(level, effect) ? &level.fogs[static_cast<size_t>(effect)].volume : nullptr;
}

// world_buffers.cpp: builds the level's buffers and face shapes once per level.
void PrepareLevel(const TQuake3BSP& level);
// A pointer into the level's vertices: an offset into the vertex buffer, or
// client memory without buffer objects.
const void* LevelField(size_t offset);
// Positions, unit 0 texture and unit 1 lightmap coordinates from the level's
// vertices; the stream buffer holds the indices.
void UseLevelArrays();
// Arrays from `vertices` in client memory (the scratch).
void UseClientArrays(const TBSPVertex* vertices);
// Leaves no buffer bound and no array pointing into one, so that code after
// the world pass draws from client memory as before.
void ReleaseArrays();
void SetUnitOneCoordArray(bool enabled);
void SetUnitOneTexture(bool enabled);
void SetTextureMatrix(const float* matrix);

// world_visibility.cpp
// Puts face f into the opaque or the shader list (or leaves it out), once
// per frame.
void CollectFace(TQuake3BSP& level, int32_t f, bool withoutLeafs);
bool LeafVisible(const TQuake3BSP& level, size_t l, int32_t cameraCluster);
// The window rectangle that holds the frame's sky faces.
TSkyArea SkyAreaOfFaces();

// world_batches.cpp
// Appends the indices of the batch's faces to the stream and records the
// range, leaving out the faces that would draw nothing under `cull`.
void FillBatchIndices(const TQuake3BSP& level, TBatch& batch, GLenum cull);
void UploadStream();
void DrawBatchElements(const TBatch& batch);
uint32_t GLTextureOfInfo(const TQuake3BSP& level, int32_t texture);
// Counts the saved binds of faces bound in list order, as BindSurfaceTextures
// does face by face, and leaves RenderCounters().lastBoundTexture at the last one.
void CountBinds(const TQuake3BSP& level, const TFaceListEntry* entries, uint32_t count);
// The lightmap on texture unit 1 (or unit 1 off without one), unit 0 left
// active with texturing on.
void BindLightmapUnit(const TQuake3BSP& level, int32_t lightmap);
// Orders plain faces by texture, lightmap and vertex colours, nearest
// first inside a group.
void SortPlainFaces(TFaceListEntry* entries, uint32_t count, const TQuake3BSP& level);
// Draws sorted plain faces batch by batch, then their fog passes.
void DrawPlainFaces(const TQuake3BSP& level, const TFaceListEntry* entries, uint32_t count,
                    bool leaveMovers);

// world_shader_batches.cpp
bool DeformsVertices(const TShader& shader);
// Whether the order of this shader's faces changes the picture.
bool DrawnInOrder(const TShader& shader);
// The shader list, sorted, batched and drawn.
void DrawShaderFaces(const TQuake3BSP& level);

// world_fog_pass.cpp
// Room for the fog coordinates of `count` vertices.
float* FogCoords(size_t count);
// The fog pass over several faces of one fog volume at once.
void DrawFogBatch(const TQuake3BSP& level, const TFogVolume& volume, const int32_t* faces,
                  uint32_t faceCount);
// The fog pass over the unrolled scratch of a shader batch.
void DrawScratchFog(const TFogVolume& volume, int32_t count);

// world_depth_prepass.cpp
void DrawDepthPrepass(const TQuake3BSP& level);

// world_movers.cpp
void DrawMovers(TQuake3BSP& level, bool plain, bool shaded);

// world_mirrors.cpp
// Finds the level's mirror faces and the clusters they lie in.
void FindMirrorFaces(const TQuake3BSP& level);
// The mirror the eye sees this frame; -1 when none.
int32_t PickMirror(const TQuake3BSP& level, int32_t cameraCluster, Vec3& normal, float& distance);
// Draws the world reflected in the plane into the mirror texture.
void DrawReflection(TQuake3BSP& level, int32_t cameraCluster, int32_t f, const Vec3& n, float d);
// Lays the reflected view on the frame's mirror face.
void DrawMirrorPicture(const TQuake3BSP& level);

// world_per_face.cpp
// The lists drawn face by face, through the per-face operations.
void RenderListsPerFace(TQuake3BSP& level);

// world_render.cpp
// The frame's lists collected from the visible leaves and drawn.
void RenderNormal(TQuake3BSP& level, int32_t cameraCluster);

}  // namespace world_pass

// ---- implementation of the template ------------------------------------------------------

namespace detail {

template <typename Compare, typename Swap>
void QuickSortRange(uint32_t first, uint32_t last, Compare& compare, Swap& swap) {
  // Sorts [first, last]; recursion on the smaller side keeps the stack
  // logarithmic.
  while (first < last) {
    if (last - first == 1) {
      if (compare(first, last) > 0) swap(first, last);
      return;
    }
    const uint32_t middle = first + (last - first) / 2;
    // Order first, middle and last; a range of three is then sorted.
    if (compare(middle, first) < 0) swap(middle, first);
    if (compare(last, first) < 0) swap(last, first);
    if (compare(last, middle) < 0) swap(last, middle);
    if (last - first == 2) return;
    // The median becomes the pivot at `first`. The partition keeps entries
    // equal to it in [first, equalEnd), smaller ones in [equalEnd, lessEnd),
    // unread ones in [lessEnd, greaterStart) and larger ones from
    // greaterStart to last.
    swap(first, middle);
    uint32_t equalEnd = first + 1;
    uint32_t lessEnd = first + 1;
    uint32_t greaterStart = last + 1;
    while (lessEnd < greaterStart) {
      const int c = compare(lessEnd, first);
      if (c < 0) {
        ++lessEnd;
      } else if (c == 0) {
        if (lessEnd != equalEnd) swap(lessEnd, equalEnd);
        ++equalEnd;
        ++lessEnd;
      } else {
        --greaterStart;
        if (greaterStart != lessEnd) swap(lessEnd, greaterStart);
      }
    }
    // Move the equal block between the smaller and the larger entries.
    const uint32_t equalCount = equalEnd - first;
    const uint32_t lessCount = lessEnd - equalEnd;
    const uint32_t moves = equalCount < lessCount ? equalCount : lessCount;
    for (uint32_t k = 0; k < moves; ++k) swap(first + k, lessEnd - 1 - k);
    // Smaller: [first, first + lessCount); larger: [greaterStart, last].
    const bool hasLess = lessCount > 1;
    const bool hasGreater = greaterStart < last;
    if (hasLess && hasGreater) {
      if (lessCount < last - greaterStart + 1) {
        QuickSortRange(first, first + lessCount - 1, compare, swap);
        first = greaterStart;
      } else {
        QuickSortRange(greaterStart, last, compare, swap);
        last = first + lessCount - 1;
      }
    } else if (hasLess) {
      last = first + lessCount - 1;
    } else if (hasGreater) {
      first = greaterStart;
    } else {
      return;
    }
  }
}

}  // namespace detail

template <typename Compare, typename Swap>
void QuickSort(uint32_t count, Compare compare, Swap swap) {
  if (count < 2) return;
  detail::QuickSortRange(0u, count - 1, compare, swap);
}

}  // namespace vx
