// The world pass: RenderWorld, the order of a frame's passes, the pass's
// state and its level listener (the passes themselves: world_render_local.h
// lists the files).
//
// A frame is built first and drawn second: the visible faces go into the
// two lists, the lists are sorted and cut into batches of faces that share
// every piece of state, the indices of all batches go into one stream
// buffer with one upload, and each batch is one draw call per pass. The
// order inside the shader list is kept wherever it changes the picture:
// shaders that blend their first stage, draw both sides or are fog volumes
// are drawn back to front, one face or one run of identical faces at a time;
// the remaining shader faces (opaque first stage, depth written) give the
// same picture in any order and are grouped by state, decals (polygon
// offset) last.
#include "engine/world/world_render_local.h"

#include "engine/world/bsp_loader_local.h"

#include "engine/world/bsp_loader_local.h"

#include <algorithm>

#include "engine/materials/fog_render.h"
#include "engine/materials/shader_render.h"
#include "engine/platform/gl_state.h"
#include "engine/platform/gl_state_setter.h"
#include "engine/platform/window_state.h"
#include "engine/world/world_state.h"

namespace vx {

namespace {

TWorldRenderState& TheWorldRender() {
  static TWorldRenderState state;
  return state;
}

}  // namespace

TWorldRenderState& EditWorldRender() { return TheWorldRender(); }
const TWorldRenderSwitches& WorldRender() { return TheWorldRender(); }
void SetPerFaceRendering(bool on) { TheWorldRender().perFaceRendering = on; }
void SetDepthPrepass(bool on) { TheWorldRender().depthPrepass = on; }
void SetCullHiddenFaces(bool on) { TheWorldRender().cullHiddenFaces = on; }
void SetDrawMirrors(bool on) { TheWorldRender().drawMirrors = on; }

namespace world_pass {

namespace {

// Short names for the pass's state.
TLevelBuffers& buffers = EditWorldRender().buffers;
TArrays& arrays = EditWorldRender().arrays;
TFrustum& frustum = EditWorldRender().frustum;
std::vector<TFaceListEntry>& simpleList = EditWorldRender().simpleList;
std::vector<TFaceListEntry>& opaqueFaces = EditWorldRender().opaqueFaces;
int32_t& opaqueFaceCount = EditWorldRender().opaqueFaceCount;
int32_t& shaderFaceCount = EditWorldRender().shaderFaceCount;

void RenderSimple(TQuake3BSP& level, int32_t cameraCluster) {
  simpleList.clear();
  SetUnitOneCoordArray(true);
  for (size_t l = level.leafs.size(); l-- > 0;) {
    if (!LeafVisible(level, l, cameraCluster)) continue;
    const TBSPLeaf& leaf = level.leafs[l];
    for (int32_t k = leaf.leafFaceCount; k-- > 0;) {
      const int32_t f = level.leafFaces[static_cast<size_t>(leaf.firstLeafFace + k)];
      const auto index = static_cast<size_t>(f);
      if (level.faces[index].type == kFaceBillboard || level.faceDrawn[index] ||
          CompiledNoDraw(level, level.faces[index].texture))
        continue;
      level.faceDrawn[index] = 1;
      simpleList.push_back({f, 0.0f, level.faces[index].texture});
      CountFacesDrawn();
    }
  }
  if (WorldRender().perFaceRendering) {
    for (const TFaceListEntry& entry : simpleList) RenderSurface(entry.face);
    SetUnitOneCoordArray(false);
    return;
  }
  // The binds are counted in the order the faces are met; the drawing
  // groups them by texture and lightmap.
  CountBinds(level, simpleList.data(), static_cast<uint32_t>(simpleList.size()));
  SortPlainFaces(simpleList.data(), static_cast<uint32_t>(simpleList.size()), level);
  DrawPlainFaces(level, simpleList.data(), static_cast<uint32_t>(simpleList.size()), false);
  SetUnitOneCoordArray(false);
  DrawMovers(level, true, false);
}

}  // namespace

void RenderNormal(TQuake3BSP& level, int32_t cameraCluster) {
  opaqueFaceCount = 0;
  shaderFaceCount = 0;
  EditWorldRender().skyFaces.clear();
  if (!level.leafs.empty()) {
    for (size_t l = level.leafs.size(); l-- > 0;) {
      if (!LeafVisible(level, l, cameraCluster)) continue;
      const TBSPLeaf& leaf = level.leafs[l];
      for (int32_t k = 0; k < leaf.leafFaceCount; ++k)
        CollectFace(level, level.leafFaces[static_cast<size_t>(leaf.firstLeafFace + k)], false);
    }
  } else {
    for (size_t f = 0; f < level.faces.size(); ++f)
      CollectFace(level, static_cast<int32_t>(f), true);
  }
  if (WorldRender().perFaceRendering) {
    RenderListsPerFace(level);
    return;
  }

  SetUnitOneCoordArray(true);
  if (opaqueFaceCount > 0) {
    TFaceListEntry* entries = opaqueFaces.data();
    const auto count = static_cast<uint32_t>(opaqueFaceCount);
    SortPlainFaces(entries, count, level);
    CountBinds(level, entries, count);
    DrawPlainFaces(level, entries, count, true);
    CountFacesDrawn(opaqueFaceCount);
    SetUnitOneTexture(false);
  }
  // Movers after the opaque world, before anything that blends over them.
  SetUnitOneCoordArray(false);
  DrawMovers(level, true, true);
  if (WorldRender().depthPrepass && !World().wireframe) DrawDepthPrepass(level);
  SetUnitOneCoordArray(true);
  if (level.skyShader != -1 && FrameVars().renderSky) RenderSky(SkyAreaOfFaces());
  if (FrameVars().multiTexture) {
    SetUnitOneCoordArray(false);
    SetUnitOneTexture(false);
  }
  DrawMirrorPicture(level);
  if (shaderFaceCount > 0 && LevelShaders()) DrawShaderFaces(level);
  SetUnitOneCoordArray(false);
}

}  // namespace world_pass

using namespace world_pass;

// The buffers are built on the first frame of a level, when the GL context
// is sure to be current.
void BeginWorldRenderLevel(TQuake3BSP& level) {
  buffers.ready = false;
  SizeFaceLists(level.faces.size());
}
void EndWorldRenderLevel() {
  buffers.ready = false;
  ForgetFogTexture();
}

namespace {

// The overbright step: the world was drawn at half its brightness per
// overbright bit (lightmaps and vertex colours hold light above white), so
// the picture is doubled, once per bit, over the whole viewport (the
// destination added to itself, saturating at white).
void ApplyOverbright() {
  const int32_t bits = ShaderRender().drawnOverbrightBits;
  if (bits == 0) return;
  const bool fog = glIsEnabled(GL_FOG);
  if (fog) glDisable(GL_FOG);
  glDisable(GL_TEXTURE_2D);
  SetGLState(TGLState()
                 .DepthTest(false)
                 .DepthMask(false)
                 .AlphaTest(false)
                 .Cull(false)
                 .Blend(true)
                 .BlendFunc(GL_DST_COLOR, GL_ONE));
  glColor4ub(255, 255, 255, 255);
  glMatrixMode(GL_PROJECTION);
  glPushMatrix();
  glLoadIdentity();
  glMatrixMode(GL_MODELVIEW);
  glPushMatrix();
  glLoadIdentity();
  for (int32_t i = 0; i < bits; ++i) {
    glBegin(GL_QUADS);
    glVertex2f(-1.0f, -1.0f);
    glVertex2f(1.0f, -1.0f);
    glVertex2f(1.0f, 1.0f);
    glVertex2f(-1.0f, 1.0f);
    glEnd();
  }
  glPopMatrix();
  glMatrixMode(GL_PROJECTION);
  glPopMatrix();
  glMatrixMode(GL_MODELVIEW);
  glEnable(GL_TEXTURE_2D);
  if (fog) glEnable(GL_FOG);
  SetGLState(TGLState().DepthTest(true).DepthMask(true).Blend(false));
}

}  // namespace

void RenderWorld(int32_t cameraLeaf) {
  if (!Level()) return;
  TQuake3BSP& level = *EditLevel();
  PrepareLevel(level);
  if (level.faceCentres.size() != level.faces.size()) return;  // a level the loader did not finish
  // Only the world pass (with the sky and the movers) draws from here to
  // the end: the state cache may trust itself.
  const TGLStateScope glScope;
  level.faceDrawn.assign(level.faces.size(), 0);

  float projection[16], modelview[16];
  glGetFloatv(GL_PROJECTION_MATRIX, projection);
  glGetFloatv(GL_MODELVIEW_MATRIX, modelview);
  CalculateFrustumFromMatrices(frustum, projection, modelview);
  SetRenderEye(ViewEyePosition());
  // The view axis: eye-space depth grows along -z of the modelview.
  SetFogView({ShaderRender().renderEye, {-modelview[2], -modelview[6], -modelview[10]}});

  const int32_t cameraCluster =
      cameraLeaf >= 0 && static_cast<size_t>(cameraLeaf) < level.leafs.size()
          ? level.leafs[static_cast<size_t>(cameraLeaf)].cluster
          : -1;
  ResetFacesDrawn();
  NoteBoundTexture(-1);
  SetDrawnOverbrightBits(level.lightmaps.empty() ? 0
                                                 : std::clamp(ShaderRender().overbrightBits, 0, 2));
  // The level's fog at identity light too, for the time of the pass.
  GLfloat fogColour[4] = {0.0f, 0.0f, 0.0f, 1.0f};
  const bool levelFog = ShaderRender().drawnOverbrightBits > 0 && glIsEnabled(GL_FOG);
  if (levelFog) {
    glGetFloatv(GL_FOG_COLOR, fogColour);
    const float light = 1.0f / static_cast<float>(1 << ShaderRender().drawnOverbrightBits);
    const GLfloat dimmed[4] = {fogColour[0] * light, fogColour[1] * light, fogColour[2] * light,
                               fogColour[3]};
    glFogfv(GL_FOG_COLOR, dimmed);
  }
  glColor4ub(255, 255, 255, 255);
  ResetWorldState();
  arrays = TArrays::kNone;
  buffers.nextStream = 0;
  EditWorldRender().frameMirror = -1;
  if (!FrameVars().simpleRender && WorldRender().drawMirrors && !EditWorldRender().inReflection &&
      glClipPlane && glTexCoord4f && glCopyTexSubImage2D &&
      !EditWorldRender().mirrorFaces.empty()) {
    Vec3 normal;
    float distance = 0.0f;
    const int32_t mirror = PickMirror(level, cameraCluster, normal, distance);
    if (mirror >= 0) {
      DrawReflection(level, cameraCluster, mirror, normal, distance);
      EditWorldRender().frameMirror = mirror;
    }
  }
  if (FrameVars().simpleRender)
    RenderSimple(level, cameraCluster);
  else
    RenderNormal(level, cameraCluster);
  ReleaseArrays();
  ApplyOverbright();
  if (levelFog) glFogfv(GL_FOG_COLOR, fogColour);
  ResetWorldState();
}

}  // namespace vx
