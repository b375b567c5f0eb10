// Movers: the faces of brush models drawn through their model matrices.
#include "engine/world/world_render_local.h"

#include "engine/materials/shader_render.h"
#include "engine/platform/gl_state.h"
#include "engine/world/world_host.h"

namespace vx {

namespace world_pass {

namespace {

// Short names for the pass's state.
TArrays& arrays = EditWorldRender().arrays;
std::vector<TMoverDraw>& moverDraws = EditWorldRender().moverDraws;

}  // namespace

// ---- movers -----------------------------------------------------------------------------------

// The faces of the frame's movers, each through its model matrix: the plain
// ones as world faces, then those with a shader stage by stage. Faces the
// world pass would leave out (billboards, sky, nodraw) are left out here too.
void DrawMovers(TQuake3BSP& level, bool plain, bool shaded) {
  if (!FrameVars().drawEOs) return;
  moverDraws.clear();
  WorldHost().MoverDraws(ShaderRender().renderEye, moverDraws);
  for (int pass = 0; pass < 2; ++pass) {
    if ((pass == 0 && !plain) || (pass == 1 && !shaded)) continue;
    if (pass == 0) SetUnitOneCoordArray(true);
    for (const TMoverDraw& mover : moverDraws) {
      bool pushed = false;
      for (int32_t f = mover.firstFace; f < mover.firstFace + mover.faceCount; ++f) {
        if (f < 0 || static_cast<size_t>(f) >= level.faces.size()) continue;
        const TBSPFace& face = level.faces[static_cast<size_t>(f)];
        if (face.type == kFaceBillboard || CompiledNoDraw(level, face.texture)) continue;
        const int32_t s = FrameVars().simpleRender ? -1 : ShaderOfTexture(level, face.texture);
        if ((s >= 0) != (pass == 1)) continue;
        if (s >= 0) {
          const TShader& shader = LevelShaders()->Items(s);
          if ((shader.SurfaceFlags & kNoDrawFlag) || shader.Sky) continue;
        }
        if (!pushed) {
          glPushMatrix();
          glMultMatrixf(mover.matrix);
          pushed = true;
        }
        if (s < 0) {
          RenderSurface(f);
          SetUnitOneTexture(false);
        } else {
          RenderSurfaceShader(f, s);
        }
        CountFacesDrawn();
      }
      if (pushed) glPopMatrix();
    }
    if (pass == 0) SetUnitOneCoordArray(false);
  }
  arrays = TArrays::kNone;
}

}  // namespace world_pass

}  // namespace vx
