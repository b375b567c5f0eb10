// Shader faces batched: the faces whose order does not matter grouped by
// state, the rest in the list's order; each batch drawn stage by stage,
// static stages from the level's buffers (folded onto texture units where
// they can be), the others per vertex on the unrolled scratch.
#include "engine/world/world_render_local.h"

#include <algorithm>
#include <array>
#include <string>

#include "engine/common/log.h"
#include "engine/materials/fog_render.h"
#include "engine/materials/shader_render.h"
#include "engine/platform/gl_state.h"
#include "engine/platform/gl_state_setter.h"

namespace vx {

namespace world_pass {

namespace {

// Short names for the pass's state.
TLevelBuffers& buffers = EditWorldRender().buffers;
std::vector<int32_t>& batchFaces = EditWorldRender().batchFaces;
std::vector<uint32_t>& streamIndices = EditWorldRender().streamIndices;
std::vector<TFaceListEntry>& orderedFaces = EditWorldRender().orderedFaces;
std::vector<TBatch>& batches = EditWorldRender().batches;
std::vector<TUnit>& foldUnits = EditWorldRender().foldUnits;
std::vector<TFaceListEntry>& shaderFaces = EditWorldRender().shaderFaces;
int32_t& shaderFaceCount = EditWorldRender().shaderFaceCount;

// ---- shader batches -----------------------------------------------------------------------

enum class TColourSource { kWhite, kConstant, kVertex };

// The colour a stage gets on the faces of a batch: none (white) unless it
// has an rgbGen (or lights itself, StageDefaultsToIdentityLight) or the
// faces carry vertex colours (meshes).
TColourSource StageColours(const TShader& shader, const TLayer& layer, bool mesh, double t,
                           std::array<uint8_t, 4>& constant) {
  constant = {255, 255, 255, 255};
  if (!StageHasOwnColour(layer) && !mesh) return TColourSource::kWhite;
  if (ConstantStageColour(shader, layer, TStageVariant::kLevelFace, t, constant))
    return TColourSource::kConstant;
  return TColourSource::kVertex;
}

}  // namespace

bool DeformsVertices(const TShader& shader) {
  return std::any_of(shader.Deforms.begin(), shader.Deforms.end(), [](const TDeform& d) {
    return d.Kind >= kDeformWave && d.Kind <= kDeformMove;
  });
}

namespace {

// A stage that needs nothing per vertex but what the level's buffers hold:
// its coordinates are the texture or lightmap coordinates under an affine
// texture matrix, its colour constant or the vertex colours unclamped.
bool StageIsStatic(const TShader& shader, const TLayer& layer, TColourSource colours) {
  if (!layer.LightmapStage && (layer.TcGen == kTcGenEnvironment || !TcModsAreAffine(layer)))
    return false;
  // Vertex colours under a stage's own alpha are made per vertex.
  return !((shader.NonOpaque || layer.HasAlphaGen) && colours == TColourSource::kVertex);
}

// The texture of a stage for the batch; false when the stage is not drawn.
bool StageTexture(const TQuake3BSP& level, const TBatch& batch, const TLayer& layer,
                  uint32_t& texture) {
  if (layer.LightmapStage) {
    if (!FrameVars().renderLightmap || !FrameVars().multiTexture || batch.lightmap < 0 ||
        static_cast<size_t>(batch.lightmap) >= level.lightmaps.size())
      return false;
    texture = level.lightmaps[static_cast<size_t>(batch.lightmap)];
    return true;
  }
  texture = FaceStageTexture(layer, batch.dynamic);
  return true;
}

bool IsWhite(const std::array<uint8_t, 4>& c) { return c[0] == 255 && c[1] == 255 && c[2] == 255; }

// A stage whose colour changes nothing: white and opaque.
bool Untinted(TColourSource colours, const std::array<uint8_t, 4>& constant) {
  return colours == TColourSource::kWhite ||
         (colours == TColourSource::kConstant && IsWhite(constant) && constant[3] == 255);
}

TUnit UnitOf(const TLayer& layer, uint32_t texture, double t) {
  TUnit unit;
  unit.texture = texture;
  unit.lightmapCoords = layer.LightmapStage || layer.TcGen == kTcGenLightmap;
  unit.matrix = !layer.LightmapStage && !layer.TcMods.empty();
  if (unit.matrix) unit.textureMatrix = StageTextureMatrix(layer, t);
  unit.clamp = layer.Clamp;
  unit.fold = FoldOf(layer);
  return unit;
}

// Draws a static pass from the level's buffers: unit 0 is the stage
// `stage`, further units are the filter stages folded onto it (the product
// of the textures is what the separate passes leave in the frame buffer).
void DrawStaticPass(const TShader& shader, int32_t stage, const TBatch& batch,
                    const std::vector<TUnit>& units, TColourSource colours,
                    const std::array<uint8_t, 4>& constant) {
  UseLevelArrays();
  const TUnit& first = units.front();
  glTexCoordPointer(2, GL_FLOAT, kVertexStride,
                    LevelField(first.lightmapCoords ? kLightmapOffset : kTexCoordOffset));
  if (first.matrix) SetTextureMatrix(first.textureMatrix.data());
  if (colours == TColourSource::kVertex)
    glEnableClientState(GL_COLOR_ARRAY);
  else if (colours == TColourSource::kConstant)
    glColor4ub(constant[0], constant[1], constant[2], constant[3]);
  glEnable(GL_TEXTURE_2D);
  glBindTexture(GL_TEXTURE_2D, first.texture);
  ApplyStageState(shader, stage);
  // A white stage takes its texture as it is (see DrawPlainFaces).
  if (colours == TColourSource::kWhite) glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
  for (size_t u = 1; u < units.size(); ++u) {
    const TUnit& unit = units[u];
    glActiveTexture(static_cast<GLenum>(GL_TEXTURE0 + u));
    glEnable(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, unit.texture);
    const GLint wrap = unit.clamp ? GL_CLAMP : GL_REPEAT;
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, wrap);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, wrap);
    SetFoldEnvironment(unit.fold, unit.addColour, true);
    if (unit.matrix) SetTextureMatrix(unit.textureMatrix.data());
    glClientActiveTexture(static_cast<GLenum>(GL_TEXTURE0 + u));
    glTexCoordPointer(2, GL_FLOAT, kVertexStride,
                      LevelField(unit.lightmapCoords ? kLightmapOffset : kTexCoordOffset));
    glEnableClientState(GL_TEXTURE_COORD_ARRAY);
  }
  glActiveTexture(GL_TEXTURE0);
  glClientActiveTexture(GL_TEXTURE0);
  DrawBatchElements(batch);
  for (size_t u = 1; u < units.size(); ++u) {
    glActiveTexture(static_cast<GLenum>(GL_TEXTURE0 + u));
    if (units[u].matrix) SetTextureMatrix(nullptr);
    SetFoldEnvironment(units[u].fold, units[u].addColour, false);
    glDisable(GL_TEXTURE_2D);
    glClientActiveTexture(static_cast<GLenum>(GL_TEXTURE0 + u));
    if (u == 1) glTexCoordPointer(2, GL_FLOAT, kVertexStride, LevelField(kLightmapOffset));
    glDisableClientState(GL_TEXTURE_COORD_ARRAY);
  }
  glActiveTexture(GL_TEXTURE0);
  glClientActiveTexture(GL_TEXTURE0);
  if (first.matrix) SetTextureMatrix(nullptr);
  if (colours != TColourSource::kWhite) {
    glDisableClientState(GL_COLOR_ARRAY);
    glColor4ub(255, 255, 255, 255);
  } else {
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
  }
}

// Unrolls the batch's faces into the scratch (one vertex per index) and
// deforms them; returns the vertex count.
int32_t UnrollBatch(const TQuake3BSP& level, const TShader& shader, const TBatch& batch, double t) {
  size_t count = 0;
  for (uint32_t k = 0; k < batch.faceCount; ++k)
    count += buffers.faceIndexCount[static_cast<size_t>(batchFaces[batch.firstFace + k])];
  if (FaceVertexScratch().size() < count) FaceVertexScratch().resize(count);
  if (StageTexCoordBuffer().size() < count * 2) StageTexCoordBuffer().resize(count * 2);
  if (StageColourBuffer().size() < count * 4) StageColourBuffer().resize(count * 4);
  size_t n = 0;
  for (uint32_t k = 0; k < batch.faceCount; ++k) {
    const auto f = static_cast<size_t>(batchFaces[batch.firstFace + k]);
    const uint32_t first = buffers.faceFirstIndex[f];
    for (uint32_t i = 0; i < buffers.faceIndexCount[f]; ++i)
      FaceVertexScratch()[n++] = level.vertices[buffers.indices[first + i]];
  }
  DeformVertices(shader, FaceVertexScratch().data(), static_cast<int32_t>(count), t);
  return static_cast<int32_t>(count);
}

// A stage computed per vertex on the unrolled scratch.
void DrawScratchStage(TShader& shader, int32_t stage, const TBatch& batch, uint32_t texture,
                      int32_t count, double t, const float* fogCoords) {
  const TLayer& layer = shader.Layers[static_cast<size_t>(stage)];
  TBSPVertex* scratch = FaceVertexScratch().data();
  UseClientArrays(scratch);
  ComputeStageTexCoords(shader, stage, scratch, count, TStageVariant::kLevelFace, t,
                        ShaderRender().renderEye, StageTexCoordBuffer().data(), 2 * sizeof(float));
  if (layer.LightmapStage)
    glTexCoordPointer(2, GL_FLOAT, kVertexStride, &scratch[0].lightmapCoord);
  else
    glTexCoordPointer(2, GL_FLOAT, 0, StageTexCoordBuffer().data());
  DrawStageTriangles(shader, stage, scratch, count, StageHasOwnColour(layer) || batch.mesh, texture,
                     t, fogCoords);
}

// Every stage of one shader over the faces of a batch, then their fog.
void DrawShaderBatch(const TQuake3BSP& level, const TBatch& batch, double t) {
  TShader& shader = LevelShaders()->Items(batch.shader);
  if (shader.Cull != 0)
    SetGLState(TGLState().Cull(true).CullFace(static_cast<uint32_t>(shader.Cull)));
  else
    SetGLState(TGLState().Cull(false));
  const bool perVertexGeometry = DeformsVertices(shader);
  const bool canFold = FrameVars().multiTexture && glActiveTexture && glClientActiveTexture;
  const bool levelFog = canFold && glIsEnabled(GL_FOG);
  // In a fog volume, blended stages of a blended shader fade per vertex.
  const TFogVolume* fog = FogVolumeFor(level, batch.effect);
  const auto fades = [&](const TLayer& stage) {
    return fog && FogAdjustOf(shader, stage) != TFogAdjust::kNone;
  };
  int32_t unrolled = -1;
  const float* fogCoords = nullptr;
  const auto stages = static_cast<int32_t>(shader.Layers.size());
  for (int32_t i = 0; i < stages; ++i) {
    TLayer& layer = shader.Layers[static_cast<size_t>(i)];
    layer.CurrentFrame = AnimationFrameAt(layer, t);
    uint32_t texture = 0;
    if (!StageTexture(level, batch, layer, texture)) continue;
    std::array<uint8_t, 4> constant{};
    const TColourSource colours = StageColours(shader, layer, batch.mesh, t, constant);
    if (perVertexGeometry || !StageIsStatic(shader, layer, colours) || fades(layer)) {
      if (unrolled < 0) unrolled = UnrollBatch(level, shader, batch, t);
      if (fades(layer) && !fogCoords) {
        float* coords = FogCoords(static_cast<size_t>(unrolled));
        ComputeFogTexCoords(*fog, FogRender().view, FaceVertexScratch().data(), unrolled, coords);
        fogCoords = coords;
      }
      DrawScratchStage(shader, i, batch, texture, unrolled, t, fades(layer) ? fogCoords : nullptr);
      continue;
    }
    // Filter, alpha-blended and additive stages after an opaque stage fold
    // onto further texture units of the same pass, as long as at most one
    // of them takes vertex colours and the others are white or constant.
    // The pass's colour is applied on the first unit, so once a unit has
    // mixed or added every later stage must be untinted (neither commutes
    // with a colour); a mixing stage must be untinted itself, an adding one
    // brings its constant colour on its own unit.
    std::vector<TUnit>& units = foldUnits;
    units.assign(1, UnitOf(layer, texture, t));
    int32_t vertexSources = colours == TColourSource::kVertex ? 1 : 0;
    bool tinted = colours == TColourSource::kConstant && !IsWhite(constant);
    std::array<uint8_t, 4> product = constant;
    int32_t last = i;
    bool mixed = false;
    if (canFold && !layer.Blend && !layer.AlphaTest) {
      for (int32_t j = i + 1; j < stages && static_cast<int32_t>(units.size()) < FoldUnits(); ++j) {
        TLayer& next = shader.Layers[static_cast<size_t>(j)];
        if (FoldOf(next) == TFold::kNone || next.DepthFunc != layer.DepthFunc || fades(next)) break;
        next.CurrentFrame = AnimationFrameAt(next, t);
        std::array<uint8_t, 4> nextConstant{};
        const TColourSource nextColours = StageColours(shader, next, batch.mesh, t, nextConstant);
        if (!StageIsStatic(shader, next, nextColours)) break;
        uint32_t nextTexture = 0;
        if (!StageTexture(level, batch, next, nextTexture)) {
          last = j;  // a lightmap stage that is not drawn: nothing to fold
          continue;
        }
        const TFold fold = FoldOf(next);
        if (fold == TFold::kAdd) {
          // The level's fog colours every fragment of a separate additive
          // pass before it is added, so that pass adds fog too; folded, the
          // sum is fogged once. Kept apart under fog for the same picture.
          if (levelFog || nextColours == TColourSource::kVertex ||
              (mixed && !Untinted(nextColours, nextConstant)))
            break;
          units.push_back(UnitOf(next, nextTexture, t));
          units.back().addColour = nextConstant;
          mixed = true;
          last = j;
          continue;
        }
        const bool mixes = fold == TFold::kMixByAlpha;
        if ((mixes || mixed) && !Untinted(nextColours, nextConstant)) break;
        mixed = mixed || mixes;
        const int32_t sources = vertexSources + (nextColours == TColourSource::kVertex ? 1 : 0);
        const bool nextTinted = nextColours == TColourSource::kConstant && !IsWhite(nextConstant);
        if (sources > 1 || (sources == 1 && (tinted || nextTinted))) break;
        vertexSources = sources;
        tinted = tinted || nextTinted;
        for (size_t c = 0; c < 4; ++c)
          product[c] = static_cast<uint8_t>((product[c] * nextConstant[c] + 127) / 255);
        units.push_back(UnitOf(next, nextTexture, t));
        last = j;
      }
    }
    TColourSource combined = colours;
    if (units.size() > 1)
      combined = vertexSources > 0                               ? TColourSource::kVertex
                 : tinted || colours == TColourSource::kConstant ? TColourSource::kConstant
                                                                 : TColourSource::kWhite;
    DrawStaticPass(shader, i, batch, units, combined, units.size() > 1 ? product : constant);
    i = units.size() > 1 ? last : i;
  }
  ResetSurfaceState();
  if (fog && !shader.PolygonOffset && FogPassOf(shader)) {
    if (unrolled >= 0 || perVertexGeometry) {
      if (unrolled < 0) unrolled = UnrollBatch(level, shader, batch, t);
      DrawScratchFog(*fog, unrolled);
    } else {
      DrawFogBatch(level, *fog, &batchFaces[batch.firstFace], batch.faceCount);
    }
    ResetSurfaceState();
    if (FrameVars().multiTexture) SetUnitOneTexture(false);
    glEnable(GL_TEXTURE_2D);
  }
  const GLenum error = glGetError();
  if (error == GL_NO_ERROR) {
    NoteShaderDrawn(batch.shader);
    return;
  }
  if (!LogHasConsole()) return;
  const std::string last = LevelShaders()->Valid(ShaderRender().lastShaderId)
                               ? LevelShaders()->Items(ShaderRender().lastShaderId).Name
                               : std::string();
  PrintOnce("world", "RenderSurfaceShader Error: " + GLErrorText(error) + " Face:" +
                         std::to_string(batchFaces[batch.firstFace]) + " Shader: " + shader.Name +
                         " ShaderID: " + std::to_string(batch.shader) + " LastShader: " + last);
}

}  // namespace

// Whether the order of this shader's faces changes the picture: blended
// first stages, two-sided faces and fog volumes are drawn back to front.
bool DrawnInOrder(const TShader& shader) {
  return shader.Fog || shader.FirstStageBlends || shader.Cull == 0;
}

namespace {

TBatch ShaderBatchOf(const TQuake3BSP& level, int32_t face, int32_t shader) {
  const TBSPFace& f = FaceAt(level, face);
  TBatch batch;
  batch.shader = shader;
  batch.lightmap = f.lightmap;
  batch.effect = f.effect;
  batch.dynamic = DynamicTextureOf(level, face);
  batch.mesh = f.type == kFaceMesh;
  return batch;
}

bool SameState(const TBatch& a, const TBatch& b) {
  return a.shader == b.shader && a.lightmap == b.lightmap && a.effect == b.effect &&
         a.dynamic == b.dynamic && a.mesh == b.mesh;
}

void AddToBatches(const TQuake3BSP& level, int32_t face, int32_t shader, bool mayMerge) {
  const TBatch batch = ShaderBatchOf(level, face, shader);
  if (!mayMerge || batches.empty() || !SameState(batches.back(), batch)) {
    batches.push_back(batch);
    batches.back().firstFace = static_cast<uint32_t>(batchFaces.size());
  }
  batchFaces.push_back(face);
  ++batches.back().faceCount;
}

}  // namespace

// The shader list: sorted by key (back to front); the faces whose order
// does not matter are then regrouped by state and drawn first, decals last
// among them; the rest follow in list order.
void DrawShaderFaces(const TQuake3BSP& level) {
  TFaceListEntry* entries = shaderFaces.data();
  const auto count = static_cast<uint32_t>(shaderFaceCount);
  QuickSort(
      count,
      [&](uint32_t i, uint32_t j) {
        return entries[i].key < entries[j].key ? -1 : entries[i].key > entries[j].key ? 1 : 0;
      },
      [&](uint32_t i, uint32_t j) { std::swap(entries[i], entries[j]); });
  CountFacesDrawn(static_cast<int32_t>(count));

  // Movers' faces go to the mover-face renderer; the rest split into the
  // free and the ordered part, each keeping the key order.
  std::vector<TFaceListEntry>& ordered = orderedFaces;
  ordered.clear();
  uint32_t freeCount = 0;
  for (uint32_t i = 0; i < count; ++i) {
    const int32_t f = entries[i].face;
    if (FrameVars().drawEOs && static_cast<size_t>(f) < level.faceEntityObject.size() &&
        level.faceEntityObject[static_cast<size_t>(f)] >= 0)
      continue;
    const int32_t s = ShaderOfTexture(level, FaceAt(level, f).texture);
    if (s < 0) continue;
    if (DrawnInOrder(LevelShaders()->Items(s)))
      ordered.push_back(entries[i]);
    else
      entries[freeCount++] = entries[i];
  }
  QuickSort(
      freeCount,
      [&](uint32_t i, uint32_t j) {
        const TFaceListEntry& a = entries[i];
        const TFaceListEntry& b = entries[j];
        const int32_t sa = ShaderOfTexture(level, FaceAt(level, a.face).texture);
        const int32_t sb = ShaderOfTexture(level, FaceAt(level, b.face).texture);
        const bool da = LevelShaders()->Items(sa).PolygonOffset;
        const bool db = LevelShaders()->Items(sb).PolygonOffset;
        if (da != db) return da ? 1 : -1;
        if (sa != sb) return sa < sb ? -1 : 1;
        const TBatch ba = ShaderBatchOf(level, a.face, sa), bb = ShaderBatchOf(level, b.face, sb);
        if (ba.lightmap != bb.lightmap) return ba.lightmap < bb.lightmap ? -1 : 1;
        if (ba.effect != bb.effect) return ba.effect < bb.effect ? -1 : 1;
        if (ba.dynamic != bb.dynamic) return ba.dynamic < bb.dynamic ? -1 : 1;
        if (ba.mesh != bb.mesh) return ba.mesh ? 1 : -1;
        if (a.key != b.key) return a.key > b.key ? -1 : 1;  // nearest first
        return 0;
      },
      [&](uint32_t i, uint32_t j) { std::swap(entries[i], entries[j]); });

  batches.clear();
  batchFaces.clear();
  streamIndices.clear();
  for (uint32_t i = 0; i < freeCount; ++i)
    AddToBatches(level, entries[i].face,
                 ShaderOfTexture(level, FaceAt(level, entries[i].face).texture), true);
  const size_t freeBatches = batches.size();
  for (const TFaceListEntry& entry : ordered) {
    const int32_t s = ShaderOfTexture(level, FaceAt(level, entry.face).texture);
    const TShader& shader = LevelShaders()->Items(s);
    // A run of faces of a one-stage shader without fog draws the same in
    // one call as face by face.
    const bool onePass =
        shader.Layers.size() == 1 &&
        (shader.PolygonOffset || !FogDrawnFor(level, FaceAt(level, entry.face).effect));
    AddToBatches(level, entry.face, s, onePass && batches.size() > freeBatches);
  }
  for (TBatch& batch : batches) {
    const TShader& shader = LevelShaders()->Items(batch.shader);
    FillBatchIndices(level, batch, DeformsVertices(shader) ? 0 : static_cast<GLenum>(shader.Cull));
  }
  UseLevelArrays();
  UploadStream();
  const double t = ShaderClock();
  for (const TBatch& batch : batches) DrawShaderBatch(level, batch, t);
}

}  // namespace world_pass

}  // namespace vx
