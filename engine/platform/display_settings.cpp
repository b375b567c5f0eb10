// Settings.ini reading.
#include "engine/platform/display_settings.h"

#include <cctype>
#include <charconv>
#include <cstdio>
#include <cstdlib>

#include "engine/common/text.h"
#include "engine/platform/ini_file.h"
#include "engine/common/log.h"

namespace vx {

namespace {

// Holds the engine's single set of display settings and fills it from Settings.ini.
// ReadDisplaySettings writes straight into this instance, replaces an out-of-range size or
// unreadable gamma with defaults, and fails only on FullScreen. The setters change the same
// instance later, and DisplaySettings hands out a reference to it, so a caller that keeps the
// reference sees each change.
TDisplaySettings gDisplay;

}  // namespace

const TDisplaySettings& DisplaySettings() { return gDisplay; }
void SetFullScreen(bool fullScreen) { gDisplay.fullScreen = fullScreen; }
void SetDisplayMode(int width, int height, bool fullScreen) {
  gDisplay.width = width;
  gDisplay.height = height;
  gDisplay.fullScreen = fullScreen;
}
void SetGamma(float gamma) { gDisplay.gamma = gamma; }
void ResetDisplaySettings() { gDisplay = {}; }

namespace {

constexpr int kDefaultWidth = 640;
constexpr int kDefaultHeight = 480;
// A window side below this shows nothing usable; above it no driver makes
// a framebuffer.
constexpr int kMinWindowSide = 64;
constexpr int kMaxWindowSide = 16384;

bool ParseFloat(const std::string& text, float& value) {
  if (text.empty()) return false;
  char* stop = nullptr;
  const double parsed = std::strtod(text.c_str(), &stop);
  // The number must use up the whole text: "2.2" passes, "2.2x" stops at the x and is refused,
  // leaving `value` as it was.
  if (stop == text.c_str() || *stop != '\0') return false;
  value = static_cast<float>(parsed);
  return true;
}

}  // namespace

bool ReadDisplaySettings(const std::string& folder, std::string& error) {
  IniFile ini;
  ini.Load(folder + "/Settings.ini");
  TDisplaySettings& s = gDisplay;
  s.width = ini.ReadInteger("Display", "Width", kDefaultWidth);
  s.height = ini.ReadInteger("Display", "Height", kDefaultHeight);
  // One bad side resets both, so 32x600 becomes 640x480 and not 640x600.
  if (s.width < kMinWindowSide || s.width > kMaxWindowSide || s.height < kMinWindowSide ||
      s.height > kMaxWindowSide) {
    Log(LogLevel::kWarning, "settings",
        "Settings.ini: window size " + std::to_string(s.width) + "x" + std::to_string(s.height) +
            " is out of range (" + std::to_string(kMinWindowSide) + " to " +
            std::to_string(kMaxWindowSide) + "), using " + std::to_string(kDefaultWidth) + "x" +
            std::to_string(kDefaultHeight));
    s.width = kDefaultWidth;
    s.height = kDefaultHeight;
  }
  s.pixelDepth = ini.ReadInteger("Display", "PixelDepth", 32);
  s.textureDepth = ini.ReadInteger("Display", "TextureDepth", 24);
  s.stencilDepth = 8;
  // ParseFloat leaves the field alone on failure, and it may still hold an earlier value, hence
  // the explicit fallback.
  if (!ParseFloat(ini.ReadString("Display", "Gamma", "10"), s.gamma)) s.gamma = 10.0f;
  const std::string fullScreen = ini.ReadString("Display", "FullScreen", "-1");
  // Checked last: when this fails, the fields above already hold their new values.
  if (!TextToBool(fullScreen, s.fullScreen)) {
    error = "'" + fullScreen + "' is not a valid boolean value";
    return false;
  }
  return true;
}

}  // namespace vx
