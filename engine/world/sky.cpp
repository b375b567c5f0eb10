// The sky box geometry and the level's sky pass.
#include "engine/world/sky.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <string>

#include "engine/common/log.h"
#include "engine/common/cvars.h"
#include "engine/materials/shader_manager.h"
#include "engine/materials/shader_render.h"
#include "engine/platform/gl_api.h"
#include "engine/platform/gl_state_setter.h"
#include "engine/platform/file_lookup.h"
#include "engine/platform/gl_state.h"
#include "engine/world/bsp_file.h"
#include "engine/world/stage_folding_local.h"

namespace vx {

namespace {

TSkyState skyState;
std::unique_ptr<TSkyBox>& LevelSky = skyState.levelSky;

constexpr float kDegree = 0.017453292f;
constexpr int32_t kLevelSkyStep = 10;

bool& skyReady = skyState.levelSkyReady;

int32_t LevelSkySize() {
  return static_cast<int32_t>(std::lround(LevelState().worldSize * 3.14159265358979 / 2.0));
}

}  // namespace

void BeginSkyLevel(TQuake3BSP& level) {
  InitLevelSky(level, LevelSkySize(), ShaderRender().renderEye);
}
void EndSkyLevel() { skyReady = false; }

void TSkyBox::ResetSky() {
  BaseVertices.clear();
  WorkingVertices.clear();
  VertexCount = AllocatedCount = WorkingCount = TriangleCount = 0;
  Radius = 5000.0f;
  Step = 18;
  FlatInTypeOne = true;
  if (DisplayList >= 0 && glDeleteLists) glDeleteLists(static_cast<GLuint>(DisplayList), 1);
  DisplayList = -1;
  Initialised = false;
}

void TSkyBox::InitSky(int32_t /*size*/, int32_t step, std::span<const uint32_t> textures,
                      int32_t skyType) {
  Radius = LevelState().worldSize * 1.4f;
  // Steps outside 1..36 would loop forever or overrun the allocation.
  Step = std::clamp(step, 1, 36);
  Mode = skyType;
  Initialised = true;
  if (GameInfo().gameType == 1 && FlatInTypeOne && Mode != kCube) Mode = kPlane;
  VertexCount = 0;
  // A box sky keeps the dome too: its shader's stages are the cloud layers
  // drawn over the box.
  if (Mode == kDome || Mode == kCube) {
    AllocatedCount = (180 / Step) * (180 / Step) * 10;
    BaseVertices.assign(static_cast<size_t>(AllocatedCount), TBSPVertex{});
    WorkingVertices.assign(static_cast<size_t>(AllocatedCount), TBSPVertex{});
    const auto cell = [&](int32_t theta, int32_t phi) {
      AddDomeVertex(theta, phi, 0, 0);
      AddDomeVertex(theta, phi, 0, Step);
      AddDomeVertex(theta, phi, Step, 0);
      AddDomeVertex(theta, phi, Step, 0);
      AddDomeVertex(theta, phi, 0, Step);
      AddDomeVertex(theta, phi, Step, Step);
    };
    for (int32_t theta = 0; theta < 179; theta += Step) {
      int32_t phi = 0;
      do {
        cell(theta, phi);
        phi += Step;
      } while (phi < 90);
      phi = 270;
      do {
        cell(theta, phi);
        phi += Step;
      } while (phi < 360);
    }
  } else if (Mode == kPlane) {
    AllocatedCount = 6;
    BaseVertices.assign(6, TBSPVertex{});
    WorkingVertices.assign(6, TBSPVertex{});
    const float s = LevelState().worldSize;
    AddPlaneVertex({0, s / 2, 0}, 0, 0);
    AddPlaneVertex({4 * s, s / 2, 0}, 1, 0);
    AddPlaneVertex({4 * s, s / 2, 4 * s}, 1, 1);
    AddPlaneVertex({0, s / 2, 4 * s}, 0, 1);
    AddPlaneVertex({0, s / 2, 0}, 0, 0);
    AddPlaneVertex({4 * s, s / 2, 4 * s}, 1, 1);
  }
  if (Mode != kDome && Mode != kPlane)
    for (size_t i = 0; i < 6; ++i) FaceTextures[i] = i < textures.size() ? textures[i] : 0;
}

void TSkyBox::ProjectClouds(float cloudHeight) {
  // The cloud layer is a sphere around a centre kEarthRadius below the eye,
  // cloudHeight above it: each dome vertex shows the point where its
  // direction from the eye meets that sphere, mapped flat (x and z, one
  // texture per layer radius). Overhead the layer is near and large, at
  // the horizon it thins into a band, as a layer of clouds does.
  constexpr float kEarthRadius = 4096.0f;
  const float layer = kEarthRadius + cloudHeight;
  for (int32_t i = 0; i < VertexCount && static_cast<size_t>(i) < BaseVertices.size(); ++i) {
    TBSPVertex& v = BaseVertices[static_cast<size_t>(i)];
    Vec3 d = v.position;
    if (Vec3Length(d) <= 1e-6f) continue;
    Vec3Normalize(d);
    // |t d - c| = layer with c = (0, -kEarthRadius, 0): t^2 + 2 t R d.y + R^2 - layer^2 = 0.
    const float b = kEarthRadius * d.y;
    const float t =
        -b + std::sqrt(std::max(0.0f, b * b + layer * layer - kEarthRadius * kEarthRadius));
    v.texCoord[0] = d.x * t / layer;
    v.texCoord[1] = d.z * t / layer;
  }
}

void TSkyBox::AddDomeVertex(int32_t theta, int32_t phi, int32_t dTheta, int32_t dPhi) {
  // The allocation holds every cell of the steps InitSky accepts.
  if (VertexCount >= static_cast<int32_t>(BaseVertices.size())) return;
  const int32_t e = theta + dTheta, h = phi + dPhi;
  const float er = static_cast<float>(e) * kDegree, hr = static_cast<float>(h) * kDegree;
  const float r = Radius;
  TBSPVertex& v = BaseVertices[static_cast<size_t>(VertexCount)];
  v = TBSPVertex{};
  v.position = {std::cos(er) * r * std::cos(hr), std::sin(er) * r * std::cos(hr) - r / 2,
                std::sin(hr) * r};
  v.texCoord[0] = static_cast<float>(e) / 90.0f;
  v.texCoord[1] = static_cast<float>(h) / 90.0f;
  v.colour[0] = v.colour[1] = v.colour[2] = 255;
  v.colour[3] = 0;
  ++VertexCount;
}

void TSkyBox::AddPlaneVertex(const Vec3& position, float s, float t) {
  if (VertexCount >= static_cast<int32_t>(BaseVertices.size())) return;
  const float size = LevelState().worldSize;
  TBSPVertex& v = BaseVertices[static_cast<size_t>(VertexCount)];
  v = TBSPVertex{};
  v.position = {position.x - 2 * size, position.y, position.z - 2 * size};
  v.texCoord[0] = s;
  v.texCoord[1] = t;
  v.colour[0] = v.colour[1] = v.colour[2] = v.colour[3] = 255;
  ++VertexCount;
}

void TSkyBox::PositionSky(const Vec3& eye) {
  const size_t count = std::min(BaseVertices.size(), WorkingVertices.size());
  if (Mode == kDome || Mode == kPlane || Mode == kCube) {
    const bool keepHeight = GameInfo().gameType == 1 && Mode == kPlane;
    for (size_t i = 0; i < count; ++i) {
      TBSPVertex& w = WorkingVertices[i];
      w = BaseVertices[i];
      w.position.x += eye.x;
      if (!keepHeight) w.position.y += eye.y;
      w.position.z += eye.z;
    }
    WorkingCount = static_cast<int32_t>(count);
    TriangleCount = WorkingCount / 3;
    return;
  }
  for (size_t i = 0; i < count; ++i) {
    WorkingVertices[i] = BaseVertices[i];
    WorkingVertices[i].position = WorkingVertices[i].position + eye;
  }
}

void TSkyBox::DrawSkyCube(const Vec3& eye) {
  if (!Initialised) return;
  NoteBoundTexture(-1);
  glEnable(GL_TEXTURE_2D);
  if (DisplayList == -1) {
    const float s = LevelState().worldSize;
    struct Corner {
      float s, t, x, y, z;
    };
    struct Side {
      int image;  // index into FaceTextures: right, left, front, back, up, down
      Corner corners[4];
    };
    const Side sides[6] = {
        {3, {{1, 0, s, -s, -s}, {1, 1, s, s, -s}, {0, 1, -s, s, -s}, {0, 0, -s, -s, -s}}},
        {2, {{1, 0, -s, -s, s}, {1, 1, -s, s, s}, {0, 1, s, s, s}, {0, 0, s, -s, s}}},
        {5, {{1, 1, -s, -s, -s}, {1, 0, -s, -s, s}, {0, 0, s, -s, s}, {0, 1, s, -s, -s}}},
        {4, {{0, 0, s, s, -s}, {1, 0, s, s, s}, {1, 1, -s, s, s}, {0, 1, -s, s, -s}}},
        {1, {{1, 1, -s, s, -s}, {0, 1, -s, s, s}, {0, 0, -s, -s, s}, {1, 0, -s, -s, -s}}},
        {0, {{0, 0, s, -s, -s}, {1, 0, s, -s, s}, {1, 1, s, s, s}, {0, 1, s, s, -s}}},
    };
    DisplayList = static_cast<int32_t>(glGenLists(1));
    glNewList(static_cast<GLuint>(DisplayList), GL_COMPILE);
    for (const Side& side : sides) {
      glBindTexture(GL_TEXTURE_2D, FaceTextures[side.image]);
      // Clamped to the edge texels: GL_CLAMP would blend the border colour
      // into every edge of the cube, a dark seam along each.
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
      glBegin(GL_QUADS);
      for (const Corner& c : side.corners) {
        glTexCoord2f(c.s, c.t);
        glVertex3f(c.x, c.y, c.z);
      }
      glEnd();
    }
    glEndList();
  }
  // The box's own light, white once the overbright step has doubled it.
  const auto light =
      static_cast<uint8_t>(255 >> std::clamp(ShaderRender().drawnOverbrightBits, 0, 7));
  glColor4ub(light, light, light, 255);
  glMatrixMode(GL_MODELVIEW);
  glPushMatrix();
  glTranslatef(eye.x, eye.y, eye.z);
  // One list through glCallLists, with the list base at 0 for the call.
  const auto list = static_cast<GLuint>(DisplayList);
  glPushAttrib(GL_LIST_BIT);
  glListBase(0);
  glCallLists(1, GL_UNSIGNED_INT, &list);
  glPopAttrib();
  glPopMatrix();
}

int32_t TSkyBox::DrawnVertexCount() const {
  if (!Initialised) return 0;
  // The allocation's unwritten tail lies at the eye: triangles without area.
  return std::min(TriangleCount * 3, VertexCount - VertexCount % 3);
}

void TSkyBox::DrawSkyTriangles() const {
  const int32_t count = DrawnVertexCount();
  if (count <= 0) return;
  // One begin/end pair for all triangles: the same picture as one per
  // triangle, at a fraction of the calls.
  glBegin(GL_TRIANGLES);
  for (int32_t i = 0; i < count; ++i) {
    const TBSPVertex& v = WorkingVertices[static_cast<size_t>(i)];
    glTexCoord2f(v.texCoord[0], v.texCoord[1]);
    glVertex3f(v.position.x, v.position.y, v.position.z);
  }
  glEnd();
}

void InitLevelSky(const TQuake3BSP& level, int32_t size, const Vec3& eye) {
  if (!LevelSky) LevelSky = std::make_unique<TSkyBox>();
  LevelSky->ResetSky();
  skyReady = true;
  if (level.skyShader < 0 || !LevelShaders() || !LevelShaders()->Valid(level.skyShader)) return;
  const TShader& shader = LevelShaders()->Items(level.skyShader);
  // The square ends about 14 degrees above the horizon: a Quake III level's
  // sky is seen lower than that over its walls, so it takes the dome.
  LevelSky->FlatInTypeOne = level.version != bsp::kIBSPVersionQ3;
  LevelSky->InitSky(size, kLevelSkyStep, shader.SkyTextures, shader.SkyType);
  if (LevelSky->Mode != TSkyBox::kPlane) LevelSky->ProjectClouds(shader.CloudHeight);
  LevelSky->PositionSky(eye);
}

const TSkyState& SkyState() { return skyState; }

void SetSkyClipToArea(bool clip) { skyState.clipToArea = clip; }

void SetSkyFoldStages(bool fold) { skyState.foldStages = fold; }

void CreateSkyBox() { skyState.skyBox = std::make_unique<TSkyBox>(); }

void ResetSkyBox() {
  if (skyState.skyBox) skyState.skyBox->ResetSky();
}

void FreeSkyBoxes() {
  skyState.skyBox.reset();
  skyState.levelSky.reset();
}

void PositionLevelSky(const Vec3& eye) {
  if (LevelSky) LevelSky->PositionSky(eye);
}

namespace {

// The texture a sky stage shows at its current frame.
uint32_t SkyStageTexture(const TShader& shader, const TLayer& layer) {
  const auto frame = static_cast<size_t>(layer.CurrentFrame);
  const uint32_t texture = frame < layer.Textures.size() ? layer.Textures[frame] : 0;
  return texture != 0 ? texture : shader.EditorTexture;
}

// The colour of a dome or plane stage: the sky takes one colour per stage,
// the one its first vertex gets.
std::array<uint8_t, 4> SkyStageColour(const TShader& shader, int32_t stage, const TSkyBox& sky,
                                      double t) {
  std::array<uint8_t, 4> colour{255, 255, 255, 255};
  if (sky.WorkingCount > 0)
    ComputeStageColours(shader, stage, sky.WorkingVertices.data(), 1, TStageVariant::kSky, t,
                        colour.data(), 4);
  return colour;
}

bool IsWhite(const std::array<uint8_t, 4>& c) { return c[0] == 255 && c[1] == 255 && c[2] == 255; }

// Draws every stage of a dome or plane sky in one pass on texture units when
// that leaves the colours the separate passes would: the first stage opaque,
// or added to the frame where it is still the cleared black (the sky is
// the first colour on its pixels, where nothing wrote depth before it), and
// every later stage a filter, a double filter or an addition (folded as the
// world's stages are, stage_folding_local.h). A stage's tint goes to the pass's
// colour while nothing was added yet; after an addition only white stages
// follow. Fog is left to the separate passes: it colours each of them.
// False when the stages do not fold; nothing is drawn then.
bool DrawFoldedStages(TSkyBox& sky, TShader& shader, double t, const Vec3& eye) {
  const auto stages = static_cast<int32_t>(shader.Layers.size());
  if (!skyState.foldStages || !FrameVars().multiTexture || !glActiveTexture || !glMultiTexCoord2f ||
      stages < 2 || stages > FoldUnits() || glIsEnabled(GL_FOG))
    return false;
  const TLayer& first = shader.Layers.front();
  if (first.AlphaTest) return false;
  if (first.Blend) {
    if (first.BlendSrc != GL_ONE || first.BlendDst != GL_ONE) return false;
    GLfloat clear[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    glGetFloatv(GL_COLOR_CLEAR_VALUE, clear);
    if (clear[0] != 0.0f || clear[1] != 0.0f || clear[2] != 0.0f) return false;
  }
  sky.PositionSky(eye);
  TBSPVertex* vertices = sky.WorkingVertices.data();
  const int32_t count = sky.WorkingCount;
  DeformVertices(shader, vertices, count, t);

  std::array<TFold, 4> folds{};
  std::array<std::array<uint8_t, 4>, 4> addColours{};
  std::array<uint8_t, 4> colour = SkyStageColour(shader, 0, sky, t);
  bool added = false;
  bool writesDepth = StageWritesDepth(shader, 0);
  for (int32_t stage = 1; stage < stages; ++stage) {
    const TLayer& layer = shader.Layers[static_cast<size_t>(stage)];
    const TFold fold = FoldOf(layer);
    if (fold != TFold::kModulate && fold != TFold::kModulateTwice && fold != TFold::kAdd)
      return false;
    if (layer.DepthFunc != first.DepthFunc) return false;
    const std::array<uint8_t, 4> own = SkyStageColour(shader, stage, sky, t);
    folds[static_cast<size_t>(stage)] = fold;
    writesDepth = writesDepth || StageWritesDepth(shader, stage);
    if (fold == TFold::kAdd) {
      addColours[static_cast<size_t>(stage)] = own;
      added = true;
      continue;
    }
    if (added && !IsWhite(own)) return false;
    for (size_t c = 0; c < 4; ++c)
      colour[c] = static_cast<uint8_t>((colour[c] * own[c] + 127) / 255);
  }

  std::vector<float>& coords = skyState.foldCoords;
  const auto perUnit = static_cast<size_t>(std::max(count, 0)) * 2;
  coords.resize(perUnit * static_cast<size_t>(stages));
  for (int32_t stage = 0; stage < stages; ++stage)
    ComputeStageTexCoords(shader, stage, vertices, count, TStageVariant::kSky, t, eye,
                          coords.data() + perUnit * static_cast<size_t>(stage), 2 * sizeof(float));

  glColor4ub(colour[0], colour[1], colour[2], colour[3]);
  for (int32_t stage = stages; stage-- > 0;) {
    const TLayer& layer = shader.Layers[static_cast<size_t>(stage)];
    glActiveTexture(static_cast<GLenum>(GL_TEXTURE0 + stage));
    glEnable(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, SkyStageTexture(shader, layer));
    if (stage == 0) break;  // the first stage's state comes with it below
    const GLint wrap = layer.Clamp ? GL_CLAMP : GL_REPEAT;
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, wrap);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, wrap);
    SetFoldEnvironment(folds[static_cast<size_t>(stage)], addColours[static_cast<size_t>(stage)],
                       true);
  }
  NoteBoundTexture(static_cast<int32_t>(SkyStageTexture(shader, first)));
  ApplyStageState(shader, 0);
  // Over black an addition is the texture itself; depth as the passes leave it.
  SetGLState(TGLState().Blend(false).DepthMask(writesDepth));
  if (const int32_t drawn = sky.DrawnVertexCount(); drawn > 0) {
    glBegin(GL_TRIANGLES);
    for (int32_t i = 0; i < drawn; ++i) {
      for (int32_t stage = 0; stage < stages; ++stage) {
        const float* st =
            coords.data() + perUnit * static_cast<size_t>(stage) + 2 * static_cast<size_t>(i);
        glMultiTexCoord2f(static_cast<GLenum>(GL_TEXTURE0 + stage), st[0], st[1]);
      }
      const Vec3& p = vertices[i].position;
      glVertex3f(p.x, p.y, p.z);
    }
    glEnd();
  }
  for (int32_t stage = 1; stage < stages; ++stage) {
    glActiveTexture(static_cast<GLenum>(GL_TEXTURE0 + stage));
    SetFoldEnvironment(folds[static_cast<size_t>(stage)], addColours[static_cast<size_t>(stage)],
                       false);
    glDisable(GL_TEXTURE_2D);
  }
  glActiveTexture(GL_TEXTURE0);
  return true;
}

// The dome or plane, stage after stage.
void DrawSkyStages(TSkyBox& sky, TShader& shader, double t, const Vec3& eye) {
  for (int32_t stage = 0; stage < static_cast<int32_t>(shader.Layers.size()); ++stage) {
    sky.PositionSky(eye);
    TBSPVertex* vertices = sky.WorkingVertices.data();
    const int32_t count = sky.WorkingCount;
    DeformVertices(shader, vertices, count, t);
    ComputeStageColours(shader, stage, vertices, count, TStageVariant::kSky, t, vertices[0].colour,
                        sizeof(TBSPVertex));
    ComputeStageTexCoords(shader, stage, vertices, count, TStageVariant::kSky, t, eye,
                          vertices[0].texCoord, sizeof(TBSPVertex));
    glDisableClientState(GL_COLOR_ARRAY);
    if (count > 0) {
      const uint8_t* c = vertices[0].colour;
      glColor4f(c[0] / 255.0f, c[1] / 255.0f, c[2] / 255.0f, c[3] / 255.0f);
    }
    const TLayer& layer = shader.Layers[static_cast<size_t>(stage)];
    const uint32_t texture = SkyStageTexture(shader, layer);
    glEnable(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, texture);
    NoteBoundTexture(static_cast<int32_t>(texture));
    ApplyStageState(shader, stage);
    sky.DrawSkyTriangles();
  }
}

}  // namespace

void RenderSky(const TSkyArea& area) {
  if (!Level() || !LevelShaders()) return;
  const int32_t s = Level()->skyShader;
  if (s < 0 || !LevelShaders()->Valid(s)) return;
  const bool clip = skyState.clipToArea && !area.whole;
  if (clip && (area.width <= 0 || area.height <= 0)) return;  // no sky face in view
  // A scissor box someone else set stays as it is.
  const bool scissor = clip && !glIsEnabled(GL_SCISSOR_TEST);
  // A level put in place without the begin signal still gets its sky.
  if (!LevelSky || !skyReady) InitLevelSky(*Level(), LevelSkySize(), ShaderRender().renderEye);
  TSkyBox& sky = *LevelSky;
  TShader& shader = LevelShaders()->Items(s);
  const Vec3 eye = ShaderRender().renderEye;
  const TGLStateScope glScope;
  if (scissor) {
    glEnable(GL_SCISSOR_TEST);
    glScissor(area.x, area.y, area.width, area.height);
  }

  SetGLState(TGLState().CullFace(GL_BACK));
  if (FrameVars().multiTexture && glActiveTexture) {
    glActiveTexture(GL_TEXTURE1);
    glDisable(GL_TEXTURE_2D);
    glActiveTexture(GL_TEXTURE0);
  }
  glDisable(GL_TEXTURE_2D);
  if (shader.SkyType == TSkyBox::kCube) {
    glEnable(GL_TEXTURE_2D);
    // The box lays no depth: the cloud layers inside it lie nearer than its
    // corners but farther than its face centres.
    SetGLState(TGLState().DepthMask(false));
    sky.DrawSkyCube(eye);
    ResetSurfaceState();
    if (!shader.Layers.empty()) {
      SetGLState(TGLState().CullFace(GL_BACK).Cull(false));
      DrawSkyStages(sky, shader, ShaderClock(), eye);
      SetGLState(TGLState().Cull(true));
      ResetSurfaceState();
    }
  } else {
    ResetSurfaceState();
    SetGLState(TGLState().CullFace(GL_BACK).Cull(false));
    const double t = ShaderClock();
    if (!DrawFoldedStages(sky, shader, t, eye)) DrawSkyStages(sky, shader, t, eye);
    SetGLState(TGLState().Cull(true));
    ResetSurfaceState();
  }
  if (scissor) glDisable(GL_SCISSOR_TEST);
  if (shader.SkyType == TSkyBox::kCube) return;

  const GLenum error = glGetError();
  if (error == GL_NO_ERROR) return;
  const GLubyte* text = gluErrorString ? gluErrorString(error) : nullptr;
  if (LogHasConsole())
    PrintOnce("sky", "RenderSkyBox " +
                         std::string(text ? reinterpret_cast<const char*>(text) : "unknown error"));
  Cvars().SetVariableByIndex(Cg_RenderSky, "FALSE");
}

}  // namespace vx
