// Visibility and world rendering.
//
// Each frame the world pass finds the potentially visible faces of the
// loaded level (cluster visibility, then the view frustum), gathers them into
// two engine-wide lists - faces without a shader (drawn with texture x
// lightmap) and faces with one (drawn stage by stage, shader_render.h) - and
// draws them: the first list, the sky (sky.h) inside the window rectangle of
// the sky faces in view (the sky shows only through them), then the second
// list. In
// simple mode (Cg_SimpleRender) every face is drawn with its plain texture
// and lightmap and shaders, sky and sorting are not used.
//
// Drawing: the level's vertices and face indices are kept in GL buffers
// (when the driver has them) from the first frame of a level on. Faces that
// share texture, lightmap and shader state are drawn with one call; shader
// stages whose texture coordinates and colours do not depend on the vertex
// position animate through the texture matrix and the current colour, and
// only deformed, environment-mapped and turbulent stages, and fog, are
// computed per vertex. Faces whose order matters (blended, two-sided or fog
// shaders) keep the back-to-front order of the shader list; the rest are
// grouped by state. The HUD counters count faces as the per-face design
// does: `FacesDrawn` one per list entry, `SavedBindCalls` one per face whose
// texture was already bound.
//
// The view is the current OpenGL modelview and projection: the caller has
// applied the camera transform; `RenderWorld` extracts the frustum and the
// eye position (`RenderEye`) from them. Main thread, GL context current.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "engine/materials/shader_parser.h"
#include "engine/world/bsp_loader.h"
#include "engine/common/vec_math.h"

namespace vx {

// ---- face lists -----------------------------------------------------------------------

// One entry of the opaque or the shader list.
struct TFaceListEntry {
  int32_t face = 0;
  float key = 0.0f;     // -(distance from the eye to the face centre), raised for late shaders
  int32_t texture = 0;  // texture info index
};
static_assert(sizeof(TFaceListEntry) == 12);

// Sizes both lists for a level of `faceCount` faces (the level loader calls
// it; the world pass also does when a level was loaded without it).
void SizeFaceLists(size_t faceCount);
// Empties both lists (with the level object).
void ClearFaceLists();

// Sorts positions 0 .. count - 1 in place through compare(i, j) (< 0, 0, > 0)
// and swap(i, j): a three-way quicksort (median of three pivot). Not stable.
template <typename Compare, typename Swap>
void QuickSort(uint32_t count, Compare compare, Swap swap);

// ---- visibility --------------------------------------------------------------------------

// The leaf holding `point`; -1 when the level has no nodes or no planes.
int32_t FindLeaf(const Vec3& point);
// Whether cluster `to` may be seen from cluster `from`.
bool IsClusterVisible(int32_t from, int32_t to);
// Whether b's cluster may be seen from a's; true without a level.
bool IsPointVisible(const Vec3& a, const Vec3& b);

// The eye position of the current OpenGL modelview matrix (world
// coordinates).
Vec3 ViewEyePosition();

// ---- drawing --------------------------------------------------------------------------------

// Draws the level for the current view from the camera's leaf.
void RenderWorld(int32_t cameraLeaf);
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

// ---- movers --------------------------------------------------------------------------------------

// A brush model drawn somewhere else than where the level file put it: its
// faces go through `matrix` (column-major, model to world).
struct TMoverDraw {
  int32_t firstFace = 0;
  int32_t faceCount = 0;
  float matrix[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
};
// The world's host fills a list of them each frame, from the eye position
// (`TWorldHost::MoverDraws`); the world pass draws their plain faces after
// its own, then their shader faces.

// The level's begin and end for the world pass (called by the level life):
// the face lists are sized when a level begins, and the level's GL buffers
// are rebuilt on its first frame.
void BeginWorldRenderLevel(TQuake3BSP& level);
void EndWorldRenderLevel();

// ---- the world pass's state -------------------------------------------------------------

// Everything the world pass keeps, one instance owned by world_render.cpp:
// the switches and the frame's face lists (the names below), and the
// pass's own working state - the level's GL buffers, where
// the vertex arrays point, the frustum, the batches and their scratch
// lists. `WorldRender = {}` forgets the level's buffers without deleting
// them (the GL context may be gone); the next frame builds new ones.
struct TWorldRenderState {
  // Draws every face on its own through RenderSurface and
  // RenderSurfaceShader in the order of the lists, as the per-face design
  // does: the slow reference that the batched drawing is compared with.
  bool perFaceRendering = false;
  // Lays down the depth of the frame's opaque faces before the textured
  // passes, so that hidden pixels are not textured (same picture).
  bool depthPrepass = true;
  // Leaves out of the batched passes the faces the driver would draw
  // nothing of: wholly outside the view, or flat and seen from the side
  // their shader culls (same picture, fewer triangles).
  bool cullHiddenFaces = true;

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
  // How a stage combines with what is below it when folded onto a texture
  // unit of the pass below: "blendfunc filter" multiplies, GL_DST_COLOR
  // GL_SRC_COLOR multiplies twice, "blendfunc blend" mixes by the texture's
  // alpha (the unit interpolates, as the blending would), "blendfunc add"
  // adds the texture times the stage's constant colour (with
  // GL_ATI_texture_env_combine3's modulate-add).
  enum class TFold { kNone, kModulate, kModulateTwice, kMixByAlpha, kAdd };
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
  bool drawMirrors = true;
  std::vector<int32_t> mirrorFaces;                  // found with the level's buffers
  std::vector<std::vector<int32_t>> mirrorClusters;  // the clusters each lies in
  uint32_t mirrorTexture = 0;                        // GL texture of the reflected view
  std::array<int32_t, 2> mirrorSize = {0, 0};        // its size: the viewport's
  int32_t frameMirror = -1;                          // the face showing the reflection this frame
  bool inReflection = false;                         // the reflected pass is being drawn
};
extern TWorldRenderState WorldRender;

inline bool& PerFaceRendering = WorldRender.perFaceRendering;
inline bool& DepthPrepass = WorldRender.depthPrepass;
inline bool& CullHiddenFaces = WorldRender.cullHiddenFaces;
inline std::vector<TFaceListEntry>& OpaqueFaces = WorldRender.opaqueFaces;
inline int32_t& OpaqueFaceCount = WorldRender.opaqueFaceCount;
inline std::vector<TFaceListEntry>& ShaderFaces = WorldRender.shaderFaces;
inline int32_t& ShaderFaceCount = WorldRender.shaderFaceCount;

// ---- stages folded onto texture units ------------------------------------------------

// How `layer` combines with the stages below it when folded onto a further
// texture unit; kNone when it must be drawn as a pass of its own.
TWorldRenderState::TFold FoldOf(const TLayer& layer);
// Texture units a folded pass may use (1..4).
int32_t FoldUnits();
// Sets the active unit's texture environment for `fold` (kAdd adds the
// texture times `addColour`), or back to GL_MODULATE when `on` is false.
void SetFoldEnvironment(TWorldRenderState::TFold fold, const std::array<uint8_t, 4>& addColour,
                        bool on);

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
