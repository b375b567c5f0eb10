// The per-face path: one face drawn on its own from client memory, its
// texture binds, and the frame's lists drawn face by face - the slow
// reference that the batched drawing is compared with.
#include "engine/world/world_render_local.h"

#include "engine/world/bsp_loader_local.h"

#include "engine/world/bsp_loader_local.h"

#include <string>

#include "engine/common/log.h"
#include "engine/materials/shader_render.h"
#include "engine/platform/gl_state.h"
#include "engine/platform/gl_state_setter.h"
#include "engine/platform/window_state.h"
#include "engine/world/world_state.h"

namespace vx {

namespace world_pass {

namespace {

// Short names for the pass's state.
TLevelBuffers& buffers = EditWorldRender().buffers;
TArrays& arrays = EditWorldRender().arrays;
std::vector<TFaceListEntry>& opaqueFaces = EditWorldRender().opaqueFaces;
int32_t& opaqueFaceCount = EditWorldRender().opaqueFaceCount;
std::vector<TFaceListEntry>& shaderFaces = EditWorldRender().shaderFaces;
int32_t& shaderFaceCount = EditWorldRender().shaderFaceCount;

}  // namespace

// The lists drawn face by face in the order of the design, through the
// per-face operations; the reference the batched drawing is compared with.
void RenderListsPerFace(TQuake3BSP& level) {
  // RenderSurface only points the second unit's coordinates at a face; the array is switched on
  // here once for the whole list.
  SetUnitOneCoordArray(true);
  TFaceListEntry* opaque = opaqueFaces.data();
  const auto opaqueCount = static_cast<uint32_t>(opaqueFaceCount);
  // Smaller keys come first, the reverse of the depth pre-pass, which takes larger keys first
  // within a cull group.
  const auto byKey = [](TFaceListEntry* e) {
    return [e](uint32_t i, uint32_t j) {
      return e[i].key < e[j].key ? -1 : e[i].key > e[j].key ? 1 : 0;
    };
  };
  const auto swapIn = [](TFaceListEntry* e) {
    return [e](uint32_t i, uint32_t j) { std::swap(e[i], e[j]); };
  };
  QuickSort(opaqueCount, byKey(opaque), swapIn(opaque));
  // Grouping by texture lets BindSurfaceTextures skip repeated binds. The unsigned compare puts
  // negative indices last: -1 becomes 4294967295.
  QuickSort(
      opaqueCount,
      [opaque](uint32_t i, uint32_t j) {
        const auto a = static_cast<uint32_t>(opaque[i].texture),
                   b = static_cast<uint32_t>(opaque[j].texture);
        return a < b ? -1 : a > b ? 1 : 0;
      },
      swapIn(opaque));
  for (uint32_t i = 0; i < opaqueCount; ++i) {
    RenderSurface(opaque[i].face);
    SetUnitOneTexture(false);
    CountFacesDrawn();
  }
  DrawMovers(level, true, true);
  // The plain pass of DrawMovers ends by switching this array off, so it is switched on again
  // here.
  SetUnitOneCoordArray(true);
  if (level.skyShader != -1 && FrameVars().renderSky) RenderSky();
  if (FrameVars().multiTexture) {
    SetUnitOneCoordArray(false);
    SetUnitOneTexture(false);
  }
  // The picture is drawn with blending off, so it has to precede the shader faces; drawn later it
  // would cover the mirror's own stages.
  DrawMirrorPicture(level);
  TFaceListEntry* shaded = shaderFaces.data();
  const auto shaderCount = static_cast<uint32_t>(shaderFaceCount);
  QuickSort(shaderCount, byKey(shaded), swapIn(shaded));
  for (uint32_t i = 0; i < shaderCount; ++i) {
    const int32_t s = ShaderOfTexture(level, FaceAt(level, shaded[i].face).texture);
    if (s >= 0) RenderSurfaceShader(shaded[i].face, s);
    // A face without a shader is counted too, though nothing is drawn for it.
    CountFacesDrawn();
  }
  SetUnitOneCoordArray(false);
  arrays = TArrays::kNone;
}

}  // namespace world_pass

using namespace world_pass;

// ---- per-face operations --------------------------------------------------------------------------

void RenderSurface(int32_t faceIndex) {
  if (!Level() || faceIndex < 0 || static_cast<size_t>(faceIndex) >= Level()->faces.size()) return;
  TQuake3BSP& level = *EditLevel();
  // Must run before the face tables in `buffers` are read below.
  PrepareLevel(level);
  const TBSPFace& face = level.faces[static_cast<size_t>(faceIndex)];
  if (buffers.faceIndexCount[static_cast<size_t>(faceIndex)] == 0) return;
  // The arrays start at the face's first vertex because meshVertices counts from there, unlike
  // buffers.indices, which counts from the level's first vertex.
  const TBSPVertex* vertices = &level.vertices[static_cast<size_t>(face.firstVertex)];
  // While a buffer object is bound, GL takes the pointers below as offsets into it, not as client
  // addresses.
  if (buffers.gpu) {
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
  }
  arrays = TArrays::kClient;
  glVertexPointer(3, GL_FLOAT, kVertexStride, &vertices->position);
  if (FrameVars().multiTexture) {
    SetClientUnit(GL_TEXTURE1);
    if (FrameVars().renderLightmap)
      glTexCoordPointer(2, GL_FLOAT, kVertexStride, &vertices->lightmapCoord);
    // The texCoord pointer below goes to the active client unit, so unit zero must be selected
    // again first.
    SetClientUnit(GL_TEXTURE0);
  }
  glTexCoordPointer(2, GL_FLOAT, kVertexStride, &vertices->texCoord);
  const bool mesh = face.type == kFaceMesh;
  if (mesh) {
    glColorPointer(4, GL_UNSIGNED_BYTE, kVertexStride, vertices->colour);
    glEnableClientState(GL_COLOR_ARRAY);
  }
  // The face's own vertices, not its index count, bound what may be read.
  const bool locked = Window().compiledVertexArrays;
  // Locking comes after the pointers are set, and the unlock before the fog pass can change them.
  if (locked) glLockArraysEXT(0, face.vertexCount);
  BindSurfaceTextures(face.texture, face.lightmap);
  // The pre-pass lays its depth at 1.1 and 108, further back than this 0.1 and 100.
  SetGLState(TGLState().PolygonOffset(0.1f, 100.0f));
  glDrawElements(GL_TRIANGLES, face.meshVertexCount, GL_UNSIGNED_INT,
                 &level.meshVertices[static_cast<size_t>(face.firstMeshVertex)]);
  if (mesh) {
    glDisableClientState(GL_COLOR_ARRAY);
    // The current colour is undefined after a draw with a colour array, so white is restored for
    // faces that have none.
    glColor4ub(255, 255, 255, 255);
  }
  if (locked) glUnlockArraysEXT();
  if (FogDrawnFor(level, face.effect)) {
    DrawFogPass(faceIndex, level.fogs[static_cast<size_t>(face.effect)].shader);
    ResetSurfaceState();
  }
  // The error may stem from an earlier GL call, as the flag stays set until it is read.
  const GLenum error = glGetError();
  if (error != GL_NO_ERROR && LogHasConsole())
    PrintOnce("world", "RenderSurface " + GLErrorText(error) + " " + std::to_string(faceIndex));
}

void BindSurfaceTextures(int32_t texture, int32_t lightmap) {
  if (World().wireframe || !Level()) return;
  const TQuake3BSP& level = *Level();
  BindLightmapUnit(level, lightmap);
  // With -1 noted as last bound, textures 5, 5, 7 cost two binds and save one. Levels that are not
  // IBSP bind every time.
  if (texture != RenderCounters().lastBoundTexture || !level.isIBSP) {
    glBindTexture(GL_TEXTURE_2D, GLTextureOfInfo(level, texture));
    NoteBoundTexture(texture);
  } else {
    CountSavedBind();
  }
}

}  // namespace vx
