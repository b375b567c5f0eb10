// The shell's media host (see hosts.h): the system font for the text
// systems, the world-active rule when a video opens or closes.
#include "engine/media/media_host.h"
#include "engine/shell/frame.h"
#include "engine/shell/game_state.h"
#include "engine/shell/hosts.h"

namespace vx {

namespace {

class TShellMediaHost final : public TMediaHost {
 public:
  void DrawSystemText(const std::string& text, const Vec3& colour, float x, float top,
                      float alpha) override {
    DrawSystemFontText(text, colour, x, top, alpha);
  }
  void CinematicsChanged() override { UpdateWorldActive(); }
};

TShellMediaHost gHost;

}  // namespace

TMediaHost& ShellMediaHost() { return gHost; }

}  // namespace vx
