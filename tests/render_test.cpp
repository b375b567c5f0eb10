// World and shader-stage rendering: the stage math in tables, the stage
// state rules, the list sort, and pixels of small generated levels drawn by
// a headless engine (texture x lightmap, blending, alpha test, fog, sky,
// visibility, simple mode, and the batched drawing against the face-by-face
// reference). OpenArena's data, when installed, gives an overview picture.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include "engine/materials/fog_render.h"
#include "engine/common/cvars_local.h"
#include "engine/materials/shader_manager.h"
#include "engine/materials/shader_render.h"
#include "engine/platform/file_lookup_local.h"
#include "engine/platform/display_settings.h"
#include "engine/platform/gl_api.h"
#include "engine/platform/gl_state_setter.h"
#include "engine/shell/engine_init.h"
#include "engine/shell/game_state.h"
#include "engine/shell/gl_window.h"
#include "engine/world/bsp_loader.h"
#include "engine/world/level_life.h"
#include "engine/world/world_render_local.h"
#include "tests/bsp_writer.h"
#include "tests/engine_fixture.h"
#include "tests/image_fixtures.h"

namespace {

namespace fs = std::filesystem;
using bsptest::FileVec;
using bsptest::LevelDescription;

// ---- stage math ------------------------------------------------------------------------

TEST(StageMath, WavesFollowTheirFunctions) {
  struct Case {
    uint8_t func;
    float phase, frequency;
    double t;
    float expected;
  };
  const Case cases[] = {
      {2, 0, 1, 0.0, -1.0f},
      {2, 0, 1, 0.25, 0.0f},
      {2, 0, 1, 0.5, 1.0f},
      {2, 0, 1, 0.75, 0.0f},
      {1, 0, 1, 0.25, 1.0f},
      {3, 0, 1, 0.4, 1.0f},
      {3, 0, 1, 0.6, -1.0f},
      {4, 0, 2, 0.1, 0.2f},
      {5, 0, 2, 0.1, 0.8f},
      {6, 0, 1, 0.3, 1.0f},
      {0, 0, 1, 0.3, 0.0f},
      // The phase is added to the clock before the frequency multiplies.
      {4, 0.25f, 2, 0.0, 0.5f},
      // A negative argument keeps a negative fraction.
      {4, 0, 1, -0.25, -0.25f},
  };
  for (const Case& c : cases) {
    const vx::TWaveForm wave{c.func, 1.0f, 2.0f, c.phase, c.frequency};
    EXPECT_NEAR(vx::EvaluateWaveAt(wave, c.t), 1.0f + 2.0f * c.expected, 1e-5)
        << "function " << int{c.func} << " at " << c.t;
  }
}

TEST(StageMath, AnimationFramesFollowTheClock) {
  vx::TLayer layer;
  layer.AnimFrequency = 2.0f;
  layer.FrameCount = 3;
  const std::pair<double, int32_t> cases[] = {{0.0, 0}, {0.49, 0}, {0.5, 1}, {0.99, 1},
                                              {1.0, 2}, {1.49, 2}, {1.5, 0}, {-0.6, 0}};
  for (const auto& [t, frame] : cases) EXPECT_EQ(vx::AnimationFrameAt(layer, t), frame) << t;
  layer.AnimFrequency = 0.0f;
  EXPECT_EQ(vx::AnimationFrameAt(layer, 5.0), 0);
}

vx::TLayerMod Mod(uint8_t kind, std::array<float, 6> values, vx::TWaveForm wave = {}) {
  vx::TLayerMod mod;
  mod.Kind = kind;
  mod.Values = values;
  mod.Wave = wave;
  return mod;
}

TEST(StageMath, TcModsMoveCoordinates) {
  struct Case {
    vx::TLayerMod mod;
    double T;
    float s, t, z;
    float expectedS, expectedT;
  };
  const Case cases[] = {
      {Mod(vx::kTcScroll, {0, 1}), 1.0, 0.2f, 0.3f, 0, 0.2f, -0.7f},  // t runs the other way
      {Mod(vx::kTcScroll, {0.5f, 0}), 2.0, 0.2f, 0.3f, 0, 1.2f, 0.3f},
      {Mod(vx::kTcRotate, {90}), 1.0, 1.0f, 0.5f, 0, 0.5f, 1.0f},  // about the centre
      {Mod(vx::kTcScale, {2, 0.5f}), 0.0, 1.0f, 1.0f, 0, 1.5f, 0.75f},
      {Mod(vx::kTcTransform, {1, 2, 3, 4, 5, 6}), 0.0, 1.0f, 1.0f, 0, 9.0f, 12.0f},
      {Mod(vx::kTcStretch, {}, {6, 2, 0, 0, 1}), 0.0, 1.0f, 0.0f, 0, 0.75f, 0.25f},
      // turb adds the clock, not the clock times the frequency.
      {Mod(vx::kTcTurb, {0, 1, 0, 10}), 1.0, 0.0f, 0.0f, 0.5f,
       static_cast<float>(std::sin(0.5 * 0.1 * 10 + 1.0) * 0.5),
       static_cast<float>(std::sin(1.0) * 0.5)},
  };
  for (const Case& c : cases) {
    float s = c.s, t = c.t;
    vx::ApplyTcMod(c.mod, c.T, c.z, s, t);
    EXPECT_NEAR(s, c.expectedS, 1e-5) << "kind " << int{c.mod.Kind};
    EXPECT_NEAR(t, c.expectedT, 1e-5) << "kind " << int{c.mod.Kind};
  }
}

// The texture matrix the batched drawing uses gives what the per-vertex
// path computes, for chains of every affine tcMod.
TEST(StageMath, TextureMatrixMatchesPerVertexTcMods) {
  vx::TLayer layer;
  layer.TcMods = {Mod(vx::kTcScroll, {0.3f, -0.2f}), Mod(vx::kTcRotate, {33}),
                  Mod(vx::kTcScale, {1.5f, 0.7f}),
                  Mod(vx::kTcStretch, {}, {1, 1, 0.3f, 0.1f, 0.5f}),
                  Mod(vx::kTcTransform, {0.9f, 0.1f, -0.2f, 1.1f, 0.25f, -0.5f})};
  ASSERT_TRUE(vx::TcModsAreAffine(layer));
  for (const double T : {0.0, 0.7, 3.25}) {
    const std::array<float, 16> m = vx::StageTextureMatrix(layer, T);
    for (const auto& [s0, t0] : {std::pair{0.0f, 0.0f}, {1.0f, 0.25f}, {-2.0f, 3.5f}}) {
      float s = s0, t = t0;
      for (const vx::TLayerMod& mod : layer.TcMods) vx::ApplyTcMod(mod, T, 0.0f, s, t);
      EXPECT_NEAR(m[0] * s0 + m[4] * t0 + m[12], s, 1e-4) << T;
      EXPECT_NEAR(m[1] * s0 + m[5] * t0 + m[13], t, 1e-4) << T;
    }
  }
  layer.TcMods.push_back(Mod(vx::kTcTurb, {0, 1, 0, 1}));
  EXPECT_FALSE(vx::TcModsAreAffine(layer));
}

TEST(StageMath, ColoursComeFromTheFirstRgbGenAndClampForNonOpaqueShaders) {
  vx::TShader shader;
  shader.Layers.resize(1);
  vx::TBSPVertex vertex;
  vertex.colour[0] = 200, vertex.colour[1] = 20, vertex.colour[2] = 5, vertex.colour[3] = 40;
  uint8_t out[4] = {};
  const auto colours = [&](vx::TStageVariant variant) {
    vx::ComputeStageColours(shader, 0, &vertex, 1, variant, 0.0, out, 4);
    return std::array<int, 4>{out[0], out[1], out[2], out[3]};
  };
  // Without rgbGen: a stage that draws by itself is lit at identity light
  // (white after the overbright step), a filter keeps the vertex colours,
  // and without overbright every stage does.
  const int32_t bits = vx::ShaderRender().drawnOverbrightBits;
  vx::SetDrawnOverbrightBits(1);
  EXPECT_EQ(colours(vx::TStageVariant::kLevelFace), (std::array<int, 4>{127, 127, 127, 255}));
  shader.Layers[0].Blend = true, shader.Layers[0].BlendSrc = GL_DST_COLOR;
  EXPECT_EQ(colours(vx::TStageVariant::kLevelFace), (std::array<int, 4>{200, 20, 5, 40}));
  shader.Layers[0].Blend = false;
  vx::SetDrawnOverbrightBits(0);
  EXPECT_EQ(colours(vx::TStageVariant::kLevelFace), (std::array<int, 4>{200, 20, 5, 40}));
  vx::SetDrawnOverbrightBits(bits);
  shader.Layers[0].RgbGens = {Mod(vx::kRgbConst, {0.5f, 1.0f, 0.0f})};
  EXPECT_EQ(colours(vx::TStageVariant::kLevelFace), (std::array<int, 4>{128, 255, 0, 255}));
  shader.Layers[0].RgbGens = {Mod(vx::kRgbIdentityLighting, {}), Mod(vx::kRgbIdentity, {})};
  EXPECT_EQ(colours(vx::TStageVariant::kLevelFace), (std::array<int, 4>{127, 127, 127, 255}));
  shader.Layers[0].RgbGens = {Mod(vx::kRgbWave, {}, {6, 0.5f, 0, 0, 1})};
  EXPECT_EQ(colours(vx::TStageVariant::kLevelFace), (std::array<int, 4>{128, 128, 128, 255}));
  shader.Layers[0].RgbGens = {Mod(5, {})};  // vertex
  shader.NonOpaque = true;
  EXPECT_EQ(colours(vx::TStageVariant::kLevelFace), (std::array<int, 4>{10, 10, 5, 255}));
  EXPECT_EQ(colours(vx::TStageVariant::kOverlay), (std::array<int, 4>{100, 20, 5, 40}));
  EXPECT_EQ(colours(vx::TStageVariant::kSky), (std::array<int, 4>{200, 20, 5, 40}));
}

// A blended stage's own alpha (islanddm's water: "blendfunc blend" with
// "alphagen wave ... 0.5 0 ...") replaces the colour source's, constant or
// per vertex; without it the water covered everything behind it.
TEST(StageMath, AlphaGenSetsTheStageAlpha) {
  vx::TShader shader;
  shader.Layers.resize(1);
  vx::TLayer& layer = shader.Layers[0];
  layer.Blend = true;
  layer.BlendSrc = GL_SRC_ALPHA;
  layer.BlendDst = GL_ONE_MINUS_SRC_ALPHA;
  vx::TBSPVertex vertex;
  vertex.colour[0] = 200, vertex.colour[1] = 20, vertex.colour[2] = 5, vertex.colour[3] = 255;
  uint8_t out[4] = {};
  const auto colours = [&](double t) {
    vx::ComputeStageColours(shader, 0, &vertex, 1, vx::TStageVariant::kLevelFace, t, out, 4);
    return std::array<int, 4>{out[0], out[1], out[2], out[3]};
  };
  const int32_t bits = vx::ShaderRender().drawnOverbrightBits;
  vx::SetDrawnOverbrightBits(0);
  layer.RgbGens = {Mod(vx::kRgbConst, {0.384314f, 0.501961f, 0.568627f})};
  layer.HasAlphaGen = true;
  layer.AlphaGen = Mod(vx::kRgbWave, {}, {5, 0.5f, 0, 0, 1});  // inverse sawtooth, no amplitude
  EXPECT_EQ(colours(0.0), (std::array<int, 4>{98, 128, 145, 128}));
  EXPECT_EQ(colours(0.7), (std::array<int, 4>{98, 128, 145, 128}));
  std::array<uint8_t, 4> constant{};
  ASSERT_TRUE(vx::ConstantStageColour(shader, layer, vx::TStageVariant::kLevelFace, 0.0, constant));
  EXPECT_EQ(constant[3], 128);
  // A waving alpha follows the clock; a fixed one holds.
  layer.AlphaGen = Mod(vx::kRgbWave, {}, {1, 0.5f, 0.5f, 0, 1});  // sine
  EXPECT_EQ(colours(0.25)[3], 255);
  EXPECT_EQ(colours(0.75)[3], 0);
  layer.AlphaGen = Mod(vx::kRgbConst, {0.25f});
  EXPECT_EQ(colours(3.0)[3], 64);
  // Over vertex colours: the vertex's colour, the stage's alpha.
  layer.RgbGens = {Mod(5, {})};
  EXPECT_EQ(colours(0.0), (std::array<int, 4>{200, 20, 5, 64}));
  // An alpha alone leaves the texture's colour white.
  layer.RgbGens.clear();
  EXPECT_EQ(colours(0.0), (std::array<int, 4>{255, 255, 255, 64}));
  vx::SetDrawnOverbrightBits(bits);
}

TEST(StageMath, WaveDeformationMovesAlongTheNormal) {
  vx::TShader shader;
  vx::TDeform deform;
  deform.Kind = vx::kDeformWave;
  deform.Values = {100, 6, 3, 2, 0, 1};  // noise: base + amplitude everywhere
  shader.Deforms = {deform};
  vx::TBSPVertex vertex;
  vertex.position = {1, 2, 3};
  vertex.normal = {0, 1, 0};
  vx::DeformVertices(shader, &vertex, 1, 0.0);
  EXPECT_EQ(vertex.position, (vx::Vec3{1, 7, 3}));
}

// The fog amount rises with the square root of the fogged share of the
// opaque distance; which blended stages fade, and how.
TEST(FogMath, AmountAndFadingStages) {
  const float kFull = 31.0f / 32.0f, kOff = 1.0f / 512.0f;
  EXPECT_EQ(vx::FogFactor(0.0f, kFull), 0.0f);
  EXPECT_EQ(vx::FogFactor(0.1f, 1.0f / 64.0f), 0.0f);  // a point outside the fog
  EXPECT_NEAR(vx::FogFactor(1.0f / 32.0f + kOff, kFull), 0.5f, 1e-5);
  EXPECT_NEAR(vx::FogFactor(1.0f / 8.0f + kOff, kFull), 1.0f, 1e-5);
  EXPECT_NEAR(vx::FogFactor(0.9f, kFull), 1.0f, 1e-5);
  EXPECT_NEAR(vx::FogFactor(1.0f / 8.0f + kOff, 0.5f), std::sqrt(0.5f),
              0.01f);  // half the ray fogged

  const auto stage = [](bool blend, uint32_t src, uint32_t dst) {
    vx::TLayer layer;
    layer.Blend = blend;
    layer.BlendSrc = src;
    layer.BlendDst = dst;
    return layer;
  };
  vx::TShader blended;
  blended.Layers = {stage(true, GL_DST_COLOR, GL_ZERO)};
  vx::TShader opaque;
  opaque.Layers = {stage(false, GL_ONE, GL_ZERO)};
  const std::tuple<vx::TLayer, vx::TFogAdjust> cases[] = {
      {stage(true, GL_ONE, GL_ONE), vx::TFogAdjust::kRgb},
      {stage(true, GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA), vx::TFogAdjust::kAlpha},
      {stage(true, GL_SRC_ALPHA, GL_ONE), vx::TFogAdjust::kRgba},
      {stage(true, GL_DST_COLOR, GL_ZERO), vx::TFogAdjust::kNone},
      {stage(false, GL_ONE, GL_ZERO), vx::TFogAdjust::kNone}};
  for (const auto& [layer, adjust] : cases) {
    EXPECT_EQ(vx::FogAdjustOf(blended, layer), adjust);
    EXPECT_EQ(vx::FogAdjustOf(opaque, layer), vx::TFogAdjust::kNone);  // the fog pass covers it
  }
  EXPECT_TRUE(vx::FogPassOf(opaque));
  EXPECT_FALSE(vx::FogPassOf(blended));
  blended.SurfaceFlags = 0x40;  // surfaceparm fog: the fog's own surface
  EXPECT_TRUE(vx::FogPassOf(blended));
  vx::TShader stageless;
  EXPECT_FALSE(vx::FogPassOf(stageless));
  stageless.Fog = true;
  EXPECT_TRUE(vx::FogPassOf(stageless));

  const float coords[] = {1.0f / 32.0f + kOff, kFull};
  for (const auto& [adjust, expected] :
       {std::pair{vx::TFogAdjust::kRgb, std::array<int, 4>{100, 50, 25, 200}},
        std::pair{vx::TFogAdjust::kAlpha, std::array<int, 4>{200, 100, 50, 100}},
        std::pair{vx::TFogAdjust::kRgba, std::array<int, 4>{100, 50, 25, 100}}}) {
    uint8_t rgba[4] = {200, 100, 50, 200};
    vx::AdjustColoursForFog(adjust, coords, 1, rgba);
    EXPECT_EQ((std::array<int, 4>{rgba[0], rgba[1], rgba[2], rgba[3]}), expected);
  }
}

// ---- list sort -------------------------------------------------------------------------------

TEST(FaceListSort, OrdersWholeListsOfAnyLength) {
  std::mt19937 random(7);
  for (const uint32_t count : {0u, 1u, 2u, 3u, 4u, 17u, 1000u, 70000u}) {
    std::vector<int32_t> values(count);
    for (int32_t& v : values) v = static_cast<int32_t>(random() % 50);  // many equal keys
    std::vector<int32_t> expected = values;
    std::sort(expected.begin(), expected.end());
    vx::QuickSort(
        count,
        [&](uint32_t i, uint32_t j) { return values[i] < values[j] ? -1 : values[i] > values[j]; },
        [&](uint32_t i, uint32_t j) { std::swap(values[i], values[j]); });
    EXPECT_EQ(values, expected) << count;
  }
}

// ---- drawing -----------------------------------------------------------------------------------

using Rgba = std::array<uint8_t, 4>;

// One wall facing -x (toward a camera at smaller x), a square of half-size
// `half` centred at (x, y, z) of the file; s runs left to right on screen.
struct Wall {
  float x = 200, y = 0, z = 0, half = 64;
  int32_t texture = 0;
  int32_t lightmap = -1;
  int32_t effect = -1;
  int32_t leaf = 1;
};

class RenderTest : public vxtest::EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    WriteFile("Settings.ini", "[Display]\nWidth=160\nHeight=120\nFullScreen=0\nGamma=10\n");
    ASSERT_TRUE(Start());
    // Colours as they are (lightmaps x1, no overbright step) unless a test
    // asks for the overbright lighting.
    vx::SetOverbrightBits(0);
    if (!vx::LevelShaders()) {
      vx::SetLevelShaders(std::make_unique<vx::TShaderManager>(base.string() + "/Main/"));
      ownsShaders_ = true;
    }
    saved_ = vx::FrameVars();
    vx::EditFrameVars() = vx::TFrameVariables{};
  }
  void TearDown() override {
    vx::EditFrameVars() = saved_;
    vx::SetPerFaceRendering(false);
    vx::ResetGLStateCache();
    vx::SetOverbrightBits(1);
    vx::FreeLevel();
    vx::SetMapLoaded(false);
    if (ownsShaders_) vx::SetLevelShaders(nullptr);
    EngineTest::TearDown();
  }

  // An 8 x 8 texture whose left half is `left` and right half `right`.
  void WriteTexture(const std::string& name, const Rgba& left, const Rgba& right) const {
    const Bytes tga = imgtest::MakeTGA(imgtest::TGASpec{2, 32, 8, 8},
                                       [&](uint32_t x, uint32_t) { return x < 4 ? left : right; });
    WriteFile("Main/" + name + ".tga", std::string(tga.begin(), tga.end()));
  }
  void WriteTexture(const std::string& name, const Rgba& colour) const {
    WriteTexture(name, colour, colour);
  }

  // Leaf 0 (cluster 0) holds the camera between x = -200 and 0, leaf 1
  // (cluster 1) lies ahead at x >= 0, leaf 2 (cluster 0) behind at
  // x < -200. `rowForCluster0` is cluster 0's visibility byte.
  LevelDescription MakeLevel(const std::vector<Wall>& walls,
                             const std::vector<std::string>& textures,
                             uint8_t rowForCluster0 = 0x03) const {
    LevelDescription l;
    l.entities = "{\n\"classname\" \"worldspawn\"\n}\n";
    for (const std::string& t : textures) l.textures.push_back({t, 0, 1});
    l.planes = {{{1, 0, 0}, 0}, {{1, 0, 0}, -200}};
    l.nodes = {{0, -2, 1, {-512, -512, -512}, {512, 512, 512}},
               {1, -1, -3, {-512, -512, -512}, {0, 512, 512}}};
    std::vector<std::vector<int32_t>> leafFaces(3);
    for (const Wall& w : walls) {
      LevelDescription::Face face;
      face.type = 1;
      face.texture = w.texture;
      face.lightmap = w.lightmap;
      face.effect = w.effect;
      face.firstVertex = static_cast<int32_t>(l.vertices.size());
      face.vertexCount = 4;
      face.firstMeshVertex = static_cast<int32_t>(l.meshVertices.size());
      face.meshVertexCount = 6;
      const float sign = w.x < -200 ? -1.0f : 1.0f;  // walls behind the camera face +x
      face.normal = {-sign, 0, 0};
      // (y, z) signs, clockwise seen from the camera: the level's front side.
      const float corners[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
      for (const auto& c : corners) {
        LevelDescription::Vertex v;
        const float y = sign > 0 ? c[0] : -c[0];
        v.position = {w.x, w.y + y * w.half, w.z + c[1] * w.half};
        v.st[0] = (1.0f - y) / 2.0f;  // file +y is the left of the screen
        v.st[1] = (1.0f - c[1]) / 2.0f;
        v.lightmap[0] = v.st[0] * 0.5f;
        v.lightmap[1] = v.st[1] * 0.5f;
        v.normal = face.normal;
        l.vertices.push_back(v);
      }
      for (const int32_t i : {0, 1, 2, 0, 2, 3}) l.meshVertices.push_back(i);
      leafFaces[static_cast<size_t>(w.leaf)].push_back(static_cast<int32_t>(l.faces.size()));
      l.faces.push_back(face);
    }
    const int32_t boxes[3][2] = {{-200, 0}, {0, 512}, {-512, -200}};
    for (int32_t leaf = 0; leaf < 3; ++leaf) {
      LevelDescription::Leaf record;
      record.cluster = leaf == 1 ? 1 : 0;
      record.mins = {boxes[leaf][0], -512, -512};
      record.maxs = {boxes[leaf][1], 512, 512};
      record.firstLeafFace = static_cast<int32_t>(l.leafFaces.size());
      record.leafFaceCount = static_cast<int32_t>(leafFaces[static_cast<size_t>(leaf)].size());
      l.leafFaces.insert(l.leafFaces.end(), leafFaces[static_cast<size_t>(leaf)].begin(),
                         leafFaces[static_cast<size_t>(leaf)].end());
      l.leafs.push_back(record);
    }
    l.models = {
        {{-512, -512, -512}, {512, 512, 512}, 0, static_cast<int32_t>(l.faces.size()), 0, 0}};
    l.lightmaps = {bsptest::Bytes(128 * 128 * 3, 128)};  // a plain half-bright lightmap
    l.visibility = bsptest::VisibilityLump(2, 1, {rowForCluster0, 0x03});
    return l;
  }

  void Load(const LevelDescription& level, const std::string& shaders = "",
            bsptest::Variant variant = bsptest::Variant::IBSP46) {
    if (!shaders.empty()) WriteFile("Main/scripts/render.shader", shaders);
    const bsptest::WrittenLevel written = bsptest::WriteLevel(level, variant);
    WriteFile("Main/maps/render.bsp", std::string(written.bytes.begin(), written.bytes.end()));
    vx::SetLevelShaders(std::make_unique<vx::TShaderManager>(base.string() + "/Main/"));
    ownsShaders_ = true;
    ASSERT_TRUE(vx::LoadLevelNow("render")) << vx::Level()->loadError;
  }

  // A fog volume filling the file's x >= `surfaceX`, seen through its side
  // at x = surfaceX, of the fog shader of texture `texture`.
  static void AddFogVolume(LevelDescription& l, int32_t texture, float surfaceX) {
    l.planes.push_back({{-1, 0, 0}, -surfaceX});  // the normal points out of the fog
    l.brushSides = {{static_cast<int32_t>(l.planes.size()) - 1, texture}};
    l.brushes = {{0, 1, texture}};
    l.effects = {{l.textures[static_cast<size_t>(texture)].name, 0, 0}};
  }

  // The level from the file point (eyeX, 0, 0) looking along +x, cleared to
  // black.
  // `turn` turns the view about the vertical axis (degrees).
  std::vector<uint8_t> Draw(float eyeX = -100.0f, float turn = 0.0f) {
    vx::gl::glClearColor(0, 0, 0, 1);
    vx::gl::glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    vx::gl::glMatrixMode(GL_MODELVIEW);
    vx::gl::glLoadIdentity();
    vx::gl::glRotatef(turn, 0, 1, 0);
    vx::gl::glRotatef(90.0f, 0, 1, 0);
    vx::gl::glTranslatef(-eyeX, 0.0f, 0.0f);
    vx::ResetRenderCounters();
    vx::RenderWorld(vx::FindLeaf({eyeX, 0.0f, 0.0f}));
    vx::gl::glFinish();
    std::vector<uint8_t> pixels(static_cast<size_t>(vx::Window().width) * vx::Window().height * 3);
    vx::gl::glPixelStorei(GL_PACK_ALIGNMENT, 1);
    vx::gl::glReadPixels(0, 0, vx::Window().width, vx::Window().height, GL_RGB, GL_UNSIGNED_BYTE,
                         pixels.data());
    return pixels;
  }
  // A pixel at a fraction of the window.
  vxtest::Rgb At(const std::vector<uint8_t>& pixels, float fx, float fy) const {
    return PixelAt(pixels, vx::Window().width, static_cast<int>(fx * vx::Window().width),
                   static_cast<int>(fy * vx::Window().height));
  }
  static void ExpectNear(const vxtest::Rgb& got, int r, int g, int b, int tolerance = 4) {
    EXPECT_NEAR(got.r, r, tolerance);
    EXPECT_NEAR(got.g, g, tolerance);
    EXPECT_NEAR(got.b, b, tolerance);
  }

  void LoadStageMix();

  using Bytes = bsptest::Bytes;
  bool ownsShaders_ = false;
  vx::TFrameVariables saved_;
};

TEST_F(RenderTest, LightmappedWallShowsTextureTimesLightmap) {
  WriteTexture("textures/test/plain", {200, 100, 50, 255});
  Load(MakeLevel({{.texture = 0, .lightmap = 0}}, {"textures/test/plain"}));
  ExpectNear(At(Draw(), 0.5f, 0.5f), 100, 50, 25);
  vx::EditFrameVars().renderLightmap = false;
  ExpectNear(At(Draw(), 0.5f, 0.5f), 200, 100, 50);
  EXPECT_EQ(vx::RenderCounters().facesDrawn, 1);
}

TEST_F(RenderTest, BlendedStageBlendsAndAlphaTestedStageCuts) {
  WriteTexture("textures/test/red", {255, 0, 0, 255});
  WriteTexture("textures/test/blue", {0, 0, 255, 128});
  WriteTexture("textures/test/holes", {0, 255, 0, 0}, {0, 255, 0, 255});
  Load(MakeLevel({{.x = 300, .half = 200, .texture = 0},
                  {.x = 200, .y = 32, .half = 30, .texture = 1},
                  {.x = 200, .y = -32, .half = 30, .texture = 2}},
                 {"textures/test/red", "textures/test/glass", "textures/test/grate"}),
       "textures/test/glass\n{\n{\nmap textures/test/blue.tga\nblendfunc blend\n}\n}\n"
       "textures/test/grate\n{\n{\nmap textures/test/holes.tga\nalphafunc GE128\n"
       "depthwrite\n}\n}\n");
  const std::vector<uint8_t> pixels = Draw();
  ExpectNear(At(pixels, 0.1f, 0.5f), 255, 0, 0);        // the red wall alone
  ExpectNear(At(pixels, 0.37f, 0.5f), 127, 0, 128, 6);  // glass: half blue over red
  ExpectNear(At(pixels, 0.56f, 0.5f), 255, 0, 0);       // the grate's transparent half
  ExpectNear(At(pixels, 0.65f, 0.5f), 0, 255, 0);       // its solid half
}

// A fog volume (x >= 100, opaque at 400 units) fogs a wall in it by the
// square root of the distance the view travels through the fog: from
// outside, only the part of the ray behind the fog's surface counts. A
// wall the volume does not hold and the sky stay as they are.
TEST_F(RenderTest, FogVolumeFogsWhatLiesInItByTheDistanceThroughIt) {
  WriteTexture("textures/test/red", {255, 0, 0, 255});
  WriteTexture("textures/test/green", {0, 255, 0, 255});
  const int gameType = vx::GameInfo().gameType;
  vx::EditGameInfo().gameType = 0;  // the dome
  LevelDescription level =
      MakeLevel({{.x = 300, .y = 60, .half = 45, .texture = 0, .effect = 0},
                 {.x = 50, .y = -25, .half = 20, .texture = 0},
                 {.x = 450, .half = 300, .texture = 2}},
                {"textures/test/red", "textures/test/fog", "textures/test/sky"});
  AddFogVolume(level, 1, 100.0f);
  Load(level,
       "textures/test/fog\n{\nsurfaceparm fog\nfogparms ( 0 0 1 ) 400\n}\n"
       "textures/test/sky\n{\nskyparms - 512 -\nsurfaceparm sky\n{\nmap "
       "textures/test/green.tga\n}\n}\n");
  std::vector<uint8_t> pixels = Draw();
  // 200 of the 400 units to the wall lie in the fog: sqrt(200 / 400) = 0.71.
  ExpectNear(At(pixels, 0.32f, 0.5f), 75, 0, 180, 6);
  ExpectNear(At(pixels, 0.7f, 0.5f), 255, 0, 0);
  ExpectNear(At(pixels, 0.05f, 0.05f), 0, 255, 0, 0);
  // From inside the fog, 100 units away: sqrt(100 / 400) = 0.5.
  ExpectNear(At(Draw(200.0f), 0.25f, 0.5f), 128, 0, 127, 6);
  vx::EditFrameVars().fog = false;
  pixels = Draw();
  ExpectNear(At(pixels, 0.32f, 0.5f), 255, 0, 0);
  vx::EditGameInfo().gameType = gameType;
}

// Blended surfaces in fog get no fog pass: an additive one adds less (to
// nothing where the fog is opaque), an alpha-blended one turns more
// transparent. Neither becomes a sheet of fog colour.
TEST_F(RenderTest, BlendedSurfacesInFogFadeByTheirOwnBlend) {
  WriteTexture("textures/test/white", {255, 255, 255, 255});
  WriteTexture("textures/test/blue", {0, 0, 255, 255});
  LevelDescription level =
      MakeLevel({{.x = 300, .y = 60, .half = 45, .texture = 0, .effect = 0},
                 {.x = 300, .y = -60, .half = 45, .texture = 1, .effect = 0}},
                {"textures/test/glow", "textures/test/glass", "textures/test/fog"});
  AddFogVolume(level, 2, 100.0f);
  Load(level,
       "textures/test/glow\n{\n{\nmap textures/test/white.tga\nblendfunc add\n}\n}\n"
       "textures/test/glass\n{\n{\nmap textures/test/blue.tga\nblendfunc blend\n}\n}\n"
       "textures/test/fog\n{\nfogparms ( 1 0 0 ) 400\n}\n");
  for (const bool perFace : {false, true}) {
    SCOPED_TRACE(perFace ? "face by face" : "batched");
    vx::SetPerFaceRendering(perFace);
    vx::EditFrameVars().fog = true;
    const std::vector<uint8_t> pixels = Draw();
    ExpectNear(At(pixels, 0.32f, 0.5f), 75, 75, 75, 6);
    ExpectNear(At(pixels, 0.68f, 0.5f), 0, 0, 75, 6);
    vx::EditFrameVars().fog = false;
    const std::vector<uint8_t> clear = Draw();
    ExpectNear(At(clear, 0.32f, 0.5f), 255, 255, 255);
    ExpectNear(At(clear, 0.68f, 0.5f), 0, 0, 255);
  }
}

// A fog volume whose brush or side lies outside the file's lists is named
// in one log line and leaves its faces unfogged.
TEST_F(RenderTest, FogVolumeOutsideTheFileIsDrawnWithoutFog) {
  WriteTexture("textures/test/red", {255, 0, 0, 255});
  for (const auto& [brush, side] : {std::pair{7, 0}, std::pair{0, 3}, std::pair{-5, 0}}) {
    LevelDescription level =
        MakeLevel({{.texture = 0, .effect = 0}}, {"textures/test/red", "textures/test/fog"});
    AddFogVolume(level, 1, 100.0f);
    level.effects = {{"textures/test/fog", brush, side}};
    Load(level, "textures/test/fog\n{\nfogparms ( 0 0 1 ) 200\n}\n");
    ExpectNear(At(Draw(), 0.5f, 0.5f), 255, 0, 0);
    EXPECT_NE(Log().find("Fog volume 0 of "), std::string::npos) << Log();
  }
}

// The dome reaches below the horizon; the flat square of type 1 games ends
// about 14 degrees above it, so Quake III levels keep the dome there too.
TEST_F(RenderTest, SkyDrawsBehindTheLevelAndSkyFacesAreNotDrawn) {
  WriteTexture("textures/test/red", {255, 0, 0, 255});
  WriteTexture("textures/test/green", {0, 255, 0, 255});
  const int gameType = vx::GameInfo().gameType;
  const struct {
    int gameType;
    bsptest::Variant variant;
    bool dome;
  } cases[] = {{0, bsptest::Variant::IBSP46, true},
               {1, bsptest::Variant::IBSP46, true},
               {1, bsptest::Variant::IBSP47, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message()
                 << "game type " << c.gameType << (c.dome ? ", dome" : ", square"));
    vx::EditGameInfo().gameType = c.gameType;
    vx::EditFrameVars().renderSky = true;
    Load(MakeLevel({{.texture = 0}, {.x = 250, .half = 300, .texture = 1}},
                   {"textures/test/red", "textures/test/sky"}),
         "textures/test/sky\n{\nskyparms - 512 -\nsurfaceparm sky\n{\nmap "
         "textures/test/green.tga\n}\n}\n",
         c.variant);
    const std::vector<uint8_t> pixels = Draw();
    ExpectNear(At(pixels, 0.5f, 0.5f), 255, 0, 0);
    EXPECT_EQ(vx::RenderCounters().facesDrawn, 1);
    if (c.dome) {
      // The dome around the eye, not the sky face, down to the horizon.
      ExpectNear(At(pixels, 0.05f, 0.05f), 0, 255, 0);
      ExpectNear(At(pixels, 0.05f, 0.5f), 0, 255, 0);
    } else {
      ExpectNear(At(pixels, 0.05f, 0.5f), 0, 0, 0);
    }
    vx::EditFrameVars().renderSky = false;
    ExpectNear(At(Draw(), 0.05f, 0.05f), 0, 0, 0);
  }
  vx::EditGameInfo().gameType = gameType;
}

TEST_F(RenderTest, FacesOutsideTheViewOrInHiddenClustersAreNotDrawn) {
  WriteTexture("textures/test/red", {255, 0, 0, 255});
  const std::vector<Wall> walls = {{.texture = 0, .leaf = 1}, {.x = -300, .texture = 0, .leaf = 2}};
  Load(MakeLevel(walls, {"textures/test/red"}));
  ExpectNear(At(Draw(), 0.5f, 0.5f), 255, 0, 0);
  EXPECT_EQ(vx::RenderCounters().facesDrawn,
            1);  // the wall behind the camera is outside the frustum
  Load(MakeLevel(walls, {"textures/test/red"}, 0x01));  // cluster 1 hidden from cluster 0
  ExpectNear(At(Draw(), 0.5f, 0.5f), 0, 0, 0);
  EXPECT_EQ(vx::RenderCounters().facesDrawn, 0);
}

TEST_F(RenderTest, SimpleModeDrawsPlainTexturesAndCountsSavedBinds) {
  WriteTexture("textures/test/blue", {0, 0, 255, 255});
  WriteTexture("textures/test/red", {255, 0, 0, 255});
  Load(MakeLevel({{.y = 32, .half = 30, .texture = 0}, {.y = -32, .half = 30, .texture = 0}},
                 {"textures/test/shiny"}),
       "textures/test/shiny\n{\nqer_editorimage textures/test/red.tga\n{\n"
       "map textures/test/blue.tga\n}\n}\n");
  vx::EditFrameVars().renderLightmap = false;
  ExpectNear(At(Draw(), 0.4f, 0.5f), 0, 0, 255);
  vx::EditFrameVars().simpleRender = true;
  const std::vector<uint8_t> pixels = Draw();
  ExpectNear(At(pixels, 0.4f, 0.5f), 255, 0, 0);
  ExpectNear(At(pixels, 0.6f, 0.5f), 255, 0, 0);
  EXPECT_EQ(vx::RenderCounters().facesDrawn, 2);
  EXPECT_EQ(vx::RenderCounters().savedBindCalls, 1);  // the second face finds its texture bound
}

// Faces the level compiler marked nodraw (its flag 0x80: patches kept for
// collision beside their triangle copies) and faces whose shader says
// nodraw are not drawn, plain or shaded, batched, face by face or simple.
TEST_F(RenderTest, NodrawFacesAreNotDrawn) {
  WriteTexture("textures/test/red", {255, 0, 0, 255});
  WriteTexture("textures/test/green", {0, 255, 0, 255});
  const std::string shaders =
      "textures/test/shaded\n{\n{\nmap textures/test/green.tga\n}\n}\n"
      "textures/test/hidden\n{\nsurfaceparm nodraw\n{\nmap textures/test/green.tga\n}\n}\n";
  struct Case {
    const char* name;
    int32_t texture;  // of the near wall
    int32_t compiledFlags;
  };
  for (const Case& c : {Case{"plain, compiled nodraw", 1, 0xc80},
                        Case{"shaded, compiled nodraw", 2, 0x80}, Case{"shader nodraw", 3, 0}}) {
    SCOPED_TRACE(c.name);
    LevelDescription level =
        MakeLevel({{.x = 300, .half = 200, .texture = 0}, {.texture = c.texture}},
                  {"textures/test/red", "textures/test/green", "textures/test/shaded",
                   "textures/test/hidden"});
    level.textures[static_cast<size_t>(c.texture)].surfaceFlags = c.compiledFlags;
    Load(level, shaders);
    for (const int mode : {0, 1, 2}) {
      vx::SetPerFaceRendering(mode == 1);
      vx::EditFrameVars().simpleRender = mode == 2;
      if (mode == 2 && c.compiledFlags == 0) continue;  // simple mode knows no shaders
      ExpectNear(At(Draw(), 0.5f, 0.5f), 255, 0, 0);
      EXPECT_EQ(vx::RenderCounters().facesDrawn, 1) << "mode " << mode;
    }
    vx::SetPerFaceRendering(false);
    vx::EditFrameVars().simpleRender = false;
  }
  // Without the flag the near wall hides the red one.
  Load(MakeLevel({{.x = 300, .half = 200, .texture = 0}, {.texture = 1}},
                 {"textures/test/red", "textures/test/green"}));
  ExpectNear(At(Draw(), 0.5f, 0.5f), 0, 255, 0);
}

// One overbright bit: lightmaps brightened by Gamma / 10 x 2, the world
// drawn at half and doubled at the end, so light goes above white. A plain
// lightmapped face and a terrain shader (texture, then the lightmap with
// blendFunc GL_DST_COLOR GL_SRC_COLOR) give the same picture: shadows stay
// dark, highlights saturate, and Gamma scales the light around that point.
TEST_F(RenderTest, OverbrightLightingKeepsShadowsAndHighlights) {
  vx::SetOverbrightBits(1);
  WriteTexture("textures/test/plain", {200, 100, 50, 255});
  const std::string terrain =
      "textures/test/terrain\n{\n{\nmap textures/test/plain.tga\n}\n"
      "{\nmap $lightmap\nblendFunc GL_DST_COLOR GL_SRC_COLOR\ntcGen lightmap\nrgbGen "
      "identity\n}\n}\n";
  struct Case {
    float gamma;
    uint8_t light;  // the lightmap's texels as the file holds them
    int r, g, b;
  };
  const Case cases[] = {
      {10, 64, 200, 100, 50},    // x2, then the overbright step: the texture itself
      {10, 16, 50, 25, 12},      // a shadow stays a shadow
      {10, 192, 255, 200, 100},  // light above white saturates
      {5, 64, 100, 50, 25},      // half the Gamma, half the light
  };
  for (const Case& c : cases) {
    for (const int32_t texture : {0, 1}) {
      SCOPED_TRACE("gamma " + std::to_string(c.gamma) + " light " + std::to_string(c.light) +
                   (texture ? " terrain" : " plain"));
      vx::SetGamma(c.gamma);
      LevelDescription level = MakeLevel({{.texture = texture, .lightmap = 0}},
                                         {"textures/test/plain", "textures/test/terrain"});
      level.lightmaps = {Bytes(128 * 128 * 3, c.light)};
      Load(level, terrain);
      for (const bool perFace : {false, true}) {
        vx::SetPerFaceRendering(perFace);
        ExpectNear(At(Draw(), 0.5f, 0.5f), c.r, c.g, c.b, 6);
      }
      vx::SetPerFaceRendering(false);
    }
  }
  vx::SetGamma(10.0f);
}

// A box sky with a cloud stage: the stage is drawn over the box, and the
// box's edges (here one in the middle of the view) show no seam.
TEST_F(RenderTest, BoxSkyShowsItsCloudStageOverTheBoxWithoutSeams) {
  WriteTexture("textures/test/red", {255, 0, 0, 255});
  for (const char* side : {"_rt", "_lf", "_ft", "_bk", "_up", "_dn"})
    WriteTexture(std::string("textures/test/box") + side, {0, 0, 200, 255});
  WriteTexture("textures/test/cloud", {255, 255, 255, 128});
  const std::string sky =
      "textures/test/sky\n{\nskyparms textures/test/box 512 -\nsurfaceparm sky\n"
      "{\nmap textures/test/cloud.tga\nblendfunc blend\nrgbGen identity\n}\n}\n";
  const auto level = MakeLevel({{.x = 400, .half = 2000, .texture = 1}},
                               {"textures/test/red", "textures/test/sky"});
  for (const bool clouds : {false, true}) {
    SCOPED_TRACE(clouds ? "with the cloud stage" : "the box alone");
    Load(level, clouds ? sky : "textures/test/sky\n{\nskyparms textures/test/box 512 -\n}\n");
    // Half white over (0, 0, 200): (127, 127, 227).
    const int r = clouds ? 127 : 0, b = clouds ? 227 : 200;
    const std::vector<uint8_t> pixels =
        Draw(-100.0f, 45.0f);  // the box's vertical edge at the centre
    for (const float fx : {0.3f, 0.45f, 0.5f, 0.55f, 0.7f})
      for (const float fy : {0.2f, 0.5f, 0.8f}) {
        SCOPED_TRACE("at " + std::to_string(fx) + ", " + std::to_string(fy));
        ExpectNear(At(pixels, fx, fy), r, r, b, 8);
      }
  }
}

// A portal shader's face in a level whose portal surface has no target is
// a mirror: it shows the wall behind the eye, which nothing else shows.
TEST_F(RenderTest, MirrorShowsWhatLiesBehindTheEye) {
  WriteTexture("textures/test/green", {0, 255, 0, 255});
  WriteTexture("textures/test/clear", {0, 0, 0, 0});
  LevelDescription level =
      MakeLevel({{.texture = 1}, {.x = -300, .half = 400, .texture = 0, .leaf = 2}},
                {"textures/test/green", "textures/test/mirror"});
  level.entities += "{\n\"classname\" \"misc_portal_surface\"\n\"origin\" \"200 0 0\"\n}\n";
  Load(level,
       "textures/test/mirror\n{\nportal\n{\nmap textures/test/clear.tga\n"
       "blendfunc GL_ONE GL_ONE_MINUS_SRC_ALPHA\ndepthWrite\n}\n}\n");
  for (const bool perFace : {false, true}) {
    SCOPED_TRACE(perFace ? "face by face" : "batched");
    vx::SetPerFaceRendering(perFace);
    const std::vector<uint8_t> pixels = Draw();
    ExpectNear(At(pixels, 0.5f, 0.5f), 0, 255, 0);
    ExpectNear(At(pixels, 0.05f, 0.5f), 0, 0, 0);  // beside the mirror: nothing
  }
  vx::SetPerFaceRendering(false);
  vx::SetDrawMirrors(false);
  ExpectNear(At(Draw(), 0.5f, 0.5f), 0, 0, 0);  // the face's own stage: clear
  vx::SetDrawMirrors(true);
}

// tcGen environment reflects the view about the face's normal: a wall seen
// head on shows the two halves of its image on the two sides of the view,
// the half that faces the other way on each.
TEST_F(RenderTest, EnvironmentMapReflectsTheViewAboutTheNormal) {
  WriteTexture("textures/test/halves", {255, 0, 0, 255}, {0, 0, 255, 255});
  Load(MakeLevel({{.half = 150, .texture = 0}}, {"textures/test/metal"}),
       "textures/test/metal\n{\n{\nmap textures/test/halves.tga\ntcGen environment\n"
       "rgbGen identity\n}\n}\n");
  for (const bool perFace : {false, true}) {
    SCOPED_TRACE(perFace ? "face by face" : "batched");
    vx::SetPerFaceRendering(perFace);
    const std::vector<uint8_t> pixels = Draw();
    ExpectNear(At(pixels, 0.25f, 0.5f), 0, 0, 255);
    ExpectNear(At(pixels, 0.75f, 0.5f), 255, 0, 0);
  }
  vx::SetPerFaceRendering(false);
}

// The batched drawing gives the picture of the face-by-face drawing for
// folded stages (lightmap x texture x detail; a texture mixed in by its
// alpha, a lightmap and a tinted additive glow over an opaque stage),
// animated coordinates, constant colours, environment mapping and a fog
// volume (its pass over opaque stages, a blended face fading in it).
TEST_F(RenderTest, BatchedDrawingMatchesFaceByFaceDrawing) {
  for (const int32_t bits : {0, 1}) {  // colours as they are, and the overbright lighting
    SCOPED_TRACE("overbright bits " + std::to_string(bits));
    vx::SetOverbrightBits(bits);
    vx::SetPerFaceRendering(false);
    LoadStageMix();
    const std::vector<uint8_t> batched = Draw();
    const int32_t facesBatched = vx::RenderCounters().facesDrawn;
    vx::SetPerFaceRendering(true);
    const std::vector<uint8_t> perFace = Draw();
    EXPECT_EQ(vx::RenderCounters().facesDrawn, facesBatched);
    size_t differing = 0;
    int largest = 0;
    for (size_t i = 0; i < batched.size(); ++i) {
      const int d = std::abs(int{batched[i]} - int{perFace[i]});
      largest = std::max(largest, d);
      differing += d > 3;
    }
    EXPECT_EQ(differing, 0u) << "largest difference " << largest;
    EXPECT_EQ(facesBatched, 6);
  }
}

// The state cache leaves out changes the driver already has; the picture
// and the HUD counters are those of every change going to the driver, in
// both the batched and the face-by-face drawing.
TEST_F(RenderTest, StateCacheDropsRedundantChangesWithTheSamePicture) {
  LoadStageMix();
  for (const bool perFace : {false, true}) {
    SCOPED_TRACE(perFace ? "face by face" : "batched");
    vx::SetPerFaceRendering(perFace);
    vx::ResetGLStateCache(false);
    const std::vector<uint8_t> direct = Draw();
    const int32_t faces = vx::RenderCounters().facesDrawn,
                  savedBinds = vx::RenderCounters().savedBindCalls;
    const int64_t directCalls = vx::GLStateCache().driverCalls;
    EXPECT_EQ(vx::GLStateCache().skippedCalls, 0);

    vx::ResetGLStateCache();
    const std::vector<uint8_t> cached = Draw();
    EXPECT_EQ(vx::RenderCounters().facesDrawn, faces);
    EXPECT_EQ(vx::RenderCounters().savedBindCalls, savedBinds);
    EXPECT_GT(vx::GLStateCache().skippedCalls, 0);
    EXPECT_EQ(vx::GLStateCache().driverCalls + vx::GLStateCache().skippedCalls, directCalls);
    EXPECT_EQ(vx::GLStateCache().scopeDepth, 0);
    EXPECT_EQ(vx::GLStateCache().known, 0u);  // nothing trusted after the pass
    size_t differing = 0;
    for (size_t i = 0; i < direct.size(); ++i) differing += direct[i] != cached[i];
    EXPECT_EQ(differing, 0u);
  }
}

// Folded stages (lightmap x texture x detail), animated coordinates,
// constant colours, environment mapping, a two-sided blended face and fog.
void RenderTest::LoadStageMix() {
  WriteTexture("textures/test/a", {200, 120, 60, 255}, {90, 160, 220, 255});
  WriteTexture("textures/test/b", {128, 200, 255, 255}, {255, 128, 64, 255});
  WriteTexture("textures/test/c", {255, 255, 255, 128}, {40, 80, 120, 255});
  LevelDescription level = MakeLevel(
      {{.x = 300, .half = 200, .texture = 0, .lightmap = 0},
       {.x = 200, .y = 60, .z = 30, .half = 28, .texture = 1, .lightmap = 0},
       {.x = 200, .y = 0, .z = 30, .half = 28, .texture = 2, .lightmap = 0, .effect = 0},
       {.x = 200, .y = -60, .z = 30, .half = 28, .texture = 3, .lightmap = 0},
       {.x = 200, .y = 0, .z = -40, .half = 28, .texture = 4, .lightmap = 0, .effect = 0},
       {.x = 200, .y = 60, .z = -40, .half = 28, .texture = 5, .lightmap = 0}},
      {"textures/test/wall", "textures/test/lit", "textures/test/moving", "textures/test/shine",
       "textures/test/glow", "textures/test/layered", "textures/test/fog"});
  AddFogVolume(level, 6, 150.0f);
  Load(
      level,
      "textures/test/lit\n{\n{\nmap $lightmap\n}\n{\nmap textures/test/a.tga\nblendfunc filter\n}\n"
      "{\nmap textures/test/b.tga\nblendfunc GL_DST_COLOR GL_SRC_COLOR\ntcmod scale 2 2\n}\n}\n"
      "textures/test/moving\n{\n{\nmap textures/test/b.tga\ntcmod scroll 0.3 0.1\ntcmod rotate 20\n"
      "rgbgen wave sin 0.5 0.25 0 1\n}\n{\nmap $lightmap\nblendfunc filter\n}\n}\n"
      "textures/test/shine\n{\n{\nmap textures/test/a.tga\n}\n{\nmap textures/test/c.tga\n"
      "tcgen environment\nblendfunc add\n}\n}\n"
      "textures/test/glow\n{\ncull none\n{\nmap textures/test/c.tga\nblendfunc blend\n}\n}\n"
      "textures/test/layered\n{\n{\nmap textures/test/a.tga\nrgbgen identity\n}\n"
      "{\nmap textures/test/c.tga\nblendfunc blend\ntcmod scale 2 1\n}\n{\nmap $lightmap\n"
      "blendfunc filter\n}\n{\nmap textures/test/b.tga\nblendfunc add\n"
      "rgbgen wave sin 0.5 0.25 0 1\n}\n}\n"
      "textures/test/fog\n{\nfogparms ( 0.2 0.3 0.4 ) 400\n}\n");
}

// ---- real data --------------------------------------------------------------------------------

TEST(RenderOpenArena, MakeOverviewWritesAPicture) {
  const fs::path data = "/usr/share/games/openarena/baseoa";
  if (!fs::exists(data / "pak0.pk3")) GTEST_SKIP() << "OpenArena's data is not installed";
  const fs::path folder =
      fs::temp_directory_path() / ("vexlar-overview-" + std::to_string(getpid()));
  fs::create_directories(folder / "Main");
  for (const auto& entry : fs::directory_iterator(data))
    if (entry.path().extension() == ".pk3")
      fs::create_symlink(entry.path(), folder / "Main" / entry.path().filename());
  fs::copy_file(VEXLAR_APP, folder / "vexlarapp");
  std::ofstream(folder / "Settings.ini") << "[Display]\nWidth=320\nHeight=240\nFullScreen=0\n";
  std::string output;
  vxtest::RunProgram(folder, "map oa_dm1\nmakeoverview\nquit\n", {}, output, 120);
  EXPECT_TRUE(fs::exists(folder / "ScreenShots" / "Main" / "oa_dm1_000.jpg")) << output;
  std::error_code ignored;
  fs::remove_all(folder, ignored);
}

}  // namespace
