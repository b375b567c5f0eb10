// The RoQ decoder: pictures and sound against ffmpeg's decode of the same
// files (made by ffmpeg's encoder and OpenArena's own intro video), the
// codebook and sound rules on small hand-made files, broken files, and the
// vexlar_roq tool.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <regex>
#include <tuple>

#include "engine/media/roq_decoder.h"
#include "engine/platform/game_fs.h"
#include "tests/roq_fixtures.h"

namespace vxtest {
namespace {

using Bytes = std::vector<uint8_t>;

// A codebook of one grey cell (Y 100, 110, 120, 130) and one 4x4 entry made
// of that cell four times.
Bytes GreyCodebook() {
  Bytes out;
  // Argument 0x0101 holds the two counts, cells in the high byte and entries in the low byte. The
  // cell takes six bytes, four luma and two chroma, and the entry takes four cell numbers, all 0.
  // Chroma 128 is neutral, so red, green and blue come out equal to the luma.
  PutChunk(out, vx::kRoQCodebook, 0x0101, {100, 110, 120, 130, 128, 128, 0, 0, 0, 0});
  return out;
}

// Decodes every picture; the pictures one after the other and the sound.
struct Decoded {
  Bytes rgb;
  std::vector<int16_t> sound;  // left/right pairs
  uint32_t frames = 0;
  vx::TRoQStep last = vx::TRoQStep::kEnd;
  std::string error;
};

Decoded DecodeAll(vx::TRoQDecoder& video) {
  Decoded d;
  for (;;) {
    d.last = video.DecodeNextFrame();
    // Sound is taken before the step is checked, because sound chunks after the last picture are
    // handed over together with kEnd.
    d.sound.insert(d.sound.end(), video.Sound().begin(), video.Sound().end());
    if (d.last != vx::TRoQStep::kPicture) break;
    d.rgb.insert(d.rgb.end(), video.Picture().begin(), video.Picture().end());
    ++d.frames;
  }
  d.error = video.Error();
  return d;
}

// Ours against ffmpeg's: the same number of pictures, every colour within
// the rounding of the colour conversion, the sound sample for sample.
void ExpectSameAsFfmpeg(const std::filesystem::path& file, const Bytes& bytes, uint32_t width,
                        uint32_t height, int channels) {
  Bytes ffRgb;
  std::vector<int16_t> ffSound;
  ASSERT_TRUE(FfmpegDecode(file, ffRgb, ffSound));
  vx::TRoQDecoder video;
  ASSERT_TRUE(video.Open(bytes)) << video.Error();
  EXPECT_EQ(video.Width(), width);
  EXPECT_EQ(video.Height(), height);
  EXPECT_EQ(video.FramesPerSecond(), 30);
  // Picture by picture, byte by byte only where they differ.
  Decoded ours;
  size_t at = 0;
  int worst = 0;
  while ((ours.last = video.DecodeNextFrame()) == vx::TRoQStep::kPicture) {
    ours.sound.insert(ours.sound.end(), video.Sound().begin(), video.Sound().end());
    const std::span<const uint8_t> picture = video.Picture();
    // Must come before memcmp, which would otherwise read past the end of ffRgb when the decoder
    // gives too many pictures.
    ASSERT_LE(at + picture.size(), ffRgb.size()) << "more pictures than ffmpeg's";
    if (std::memcmp(picture.data(), &ffRgb[at], picture.size()) != 0)
      for (size_t i = 0; i < picture.size(); ++i)
        worst = std::max(worst, std::abs(picture[i] - ffRgb[at + i]));
    at += picture.size();
  }
  ours.sound.insert(ours.sound.end(), video.Sound().begin(), video.Sound().end());
  EXPECT_EQ(ours.last, vx::TRoQStep::kEnd) << video.Error();
  // The check in the loop catches extra pictures; this one catches missing ones.
  EXPECT_EQ(at, ffRgb.size());
  EXPECT_LE(worst, 2);
  EXPECT_EQ(video.HadStereo(), channels == 2);
  std::vector<int16_t> sound;
  // Sound() holds left/right pairs even for a mono stream, while ffmpeg wrote one sample per
  // channel. For mono the left sample is kept and the right must equal it, so 5, 5, 7, 7 becomes
  // 5, 7 before the comparison.
  for (size_t i = 0; i < ours.sound.size(); i += 2) {
    sound.push_back(ours.sound[i]);
    if (channels == 2)
      sound.push_back(ours.sound[i + 1]);
    else
      EXPECT_EQ(ours.sound[i], ours.sound[i + 1]);
  }
  EXPECT_EQ(sound, ffSound);
}

TEST(RoQDecoder, MatchesFfmpegOnItsOwnMonoAndStereoVideos) {
  for (const auto& [name, width, height, channels] :
       {std::tuple{"mono", 64u, 48u, 1}, std::tuple{"stereo", 96u, 64u, 2}}) {
    SCOPED_TRACE(name);
    const std::filesystem::path file = RoQFixture(name);
    // GTEST_SKIP returns from the whole test, so a failed mono fixture also leaves the stereo one
    // untried.
    if (file.empty()) GTEST_SKIP() << "ffmpeg cannot make RoQ videos here";
    ExpectSameAsFfmpeg(file, ReadBytes(file), width, height, channels);
  }
}

TEST(RoQDecoder, MatchesFfmpegOnOpenArenasIntroVideo) {
  const std::string pk3Folder = "/usr/share/games/openarena/baseoa";
  Bytes bytes;
  const std::string path = vx::fs::Resolve(pk3Folder, "video/idlogo.RoQ");
  if (path.empty() || !vx::fs::ReadFile(path, bytes))
    GTEST_SKIP() << "OpenArena's data is not installed";
  const std::filesystem::path file = RoQScratch() / "idlogo.roq";
  WriteBytes(file, bytes);
  ExpectSameAsFfmpeg(file, bytes, 512, 512, 2);
}

TEST(RoQDecoder, CellsAndBlocksLandWhereTheCodesSay) {
  // Block 0: code 2 (the 4x4 entry at double size); block 1: code 3 with
  // quarters 3 (four cells), 0, 0, 0; blocks 2 and 3: code 0 (black).
  Bytes bytes = RoQHeader();
  const Bytes book = GreyCodebook();
  bytes.insert(bytes.end(), book.begin(), book.end());
  Bytes body;
  // The word is 0xBC00. Codes are read from the top two bits down: 10, 11, 11, then five times 00.
  // The quarter codes follow directly after their block's code 3, so the eight codes of this
  // picture fill the word exactly.
  Put16(body, (2u << 14) | (3u << 12) | (3u << 10));  // 2, 3 (quarters 3, 0, 0, 0), 0, 0
  body.push_back(0);                                  // entry 0
  body.insert(body.end(), {0, 0, 0, 0});              // four cell numbers
  PutChunk(bytes, vx::kRoQPicture, 0, body);
  vx::TRoQDecoder video;
  ASSERT_TRUE(video.Open(bytes)) << video.Error();
  ASSERT_EQ(video.DecodeNextFrame(), vx::TRoQStep::kPicture) << video.Error();
  // The red byte of a pixel in the 16 pixel wide RGB picture; the cell is grey, so one channel is
  // enough. grey(8, 1) reads byte (16 + 8) * 3 = 72.
  const auto grey = [&](uint32_t x, uint32_t y) { return video.Picture()[(y * 16 + x) * 3]; };
  // Double size: each luma sample covers 2x2 pixels.
  EXPECT_EQ(grey(0, 0), 100);
  EXPECT_EQ(grey(1, 1), 100);
  EXPECT_EQ(grey(2, 0), 110);
  EXPECT_EQ(grey(0, 2), 120);
  EXPECT_EQ(grey(3, 3), 130);
  // At double size a cell covers 4x4 pixels, so (4, 4) is the first pixel of the entry's fourth
  // cell, which is cell 0 again.
  EXPECT_EQ(grey(4, 4), 100);
  // Normal size in the first quarter of block 1 only.
  EXPECT_EQ(grey(8, 0), 100);
  EXPECT_EQ(grey(9, 0), 110);
  EXPECT_EQ(grey(8, 1), 120);
  EXPECT_EQ(grey(11, 3), 130);
  EXPECT_EQ(grey(12, 0), 0);
  EXPECT_EQ(grey(0, 8), 0);
}

TEST(RoQDecoder, MotionCopiesFromThePreviousPictureWithTheMeanMotion) {
  // Picture 1: block (0,0) grey by code 2, the rest black. Picture 2 keeps
  // block (0,0) and copies it into block (8,0) with mean motion (8, 0).
  Bytes bytes = RoQHeader();
  const Bytes book = GreyCodebook();
  bytes.insert(bytes.end(), book.begin(), book.end());
  Bytes first;
  Put16(first, 2u << 14);
  first.push_back(0);
  PutChunk(bytes, vx::kRoQPicture, 0, first);
  // Block (8,0) copies the block at (8 + 8 - 8 - 8, 0 + 8 - 8 - 0) = (0, 0).
  Bytes second;
  Put16(second, 1u << 12);
  // The high nibble is the x motion and the low one y; 8 in both cancels the fixed 8 and leaves
  // the shift to the mean motion.
  second.push_back(0x88);
  // The chunk argument carries the mean motion, x in the high byte and y in the low byte, so 8 <<
  // 8 is (8, 0).
  PutChunk(bytes, vx::kRoQPicture, static_cast<uint16_t>(8 << 8), second);
  vx::TRoQDecoder video;
  ASSERT_TRUE(video.Open(bytes));
  ASSERT_EQ(video.DecodeNextFrame(), vx::TRoQStep::kPicture);
  ASSERT_EQ(video.DecodeNextFrame(), vx::TRoQStep::kPicture) << video.Error();
  const auto grey = [&](uint32_t x, uint32_t y) { return video.Picture()[(y * 16 + x) * 3]; };
  EXPECT_EQ(grey(0, 0), 100);  // code 0 kept the first picture
  EXPECT_EQ(grey(8, 0), 100);
  EXPECT_EQ(grey(15, 7), 130);
  EXPECT_EQ(video.FramesDecoded(), 2u);
  EXPECT_EQ(video.DecodeNextFrame(), vx::TRoQStep::kEnd);
  video.Rewind();
  EXPECT_EQ(video.FramesDecoded(), 0u);
  EXPECT_EQ(video.DecodeNextFrame(), vx::TRoQStep::kPicture);
}

TEST(RoQDecoder, CodebookWithArgumentZeroReadsAllCellsAndEntries) {
  // 256 cells then 256 entries, 2560 bytes; entry 255 uses cell 255 only.
  Bytes book(2560, 0);
  for (int i = 0; i < 256; ++i)
    std::fill_n(&book[i * 6], 4, static_cast<uint8_t>(i)), book[i * 6 + 4] = book[i * 6 + 5] = 128;
  // Bytes 2556 to 2559, the last four of the body. The other entries stay at cell 0, which is
  // black, so landing on one of them would give 0 instead of 255.
  std::fill_n(&book[1536 + 255 * 4], 4, uint8_t{255});
  Bytes bytes = RoQHeader();
  PutChunk(bytes, vx::kRoQCodebook, 0, book);
  Bytes body;
  Put16(body, 2u << 14);
  body.push_back(255);
  PutChunk(bytes, vx::kRoQPicture, 0, body);
  vx::TRoQDecoder video;
  ASSERT_TRUE(video.Open(bytes));
  ASSERT_EQ(video.DecodeNextFrame(), vx::TRoQStep::kPicture) << video.Error();
  EXPECT_EQ(video.Picture()[0], 255);
}

TEST(RoQDecoder, SoundPredictorsStartFromTheArgumentAndWrap) {
  struct Case {
    uint16_t id;
    uint16_t argument;
    Bytes body;
    std::vector<int16_t> expected;  // left/right pairs
  };
  // The low seven bits of a sound byte are squared and the top bit makes the step negative. From
  // 1000, byte 2 adds 4, 129 takes 1 away and 0 repeats 1003. From 0x7FFF one step up wraps to
  // -32768. In stereo the bytes alternate left and right, 256 + 9 and 512 - 4; the third byte has
  // no partner and gives no sample.
  const std::vector<Case> cases = {
      // Mono: every sample on both sides; 1 step up is 1, 129 is 1 down.
      {vx::kRoQSoundMono, 1000, {2, 129, 0}, {1004, 1004, 1003, 1003, 1003, 1003}},
      {vx::kRoQSoundMono, 0x7FFF, {1}, {-32768, -32768}},
      // Stereo: left from the high byte, right from the low byte, each << 8.
      {vx::kRoQSoundStereo, 0x0102, {3, 130, 0}, {256 + 9, 512 - 4}},
  };
  for (const Case& c : cases) {
    Bytes bytes = RoQHeader();
    PutChunk(bytes, c.id, c.argument, c.body);
    vx::TRoQDecoder video;
    ASSERT_TRUE(video.Open(bytes));
    // No picture chunk follows, so the first call runs to the end of the file and must still leave
    // the sound behind.
    EXPECT_EQ(video.DecodeNextFrame(), vx::TRoQStep::kEnd);
    EXPECT_EQ(std::vector<int16_t>(video.Sound().begin(), video.Sound().end()), c.expected);
    EXPECT_EQ(video.AudioKind(), c.id == vx::kRoQSoundMono ? 1 : 2);
  }
}

// Broken files: Open refuses them or decoding stops with an error; the
// sanitizers watch every read and write.
struct BrokenCase {
  const char* name;
  Bytes bytes;
  // Whether Open accepts the file; if it does, the first DecodeNextFrame must fail.
  bool opens;
  const char* error;  // part of Error()
};

std::vector<BrokenCase> BrokenCases() {
  std::vector<BrokenCase> cases;
  cases.push_back({"empty", {}, false, "not a RoQ file"});
  Bytes noSize;
  // The signature's size field must be 0xFFFFFFFF; the claimed 100 makes Open refuse it.
  PutChunk(noSize, vx::kRoQSignature, 30, {}, 100);
  cases.push_back({"signature with a size", noSize, false, "not a RoQ file"});
  cases.push_back({"frame rate 0", RoQHeader(16, 16, 0), false, "frame rate is 0"});
  Bytes signatureOnly;
  PutChunk(signatureOnly, vx::kRoQSignature, 30, {}, 0xFFFFFFFF);
  cases.push_back({"no picture size", signatureOnly, false, "no picture size"});
  cases.push_back({"zero height", RoQHeader(16, 0), false, "no picture size"});
  cases.push_back({"width not a multiple of 16", RoQHeader(24, 16), false, "multiple of 16"});
  // 65520 is 4095 * 16, so the multiple rule holds and just the upper limit can refuse it.
  cases.push_back({"huge", RoQHeader(65520, 65520), false, "multiple of 16 up to"});
  Bytes shortInfo;
  PutChunk(shortInfo, vx::kRoQSignature, 30, {}, 0xFFFFFFFF);
  PutChunk(shortInfo, vx::kRoQInfo, 0, {16, 0});
  cases.push_back({"short picture information", shortInfo, false, "too short"});
  Bytes infoPastEnd = signatureOnly;
  PutChunk(infoPastEnd, vx::kRoQInfo, 0, {16, 0, 16, 0}, 1000);
  cases.push_back({"information past the end", infoPastEnd, false, "claims 1000 bytes"});

  Bytes chunkPastEnd = RoQHeader();
  PutChunk(chunkPastEnd, vx::kRoQPicture, 0, {0, 0}, 0x7FFFFFFF);
  cases.push_back({"picture size past the end", chunkPastEnd, true, "only 2 are left"});
  Bytes cutHeader = RoQHeader();
  cutHeader.insert(cutHeader.end(), {0x11, 0x10, 4});
  cases.push_back({"cut chunk header", cutHeader, true, "cut off"});
  Bytes bigBook = RoQHeader();
  // Two cells need 12 bytes and 255 entries 1020, so 1032 in all; the 12 bytes present would fill
  // the cells and leave the entries without data.
  PutChunk(bigBook, vx::kRoQCodebook, 0x02FF, Bytes(12, 0));  // 2 cells, 255 entries
  cases.push_back({"codebook counts past its body", bigBook, true, "needs 1032 bytes"});
  // Block (0, 0) copies from x = 8 - high nibble - mean x and y = 8 - low nibble - mean y. The
  // rows give (8 - 15, 8) = (-7, 8), then (8, 8 + 16) = (8, 24), then (8 - 8 + 128, 0) = (128, 0).
  // The mean bytes are signed, so 0x80 is -128. An 8x8 block in a 16x16 picture must start between
  // 0 and 8 on both axes.
  for (const auto& [name, motion, mean] :
       {std::tuple{"motion left of the picture", uint8_t{0xF0}, uint16_t{0}},
        std::tuple{"motion below the picture", uint8_t{0x00}, uint16_t{0x00F0}},  // my -16
        std::tuple{"mean motion past the right edge", uint8_t{0x88}, uint16_t{0x8000}}}) {
    Bytes bytes = RoQHeader();
    Bytes body;
    Put16(body, 1u << 14);
    body.push_back(motion);
    PutChunk(bytes, vx::kRoQPicture, mean, body);
    cases.push_back({name, bytes, true, "points outside the picture"});
  }
  Bytes noArgument = RoQHeader();
  Bytes body;
  Put16(body, 3u << 14 | 3u << 12);  // code 3, quarter 3 wants four bytes
  body.push_back(0);
  PutChunk(noArgument, vx::kRoQPicture, 0, body);
  cases.push_back({"picture ends inside a block", noArgument, true, "ends inside a block"});
  Bytes halfWord = RoQHeader();
  PutChunk(halfWord, vx::kRoQPicture, 0, {0});
  cases.push_back({"picture ends inside a code word", halfWord, true, "ends inside a block"});
  return cases;
}

class BrokenRoQ : public testing::TestWithParam<BrokenCase> {};

TEST_P(BrokenRoQ, GivesOneClearErrorAndNoPicture) {
  const BrokenCase& c = GetParam();
  vx::TRoQDecoder video;
  const bool opened = video.Open(c.bytes);
  ASSERT_EQ(opened, c.opens) << video.Error();
  if (opened) {
    EXPECT_EQ(video.DecodeNextFrame(), vx::TRoQStep::kError);
  }
  EXPECT_NE(video.Error().find(c.error), std::string::npos) << video.Error();
}

INSTANTIATE_TEST_SUITE_P(Table, BrokenRoQ, testing::ValuesIn(BrokenCases()),
                         [](const testing::TestParamInfo<BrokenCase>& p) {
                           std::string name = p.param.name;
                           // gtest takes letters, digits and underscores in a parameter's name, so
                           // "frame rate 0" becomes frame_rate_0.
                           for (char& ch : name)
                             if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
                           return name;
                         });

TEST(RoQDecoder, TruncatedRealVideoDecodesUpToTheCutThenStops) {
  const std::filesystem::path file = RoQFixture("stereo");
  if (file.empty()) GTEST_SKIP() << "ffmpeg cannot make RoQ videos here";
  Bytes bytes = ReadBytes(file);
  bytes.resize(bytes.size() / 2);
  vx::TRoQDecoder video;
  ASSERT_TRUE(video.Open(bytes));
  const Decoded d = DecodeAll(video);
  EXPECT_GT(d.frames, 5u);
  // The whole video has 1.5 s * 30 = 45 pictures; more than 5 shows that those before the cut
  // still come out.
  EXPECT_LT(d.frames, 45u);
  EXPECT_EQ(d.last, vx::TRoQStep::kError);
  EXPECT_NE(d.error.find("are left"), std::string::npos) << d.error;
}

TEST(RoQTool, WritesPicturesSoundAndTheDecodeSpeed) {
  const std::filesystem::path file = RoQFixture("mono");
  if (file.empty()) GTEST_SKIP() << "ffmpeg cannot make RoQ videos here";
  const std::filesystem::path out = RoQScratch() / "tool-out";
  std::string output;
  ASSERT_EQ(RunTool({VEXLAR_ROQ_TOOL, file.string(), out.string()}, output), 0) << output;
  // One second at 30 pictures per second; the time and speed vary from run to run, so their form
  // alone is checked.
  EXPECT_TRUE(std::regex_search(output, std::regex(R"(\nframes 30 seconds [0-9.]+ fps [0-9.]+\n)")))
      << output;
  const Bytes first = ReadBytes(out / "0000.ppm");
  const std::string header = "P6\n64 48\n255\n";
  ASSERT_EQ(first.size(), header.size() + 64 * 48 * 3);
  EXPECT_EQ(std::string(first.begin(), first.begin() + header.size()), header);
  EXPECT_TRUE(std::filesystem::exists(out / "0029.ppm"));
  EXPECT_FALSE(std::filesystem::exists(out / "0030.ppm"));
  const Bytes wav = ReadBytes(out / "audio.wav");
  ASSERT_EQ(wav.size(), 44u + 22050u * 2u);  // one second, one channel
  EXPECT_EQ(std::string(wav.begin(), wav.begin() + 4), "RIFF");
  EXPECT_EQ(wav[22], 1);                     // channels
  // The rate field has four bytes, low byte first; 22050 is below 65536, so two are enough.
  EXPECT_EQ(wav[24] | wav[25] << 8, 22050);  // rate

  Bytes broken = ReadBytes(file);
  // Takes the end off the last chunk, so its size claims more than is left. The tool must then
  // exit with 1, even though the output folder already holds the first run's files.
  broken.resize(broken.size() - 100);
  const std::filesystem::path cut = RoQScratch() / "cut.roq";
  WriteBytes(cut, broken);
  EXPECT_EQ(RunTool({VEXLAR_ROQ_TOOL, cut.string(), out.string()}, output), 1);
  EXPECT_NE(output.find("are left"), std::string::npos) << output;
}

}  // namespace
}  // namespace vxtest
