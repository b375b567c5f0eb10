// Models, particles and the model viewer drawn by a headless engine, checked
// by pixels: MD3 surfaces with their plain texture, their shader and in
// simple mode; a lit 3DS model; additive particles (twice as bright when the
// image is also a shader); the viewer's floor grid; and the console commands
// that add and remove them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/common/cvars.h"
#include "engine/effects/models.h"
#include "engine/effects/models_local.h"
#include "engine/effects/particles.h"
#include "engine/effects/particles_draw.h"
#include "engine/materials/shader_manager.h"
#include "engine/platform/gl_api.h"
#include "engine/platform/window_state.h"
#include "engine/shell/game_state.h"
#include "engine/world/camera.h"
#include "engine/world/world_state.h"
#include "tests/engine_fixture.h"
#include "tests/image_fixtures.h"
#include "tests/md3_writer.h"
#include "tests/model_3ds_writer.h"

namespace {

using imgtest::Rgba;

// The model viewer's orbit centre: with pitch and yaw 0 the world point
// (0, 40, 0) is at the middle of the window, 90 units ahead.
const vx::Vec3 kCentre{0.0f, 40.0f, 0.0f};

// The engine runs without a level and in viewer mode, so the viewer's fixed camera decides what
// lies at the window's centre. Tests put one object at kCentre, draw, and judge the middle pixel
// against a black background.
class EffectsRenderTest : public vxtest::EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    WriteFile("Settings.ini", "[Display]\nWidth=160\nHeight=120\nFullScreen=0\nGamma=1\n");
    WriteTexture("models/x/skin", {255, 0, 0, 255});
    WriteTexture("models/x/glow", {0, 255, 0, 255});
    WriteTexture("textures/particle/plain", {100, 100, 100, 255});
    WriteTexture("textures/particle/white", {100, 100, 100, 255});
    // The skin's shader draws the green image in place of the red one. The plain and white
    // particle images are the same grey, but only white is also a shader name, so a difference in
    // brightness between them comes from the shader alone.
    WriteFile(
        "Main/scripts/effects.shader",
        "models/x/skin\n{\n{\nmap models/x/glow.tga\n}\n}\n"
        "textures/particle/white\n{\n{\nmap textures/particle/white.tga\nblendfunc add\n}\n}\n");
    // Textures, scripts and settings are on disk before the engine starts. When this ASSERT fails,
    // GoogleTest skips the test body but still runs TearDown.
    ASSERT_TRUE(Start());
    vx::gl::glClearColor(0, 0, 0, 1);  // black behind everything drawn here
    vx::Camera()->ViewerMode = true;
    vx::Camera()->ViewerPitch = vx::Camera()->ViewerYaw = 0;
  }
  void TearDown() override {
    // These lists are engine-wide. Entries left over would shift the indexes and sizes the next
    // test expects, so they are emptied before the base class tears down.
    vx::ClearMD3Models();
    vx::Clear3DSModels();
    vx::ClearParticleSystems();
    vx::ClearParticleSystems2();
    EngineTest::TearDown();
  }

  void WriteTexture(const std::string& name, const Rgba& colour) const {
    const auto tga =
        imgtest::MakeTGA(imgtest::TGASpec{2, 32, 8, 8}, [&](uint32_t, uint32_t) { return colour; });
    WriteFile("Main/" + name + ".tga", std::string(tga.begin(), tga.end()));
  }
  // The name is relative to the base folder, so callers add "Main/" themselves, unlike with
  // WriteTexture.
  void WriteBytes(const std::string& name, const std::vector<uint8_t>& bytes) const {
    WriteFile(name, std::string(bytes.begin(), bytes.end()));
  }

  vxtest::Rgb Centre() {
    // Tests add, enable and remove objects directly, so the flag that tells whether there is a
    // world to draw is brought up to date before each picture.
    vx::UpdateWorldActive();
    const std::vector<uint8_t> pixels = DrawAndReadPixels();
    return PixelAt(pixels, vx::Window().width, vx::Window().width / 2, vx::Window().height / 2);
  }

  // Writes a square of half-size 10, adds it and places it at the window's centre. The result
  // refers into the engine's model list, so do not keep it across further additions or a clear.
  vx::TMD3& AddSquare(const std::string& shader) {
    WriteBytes("Main/models/x/square.md3", md3test::WriteMD3(md3test::Square(10.0f, shader)));
    const int32_t index = vx::AddMD3Model(base.string() + "/Main/models/x/square.md3");
    // The ASSERT macros return without a value and cannot be used in a function that returns a
    // reference.
    EXPECT_GE(index, 0);
    vx::TMD3& instance = vx::EditModels().md3[static_cast<size_t>(index)];
    instance.Position = kCentre;
    instance.Enabled = true;
    return instance;
  }

  // A first-kind system at the centre with one live particle of colour
  // (0, 0, 0.4) and half-size 10 that neither moves nor fades.
  void AddParticle(const std::string& image) {
    WriteFile("Main/p.particles", "[Misc]\nTexture=" + image +
                                      "\nAmount=1\nSize=10\n[Life]\nLifeTime=1\n"
                                      "[Colours]\nSBlue=0.4\nEBlue=0.4\n");
    const int32_t system = vx::CreateParticleSystem(base.string() + "/Main/p.particles", 250);
    vx::TParticleSystem& s = vx::Particles.systems[static_cast<size_t>(system)];
    s.Position = {kCentre.x, kCentre.y, kCentre.z};
    // The fixed seed makes the random spawn repeat from run to run. One call may leave the
    // particle dead, so spawning is repeated until it lives.
    vx::Particles.random.Seed(5);
    while (!s.Particles[0].Alive) vx::SpawnParticle(s, s.Particles[0]);
  }
};

TEST_F(EffectsRenderTest, MD3DrawsWithItsShaderItsTextureOrNothing) {
  vx::TMD3& square = AddSquare("models/x/skin.tga");
  // Adding the model only requests its shader; it has to be loaded before the first picture for
  // the green image to appear.
  vx::LevelShaders()->LoadRequestedShaders();
  const vxtest::Rgb shaded = Centre();
  EXPECT_GT(shaded.g, 200);  // the shader's stage image
  EXPECT_LT(shaded.r, 50);

  vx::Cvars().SetVariable("Cg_SimpleRender", "1");
  const vxtest::Rgb simple = Centre();
  EXPECT_GT(simple.r, 200);  // the plain texture beside the skin name
  EXPECT_LT(simple.g, 50);
  // The shader is switched back on, as the checks that follow look for its green.
  vx::Cvars().SetVariable("Cg_SimpleRender", "0");

  square.Rotation = {0, 180, 0};  // the back side is culled
  EXPECT_LT(Centre().g, 50);
  // The rotation is undone first, so that the missing green in the next check can come only from
  // the Enabled flag.
  square.Rotation = {};
  square.Enabled = false;
  EXPECT_LT(Centre().g, 50);
}

TEST_F(EffectsRenderTest, MD3FramesBlend) {
  md3test::Model moving = md3test::Square(10.0f, "models/x/skin.tga");
  moving.frameCount = 2;
  moving.surfaces[0].frames.push_back(moving.surfaces[0].frames[0]);
  // The second frame is the first moved 40 units along x. With half-size 10, a full blend covers x
  // from 30 to 50 and leaves the centre free, while a blend of 0.2 moves it by 8, covering -2 to
  // 18 and so still the centre.
  for (md3test::Vertex& v : moving.surfaces[0].frames[1]) v.position[0] += 40.0f;
  WriteBytes("Main/models/x/moving.md3", md3test::WriteMD3(moving));
  const int32_t index = vx::AddMD3Model(base.string() + "/Main/models/x/moving.md3");
  ASSERT_GE(index, 0);
  vx::LevelShaders()->LoadRequestedShaders();
  vx::TMD3& instance = vx::EditModels().md3[static_cast<size_t>(index)];
  instance.Position = kCentre;
  instance.Enabled = true;
  EXPECT_GT(Centre().g, 200);
  instance.Model.NextFrame = 1;
  instance.Model.BlendFraction = 1.0f;  // moved 40 units aside
  EXPECT_LT(Centre().g, 50);
  instance.Model.BlendFraction = 0.2f;  // 8 units: the centre is still covered
  EXPECT_GT(Centre().g, 200);
}

// Instances of one file share its contents (500 misc_model of one MD3 held
// 500 copies); each keeps its own frames.
TEST_F(EffectsRenderTest, MD3InstancesOfOneFileShareItsData) {
  WriteBytes("Main/models/x/square.md3",
             md3test::WriteMD3(md3test::Square(10.0f, "models/x/skin")));
  const std::string path = base.string() + "/Main/models/x/square.md3";
  // The returned index equals i, so repeating a path still appends a new instance; only the file's
  // contents are shared.
  for (int i = 0; i < 50; ++i) ASSERT_EQ(vx::AddMD3Model(path), i);
  EXPECT_EQ(vx::EditModels().md3Files.size(), 1u);
  for (const vx::TMD3& instance : vx::EditModels().md3)
    EXPECT_EQ(instance.Model.Data, vx::EditModels().md3[0].Model.Data);
  // The blend frames belong to the instance, so changing one must not show in another although
  // their data is the same.
  vx::EditModels().md3[1].Model.NextFrame = 1;
  EXPECT_EQ(vx::EditModels().md3[0].Model.NextFrame, 0);
  vx::ClearMD3Models();
  // Clearing the instances also empties the list of shared files.
  EXPECT_TRUE(vx::EditModels().md3Files.empty());
}

TEST_F(EffectsRenderTest, ThreeDSDrawsLitWithItsDiffuseColour) {
  WriteBytes("Main/models/box.3ds",
             tdstest::Write(tdstest::Describe(tdstest::Square(10.0f, {255, 0, 0}))));
  const int32_t index = vx::Add3DSModel(base.string() + "/Main/models/box.3ds");
  vx::T3DSEntry& entry = vx::EditModels().models3ds[static_cast<size_t>(index)];
  entry.Position = kCentre;
  entry.RotationX = 90;  // the file's +z (the engine's +y) turned towards the viewer
  entry.Enabled = true;
  const vxtest::Rgb lit = Centre();
  // The red limit is well below 255 because lighting scales the material's colour.
  EXPECT_GT(lit.r, 150);
  EXPECT_LT(lit.g, 30);
  entry.Enabled = false;
  EXPECT_LT(Centre().r, 30);
}

// Objects of one material share its texture; a texture map named outside
// the model's folder is never opened.
TEST_F(EffectsRenderTest, ThreeDSTextureMapsAreSharedAndStayInTheGameFolders) {
  WriteTexture("models/paint", Rgba{0, 255, 0, 255});
  WriteFile("outside/x.tga", "not to be read");
  tdstest::Model shared = tdstest::Square(10.0f, {255, 0, 0});
  // The file on disk is named in lower case, so the match has to ignore case. The 20 copies give
  // 21 objects that use one material.
  shared.materials[0].mapFile = "PAINT.tga";
  for (int i = 0; i < 20; ++i) shared.objects.push_back(shared.objects[0]);
  WriteBytes("Main/models/shared.3ds", tdstest::Write(tdstest::Describe(shared)));
  // Only the difference is compared, since textures loaded before this point are already in the
  // counter.
  const int32_t before = vx::TextureState().loadCount;
  const int32_t index = vx::Add3DSModel(base.string() + "/Main/models/shared.3ds");
  EXPECT_EQ(vx::TextureState().loadCount, before + 1);
  const vx::T3DSEntry& entry = vx::EditModels().models3ds[static_cast<size_t>(index)];
  ASSERT_EQ(entry.Objects.size(), 21u);
  for (const vx::T3DSObject& object : entry.Objects) {
    EXPECT_TRUE(object.HasTexture);
    EXPECT_EQ(object.Texture, entry.Objects[0].Texture);
  }

  // The two relative names lead from Main/models up to the outside folder written above. That file
  // exists, so a missing texture shows the name was refused and not merely not found. Both slash
  // styles and an absolute path are tried.
  for (const char* name : {"../../outside/x.tga", "..\\..\\outside\\x.tga", "/etc/passwd"}) {
    tdstest::Model escaping = tdstest::Square(10.0f, {255, 0, 0});
    escaping.materials[0].mapFile = name;
    WriteBytes("Main/models/escaping.3ds", tdstest::Write(tdstest::Describe(escaping)));
    const int32_t loads = vx::TextureState().loadCount;
    const int32_t at = vx::Add3DSModel(base.string() + "/Main/models/escaping.3ds");
    EXPECT_EQ(vx::TextureState().loadCount, loads) << name;
    // Only the texture is refused; the model itself is still added, with its object left
    // untextured.
    EXPECT_FALSE(vx::EditModels().models3ds[static_cast<size_t>(at)].Objects.at(0).HasTexture)
        << name;
    EXPECT_NE(Log().find(std::string("texture map ") + name + " is outside the game folders"),
              std::string::npos)
        << name;
  }
}

TEST_F(EffectsRenderTest, ParticlesAddUpAndShaderImagesDrawTwice) {
  AddParticle("textures/particle/plain.tga");
  EXPECT_FALSE(vx::Particles.systems[0].HasShader);
  // Particles are added to the black background, so the pixel shows their own blue: 0.4 of 100 is
  // 40. The image that is also a shader is drawn twice, and the same particle reaches 80.
  EXPECT_NEAR(Centre().b, 40, 6);  // 0.4 × the image's 100
  // The first system has to go, since its light would add to the next picture and the checks look
  // at index 0.
  vx::ClearParticleSystems();
  AddParticle("textures/particle/white.tga");  // also the name of a shader
  EXPECT_TRUE(vx::Particles.systems[0].HasShader);
  EXPECT_NEAR(Centre().b, 80, 8);
  vx::Cvars().SetVariable("Cg_DrawParticles", "0");
  EXPECT_LT(Centre().b, 5);
  vx::Cvars().SetVariable("Cg_DrawParticles", "1");
}

TEST_F(EffectsRenderTest, ViewerGridIsDrawnOnlyInTheViewer) {
  AddParticle("textures/particle/plain.tga");
  vx::Particles.systems[0].Particles[0].Life = 0;  // nothing but the grid
  vx::Camera()->ViewerPitch = 30;
  // Counts pixels of three equal channels between 61 and 94, three bytes to a pixel. The black
  // background is below that range, so what is counted is the grid.
  const auto greyPixels = [&] {
    vx::UpdateWorldActive();
    const std::vector<uint8_t> pixels = DrawAndReadPixels();
    int count = 0;
    for (size_t i = 0; i + 2 < pixels.size(); i += 3)
      count += pixels[i] > 60 && pixels[i] < 95 && pixels[i] == pixels[i + 1] &&
               pixels[i] == pixels[i + 2];
    return count;
  };
  EXPECT_GT(greyPixels(), 300);
  vx::Camera()->ViewerMode = false;
  EXPECT_EQ(greyPixels(), 0);
}

TEST_F(EffectsRenderTest, CommandsAddAndDestroy) {
  WriteBytes("Main/models/x/square.md3", md3test::WriteMD3(md3test::Square(10.0f, "a")));
  // A version of 4 only draws a message: the step below expects both the log text and one loaded
  // model.
  tdstest::Model newer = tdstest::Square(1.0f, {1, 2, 3});
  newer.version = 4;
  WriteBytes("Main/models/newer.3ds", tdstest::Write(tdstest::Describe(newer)));
  WriteFile("Main/scripts/particles/fire.particles", "[Misc]\nAmount=7\n");
  // Switched off here so that the check at the end shows the commands themselves turn the viewer
  // on.
  vx::Camera()->ViewerMode = false;
  struct Step {
    const char* line;
    const char* logLine;  // "" when the command prints nothing
    size_t md3, models3ds, particles;
  };
  // The steps build on each other, and each row gives the complete counts after its command.
  // Opening the viewer resets the level, so "add3ds newer" drops the MD3 model added earlier, and
  // "addparticles fire" drops the 3DS model. Names come without folder and extension, which the
  // commands add.
  const Step steps[] = {
      {"addmd3", "   Usage AddMD3 <MD3 Filename> ", 0, 0, 0},
      {"addmd3 nothing", "   File nothing.md3 Not Found", 0, 0, 0},
      {"addmd3 x/square", "", 1, 0, 0},
      {"add3ds", "   Usage Add3ds <3ds Filename> ", 1, 0, 0},
      {"add3ds newer", "Unsupported file version. (", 0, 1, 0},  // the viewer resets the level
      {"addparticles", "   Usage: AddParticles <Name>", 0, 1, 0},
      {"addparticles smoke", "   Error: Particle File smoke.particles Not Found", 0, 1, 0},
      {"addparticles fire", "", 0, 0, 1},
      {"destroyparticles", "   Active particle systems destroyed", 0, 0, 0},
      {"addmd3 x/square", "", 1, 0, 0},
      {"destroymd3", "   Active MD3 Models destroyed", 0, 0, 0},
      {"destroy3ds", "   Active 3DS Models destroyed", 0, 0, 0},
  };
  for (const Step& step : steps) {
    Run(step.line);
    if (*step.logLine) {
      // The whole log is searched and not just its newest line, so each text in the table must be
      // one that no earlier step prints.
      EXPECT_NE(Log().find(step.logLine), std::string::npos) << step.line;
    }
    EXPECT_EQ(vx::EditModels().md3.size(), step.md3) << step.line;
    EXPECT_EQ(vx::EditModels().models3ds.size(), step.models3ds) << step.line;
    EXPECT_EQ(vx::Particles.systems.size(), step.particles) << step.line;
  }
  EXPECT_TRUE(vx::Camera()->ViewerMode);
  // The last step removed the only remaining object: the viewer stays on, but with nothing in it
  // the world is not active. Adding a particle system makes it active again.
  EXPECT_FALSE(vx::World().worldActive);
  Run("addparticles fire");
  EXPECT_EQ(vx::Particles.systems[0].Count, 7);
  EXPECT_TRUE(vx::Particles.systems[0].Active);
  EXPECT_TRUE(vx::World().worldActive);
}

}  // namespace
