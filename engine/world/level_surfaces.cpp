// Shader faces of the level: every stage of a face's shader, then its fog
// pass, one face at a time (the stage operations are in
// materials/shader_render.h).
#include <algorithm>
#include <string>

#include "engine/common/cvars.h"
#include "engine/common/log.h"
#include "engine/materials/fog_render.h"
#include "engine/materials/shader_manager.h"
#include "engine/materials/shader_render.h"
#include "engine/platform/gl_api.h"
#include "engine/platform/gl_state_setter.h"
#include "engine/platform/window_state.h"
#include "engine/world/bsp_loader.h"
#include "engine/world/world_render_local.h"

namespace vx {

namespace {

// The fog volume of face `face`, or nullptr when it is drawn without fog.
const TFogVolume* FaceFogVolume(const TQuake3BSP& level, const TBSPFace& face) {
  // `effect` is the face's index into the level's fogs. A negative or too large index means no
  // fog, as do simple rendering and fog switched off.
  if (level.fogs.empty() || face.effect < 0 ||
      face.effect >= static_cast<int32_t>(level.fogs.size()) || FrameVars().simpleRender ||
      !FrameVars().fog)
    return nullptr;
  const TFogVolume& volume = level.fogs[static_cast<size_t>(face.effect)].volume;
  return volume.usable ? &volume : nullptr;
}

// Room for the fog coordinates of `count` vertices.
float* FogCoordScratch(size_t count) {
  // Two floats per vertex, so 4 vertices need 8. The buffer only grows and is shared by all
  // callers: a later call hands out the same storage, and one that needs more room can leave
  // earlier pointers dangling.
  std::vector<float>& coords = EditWorldRender().fogCoords;
  if (coords.size() < count * 2) coords.resize(count * 2);
  return coords.data();
}

}  // namespace

// The fog of the face's own volume (the fog shader names the same volume).
void DrawFogPass(int32_t faceIndex, int32_t fogShader) {
  if (!Level() || !LevelShaders() || !LevelShaders()->Valid(fogShader)) return;
  const TQuake3BSP& level = *Level();
  if (faceIndex < 0 || faceIndex >= static_cast<int32_t>(level.faces.size())) return;
  const TBSPFace& face = level.faces[static_cast<size_t>(faceIndex)];
  if (face.vertexCount <= 0 || face.meshVertexCount <= 0) return;
  const TFogVolume* volume = FaceFogVolume(level, face);
  if (!volume) return;
  const auto count = static_cast<size_t>(face.vertexCount);
  // The scratch must hold `count` vertices before the copy below writes into it.
  ReserveStageScratch(count);
  UseClientArrays();
  // Mesh vertices are offsets from the face's first vertex, so copying the face's vertices to the
  // front of the scratch lets them serve as indices unchanged. With firstVertex 100, mesh vertex 2
  // means level vertex 102, which lands in slot 2.
  std::copy_n(level.vertices.begin() + face.firstVertex, count, FaceVertexScratch().begin());
  glVertexPointer(3, GL_FLOAT, sizeof(TBSPVertex), &FaceVertexScratch()[0].position);
  // Unit 1's coordinates stay enabled: point them at the scratch so that no
  // index reads past another face's vertices.
  SetClientUnit(GL_TEXTURE1);
  glTexCoordPointer(2, GL_FLOAT, sizeof(TBSPVertex), &FaceVertexScratch()[0].lightmapCoord);
  SetClientUnit(GL_TEXTURE0);
  DrawFogTriangles(*volume, FaceVertexScratch().data(), face.vertexCount,
                   reinterpret_cast<const uint32_t*>(
                       &level.meshVertices[static_cast<size_t>(face.firstMeshVertex)]),
                   face.meshVertexCount, FogCoordScratch(count));
}

// Expands the face into one scratch vertex per triangle corner, deforms these, then draws each
// stage from them and last the fog. Stages share the positions and differ in texture, texture
// coordinates and blending, so the scratch must keep this face's vertices until the fog pass is
// done.
void RenderSurfaceShader(int32_t faceIndex, int32_t shaderIndex) {
  if (!Level() || !LevelShaders() || !LevelShaders()->Valid(shaderIndex)) return;
  const TQuake3BSP& level = *Level();
  if (faceIndex < 0 || faceIndex >= static_cast<int32_t>(level.faces.size())) return;
  TShader& shader = LevelShaders()->Items(shaderIndex);
  const TBSPFace& face = level.faces[static_cast<size_t>(faceIndex)];
  const double t = ShaderClock();
  // Counts triangle corners, not the face's own vertices: a quad with 4 vertices and 6 mesh
  // vertices fills 6 slots. A negative count draws nothing.
  const int32_t count = std::max(face.meshVertexCount, 0);

  if (shader.Cull != 0)
    SetGLState(TGLState().Cull(true).CullFace(static_cast<uint32_t>(shader.Cull)));
  else
    SetGLState(TGLState().Cull(false));
  ReserveStageScratch(static_cast<size_t>(count));
  for (int32_t i = 0; i < count; ++i)
    FaceVertexScratch()[static_cast<size_t>(i)] = level.vertices[static_cast<size_t>(
        face.firstVertex + level.meshVertices[static_cast<size_t>(face.firstMeshVertex + i)])];
  TBSPVertex* scratch = FaceVertexScratch().data();
  // Deforming comes before the arrays are locked and before fog coordinates are computed, so
  // stages and fog work on the same moved positions.
  DeformVertices(shader, scratch, count, t);
  UseClientArrays();
  glVertexPointer(3, GL_FLOAT, sizeof(TBSPVertex), &scratch[0].position);
  SetClientUnit(GL_TEXTURE1);
  glTexCoordPointer(2, GL_FLOAT, sizeof(TBSPVertex), &scratch[0].lightmapCoord);
  SetClientUnit(GL_TEXTURE0);
  // The lock extension rejects a count of zero. The flag is kept so that the unlock after the
  // stages runs exactly when the lock did.
  const bool locked = Window().compiledVertexArrays && count > 0;
  if (locked) glLockArraysEXT(0, count);

  const bool lightmapsDrawn = FrameVars().renderLightmap && FrameVars().multiTexture;
  // In a fog volume, blended stages of a blended shader fade per vertex.
  const TFogVolume* fog = FaceFogVolume(level, face);
  const float* fogCoords = nullptr;
  // Computed once for all stages, and only when at least one layer fades with fog; otherwise the
  // stages receive a null pointer.
  if (fog && std::any_of(shader.Layers.begin(), shader.Layers.end(), [&](const TLayer& layer) {
        return FogAdjustOf(shader, layer) != TFogAdjust::kNone;
      })) {
    float* coords = FogCoordScratch(static_cast<size_t>(count));
    ComputeFogTexCoords(*fog, FogRender().view, scratch, count, coords);
    fogCoords = coords;
  }
  for (int32_t stage = 0; stage < static_cast<int32_t>(shader.Layers.size()); ++stage) {
    const TLayer& layer = shader.Layers[static_cast<size_t>(stage)];
    ComputeStageTexCoords(shader, stage, scratch, count, TStageVariant::kLevelFace, t,
                          ShaderRender().renderEye, StageTexCoordBuffer().data(),
                          2 * sizeof(float));
    uint32_t texture = 0;
    if (!layer.LightmapStage) {
      // A face beyond the end of the dynamic texture table gets 0.
      const int32_t dynamic = faceIndex < static_cast<int32_t>(level.faceDynamicTexture.size())
                                  ? level.faceDynamicTexture[static_cast<size_t>(faceIndex)]
                                  : 0;
      texture = FaceStageTexture(layer, dynamic);
      // Stride 0 means tightly packed, matching the two-float step with which the coordinates were
      // written above.
      glTexCoordPointer(2, GL_FLOAT, 0, StageTexCoordBuffer().data());
    } else if (lightmapsDrawn && face.lightmap >= 0 &&
               face.lightmap < static_cast<int32_t>(level.lightmaps.size())) {
      texture = level.lightmaps[static_cast<size_t>(face.lightmap)];
      glTexCoordPointer(2, GL_FLOAT, sizeof(TBSPVertex), &scratch[0].lightmapCoord);
    } else {
      // A lightmap stage is dropped when lightmaps are off or the face has no valid one; the
      // remaining stages still draw.
      continue;
    }
    DrawStageTriangles(shader, stage, scratch, count,
                       StageHasOwnColour(layer) || face.type == kFaceMesh, texture, t, fogCoords);
  }
  if (locked) glUnlockArraysEXT();
  ResetSurfaceState();

  // The fog pass goes over the stages' own (deformed) triangles.
  if (fog && !shader.PolygonOffset && FogPassOf(shader) && count > 0) {
    // The reset above ended the stage state, so the arrays are set up again for the fog.
    UseClientArrays();
    glVertexPointer(3, GL_FLOAT, sizeof(TBSPVertex), &scratch[0].position);
    // No indices are passed, since the scratch already holds the corners in drawing order. The
    // stages have finished with their fog coordinates, so the shared buffer may be overwritten
    // here.
    DrawFogTriangles(*fog, scratch, count, nullptr, 0, FogCoordScratch(static_cast<size_t>(count)));
    ResetSurfaceState();
    DisableUnitOneTexture();
    glEnable(GL_TEXTURE_2D);
  }

  // GL keeps an error until it is asked for, so the one found here may stem from a call made
  // before this face. The report therefore also names the last shader noted.
  const GLenum error = glGetError();
  if (error == GL_NO_ERROR) {
    NoteShaderDrawn(shaderIndex);
    return;
  }
  if (!LogHasConsole()) return;
  const std::string last = LevelShaders()->Valid(ShaderRender().lastShaderId)
                               ? LevelShaders()->Items(ShaderRender().lastShaderId).Name
                               : std::string();
  PrintOnce("world", "RenderSurfaceShader Error: " + GLErrorText(error) +
                         " Face:" + std::to_string(faceIndex) + " Shader: " + shader.Name +
                         " ShaderID: " + std::to_string(shaderIndex) + " LastShader: " + last);
}

}  // namespace vx
