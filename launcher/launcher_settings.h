// The launcher's display settings and their file, "Settings.ini".
//
// The launcher holds the seven values of section "Display" while it runs,
// edits them in its options dialog and writes them back when it launches the
// engine or closes. Writing keeps every other section and key of the file
// and replaces the file in one step (a temporary file renamed over it), so
// an interrupted write never leaves the engine a half-written file. Values
// the engine could not start with are refused instead of written.
#pragma once

#include <array>
#include <string>

namespace vx::launcher {

struct LauncherSettings {
  int width = 640;
  int height = 480;
  int pixelDepth = 32;
  int textureDepth = 24;
  int stencilDepth = 8;  // never read from the file
  int gamma = 6;
  bool fullScreen = true;
  // Section "Launcher": the game and level chosen last, chosen again at the
  // next start when they still exist ("" = none).
  std::string lastGame;
  std::string lastLevel;
};

// The resolutions of the options dialog, in its order.
inline constexpr std::array<const char*, 8> kResolutions = {
    "640x480", "800x600", "1024x768", "1152x864", "1280x720", "1280x768", "1280x960", "1280x1024"};

// Reads `folder`/Settings.ini; every missing or unreadable key keeps its
// default. A FullScreen text that is no boolean keeps the default too.
LauncherSettings ReadSettings(const std::string& folder);

// Why the engine would refuse these settings, or "" when it would not.
std::string SettingsProblem(const LauncherSettings& settings);

// Writes the seven keys, in the order Width, Height, PixelDepth,
// TextureDepth, StencilDepth, Gamma, FullScreen ("-1" or "0", as the engine
// reads it), and "Game" and "Level" of section "Launcher". False with
// `error` when the settings are refused or the file cannot be replaced; the
// old file then stays as it was.
bool WriteSettings(const std::string& folder, const LauncherSettings& settings, std::string& error);

// The options dialog's controls, copied from and back to the settings.
struct OptionsControls {
  int resolution = 0;    // index into kResolutions
  int pixelDepth = 0;    // 0: "32", 1: "24"
  int textureDepth = 0;  // 0: "32", 1: "24"
  std::string gamma;     // the spin edit's text
  bool fullScreen = false;
};

OptionsControls ControlsFromSettings(const LauncherSettings& settings);

// Copies the controls back. False with `error` (and `settings` unchanged)
// when the gamma text is not an integer: the dialog then stays open.
bool SettingsFromControls(const OptionsControls& controls, LauncherSettings& settings,
                          std::string& error);

}  // namespace vx::launcher
