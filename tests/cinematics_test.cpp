// Full-screen RoQ playback in the running engine: "playroq", the game's
// intro video, Escape, the end of a video, pausing, broken files, and
// OpenArena's own intro video read from its archive.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "engine/media/cinematics.h"
#include "engine/platform/platform.h"
#include "engine/shell/frame.h"
#include "engine/shell/game_state.h"
#include "engine/shell/gl_window.h"
#include "engine/shell/level_change.h"
#include "tests/engine_fixture.h"
#include "tests/roq_fixtures.h"

namespace vxtest {
namespace {

class CinematicsTest : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    WriteSettings();
    MakeGameFolder("Main");
  }

  // A 16x16 red video (Y 76, U 85, V 255 is pure red) in Main/video.
  void WriteRedVideo(const std::string& name, int pictures) const {
    WriteBytes(base / "Main" / "video" / name, SolidRoQ(76, 85, 255, pictures, 735));
  }

  // Runs frames, a few milliseconds apart, until `done` or two seconds.
  template <typename Done>
  bool FramesUntil(Done done) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    while (std::chrono::steady_clock::now() < end) {
      if (done()) return true;
      Frames(1);
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return done();
  }

  static int OpenCount() {
    int n = 0;
    for (const auto& video : vx::Cinematics) n += video ? 1 : 0;
    return n;
  }
};

TEST_F(CinematicsTest, PlayRoqShowsTheVideoOverTheWindowUntilEscape) {
  WriteRedVideo("red.roq", 300);
  ASSERT_TRUE(Start());
  Run("playroq red");
  for (const char* line : {"   --- Roq Header ---", "   FPS: 30", "   Width: 16", "   Height: 16"})
    EXPECT_TRUE(LogHas(line)) << line << "\n" << Log();
  ASSERT_EQ(OpenCount(), 1);
  EXPECT_TRUE(vx::FullScreenCinematicOpen());
  EXPECT_TRUE(vx::WorldActive);
  const vx::TRoQVideo& video = *vx::CinematicAt(0);
  ASSERT_TRUE(FramesUntil([&] { return video.decoder.FramesDecoded() > 3; }));
  EXPECT_TRUE(video.hasAudio);
  // The bottom half is clear of the console; the halved upload loses one bit.
  const std::vector<uint8_t> pixels = DrawAndReadPixels();
  EXPECT_TRUE(vx::CinematicDrawn);
  const Rgb c = PixelAt(pixels, vx::WindowWidth, vx::WindowWidth / 2, vx::WindowHeight / 4);
  EXPECT_NEAR(c.r, 254, 3);
  EXPECT_NEAR(c.g, 0, 3);
  EXPECT_NEAR(c.b, 0, 3);

  vx::KeyState[vx::kKeyEscape] = 1;
  Frames(1);
  EXPECT_EQ(vx::KeyState[vx::kKeyEscape], 0);
  EXPECT_TRUE(vx::Cinematics.empty());
  EXPECT_FALSE(vx::WorldActive);
}

TEST_F(CinematicsTest, IntroVideoPlaysAtStartAndClosesAtItsEnd) {
  WriteRedVideo("intro.roq", 6);
  WriteFile("Main/liblist.gam", "[Main]\nGame=Main\nIntroRoq=intro\n");
  ASSERT_TRUE(Start());
  EXPECT_TRUE(LogHas("   Loading Roq: " + vx::CinematicAt(0)->name)) << Log();
  EXPECT_TRUE(LogHas("   Width: 16"));
  EXPECT_TRUE(vx::WorldActive);
  // Six pictures at 30 per second: closed after about 0.2 s.
  EXPECT_TRUE(FramesUntil([] { return vx::Cinematics.empty(); }));
  EXPECT_FALSE(vx::WorldActive);
}

TEST_F(CinematicsTest, MissingAndBrokenVideosAreReportedAndLeaveNothingOpen) {
  WriteFile("Main/liblist.gam", "[Main]\nGame=Main\nIntroRoq=nothing\n");
  std::vector<uint8_t> noPictures = RoQHeader();
  std::vector<uint8_t> badMotion = RoQHeader();
  PutChunk(badMotion, 0x1011, 0, {0x00, 0x40, 0xF0});  // block 0: code 1 to x -7
  WriteBytes(base / "Main" / "video" / "zero.roq", RoQHeader(16, 16, 0));
  WriteBytes(base / "Main" / "video" / "empty.roq", noPictures);
  WriteBytes(base / "Main" / "video" / "motion.roq", badMotion);
  ASSERT_TRUE(Start());
  EXPECT_TRUE(LogHas("   Roq File Not Found"));
  EXPECT_TRUE(vx::Cinematics.empty());

  Run("playroq zero");
  EXPECT_NE(Log().find("zero.roq: frame rate is 0"), std::string::npos) << Log();
  EXPECT_TRUE(vx::Cinematics.empty());
  // A file without a picture ends for good instead of rewinding every frame.
  Run("playroq empty");
  EXPECT_TRUE(FramesUntil([] { return vx::Cinematics.empty(); }));
  EXPECT_NE(Log().find("empty.roq: no picture in the file"), std::string::npos) << Log();
  Run("playroq motion");
  EXPECT_TRUE(FramesUntil([] { return vx::Cinematics.empty(); }));
  EXPECT_NE(Log().find("motion.roq: motion vector"), std::string::npos) << Log();
  EXPECT_FALSE(vx::WorldActive);
}

TEST_F(CinematicsTest, PauseFreezesTheVideoAndOpeningTwiceGivesTheSameOne) {
  WriteRedVideo("red.roq", 300);
  ASSERT_TRUE(Start());
  Run("playroq red");
  const int32_t index = vx::OpenCinematic(vx::CinematicAt(0)->name, true);
  EXPECT_EQ(index, 0);
  ASSERT_TRUE(FramesUntil([] { return vx::CinematicAt(0)->decoder.FramesDecoded() > 2; }));
  vx::Paused = true;
  const double elapsed = vx::CinematicAt(0)->elapsed;
  const uint32_t decoded = vx::CinematicAt(0)->decoder.FramesDecoded();
  for (int i = 0; i < 10; ++i) {
    Frames(1);
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  EXPECT_EQ(vx::CinematicAt(0)->elapsed, elapsed);
  EXPECT_EQ(vx::CinematicAt(0)->decoder.FramesDecoded(), decoded);
  EXPECT_TRUE(vx::CinematicDrawn);  // still drawn while paused
  vx::Paused = false;
  // A level reset closes every video.
  vx::ResetLevelState();
  EXPECT_TRUE(vx::Cinematics.empty());
}

TEST_F(CinematicsTest, OpenArenasIntroVideoPlaysFromItsArchive) {
  if (!UseOpenArena()) GTEST_SKIP() << "OpenArena's data is not installed";
  ASSERT_TRUE(Start());
  Run("playroq idlogo");
  EXPECT_TRUE(LogHas("   Width: 512")) << Log();
  EXPECT_TRUE(LogHas("   Height: 512"));
  ASSERT_NE(vx::CinematicAt(0), nullptr);
  EXPECT_TRUE(FramesUntil([] { return vx::CinematicAt(0)->decoder.FramesDecoded() > 3; }));
  EXPECT_EQ(vx::LastAudioKind, 2);
}

}  // namespace
}  // namespace vxtest
