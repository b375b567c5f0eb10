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
//
// This is what other folders use; the pass's own state and the functions its
// files share are in world_render_local.h.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/common/vec_math.h"

namespace vx {

class TQuake3BSP;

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

// ---- switches ----------------------------------------------------------------------------

// The world pass's switches. The first three leave the picture as it is
// (they are for comparing and measuring); `drawMirrors` off shows mirrors
// with their shader's own stages.
struct TWorldRenderSwitches {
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
  // Mirrors: faces of a portal shader in a level whose portal surface
  // entity has no target show the world reflected in their plane.
  bool drawMirrors = true;
};

// The switches as they are (world_render.cpp owns them).
const TWorldRenderSwitches& WorldRender();
void SetPerFaceRendering(bool on);
void SetDepthPrepass(bool on);
void SetCullHiddenFaces(bool on);
void SetDrawMirrors(bool on);

}  // namespace vx
