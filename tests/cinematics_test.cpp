// Full-screen RoQ playback in the running engine: "playroq", the game's
// intro video, Escape, the end of a video, pausing, broken files, and
// OpenArena's own intro video read from its archive.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <thread>

#include "engine/media/cinematics.h"
#include "engine/media/sound_engine.h"
#include "engine/platform/audio_device.h"
#include "engine/platform/hires_timer.h"
#include "engine/world/world_state.h"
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

  // Runs frames until `done` or two seconds.
  template <typename Done>
  bool FramesUntil(Done done) {
    return StepUntil(done, [this] { Frames(1); });
  }

  static int OpenCount() {
    int n = 0;
    for (const auto& video : vx::Cinematics()) n += video ? 1 : 0;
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
  EXPECT_TRUE(vx::World().worldActive);
  const vx::TRoQVideo& video = *vx::CinematicAt(0);
  ASSERT_TRUE(FramesUntil([&] { return video.decoder.FramesDecoded() > 3; }));
  EXPECT_TRUE(video.hasAudio);
  // The bottom half is clear of the console; the halved upload loses one bit.
  const std::vector<uint8_t> pixels = DrawAndReadPixels();
  EXPECT_TRUE(vx::CinematicFrame().drawn);
  const Rgb c =
      PixelAt(pixels, vx::Window().width, vx::Window().width / 2, vx::Window().height / 4);
  EXPECT_NEAR(c.r, 254, 3);
  EXPECT_NEAR(c.g, 0, 3);
  EXPECT_NEAR(c.b, 0, 3);

  vx::SetKeyDown(vx::kKeyEscape, true);
  Frames(1);
  EXPECT_EQ(vx::Window().keyState[vx::kKeyEscape], 0);
  EXPECT_TRUE(vx::Cinematics().empty());
  EXPECT_FALSE(vx::World().worldActive);
}

TEST_F(CinematicsTest, IntroVideoPlaysAtStartAndClosesAtItsEnd) {
  WriteRedVideo("intro.roq", 6);
  WriteFile("Main/liblist.gam", "[Main]\nGame=Main\nIntroRoq=intro\n");
  ASSERT_TRUE(Start());
  EXPECT_TRUE(LogHas("   Loading Roq: " + vx::CinematicAt(0)->name)) << Log();
  EXPECT_TRUE(LogHas("   Width: 16"));
  EXPECT_TRUE(vx::World().worldActive);
  // Six pictures at 30 per second: closed after about 0.2 s.
  EXPECT_TRUE(FramesUntil([] { return vx::Cinematics().empty(); }));
  EXPECT_FALSE(vx::World().worldActive);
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
  EXPECT_TRUE(vx::Cinematics().empty());

  Run("playroq zero");
  EXPECT_NE(Log().find("zero.roq: frame rate is 0"), std::string::npos) << Log();
  EXPECT_TRUE(vx::Cinematics().empty());
  // A file without a picture ends for good instead of rewinding every frame.
  Run("playroq empty");
  EXPECT_TRUE(FramesUntil([] { return vx::Cinematics().empty(); }));
  EXPECT_NE(Log().find("empty.roq: no picture in the file"), std::string::npos) << Log();
  Run("playroq motion");
  EXPECT_TRUE(FramesUntil([] { return vx::Cinematics().empty(); }));
  EXPECT_NE(Log().find("motion.roq: motion vector"), std::string::npos) << Log();
  EXPECT_FALSE(vx::World().worldActive);
}

TEST_F(CinematicsTest, PauseFreezesTheVideoAndOpeningTwiceGivesTheSameOne) {
  WriteRedVideo("red.roq", 300);
  ASSERT_TRUE(Start());
  Run("playroq red");
  const int32_t index = vx::OpenCinematic(vx::CinematicAt(0)->name, true);
  EXPECT_EQ(index, 0);
  ASSERT_TRUE(FramesUntil([] { return vx::CinematicAt(0)->decoder.FramesDecoded() > 2; }));
  vx::SetPaused(true);
  const double elapsed = vx::CinematicAt(0)->elapsed;
  const uint32_t decoded = vx::CinematicAt(0)->decoder.FramesDecoded();
  for (int i = 0; i < 10; ++i) {
    Frames(1);
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  EXPECT_EQ(vx::CinematicAt(0)->elapsed, elapsed);
  EXPECT_EQ(vx::CinematicAt(0)->decoder.FramesDecoded(), decoded);
  EXPECT_TRUE(vx::CinematicFrame().drawn);  // still drawn while paused
  vx::SetPaused(false);
  // A level reset closes every video.
  vx::ResetLevelState();
  EXPECT_TRUE(vx::Cinematics().empty());
}

TEST_F(CinematicsTest, OpenArenasIntroVideoPlaysFromItsArchive) {
  if (!UseOpenArena()) GTEST_SKIP() << "OpenArena's data is not installed";
  ASSERT_TRUE(Start());
  Run("playroq idlogo");
  EXPECT_TRUE(LogHas("   Width: 512")) << Log();
  EXPECT_TRUE(LogHas("   Height: 512"));
  ASSERT_NE(vx::CinematicAt(0), nullptr);
  EXPECT_TRUE(FramesUntil([] { return vx::CinematicAt(0)->decoder.FramesDecoded() > 3; }));
  EXPECT_EQ(vx::LastAudioKind(), 2);
}

// ---- sound ------------------------------------------------------------------------------

// A video's sound as it comes out of the mix: the video plays frame by frame
// at its own rate with OpenAL Soft's loopback device rendering each frame's
// share, and the output is compared with ffmpeg's decode of the same file.
// The mix runs at 44100 Hz, twice the stream's rate, so the reference is
// interpolated to it and the output's lag is found first.
class CinematicSound : public ::testing::Test {
 protected:
  static constexpr int kMixFramesPerPicture = 44100 / 30;

  void SetUp() override {
    vx::StartSoundEngine(vx::TSoundOptions{"", true});
    ASSERT_TRUE(vx::SoundEngine()->Initialised());
    savedTimer = vx::ReplaceTimer(std::make_unique<vx::THiResTimer>());
    vx::SetPaused(false);
  }
  void TearDown() override {
    vx::ClearCinematics();
    vx::StopSoundEngine();
    vx::ReplaceTimer(std::move(savedTimer));
  }

  // One engine frame of 1/30 s: the videos advance, the sound engine's
  // step, and that frame's share of the mix appended to `mix`.
  void Frame(std::vector<int16_t>& mix) {
    // A hair over 1/30 s: steps of exactly 1/30 s add up to just under a
    // whole picture now and then, and such a frame decodes no picture.
    vx::Timer()->frameTime = 1.0 / 30.0 + 1e-9;
    vx::DrawCinematics();
    vx::TSoundFrame frame;
    frame.fxVolume = 255;
    vx::SoundEngine()->UpdateSound(frame);
    std::vector<int16_t> pcm;
    ASSERT_TRUE(vx::audio::RenderLoopback(pcm, kMixFramesPerPicture));
    mix.insert(mix.end(), pcm.begin(), pcm.end());
  }

  std::unique_ptr<vx::THiResTimer> savedTimer;
};

// `reference` (stereo at 22050 Hz) at 44100 Hz, each new frame halfway
// between its neighbours.
std::vector<double> Doubled(const std::vector<int16_t>& reference) {
  const size_t frames = reference.size() / 2;
  std::vector<double> out(frames * 4, 0.0);
  for (size_t f = 0; f < frames; ++f)
    for (size_t c = 0; c < 2; ++c) {
      const double a = reference[2 * f + c];
      const double b = f + 1 < frames ? reference[2 * f + 2 + c] : a;
      out[4 * f + c] = a;
      out[4 * f + 2 + c] = (a + b) / 2.0;
    }
  return out;
}

TEST_F(CinematicSound, TheMixPlaysWhatFfmpegDecodesAndStopsWhenTheVideoCloses) {
  const std::filesystem::path file = RoQFixture("stereo");
  std::vector<uint8_t> rgb;
  std::vector<int16_t> reference;
  if (file.empty() || !FfmpegDecode(file, rgb, reference)) GTEST_SKIP() << "ffmpeg is missing";
  const int32_t index = vx::OpenCinematic(file.string(), false);
  vx::TRoQVideo* video = vx::CinematicAt(index);
  ASSERT_NE(video, nullptr);
  video->playing = 1;
  video->keepOpen = false;  // closes at its end
  ASSERT_TRUE(vx::StartCinematicSound(*video, false));
  const int32_t channel = video->channel;
  const int32_t sample = video->sample;

  std::vector<int16_t> mix;
  for (int i = 0; i < 120 && vx::CinematicAt(index); ++i) Frame(mix);
  // No gap: once the sound has started, no frame's share of the mix is
  // silent until the sound runs out.
  const size_t frames = mix.size() / 2;
  size_t start = 0;
  while (start < frames && std::abs(mix[2 * start]) < 100) ++start;
  for (size_t block = start; block + 6 * kMixFramesPerPicture < start + 2 * 33075;
       block += kMixFramesPerPicture) {
    double level = 0;
    for (size_t f = block; f < block + kMixFramesPerPicture; ++f)
      level = std::max(level, std::abs(double(mix[2 * f])));
    EXPECT_GT(level, 1000.0) << "silent frame at " << block;
  }
  ASSERT_EQ(vx::CinematicAt(index), nullptr) << "the video did not end";
  // Closed: its channel stopped and its sample's data freed.
  EXPECT_FALSE(vx::SoundEngine()->IsPlaying(channel));
  EXPECT_EQ(vx::SoundEngine()->SampleLength(sample), 0);
  const size_t heard = mix.size();
  for (int i = 0; i < 5; ++i) Frame(mix);
  double after = 0;
  for (size_t i = heard + 2 * 441; i < mix.size(); ++i)
    after = std::max(after, std::abs(double(mix[i])));
  EXPECT_LT(after, 30.0);

  // The lag: where the mix matches a stretch of the reference best.
  const std::vector<double> expected = Doubled(reference);
  const size_t mixFrames = mix.size() / 2, expectedFrames = expected.size() / 2;
  auto difference = [&](size_t lag, size_t from, size_t count, size_t c) {
    double sum = 0;
    for (size_t f = from; f < from + count; ++f) {
      const double d = mix[2 * (f + lag) + c] - expected[2 * f + c];
      sum += d * d;
    }
    return sum;
  };
  size_t lag = 0;
  double best = -1;
  for (size_t l = 0; l < 8820 && 8000 + l + 2000 < mixFrames; ++l) {
    const double d = difference(l, 8000, 2000, 0);
    if (best < 0 || d < best) best = d, lag = l;
  }
  // Heard within three frames: the stream waits for two pictures' sound,
  // and the mixer starts a source at its next frame.
  EXPECT_LT(lag, static_cast<size_t>(3 * kMixFramesPerPicture));
  // The first 1.2 s (the last pictures' sound is cut when the video closes):
  // within a few percent of the signal on each side, the resampler's error.
  const size_t from = 200,
               count = std::min<size_t>(52920, std::min(expectedFrames, mixFrames - lag) - from);
  for (size_t c = 0; c < 2; ++c) {
    double signal = 0;
    for (size_t f = from; f < from + count; ++f)
      signal += expected[2 * f + c] * expected[2 * f + c];
    const double ratio = std::sqrt(difference(lag, from, count, c) / signal);
    EXPECT_LT(ratio, 0.03) << "side " << c << ", lag " << lag << " frames";
  }
}

}  // namespace
}  // namespace vxtest
