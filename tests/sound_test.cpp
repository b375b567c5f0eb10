// The sound engine rendered through OpenAL Soft's loopback device: what the
// mix holds after each operation, real OpenArena sounds and music from the
// pk3s, broken files, no device, and the "setmusic" command in the real
// program with OpenAL's wave-file output.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <thread>

#include "engine/media/sound_engine.h"
#include "engine/platform/audio_device.h"
#include "engine/platform/file_lookup.h"
#include "engine/platform/game_fs.h"
#include "tests/engine_fixture.h"
#include "tests/wav_fixture.h"

extern char** environ;

namespace {

namespace stdfs = std::filesystem;
using vx::TSoundEngine;
using vx::Vec3;

constexpr int kRate = wavtest::kRate;
const std::string kOpenArena = "/usr/share/games/openarena/baseoa";

// ---- fixtures ------------------------------------------------------------------

using wavtest::ToneWav;

struct Levels {
  double left = 0, right = 0;
};

// Root-mean-square level of each side of `frames` rendered frames.
Levels Render(int frames) {
  std::vector<int16_t> pcm;
  EXPECT_TRUE(vx::audio::RenderLoopback(pcm, frames));
  Levels l;
  for (int i = 0; i < frames; ++i) {
    l.left += double(pcm[2 * i]) * pcm[2 * i];
    l.right += double(pcm[2 * i + 1]) * pcm[2 * i + 1];
  }
  l.left = std::sqrt(l.left / std::max(frames, 1));
  l.right = std::sqrt(l.right / std::max(frames, 1));
  return l;
}

// Levels are measured a little after a change: OpenAL Soft fades voices in
// and out over a few milliseconds to avoid clicks.
constexpr double kSilent = 30.0;  // RMS below this counts as silence
constexpr double kAudible = 500.0;

class SoundLoopback : public ::testing::Test {
 protected:
  void SetUp() override {
    engine = std::make_unique<TSoundEngine>(vx::TSoundOptions{"", true});
    ASSERT_TRUE(engine->Initialised());
  }
  void TearDown() override { engine.reset(); }

  int32_t Load(const std::vector<uint8_t>& bytes, bool loop = false, bool positioned = false) {
    return engine->LoadSampleFromMemory(-1, "test.wav", bytes, loop, positioned);
  }
  void Update(const vx::TSoundFrame& frame = {}) { engine->UpdateSound(frame); }

  std::unique_ptr<TSoundEngine> engine;
};

// ---- playing -----------------------------------------------------------------------

TEST_F(SoundLoopback, ASoundStartsPausedAndPlaysOnItsChannelAfterTheUpdate) {
  const int32_t sample = Load(ToneWav(1.0));
  ASSERT_EQ(sample, 0);
  const int32_t first = engine->Play(-1, sample, Vec3{}, false);
  const int32_t second = engine->Play(-1, sample, Vec3{}, false);
  EXPECT_EQ(first, 0);
  EXPECT_EQ(second, 1);
  engine->Stop(second);
  EXPECT_LT(Render(2048).left, kSilent);  // started paused
  EXPECT_TRUE(engine->IsPlaying(first));

  Update();
  const Levels playing = Render(4410);
  EXPECT_GT(playing.left, kAudible);
  EXPECT_NEAR(playing.left, playing.right, playing.left * 0.05);  // not positioned: centred
  EXPECT_GT(engine->PlayPosition(first), 4000);
  EXPECT_FALSE(engine->IsPlaying(second));
  // Reusing a valid channel keeps the table as it is.
  EXPECT_EQ(engine->Play(first, sample, Vec3{}, false), first);
  EXPECT_EQ(engine->Channels().size(), 2u);
}

TEST_F(SoundLoopback, APositionedSoundIsLouderOnTheListenersSide) {
  struct Case {
    Vec3 source, forward;
    bool rightLouder;
  };
  // y up: facing −z, +x is on the right; facing +x, +z is on the right.
  const Case cases[] = {{{100, 0, 0}, {0, 0, -1}, true},
                        {{-100, 0, 0}, {0, 0, -1}, false},
                        {{0, 0, 100}, {1, 0, 0}, true},
                        {{0, 0, -100}, {1, 0, 0}, false}};
  const int32_t sample = Load(ToneWav(1.0), true, true);
  for (const Case& c : cases) {
    const int32_t channel = engine->Play(0, sample, c.source, true);
    vx::TSoundFrame frame;
    frame.forward = c.forward;
    Update(frame);
    Render(1024);  // let the panning settle
    const Levels l = Render(4096);
    const double louder = c.rightLouder ? l.right : l.left;
    const double softer = c.rightLouder ? l.left : l.right;
    EXPECT_GT(louder, 1.5 * softer) << c.source.x << "," << c.source.z;
    EXPECT_GT(louder, kAudible);
    engine->Stop(channel);
  }
}

TEST(SoundVolume, FallsWithDistanceAndRoundsHalvesToEven) {
  struct Case {
    float distance;
    uint8_t fx;
    int32_t volume;
  };
  const Case cases[] = {{0, 200, 200},  {400, 200, 121}, {1025, 200, 0},
                        {1024, 255, 0}, {2, 255, 255},   {6, 255, 253},
                        {10, 255, 253}, {1019, 200, 0},  {1000, 255, 5}};
  for (const Case& c : cases)
    EXPECT_EQ(vx::PositionedVolume(c.distance, c.fx), c.volume) << c.distance;
}

TEST_F(SoundLoopback, MusicVolumeAndEffectsVolumeEachReachOnlyTheirChannels) {
  // Music in the left ear, an effect in the right.
  const int32_t music = Load(ToneWav(1.0, 2, 0), true);
  const int32_t effect = Load(ToneWav(1.0, 2, 1), true);
  engine->MusicChannel = engine->Play(-1, music, Vec3{}, false);
  engine->Play(-1, effect, Vec3{}, false);
  struct Case {
    uint8_t music, fx;
    bool musicHeard, effectHeard;
  };
  for (const Case c : {Case{0, 200, false, true}, Case{255, 0, true, false},
                       Case{255, 200, true, true}, Case{0, 0, false, false}}) {
    vx::TSoundFrame frame;
    frame.musicVolume = c.music;
    frame.fxVolume = c.fx;
    Update(frame);
    Render(1024);
    const Levels l = Render(4096);
    EXPECT_EQ(l.left > kAudible, c.musicHeard) << int(c.music) << " " << l.left;
    EXPECT_EQ(l.right > kAudible, c.effectHeard) << int(c.fx) << " " << l.right;
  }
}

TEST_F(SoundLoopback, LoopingSamplesLoopAndOthersEnd) {
  const int32_t looping = Load(ToneWav(0.05, 2, 0), true);
  const int32_t once = Load(ToneWav(0.05, 2, 1), false);
  const int32_t a = engine->Play(-1, looping, Vec3{}, false);
  const int32_t b = engine->Play(-1, once, Vec3{}, false);
  Update();
  Render(kRate / 2);
  const Levels later = Render(2048);
  EXPECT_GT(later.left, kAudible);
  EXPECT_LT(later.right, kSilent);
  EXPECT_TRUE(engine->IsPlaying(a));
  EXPECT_FALSE(engine->IsPlaying(b));
  EXPECT_EQ(engine->PlayPosition(b), 0);           // 0 after the end
  EXPECT_LT(engine->PlayPosition(a), kRate / 20);  // wraps within the loop
}

TEST_F(SoundLoopback, StopSilencesAndRestartPlaysFromTheStart) {
  const int32_t sample = Load(ToneWav(1.0));
  const int32_t channel = engine->Play(-1, sample, Vec3{}, false);
  Update();
  Render(8192);
  EXPECT_GT(engine->PlayPosition(channel), 8000);
  engine->Stop(channel);
  EXPECT_FALSE(engine->IsPlaying(channel));
  Render(1024);  // OpenAL fades a stopped voice out over a few milliseconds
  EXPECT_LT(Render(4096).left, kSilent);
  engine->Restart(channel);
  EXPECT_TRUE(engine->IsPlaying(channel));
  EXPECT_GT(Render(4096).left, kAudible);
  EXPECT_LT(engine->PlayPosition(channel), 4200);
}

TEST_F(SoundLoopback, PausingTheGamePausesEveryChannelAndResumesWhereItWas) {
  const int32_t sample = Load(ToneWav(1.0));
  const int32_t a = engine->Play(-1, sample, Vec3{}, false);
  const int32_t b = engine->Play(-1, sample, Vec3{100, 0, 0}, true);
  Update();
  Render(4096);
  vx::TSoundFrame paused;
  paused.paused = true;
  Update(paused);
  Render(1024);  // the fade-out of the pause
  const int64_t at = engine->PlayPosition(a);
  const Levels silent = Render(4096);
  EXPECT_LT(std::max(silent.left, silent.right), kSilent);
  EXPECT_EQ(engine->PlayPosition(a), at);
  EXPECT_TRUE(engine->IsPlaying(b));
  Update();
  EXPECT_GT(Render(4096).left, kAudible);
  EXPECT_GT(engine->PlayPosition(a), at);
}

// ---- stream samples ---------------------------------------------------------------------

// Constant levels pass the resampler unchanged, so the mix shows what was
// uploaded: left and right kept apart, scaled by the effects volume.
std::vector<int16_t> Constant(int frames, int16_t left, int16_t right) {
  std::vector<int16_t> pcm;
  for (int i = 0; i < frames; ++i) pcm.insert(pcm.end(), {left, right});
  return pcm;
}

std::pair<double, double> Mean(int frames) {
  std::vector<int16_t> pcm;
  vx::audio::RenderLoopback(pcm, frames);
  double l = 0, r = 0;
  for (int i = 0; i < frames; ++i) {
    l += pcm[2 * i];
    r += pcm[2 * i + 1];
  }
  return {l / frames, r / frames};
}

TEST_F(SoundLoopback, AStreamSamplePlaysWhatWasUploaded) {
  const int32_t stream = engine->AllocStreamSample(vx::TStreamMode::Stereo2D);
  ASSERT_GE(stream, 0);
  EXPECT_EQ(engine->Samples()[stream].name, "NewSample");
  EXPECT_EQ(engine->SampleLength(stream), vx::kStreamFrames);
  const int32_t channel = engine->Play(-1, stream, Vec3{}, false);
  // A tenth of a second uploaded; the rest of the 65536 frames is silence.
  ASSERT_TRUE(engine->UploadStreamSample(stream, Constant(2205, 10000, -6000)));
  engine->Restart(channel);
  vx::TSoundFrame frame;
  frame.fxVolume = 255;
  Update(frame);
  Render(400);
  const auto [left, right] = Mean(3000);
  EXPECT_NEAR(left, 10000, 300);
  EXPECT_NEAR(right, -6000, 300);
  Render(2000);
  const auto [afterL, afterR] = Mean(2000);
  EXPECT_NEAR(afterL, 0, 50);
  EXPECT_NEAR(afterR, 0, 50);
  EXPECT_TRUE(engine->IsPlaying(channel));  // the silent rest still plays
}

TEST_F(SoundLoopback, QueuedStreamPiecesPlayInOrderWithoutAGap) {
  const int32_t stream = engine->AllocStreamSample(vx::TStreamMode::Stereo2D);
  const int32_t channel = engine->Play(-1, stream, Vec3{}, false);
  vx::TSoundFrame frame;
  frame.fxVolume = 255;
  Update(frame);
  // A tenth of a second each at 22050 Hz: 4410 mixed frames.
  for (int16_t level : {2000, 4000, 6000})
    ASSERT_TRUE(engine->QueueStreamPiece(stream, Constant(2205, level, level)));
  EXPECT_EQ(engine->QueuedStreamPieces(stream), 3);
  for (double expected : {2000.0, 4000.0, 6000.0}) {
    Render(400);
    EXPECT_NEAR(Mean(3600).first, expected, 150);
    Render(410);
  }
  Render(2000);
  Update(frame);
  EXPECT_EQ(engine->QueuedStreamPieces(stream), 0);  // played pieces are dropped
  EXPECT_FALSE(engine->IsPlaying(channel));          // ran dry
  EXPECT_GE(engine->PlayPosition(channel), 0);
  // A new piece starts the dry stream again.
  ASSERT_TRUE(engine->QueueStreamPiece(stream, Constant(2205, 3000, 3000)));
  Render(400);
  EXPECT_NEAR(Mean(3000).first, 3000, 150);
  EXPECT_GT(engine->PlayPosition(channel), 6615);  // counts the dropped pieces
}

// ---- music ---------------------------------------------------------------------------

class SoundMusic : public SoundLoopback {
 protected:
  void SetUp() override {
    SoundLoopback::SetUp();
    folder = stdfs::temp_directory_path() / ("vexlar-music-" + std::to_string(getpid()));
    stdfs::create_directories(folder / "Main" / "music");
    savedBase = vx::BaseFolder();
    vx::SetBaseFolder(folder.string());
  }
  void TearDown() override {
    vx::SetBaseFolder(savedBase);
    stdfs::remove_all(folder);
    SoundLoopback::TearDown();
  }
  void Write(const std::string& name, const std::vector<uint8_t>& bytes) {
    std::ofstream(folder / "Main" / name, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  }
  stdfs::path folder;
  std::string savedBase;
};

TEST_F(SoundMusic, AnIntroPlaysOnceThenTheLoopTakesOverTheMusicChannel) {
  Write("music/intro.wav", ToneWav(0.1, 2, 0));
  Write("music/loop.wav", ToneWav(0.1, 2, 1));
  engine->StartLevelMusic("music/Intro.wav music/loop.wav");
  ASSERT_GE(engine->MusicChannel, 0);
  EXPECT_TRUE(engine->MusicSwitchPending);
  bool heardIntro = false;
  for (int frame = 0; frame < 40; ++frame) {  // 40 frames of 10 ms
    Update();
    heardIntro |= Render(441).left > kAudible;
  }
  EXPECT_TRUE(heardIntro);
  EXPECT_FALSE(engine->MusicSwitchPending);
  EXPECT_EQ(engine->Channels()[engine->MusicChannel].sample, engine->LoopSample);
  const Levels l = Render(8820);
  EXPECT_LT(l.left, kSilent);
  EXPECT_GT(l.right, kAudible);  // still looping after 0.6 s
}

// Levels name their music without an extension and sometimes pad it with
// blanks; with its intro missing, the loop plays at once.
TEST_F(SoundMusic, WithoutItsIntroTheLoopPlaysAtOnce) {
  Write("music/loop.wav", ToneWav(0.1, 2, 1));
  engine->StartLevelMusic("music/missing music/loop   ");
  ASSERT_GE(engine->MusicChannel, 0);
  EXPECT_FALSE(engine->MusicSwitchPending);
  EXPECT_EQ(engine->Channels()[engine->MusicChannel].sample, engine->LoopSample);
  Update();
  EXPECT_GT(Render(4410).right, kAudible);
  EXPECT_GT(Render(8820).right, kAudible);  // looping past its 0.1 s

  engine->StartLevelMusic("music/loop   ");
  const std::string& name = engine->Samples()[engine->Channels()[engine->MusicChannel].sample].name;
  EXPECT_NE(name.find("music\\loop.wav"), std::string::npos) << name;
}

// Music is decoded while it plays, a few seconds ahead, topped up by the
// per-frame step.
TEST_F(SoundMusic, MusicDecodedWhileItPlaysLastsLoopsAndEnds) {
  Write("music/long.wav", ToneWav(3.0, 2, 0));
  const std::string path = (folder / "Main" / "music" / "long.wav").string();
  const int32_t looping = engine->LoadMusicSample(-1, path, true);
  const int32_t once = engine->LoadMusicSample(-1, path, false);
  ASSERT_GE(once, 0);
  EXPECT_EQ(engine->SampleLength(once), 3 * kRate);
  const int32_t a = engine->Play(-1, looping, Vec3{}, false);
  for (int frame = 0; frame < 70; ++frame) {  // 7 seconds in frames of 0.1 s
    Update();
    ASSERT_GT(Render(4410).left, kAudible) << frame;
  }
  EXPECT_TRUE(engine->IsPlaying(a));
  engine->Stop(a);
  const int32_t b = engine->Play(-1, once, Vec3{}, false);
  for (int frame = 0; frame < 35; ++frame) {
    Update();
    Render(4410);
  }
  Update();
  EXPECT_LT(Render(4410).left, kSilent);
  EXPECT_FALSE(engine->IsPlaying(b));
  EXPECT_EQ(engine->PlayPosition(b), 0);
  // Restarted, it plays from the start again.
  engine->Restart(b);
  Update();
  EXPECT_GT(Render(4410).left, kAudible);
  EXPECT_LT(engine->PlayPosition(b), 4500);
}

// A stall of the frame loop (the window in the background, a slow load)
// lets the decoded music run out. The next frames start it again where the
// decoding stands, paused or not, without decoding anything for nothing.
TEST_F(SoundMusic, MusicThatRanDryDuringAStallIsHeardAgain) {
  Write("music/long.wav", ToneWav(1.0, 2, 0));
  const int32_t music =
      engine->LoadMusicSample(-1, (folder / "Main" / "music" / "long.wav").string(), true);
  const int32_t channel = engine->Play(-1, music, Vec3{}, false);
  Update();
  ASSERT_GT(Render(4410).left, kAudible);
  Render(4 * kRate);  // no frame for four seconds: the two decoded ahead play out
  EXPECT_LT(Render(4410).left, kSilent);
  EXPECT_FALSE(engine->IsPlaying(channel));
  for (int frame = 0; frame < 30; ++frame) {  // 3 seconds in frames of 0.1 s
    Update();
    ASSERT_GT(Render(4410).left, kAudible) << frame;
  }
  // Only what was heard was taken from the file: about 2 s before the stall
  // and 3 s after it (the bug dropped two seconds of pieces every frame).
  EXPECT_GT(engine->QueuedStreamPieces(music), 0);
  EXPECT_LT(engine->PlayPosition(channel), 6 * kRate);

  // Run dry while the game is paused: the pieces decoded wait for the
  // unpause instead of being decoded again every frame.
  Render(4 * kRate);
  vx::TSoundFrame paused;
  paused.paused = true;
  for (int frame = 0; frame < 10; ++frame) Update(paused);
  const int waiting = engine->QueuedStreamPieces(music);
  EXPECT_GT(waiting, 0);
  Update(paused);
  EXPECT_EQ(engine->QueuedStreamPieces(music), waiting);
  EXPECT_LT(Render(4410).left, kSilent);
  Update();
  EXPECT_GT(Render(4410).left, kAudible);
  EXPECT_LT(engine->PlayPosition(channel), 9 * kRate);  // about 7 s heard in all
}

// A script replaying one sound or restarting one track, and the speakers
// of one file, load it once.
TEST_F(SoundMusic, OneFileReloadedOrSharedIsLoadedOnce) {
  Write("music/a.wav", ToneWav(0.1));
  Write("music/b.wav", ToneWav(0.1));
  const std::string a = (folder / "Main" / "music" / "a.wav").string();
  const std::string b = (folder / "Main" / "music" / "b.wav").string();
  const int32_t slot = engine->LoadSample(-1, a, false, false);
  ASSERT_GE(slot, 0);
  const uint32_t handle = engine->Samples()[slot].handle;
  for (int i = 0; i < 100; ++i) ASSERT_EQ(engine->LoadSample(slot, a, false, false), slot);
  EXPECT_EQ(engine->Samples()[slot].handle, handle);
  EXPECT_NE(engine->LoadSample(slot, a, true, false), -1);  // looping is another sample
  EXPECT_NE(engine->Samples()[slot].handle, handle);

  const int32_t music = engine->LoadMusicSample(-1, b, true);
  const uint32_t musicHandle = engine->Samples()[music].handle;
  EXPECT_EQ(engine->LoadMusicSample(music, b, true), music);
  EXPECT_EQ(engine->Samples()[music].handle, musicHandle);

  const size_t before = engine->Samples().size();
  const int32_t shared = engine->SharedSample(b, true, true);
  for (int i = 0; i < 300; ++i) ASSERT_EQ(engine->SharedSample(b, true, true), shared);
  EXPECT_EQ(engine->Samples().size(), before + 1);
  EXPECT_NE(engine->SharedSample(b, false, true), shared);
  // Overwritten by a load into its slot, it is no longer handed out.
  engine->LoadSample(shared, a, false, false);
  EXPECT_NE(engine->SharedSample(b, true, true), shared);

  // A file that does not decode is read and decoded once per level.
  Write("music/broken.wav", {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V', 'E'});
  const std::string broken = (folder / "Main" / "music" / "broken.wav").string();
  testing::internal::CaptureStdout();
  for (int i = 0; i < 50; ++i) {
    EXPECT_EQ(engine->LoadSample(-1, broken, false, false), -1);
    EXPECT_EQ(engine->LoadMusicSample(-1, broken, true), -1);
  }
  std::fflush(stdout);
  const std::string out = testing::internal::GetCapturedStdout();
  const size_t first = out.find("cannot load");
  ASSERT_NE(first, std::string::npos) << out;
  EXPECT_EQ(out.find("cannot load", first + 1), std::string::npos) << out;
  engine->ResetSounds();  // a new level tries again
  testing::internal::CaptureStdout();
  EXPECT_EQ(engine->LoadSample(-1, broken, false, false), -1);
  std::fflush(stdout);
  EXPECT_NE(testing::internal::GetCapturedStdout().find("cannot load"), std::string::npos);
}

TEST_F(SoundMusic, PlayMusicFileTriesTheExtensionsAndReusesTheChannel) {
  Write("music/one.wav", ToneWav(0.5));
  engine->PlayMusicFile("music/one", true);
  const int32_t channel = engine->MusicChannel;
  ASSERT_GE(channel, 0);
  engine->PlayMusicFile("music/one.wav", true);
  EXPECT_EQ(engine->MusicChannel, channel);
  EXPECT_NE(engine->Samples()[engine->MusicSample].name.find("music\\one.wav"), std::string::npos);
  engine->PlayMusicFile("music/missing", true);  // nothing found: the music goes on
  Update();
  EXPECT_GT(Render(4096).left, kAudible);
}

// ---- files -----------------------------------------------------------------------------

TEST_F(SoundLoopback, BrokenFilesLoadAsNothing) {
  std::vector<uint8_t> wav = ToneWav(0.1);
  std::vector<uint8_t> truncated(wav.begin(), wav.begin() + 30);
  std::vector<uint8_t> noChannels = wav;
  noChannels[22] = 0;  // channel count
  std::vector<uint8_t> hugeClaim = ToneWav(0.01);
  hugeClaim[40] = hugeClaim[41] = hugeClaim[42] = hugeClaim[43] = 0xFF;  // data size
  std::vector<uint8_t> oggHead = {'O', 'g', 'g', 'S', 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 1, 2, 3};
  // 63 bytes whose LIST chunk claims more than the file holds: libsndfile
  // spins in its open on them.
  const std::vector<uint8_t> listPastEnd = {
      'R',  'I',  'F',  'F',  0x94, 0x04, 0,    0,    'W',  'A',  'V', 'E', 'f',  'm',  't', ' ',
      0x10, 0,    0,    0,    0x01, 0,    0x2f, 0,    0x11, 0x2b, 0,   0,   0x56, 0x08, 0,   0x22,
      0x02, 0,    0x08, 0,    'L',  'I',  'S',  'T',  0x1a, 0,    0,   0,   'I',  '9',  '.', 'z',
      0xf8, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0x3f, 't',  't',  't', 'u', 'u',  'w',  'w'};
  std::vector<uint8_t> listPieceTooLong = wav;
  listPieceTooLong.insert(listPieceTooLong.begin() + 36,
                          {'L', 'I', 'S', 'T', 12,  0,   0,    0,    'I',  'N',
                           'F', 'O', 'I', 'N', 'A', 'M', 0xf8, 0xff, 0xff, 0xff});
  const std::vector<std::vector<uint8_t>> broken = {{},          {'j', 'u', 'n', 'k'},
                                                    truncated,   noChannels,
                                                    oggHead,     std::vector<uint8_t>(5000, 0x7F),
                                                    listPastEnd, listPieceTooLong};
  for (const auto& bytes : broken) EXPECT_EQ(Load(bytes), -1) << bytes.size();
  // Garbage behind an MP3 frame header is reported as such, not as a file
  // that does not exist.
  std::vector<uint8_t> garbageMp3(1000);
  for (size_t i = 0; i < garbageMp3.size(); ++i) garbageMp3[i] = static_cast<uint8_t>((i % 7) * 37);
  garbageMp3[0] = 0xff;
  garbageMp3[1] = 0xfb;
  vx::audio::DecodedSound decoded;
  std::string error;
  EXPECT_FALSE(vx::audio::DecodeSound(garbageMp3, false, decoded, error));
  EXPECT_EQ(error.find("does not exist"), std::string::npos) << error;
  EXPECT_TRUE(engine->Samples().empty());
  // A data size past the end of the file plays the data that is there, and
  // a LIST whose pieces fit, before or after the data, is no obstacle.
  EXPECT_EQ(Load(hugeClaim), 0);
  std::vector<uint8_t> tagged = wav;
  const std::vector<uint8_t> list = {'L', 'I', 'S', 'T', 14,  0, 0, 0, 'I', 'N', 'F',
                                     'O', 'I', 'N', 'A', 'M', 1, 0, 0, 0,   'x', 0};
  tagged.insert(tagged.begin() + 36, list.begin(), list.end());
  tagged.insert(tagged.end(), list.begin(), list.end());
  EXPECT_EQ(Load(tagged), 1);
  EXPECT_EQ(engine->Play(-1, 5, Vec3{}, false), -1);  // no such sample
}

TEST_F(SoundLoopback, TablesHoldThreeHundredSamplesAndSlotsAreReused) {
  const std::vector<uint8_t> wav = ToneWav(0.001);
  for (int i = 0; i < vx::kMaxSamples; ++i) ASSERT_EQ(Load(wav), i);
  EXPECT_EQ(Load(wav), -1);  // full
  EXPECT_EQ(engine->AllocStreamSample(vx::TStreamMode::Stereo2D), -1);
  EXPECT_EQ(engine->LoadSampleFromMemory(7, "Sound/Other.WAV", wav, false, false), 7);
  EXPECT_EQ(engine->Samples()[7].name, "sound\\other.wav");
  for (int i = 0; i < vx::kMaxChannels; ++i) ASSERT_EQ(engine->Play(-1, 0, Vec3{}, false), i);
  EXPECT_EQ(engine->Play(-1, 0, Vec3{}, false), -1);
  engine->MusicChannel = 3;
  engine->MusicSample = 4;
  engine->StopAll();
  engine->ResetSounds();
  EXPECT_EQ(engine->MusicChannel, -1);  // channel 3 will be someone else's
  EXPECT_EQ(engine->MusicSample, -1);
  EXPECT_TRUE(engine->Samples().empty());
  EXPECT_TRUE(engine->Channels().empty());
  EXPECT_EQ(Load(wav), 0);
}

TEST_F(SoundLoopback, OpenArenaSoundsAndMusicLoadFromThePk3s) {
  if (!stdfs::exists(kOpenArena + "/pak0.pk3")) GTEST_SKIP() << "openarena-data not installed";
  // Archive entries are named through their game folder.
  const auto inPk3 = [](const std::string& name) { return vx::fs::Resolve(kOpenArena, name); };
  const int32_t shot =
      engine->LoadSample(-1, inPk3("sound/weapons/rocket/rocklf1a.wav"), false, true);
  ASSERT_GE(shot, 0);
  EXPECT_EQ(engine->Samples()[shot].name.rfind("rocklf1a.wav"),
            engine->Samples()[shot].name.size() - 12);
  const int32_t music = engine->LoadMusicSample(-1, inPk3("MUSIC/oa06.OGG"), true);
  ASSERT_GE(music, 0);
  EXPECT_GT(engine->SampleLength(music), 30 * kRate);
  engine->MusicChannel = engine->Play(-1, music, Vec3{}, false);
  engine->Play(-1, shot, Vec3{50, 0, 0}, true);
  Update();
  Render(kRate);
  const Levels l = Render(kRate / 2);
  EXPECT_GT(l.left, kAudible);
  EXPECT_GT(l.right, kAudible);
  EXPECT_EQ(engine->LoadSample(-1, kOpenArena + "/sound/no/such.wav", false, false), -1);
}

// ---- no device --------------------------------------------------------------------------

TEST(SoundOff, WithoutADeviceEveryCallIsANoOp) {
  for (const char* device : {"none", "No Such Device 42"}) {
    TSoundEngine engine(vx::TSoundOptions{device, false});
    EXPECT_FALSE(engine.Initialised());
    const std::vector<uint8_t> wav = ToneWav(0.01);
    EXPECT_EQ(engine.LoadSampleFromMemory(-1, "a.wav", wav, false, false), -1);
    EXPECT_EQ(engine.AllocStreamSample(vx::TStreamMode::Stereo2D), -1);
    EXPECT_EQ(engine.Play(-1, 0, Vec3{}, false), -1);
    engine.Restart(0);
    engine.Stop(0);
    engine.StopAll();
    engine.UpdateSound({});
    engine.PlayMusicFile("music/OA01", true);
    engine.PlayScriptSound();
    EXPECT_FALSE(engine.ScriptSoundPlaying());
    EXPECT_FALSE(engine.IsPlaying(0));
  }
}

class SoundEngineStart : public vxtest::EngineTest {};

TEST_F(SoundEngineStart, TheLogSaysWhichDeviceOrThatSoundIsOff) {
  WriteSettings();
  WriteFile("Settings.ini",
            "[Display]\nWidth=320\nHeight=240\nFullScreen=0\n[Sound]\nDevice=none\n");
  ASSERT_TRUE(Start());
  EXPECT_TRUE(LogHas("   --- Sound ---"));
  EXPECT_TRUE(LogHas("   Sound off: the sound device is set to none"));
  Run("setmusic music/nothing");
  EXPECT_TRUE(LogHas("      File music/nothing Not Found"));
  Frames(3);
}

// ---- the program ---------------------------------------------------------------------------

// Runs vexlarapp in `folder`, writing each line of `lines` to its standard
// input after `gap`; returns its exit code and output.
int RunWithPauses(const stdfs::path& folder, const std::vector<std::string>& lines,
                  std::chrono::milliseconds gap, std::string& output) {
  int in[2];
  if (pipe(in) != 0) return -1;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, in[0], 0);
  posix_spawn_file_actions_addclose(&actions, in[1]);
  const std::string out = (folder / "out.txt").string();
  posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_adddup2(&actions, 1, 2);
  posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
  const std::string program = (folder / "vexlarapp").string();
  char* argv[] = {const_cast<char*>(program.c_str()), nullptr};
  pid_t pid = 0;
  const int spawned = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  close(in[0]);
  if (spawned != 0) {
    close(in[1]);
    return -1;
  }
  for (const std::string& line : lines) {
    std::this_thread::sleep_for(gap);
    const std::string text = line + "\n";
    if (write(in[1], text.data(), text.size()) < 0) break;
  }
  close(in[1]);
  int status = 0;
  waitpid(pid, &status, 0);
  std::ifstream log(out);
  output.assign(std::istreambuf_iterator<char>(log), std::istreambuf_iterator<char>());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Peak sample of a 16-bit WAV file written by OpenAL's wave output.
int PeakOfWav(const stdfs::path& path) {
  std::ifstream in(path, std::ios::binary);
  const std::vector<char> bytes((std::istreambuf_iterator<char>(in)),
                                std::istreambuf_iterator<char>());
  auto u32 = [&](size_t at) {
    return uint32_t(uint8_t(bytes[at])) | uint32_t(uint8_t(bytes[at + 1])) << 8 |
           uint32_t(uint8_t(bytes[at + 2])) << 16 | uint32_t(uint8_t(bytes[at + 3])) << 24;
  };
  size_t data = 12;  // the chunks after "RIFF" size "WAVE"
  while (data + 8 <= bytes.size() && std::memcmp(&bytes[data], "data", 4) != 0)
    data += 8 + u32(data + 4);
  int peak = 0;
  for (size_t i = data + 8; i + 1 < bytes.size(); i += 2) {
    const int16_t v = static_cast<int16_t>(uint8_t(bytes[i]) | (uint8_t(bytes[i + 1]) << 8));
    peak = std::max(peak, std::abs(int(v)));
  }
  return peak;
}

class SoundProgram : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!stdfs::exists(kOpenArena + "/pak6-patch088.pk3")) GTEST_SKIP() << "no OpenArena 0.8.8";
    folder = stdfs::temp_directory_path() / ("vexlar-sound-" + std::to_string(getpid()));
    stdfs::remove_all(folder);
    stdfs::create_directories(folder / "Main");
    stdfs::copy_file(VEXLAR_APP, folder / "vexlarapp");
    std::ofstream(folder / "Settings.ini") << "[Display]\nWidth=160\nHeight=120\nFullScreen=0\n";
    std::ofstream(folder / "Main" / "liblist.gam") << "[Main]\nGame=OpenArena\n";
    stdfs::create_symlink(kOpenArena + "/pak6-patch088.pk3", folder / "Main" / "pak6-patch088.pk3");
    std::ofstream(folder / "alsoft.conf")
        << "[general]\ndrivers=wave\n[wave]\nfile=" + (folder / "mix.wav").string() + "\n";
    for (const char* name : {"ALSOFT_CONF", "ALSOFT_DRIVERS", "ASAN_OPTIONS"}) {
      const char* value = std::getenv(name);
      saved.emplace_back(name, value ? std::optional<std::string>(value) : std::nullopt);
    }
    setenv("ALSOFT_CONF", (folder / "alsoft.conf").c_str(), 1);
    setenv("ALSOFT_DRIVERS", "wave", 1);
    // The GL driver's allocations outlive the program's unloading of it.
    setenv("ASAN_OPTIONS", "detect_leaks=0", 1);
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
  }
  void TearDown() override {
    for (const auto& [name, value] : saved) {
      if (value)
        setenv(name.c_str(), value->c_str(), 1);
      else
        unsetenv(name.c_str());
    }
    stdfs::remove_all(folder);
  }
  stdfs::path folder;
  std::vector<std::pair<std::string, std::optional<std::string>>> saved;
};

TEST_F(SoundProgram, SetMusicIsHeardAndMusicVolumeZeroSilencesIt) {
  struct Case {
    std::vector<std::string> lines;
    bool heard;
  };
  const Case cases[] = {{{"setmusic OA01", "", "", "quit"}, true},
                        {{"musicvol 0", "setmusic OA01", "", "", "quit"}, false}};
  for (const Case& c : cases) {
    stdfs::remove(folder / "mix.wav");
    std::string output;
    EXPECT_EQ(RunWithPauses(folder, c.lines, std::chrono::milliseconds(300), output), 0) << output;
    EXPECT_NE(output.find("   Setting Driver to Wave File Writer"), std::string::npos) << output;
    ASSERT_TRUE(stdfs::exists(folder / "mix.wav")) << output;
    const int peak = PeakOfWav(folder / "mix.wav");
    if (c.heard)
      EXPECT_GT(peak, 1000) << output;
    else
      EXPECT_LT(peak, 10) << output;
  }
}

}  // namespace
