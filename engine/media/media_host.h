// What the media layer needs from the layers above it. The shell supplies it
// (shell/media_host_impl.cpp, set by InitEngine); every call has a neutral
// default, so a test host overrides only what it watches.
#pragma once

#include <string>

#include "engine/common/vec_math.h"

namespace vx {

class TMediaHost {
 public:
  virtual ~TMediaHost() = default;
  // Draws a line of the system font (the console's, which lives above this
  // layer) for a text system of "FontType" 0: x in window pixels, `top`
  // counted down from the window's top edge. The neutral host draws nothing.
  virtual void DrawSystemText(const std::string& text, const Vec3& colour, float x, float top,
                              float alpha) {}
  // A video opened or closed (the shell recomputes what there is to show).
  virtual void CinematicsChanged() {}
};

// The host now: the one set by `SetMediaHost`, else a neutral one (never null).
TMediaHost& MediaHost();
// Sets the host (nullptr: the neutral one). The host is not owned.
void SetMediaHost(TMediaHost* host);

}  // namespace vx
