// The sky box geometry and the level's sky pass.
#include "engine/world/sky.h"

#include <algorithm>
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
#include "engine/world/level_life.h"
#include "engine/world/world_render.h"

namespace vx {

TSkyState SkyState;

namespace {

constexpr float kDegree = 0.017453292f;
constexpr int32_t kLevelSkyStep = 10;

bool& skyReady = SkyState.levelSkyReady;

int32_t LevelSkySize() {
  return static_cast<int32_t>(std::lround(WorldSize * 3.14159265358979 / 2.0));
}

void BeginSkyLevel(TQuake3BSP& level) { InitLevelSky(level, LevelSkySize(), RenderEye); }
void EndSkyLevel() { skyReady = false; }

}  // namespace

void TSkyBox::ResetSky() {
  BaseVertices.clear();
  WorkingVertices.clear();
  VertexCount = AllocatedCount = WorkingCount = TriangleCount = 0;
  Radius = 5000.0f;
  Step = 18;
  if (DisplayList >= 0 && glDeleteLists) glDeleteLists(static_cast<GLuint>(DisplayList), 1);
  DisplayList = -1;
  Initialised = false;
}

void TSkyBox::InitSky(int32_t /*size*/, int32_t step, std::span<const uint32_t> textures,
                      int32_t skyType) {
  Radius = WorldSize * 1.4f;
  // Steps outside 1..36 would loop forever or overrun the allocation.
  Step = std::clamp(step, 1, 36);
  Mode = skyType;
  Initialised = true;
  if (GameInfo.gameType == 1 && Mode != kCube) Mode = kPlane;
  VertexCount = 0;
  if (Mode == kDome) {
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
    const float s = WorldSize;
    AddPlaneVertex({0, s / 2, 0}, 0, 0);
    AddPlaneVertex({4 * s, s / 2, 0}, 1, 0);
    AddPlaneVertex({4 * s, s / 2, 4 * s}, 1, 1);
    AddPlaneVertex({0, s / 2, 4 * s}, 0, 1);
    AddPlaneVertex({0, s / 2, 0}, 0, 0);
    AddPlaneVertex({4 * s, s / 2, 4 * s}, 1, 1);
  } else {
    for (size_t i = 0; i < 6; ++i) FaceTextures[i] = i < textures.size() ? textures[i] : 0;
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
  const float size = WorldSize;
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
  if (Mode == kDome || Mode == kPlane) {
    const bool keepHeight = GameInfo.gameType == 1;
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
  LastBoundTexture = -1;
  glEnable(GL_TEXTURE_2D);
  if (DisplayList == -1) {
    const float s = WorldSize;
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
    glColor3f(1.0f, 1.0f, 1.0f);
    for (const Side& side : sides) {
      glBindTexture(GL_TEXTURE_2D, FaceTextures[side.image]);
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP);
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP);
      glBegin(GL_QUADS);
      for (const Corner& c : side.corners) {
        glTexCoord2f(c.s, c.t);
        glVertex3f(c.x, c.y, c.z);
      }
      glEnd();
    }
    glEndList();
  }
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

void TSkyBox::DrawSkyTriangles() const {
  if (!Initialised || TriangleCount <= 0) return;
  // One begin/end pair for all triangles: the same picture as one per
  // triangle, at a fraction of the calls.
  glBegin(GL_TRIANGLES);
  for (int32_t i = 0; i < TriangleCount * 3; ++i) {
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
  if (level.skyShader < 0 || !LevelShaders || !LevelShaders->Valid(level.skyShader)) return;
  const TShader& shader = LevelShaders->Items(level.skyShader);
  LevelSky->InitSky(size, kLevelSkyStep, shader.SkyTextures, shader.SkyType);
  LevelSky->PositionSky(eye);
}

void RegisterSkyListener() { RegisterLevelListener({"sky", BeginSkyLevel, EndSkyLevel}); }

void RenderSky() {
  if (!Level || !LevelShaders) return;
  const int32_t s = Level->skyShader;
  if (s < 0 || !LevelShaders->Valid(s)) return;
  // A level put in place without the begin signal still gets its sky.
  if (!LevelSky || !skyReady) InitLevelSky(*Level, LevelSkySize(), RenderEye);
  TSkyBox& sky = *LevelSky;
  TShader& shader = LevelShaders->Items(s);
  const Vec3 eye = RenderEye;
  const TGLStateScope glScope;

  SetGLState(TGLState().CullFace(GL_BACK));
  if (FrameVars.multiTexture && glActiveTexture) {
    glActiveTexture(GL_TEXTURE1);
    glDisable(GL_TEXTURE_2D);
    glActiveTexture(GL_TEXTURE0);
  }
  glDisable(GL_TEXTURE_2D);
  if (shader.SkyType == TSkyBox::kCube) {
    glEnable(GL_TEXTURE_2D);
    sky.DrawSkyCube(eye);
    ResetSurfaceState();
    return;
  }

  ResetSurfaceState();
  SetGLState(TGLState().CullFace(GL_BACK).Cull(false));
  const double t = ShaderClock();
  for (int32_t stage = 0; stage < static_cast<int32_t>(shader.Layers.size()); ++stage) {
    sky.PositionSky(eye);
    TBSPVertex* vertices = sky.WorkingVertices.data();
    const int32_t count = sky.WorkingCount;
    DeformVertices(shader, vertices, count, t);
    ComputeStageColours(shader, stage, vertices, count, TStageVariant::kSky, t,
                        vertices[0].colour, sizeof(TBSPVertex));
    ComputeStageTexCoords(shader, stage, vertices, count, TStageVariant::kSky, t, eye,
                          vertices[0].texCoord, sizeof(TBSPVertex));
    glDisableClientState(GL_COLOR_ARRAY);
    if (count > 0) {
      const uint8_t* c = vertices[0].colour;
      glColor4f(c[0] / 255.0f, c[1] / 255.0f, c[2] / 255.0f, c[3] / 255.0f);
    }
    const TLayer& layer = shader.Layers[static_cast<size_t>(stage)];
    uint32_t texture = layer.Textures[static_cast<size_t>(layer.CurrentFrame)];
    if (texture == 0) texture = shader.EditorTexture;
    glEnable(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, texture);
    LastBoundTexture = static_cast<int32_t>(texture);
    ApplyStageState(shader, stage);
    sky.DrawSkyTriangles();
  }
  SetGLState(TGLState().Cull(true));
  ResetSurfaceState();

  const GLenum error = glGetError();
  if (error == GL_NO_ERROR) return;
  const GLubyte* text = gluErrorString ? gluErrorString(error) : nullptr;
  if (LogHasConsole())
    PrintOnce("sky", "RenderSkyBox " +
                       std::string(text ? reinterpret_cast<const char*>(text) : "unknown error"));
  Cvars.SetVariableByIndex(Cg_RenderSky, "FALSE");
}

}  // namespace vx
