// Display settings, read once at start-up from "Settings.ini" (section
// "Display") in the program's folder; the launcher writes the same file.
#pragma once

#include <string>

#include "engine/common/text.h"

namespace vx {

struct TDisplaySettings {
  int width = 640;  // client size of the OpenGL window
  int height = 480;
  int pixelDepth = 32;    // colour bits
  int textureDepth = 24;  // depth-buffer bits (the key's name is historic)
  int stencilDepth = 8;   // always 8
  float gamma = 10.0f;    // brightness factor for lightmaps and vertex colours
  bool fullScreen = true;
};

// The settings now (one instance, private to display_settings.cpp).
const TDisplaySettings& DisplaySettings();
// The window went to or left full screen (or could not switch).
void SetFullScreen(bool fullScreen);
// A new client size and mode ("vid_restart").
void SetDisplayMode(int width, int height, bool fullScreen);
// The brightness factor (a test that draws at a known gamma).
void SetGamma(float gamma);
// Back to the defaults.
void ResetDisplaySettings();

// Reads `folder`/Settings.ini into DisplaySettings. A missing file leaves
// the defaults; a width or height outside 64..16384 gives the default size
// 640x480 with one log line. False with `error` = "'<text>' is not a valid boolean value"
// when FullScreen holds neither an integer nor True/False.
bool ReadDisplaySettings(const std::string& folder, std::string& error);

}  // namespace vx
