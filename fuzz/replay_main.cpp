// Replays a fuzz target's corpus without libFuzzer: every file named on the
// command line, or every file in a folder named there, goes through
// LLVMFuzzerTestOneInput once. The test run uses it so that each input the
// fuzzers ever kept stays a regression test under the sanitizers.
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace {

int ReplayFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                                   std::istreambuf_iterator<char>());
  LLVMFuzzerTestOneInput(bytes.data(), bytes.size());
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  int count = 0;
  for (int i = 1; i < argc; ++i) {
    const std::filesystem::path path(argv[i]);
    if (std::filesystem::is_directory(path)) {
      for (const auto& entry : std::filesystem::recursive_directory_iterator(path))
        if (entry.is_regular_file()) count += ReplayFile(entry.path());
    } else if (std::filesystem::exists(path)) {
      count += ReplayFile(path);
    }
  }
  std::printf("replayed %d inputs\n", count);
  return 0;
}
