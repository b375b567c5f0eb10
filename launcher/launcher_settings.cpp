// Settings.ini for the launcher: reading, checking, writing in one step.
#include "launcher/launcher_settings.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "engine/platform/ini_file.h"
#include "engine/platform/display_settings.h"

namespace vx::launcher {

namespace {

// Carries the display settings between Settings.ini, the LauncherSettings struct and the options
// dialog's controls. ReadSettings takes what the file holds without range checks; WriteSettings
// runs SettingsProblem before it touches the disk. Each write loads the file again and changes
// only the launcher's own keys, so other content is carried over. The two control functions work
// in memory only, so a dialog change reaches the file at the next WriteSettings.
constexpr const char* kSection = "Display";
constexpr const char* kFileName = "Settings.ini";
constexpr const char* kLauncherSection = "Launcher";
// Larger windows than this are beyond what SDL and the GL drivers create.
constexpr int kMaxSide = 16384;

}  // namespace

LauncherSettings ReadSettings(const std::string& folder) {
  IniFile ini;
  ini.Load(folder + "/" + kFileName);
  LauncherSettings s;
  // Each read passes the field's present value as the fallback, so the defaults live only in the
  // struct's initializers.
  s.width = ini.ReadInteger(kSection, "Width", s.width);
  s.height = ini.ReadInteger(kSection, "Height", s.height);
  s.pixelDepth = ini.ReadInteger(kSection, "PixelDepth", s.pixelDepth);
  s.textureDepth = ini.ReadInteger(kSection, "TextureDepth", s.textureDepth);
  s.gamma = ini.ReadInteger(kSection, "Gamma", s.gamma);
  bool fullScreen = s.fullScreen;
  // Parsing goes through a local, so a text that is no boolean cannot disturb s.fullScreen. A
  // missing key reads as "-1".
  if (TextToBool(ini.ReadString(kSection, "FullScreen", "-1"), fullScreen))
    s.fullScreen = fullScreen;
  s.lastGame = ini.ReadString(kLauncherSection, "Game", "");
  s.lastLevel = ini.ReadString(kLauncherSection, "Level", "");
  return s;
}

std::string SettingsProblem(const LauncherSettings& s) {
  // Both sides must lie in 1..16384, limits included; depths and gamma are not checked. A width of
  // 0 with height 480 is refused as "0x480".
  if (s.width < 1 || s.height < 1 || s.width > kMaxSide || s.height > kMaxSide) {
    return "The resolution " + std::to_string(s.width) + "x" + std::to_string(s.height) +
           " is not a window size; choose one in Options";
  }
  return "";
}

bool WriteSettings(const std::string& folder, const LauncherSettings& s, std::string& error) {
  error = SettingsProblem(s);
  if (!error.empty()) return false;
  const std::string path = folder + "/" + kFileName;
  IniFile ini;
  // A file that does not exist yet is no error: the keys then go into an empty ini and the rename
  // creates the file.
  if (!ini.Load(path) && access(path.c_str(), F_OK) == 0) {
    // Replacing a file we cannot read would lose what else it holds.
    error = "Couldn`t read " + path;
    return false;
  }
  // Deleting first puts the seven keys in their order after any other keys.
  const std::pair<const char*, std::string> keys[] = {
      {"Width", std::to_string(s.width)},
      {"Height", std::to_string(s.height)},
      {"PixelDepth", std::to_string(s.pixelDepth)},
      {"TextureDepth", std::to_string(s.textureDepth)},
      {"StencilDepth", std::to_string(s.stencilDepth)},
      {"Gamma", std::to_string(s.gamma)},
      {"FullScreen", s.fullScreen ? "-1" : "0"},
  };
  for (const auto& [key, value] : keys) ini.DeleteKey(kSection, key);
  for (const auto& [key, value] : keys) ini.WriteString(kSection, key, value);
  // An empty name is not written, so a Game or Level key already in the file keeps its old value.
  if (!s.lastGame.empty()) ini.WriteString(kLauncherSection, "Game", s.lastGame);
  if (!s.lastLevel.empty()) ini.WriteString(kLauncherSection, "Level", s.lastLevel);

  // The temporary file sits beside the target because rename can't cross file systems. mkstemp
  // overwrites the X's in place, so it needs the writable buffer.
  std::string temporary = path + ".XXXXXX";
  const int fd = mkstemp(temporary.data());
  if (fd < 0) {
    error = "Couldn`t write " + path;
    return false;
  }
  // The new file keeps the old one's permissions (mkstemp makes it private).
  struct stat old {};
  // The mask drops the file type bits and keeps the permissions: mode 0100640 becomes 0640. A
  // first-time file gets 0644.
  fchmod(fd, stat(path.c_str(), &old) == 0 ? (old.st_mode & 07777) : 0644);
  // The descriptor was needed only to reserve the name and set the mode; Save takes the path.
  close(fd);
  if (!ini.Save(temporary) || std::rename(temporary.c_str(), path.c_str()) != 0) {
    std::remove(temporary.c_str());
    error = "Couldn`t write " + path;
    return false;
  }
  return true;
}

OptionsControls ControlsFromSettings(const LauncherSettings& s) {
  OptionsControls c;
  c.fullScreen = s.fullScreen;
  const std::string size = std::to_string(s.width) + "x" + std::to_string(s.height);
  // "1280x720" gives index 4. A size not in the list leaves index 0, "640x480".
  for (size_t i = 0; i < kResolutions.size(); ++i) {
    if (size == kResolutions[i]) {
      c.resolution = static_cast<int>(i);
      break;
    }
  }
  // The list offers only two depths, so anything but 32 shows as "24": a stored 16 becomes 24 once
  // the controls are copied back.
  c.pixelDepth = s.pixelDepth == 32 ? 0 : 1;
  c.textureDepth = s.textureDepth == 32 ? 0 : 1;
  c.gamma = std::to_string(s.gamma);
  return c;
}

bool SettingsFromControls(const OptionsControls& c, LauncherSettings& s, std::string& error) {
  int gamma = 0;
  // The gamma text is parsed before the first assignment to s, so a refusal leaves the settings
  // untouched.
  if (!ParseInteger(c.gamma, gamma)) {
    error = "'" + c.gamma + "' is not a valid integer value";
    return false;
  }
  s.fullScreen = c.fullScreen;
  s.pixelDepth = c.pixelDepth == 0 ? 32 : 24;
  s.textureDepth = c.textureDepth == 0 ? 32 : 24;
  s.width = 640;
  s.height = 480;
  // Index 0 or one out of range keeps the 640x480 set above. Entry 4, "1280x720", splits at x = 4
  // into 1280 and 720.
  if (c.resolution >= 1 && c.resolution < static_cast<int>(kResolutions.size())) {
    const std::string entry = kResolutions[static_cast<size_t>(c.resolution)];
    const size_t x = entry.find('x');
    s.width = std::atoi(entry.substr(0, x).c_str());
    s.height = std::atoi(entry.substr(x + 1).c_str());
  }
  s.gamma = gamma;
  return true;
}

}  // namespace vx::launcher
