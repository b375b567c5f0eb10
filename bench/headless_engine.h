// The benchmarks' one way to start the engine: headless (SDL's offscreen
// driver, no dialogs, no console window, no terminal input) in a temporary
// base folder whose "Main" links the .pk3 archives of a game folder, with a
// windowed Settings.ini of the given size. The destructor closes the engine
// and removes the folder.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>

namespace vx::bench {

class THeadlessEngine {
 public:
  // `tag` names the temporary folder ("vexlar-" + tag + "-" + pid).
  THeadlessEngine(const std::filesystem::path& game, int width, int height,
                  const std::string& tag);
  ~THeadlessEngine();
  THeadlessEngine(const THeadlessEngine&) = delete;
  THeadlessEngine& operator=(const THeadlessEngine&) = delete;

  // The window and the camera exist.
  bool Started() const;
  const std::filesystem::path& BaseFolder() const { return base_; }

 private:
  std::filesystem::path base_;
};

// The engine mirrors every console line to standard output; a benchmark
// silences it while it measures.
class QuietStdout {
 public:
  QuietStdout() {
    std::fflush(stdout);
    saved_ = dup(1);
    const int null = open("/dev/null", O_WRONLY);
    dup2(null, 1);
    close(null);
  }
  ~QuietStdout() {
    std::fflush(stdout);
    dup2(saved_, 1);
    close(saved_);
  }

 private:
  int saved_ = -1;
};

}  // namespace vx::bench
