// RoQ fixtures made by ffmpeg at test time; see roq_fixtures.h.
#include "tests/roq_fixtures.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <map>

// POSIX leaves this declaration to the program; RunTool passes it on so that the child gets our
// environment.
extern char** environ;

namespace vxtest {

namespace fs = std::filesystem;

namespace {

struct Scratch {
  // The process id keeps test programs running side by side out of each other's files.
  fs::path folder = fs::temp_directory_path() / ("vexlar-roq-" + std::to_string(::getpid()));
  Scratch() { fs::create_directories(folder); }
  ~Scratch() {
    // With an error code remove_all reports a failure instead of throwing out of a destructor at
    // exit.
    std::error_code ec;
    fs::remove_all(folder, ec);
  }
};

}  // namespace

const fs::path& RoQScratch() {
  // Made on the first call and destroyed at normal exit, which removes the folder.
  static Scratch scratch;
  return scratch.folder;
}

std::vector<uint8_t> ReadBytes(const fs::path& file) {
  // Opened at the end so that tellg gives the size; a file that cannot be opened gives the same
  // empty vector as an empty file.
  std::ifstream in(file, std::ios::binary | std::ios::ate);
  if (!in) return {};
  std::vector<uint8_t> bytes(static_cast<size_t>(in.tellg()));
  in.seekg(0);
  in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  return bytes;
}

void WriteBytes(const fs::path& file, const std::vector<uint8_t>& bytes) {
  fs::create_directories(file.parent_path());
  // The temporary stream closes at the end of the statement, so a program started next can read
  // the file.
  std::ofstream(file, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()),
             static_cast<std::streamsize>(bytes.size()));
}

void Put16(std::vector<uint8_t>& out, uint32_t v) {
  out.push_back(static_cast<uint8_t>(v & 0xFF));
  out.push_back(static_cast<uint8_t>((v >> 8) & 0xFF));
}

void PutChunk(std::vector<uint8_t>& out, uint16_t id, uint16_t argument,
              const std::vector<uint8_t>& body, int64_t claimedSize) {
  // The claimed size is signed 64-bit, so that a negative value can mean the body's own size while
  // 0xFFFFFFFF can still be claimed.
  const uint32_t size =
      claimedSize < 0 ? static_cast<uint32_t>(body.size()) : static_cast<uint32_t>(claimedSize);
  Put16(out, id);
  Put16(out, size & 0xFFFF);
  Put16(out, size >> 16);
  Put16(out, argument);
  out.insert(out.end(), body.begin(), body.end());
}

std::vector<uint8_t> RoQHeader(uint32_t width, uint32_t height, uint16_t fps) {
  std::vector<uint8_t> out;
  PutChunk(out, 0x1084, fps, {}, 0xFFFFFFFFu);
  std::vector<uint8_t> info;
  Put16(info, width);
  Put16(info, height);
  Put16(info, 8);
  Put16(info, 4);
  PutChunk(out, 0x1001, 0, info);
  return out;
}

std::vector<uint8_t> SolidRoQ(uint8_t y, uint8_t u, uint8_t v, int pictures, uint32_t soundBytes) {
  std::vector<uint8_t> out = RoQHeader();
  PutChunk(out, 0x1002, 0x0101, {y, y, y, y, u, v, 0, 0, 0, 0});
  for (int i = 0; i < pictures; ++i) {
    // Argument 0 starts the mono predictor at 0 and each byte of 1 adds 1, so the samples rise 1,
    // 2, 3 in every chunk.
    if (soundBytes > 0) PutChunk(out, 0x1020, 0, std::vector<uint8_t>(soundBytes, 1));
    // The first picture paints all four blocks with entry 0; the others keep them.
    std::vector<uint8_t> body;
    // 0xAA00 is code 2 four times and then unused zero bits; 0 is code 0 four times, with no
    // argument bytes.
    Put16(body, i == 0 ? 0xAA00u : 0u);
    if (i == 0) body.insert(body.end(), {0, 0, 0, 0});
    PutChunk(out, 0x1011, 0, body);
  }
  return out;
}

int RunTool(const std::vector<std::string>& argv, std::string& output) {
  const fs::path log = RoQScratch() / ("tool-" + std::to_string(::getpid()) + ".log");
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  // The actions run in order, so descriptor 1 is already the log when 2 becomes its copy.
  posix_spawn_file_actions_adddup2(&actions, 1, 2);
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  pid_t pid = 0;
  const int started = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (started != 0) return -1;
  int status = 0;
  // The log is complete once the child has ended, so it is read after the wait.
  if (waitpid(pid, &status, 0) != pid) return -1;
  const std::vector<uint8_t> text = ReadBytes(log);
  output.assign(text.begin(), text.end());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

fs::path RoQFixture(const std::string& name) {
  static std::map<std::string, fs::path> made;
  if (const auto it = made.find(name); it != made.end()) return it->second;
  std::vector<std::string> sources;
  if (name == "mono") {
    sources = {"-f",  "lavfi", "-i", "testsrc=size=64x48:rate=30:duration=1",
               "-f",  "lavfi", "-i", "sine=frequency=440:sample_rate=22050:duration=1",
               "-ac", "1"};
  } else if (name == "stereo") {
    sources = {
        "-f",  "lavfi", "-i", "testsrc2=size=96x64:rate=30:duration=1.5",
        "-f",  "lavfi", "-i", "aevalsrc=0.8*sin(440*2*PI*t)|0.5*sin(660*2*PI*t):s=22050:d=1.5",
        "-ac", "2"};
  } else {
    return {};
  }
  const fs::path file = RoQScratch() / (name + ".roq");
  std::vector<std::string> argv = {"ffmpeg", "-nostdin", "-v", "error", "-y"};
  argv.insert(argv.end(), sources.begin(), sources.end());
  argv.insert(argv.end(), {"-c:v", "roqvideo", "-pix_fmt", "yuvj444p", "-c:a", "roq_dpcm", "-ar",
                           "22050", file.string()});
  std::string output;
  const fs::path result = RunTool(argv, output) == 0 && fs::exists(file) ? file : fs::path();
  // A failure is stored as an empty path, so ffmpeg is not tried again for that name.
  made[name] = result;
  return result;
}

bool FfmpegDecode(const fs::path& file, std::vector<uint8_t>& rgb, std::vector<int16_t>& sound) {
  // Named after the file's stem, so decoding another file with the same stem overwrites them.
  const fs::path video = RoQScratch() / (file.stem().string() + ".ffmpeg.rgb");
  const fs::path audio = RoQScratch() / (file.stem().string() + ".ffmpeg.pcm");
  std::string output;
  // One run writes both outputs; the options before an output name apply to that output.
  if (RunTool({"ffmpeg", "-nostdin", "-v", "error", "-y", "-i", file.string(), "-f", "rawvideo",
               "-pix_fmt", "rgb24", video.string(), "-f", "s16le", audio.string()},
              output) != 0)
    return false;
  rgb = ReadBytes(video);
  const std::vector<uint8_t> bytes = ReadBytes(audio);
  sound.resize(bytes.size() / 2);
  // Copies the s16le bytes as they are, which fits a little-endian machine.
  std::memcpy(sound.data(), bytes.data(), sound.size() * 2);
  return true;
}

}  // namespace vxtest
