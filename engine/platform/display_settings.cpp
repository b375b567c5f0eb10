// Settings.ini reading.
#include "engine/platform/display_settings.h"

#include <cctype>
#include <charconv>
#include <cstdio>
#include <cstdlib>

#include "engine/common/text.h"
#include "engine/platform/ini_file.h"

namespace vx {

TDisplaySettings DisplaySettings;

namespace {

bool ParseFloat(const std::string& text, float& value) {
  if (text.empty()) return false;
  char* stop = nullptr;
  const double parsed = std::strtod(text.c_str(), &stop);
  if (stop == text.c_str() || *stop != '\0') return false;
  value = static_cast<float>(parsed);
  return true;
}

}  // namespace

bool ReadDisplaySettings(const std::string& folder, std::string& error) {
  IniFile ini;
  ini.Load(folder + "/Settings.ini");
  TDisplaySettings& s = DisplaySettings;
  s.width = ini.ReadInteger("Display", "Width", 640);
  s.height = ini.ReadInteger("Display", "Height", 480);
  s.pixelDepth = ini.ReadInteger("Display", "PixelDepth", 32);
  s.textureDepth = ini.ReadInteger("Display", "TextureDepth", 24);
  s.stencilDepth = 8;
  if (!ParseFloat(ini.ReadString("Display", "Gamma", "10"), s.gamma)) s.gamma = 10.0f;
  const std::string fullScreen = ini.ReadString("Display", "FullScreen", "-1");
  if (!TextToBool(fullScreen, s.fullScreen)) {
    error = "'" + fullScreen + "' is not a valid boolean value";
    return false;
  }
  return true;
}

}  // namespace vx
