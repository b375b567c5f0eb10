// The benchmarks' one way to start the engine: headless (SDL's offscreen
// driver, no dialogs, no console window, no terminal input) in a temporary
// base folder whose "Main" links the .pk3 archives of a game folder, with a
// windowed Settings.ini of the given size. The destructor closes the engine
// and removes the folder.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace vx::bench {

class THeadlessEngine {
 public:
  // `tag` names the temporary folder ("vexlar-" + tag + "-" + pid).
  // `sound` false opens no sound device ("Device=none" in [Sound]).
  THeadlessEngine(const std::filesystem::path& game, int width, int height, const std::string& tag,
                  bool sound = true);
  // "Main" links the archives of every folder in `games`, in turn.
  THeadlessEngine(const std::vector<std::filesystem::path>& games, int width, int height,
                  const std::string& tag, bool sound = true);
  ~THeadlessEngine();
  THeadlessEngine(const THeadlessEngine&) = delete;
  THeadlessEngine& operator=(const THeadlessEngine&) = delete;

  // The window and the camera exist.
  bool Started() const;
  const std::filesystem::path& BaseFolder() const { return base_; }

 private:
  std::filesystem::path base_;
};

// Clears the window and sets the 2D overlay's projection (window pixels,
// origin bottom-left), as the frame does before its 2D layers.
void BeginOverlayFrame();

}  // namespace vx::bench
