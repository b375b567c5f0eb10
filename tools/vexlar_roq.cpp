// vexlar_roq: decodes a RoQ video with the engine's decoder and writes what
// it holds, to check a video or to compare with other decoders.
//
//   vexlar_roq <file.roq> <out-folder>
//
// Writes every picture as NNNN.ppm (binary P6, RGB, top row first, numbered
// from 0000) and the sound as audio.wav (16-bit PCM at the stream's rate;
// mono when the file has mono sound only, stereo otherwise; no file without
// sound). Prints "frames N seconds S fps F" for the decode alone (writing
// the files is not timed) and the video's own length beside it. A broken
// file writes what came before the fault, prints the fault and exits with 1.
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <span>
#include <string>
#include <vector>

#include "engine/media/roq_decoder.h"

namespace {

bool WritePpm(const std::filesystem::path& path, std::span<const uint8_t> rgb, uint32_t width,
              uint32_t height) {
  std::ofstream out(path, std::ios::binary);
  out << "P6\n" << width << " " << height << "\n255\n";
  out.write(reinterpret_cast<const char*>(rgb.data()), static_cast<std::streamsize>(rgb.size()));
  return static_cast<bool>(out);
}

void Put16(std::ofstream& out, uint16_t v) {
  const char b[2] = {static_cast<char>(v & 0xFF), static_cast<char>(v >> 8)};
  out.write(b, 2);
}

void Put32(std::ofstream& out, uint32_t v) {
  Put16(out, static_cast<uint16_t>(v & 0xFFFF));
  Put16(out, static_cast<uint16_t>(v >> 16));
}

// `stereo` holds left/right pairs; with one channel only the left side is
// written (mono chunks put the same sample on both sides).
bool WriteWav(const std::filesystem::path& path, const std::vector<int16_t>& stereo,
              uint16_t channels) {
  std::ofstream out(path, std::ios::binary);
  const uint32_t frames = static_cast<uint32_t>(stereo.size() / 2);
  const uint32_t dataBytes = frames * channels * 2;
  out.write("RIFF", 4);
  Put32(out, 36 + dataBytes);
  out.write("WAVEfmt ", 8);
  Put32(out, 16);
  Put16(out, 1);  // PCM
  Put16(out, channels);
  Put32(out, vx::kRoQSampleRate);
  Put32(out, vx::kRoQSampleRate * channels * 2);
  Put16(out, static_cast<uint16_t>(channels * 2));
  Put16(out, 16);
  out.write("data", 4);
  Put32(out, dataBytes);
  for (uint32_t i = 0; i < frames; ++i)
    for (uint16_t c = 0; c < channels; ++c) Put16(out, static_cast<uint16_t>(stereo[i * 2 + c]));
  return static_cast<bool>(out);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: vexlar_roq <file.roq> <out-folder>\n");
    return 2;
  }
  std::ifstream in(argv[1], std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "%s: cannot open\n", argv[1]);
    return 1;
  }
  const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                                   std::istreambuf_iterator<char>());
  const std::filesystem::path folder(argv[2]);
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);

  vx::TRoQDecoder video;
  if (!video.Open(bytes)) {
    std::fprintf(stderr, "%s: %s\n", argv[1], video.Error().c_str());
    return 1;
  }
  std::printf("%s: %ux%u, %u frames per second\n", argv[1], video.Width(), video.Height(),
              video.FramesPerSecond());

  std::vector<int16_t> sound;
  uint32_t frames = 0;
  double seconds = 0.0;
  vx::TRoQStep step;
  for (;;) {
    const auto start = std::chrono::steady_clock::now();
    step = video.DecodeNextFrame();
    seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    sound.insert(sound.end(), video.Sound().begin(), video.Sound().end());
    if (step != vx::TRoQStep::kPicture) break;
    char name[32];
    std::snprintf(name, sizeof(name), "%04u.ppm", frames);
    if (!WritePpm(folder / name, video.Picture(), video.Width(), video.Height())) {
      std::fprintf(stderr, "%s: cannot write\n", (folder / name).c_str());
      return 1;
    }
    ++frames;
  }
  if (!sound.empty() && !WriteWav(folder / "audio.wav", sound, video.HadStereo() ? 2 : 1)) {
    std::fprintf(stderr, "%s: cannot write\n", (folder / "audio.wav").c_str());
    return 1;
  }
  const double length = static_cast<double>(frames) / video.FramesPerSecond();
  std::printf("frames %u seconds %.4f fps %.1f\n", frames, seconds,
              seconds > 0.0 ? frames / seconds : 0.0);
  std::printf("video length %.2f s, decoded %.1fx faster than real time\n", length,
              seconds > 0.0 ? length / seconds : 0.0);
  if (step == vx::TRoQStep::kError) {
    std::fprintf(stderr, "%s: %s\n", argv[1], video.Error().c_str());
    return 1;
  }
  return 0;
}
