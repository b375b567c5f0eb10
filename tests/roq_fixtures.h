// RoQ videos for the tests, made by ffmpeg (Debian's package) from its lavfi
// test sources when first asked for, once per test run, and small helpers to
// run ffmpeg and our own tools.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <thread>
#include <string>
#include <vector>

namespace vxtest {

// "mono": 64x48, 30 fps, 1 s, a 440 Hz tone in one channel.
// "stereo": 96x64, 30 fps, 1.5 s, two tones in two channels.
// Returns "" when ffmpeg is missing or fails (the caller skips).
std::filesystem::path RoQFixture(const std::string& name);

// A folder for this test run's files, removed at exit.
const std::filesystem::path& RoQScratch();

// Runs a program found on PATH (or by its path) with an argument vector;
// its standard output and error go to `output`. The exit code, -1 when it
// could not start or did not exit normally.
int RunTool(const std::vector<std::string>& argv, std::string& output);

// ffmpeg's decode of a RoQ file: every picture as RGB, top row first, one
// after the other, and the sound as interleaved 16-bit samples in the
// stream's own channel count. False when ffmpeg fails.
bool FfmpegDecode(const std::filesystem::path& file, std::vector<uint8_t>& rgb,
                  std::vector<int16_t>& sound);

// Runs `step` a few milliseconds apart until `done` holds or two seconds
// have passed (engine frames run in real time); whether it holds.
template <typename Done, typename Step>
bool StepUntil(Done done, Step step) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(2);
  while (std::chrono::steady_clock::now() < end) {
    if (done()) return true;
    step();
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return done();
}

std::vector<uint8_t> ReadBytes(const std::filesystem::path& file);
void WriteBytes(const std::filesystem::path& file, const std::vector<uint8_t>& bytes);

// ---- hand-made files ----------------------------------------------------------------

void Put16(std::vector<uint8_t>& out, uint32_t v);
// A chunk header and body; `claimedSize` replaces the body's size in the
// header when given.
void PutChunk(std::vector<uint8_t>& out, uint16_t id, uint16_t argument,
              const std::vector<uint8_t>& body, int64_t claimedSize = -1);
// The signature chunk (frame rate) and the picture information.
std::vector<uint8_t> RoQHeader(uint32_t width = 16, uint32_t height = 16, uint16_t fps = 30);
// A 16x16 video of `pictures` pictures of one colour (a cell of luma y and
// chroma u, v), with `soundBytes` bytes of mono sound before each picture.
std::vector<uint8_t> SolidRoQ(uint8_t y, uint8_t u, uint8_t v, int pictures,
                              uint32_t soundBytes = 0);

}  // namespace vxtest
