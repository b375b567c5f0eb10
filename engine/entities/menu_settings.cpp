// The menu files' settings mapped to the engine's (see menu_settings.h).
#include "engine/entities/menu_settings.h"

#include <algorithm>
#include <cmath>
#include <iterator>

#include "engine/common/commands.h"
#include "engine/common/cvars.h"
#include "engine/common/log.h"
#include "engine/common/text.h"
#include "engine/media/sound_engine.h"
#include "engine/platform/display_settings.h"
#include "engine/platform/file_lookup.h"
#include "engine/platform/ini_file.h"

namespace vx {

namespace {

// Translates menu variable names into reads and writes of engine state, with text going both ways.
// Each call looks its name up in one constant table, and the kind found there picks the branch: a
// console variable, a sound volume, or the display size and full-screen flag. Display choices are
// the only state kept here, in one static record that follows the running window until a page
// changes something. From then on the record holds the choice, and each change is written to
// Settings.ini. Key-bind commands take a separate path through their own small rename table and a
// check against the registered commands.
enum class TSettingKind { kVariable, kMusicVolume, kFxVolume, kDisplayMode, kFullScreen };

// The lookup lowers only the caller's name, so a menuName with a capital in it would never match.
// engineName is read for kVariable alone and stays empty for the other kinds.
struct TMenuSetting {
  const char* menuName;  // lower case, as Quake III's menus name it
  TSettingKind kind;
  const char* engineName;  // the engine variable (kVariable)
};

// The one table. Engine variables are looked up by name on every use.
constexpr TMenuSetting kMenuSettings[] = {
    {"s_musicvolume", TSettingKind::kMusicVolume, ""},
    {"s_volume", TSettingKind::kFxVolume, ""},
    {"r_mode", TSettingKind::kDisplayMode, ""},
    {"r_fullscreen", TSettingKind::kFullScreen, ""},
    {"cg_fov", TSettingKind::kVariable, "Cg_Fov"},
    {"sensitivity", TSettingKind::kVariable, "Cg_Sensitivity"},
    {"ui_mousepitch", TSettingKind::kVariable, "Cg_InvertMouse"},
    {"cl_mouseinvert", TSettingKind::kVariable, "Cg_InvertMouse"},
    {"r_swapinterval", TSettingKind::kVariable, "Cg_VSync"},
    {"r_gamma", TSettingKind::kVariable, "Cg_Brightness"},
    {"cg_drawcrosshair", TSettingKind::kVariable, "Cg_Crosshair"},
    {"cg_drawfps", TSettingKind::kVariable, "Cg_FPS"},
};

// Key-bind widgets' commands whose name differs here; the rest keep theirs.
struct TMenuBindName {
  // Compared with the lowered input, so it must itself be lower case.
  const char* menuCommand;  // lower case
  const char* engineCommand;
};
constexpr TMenuBindName kMenuBindNames[] = {
    {"+button2", "+use"},
};

struct TDisplayMode {
  int width, height;
};
// The position in this table is the mode number the menus send and read, so entries must not be
// sorted or inserted in between: mode 3 is 640 x 480, and 856 x 480 stays last as mode 11.
constexpr TDisplayMode kDisplayModes[] = {{320, 240},   {400, 300},   {512, 384},   {640, 480},
                                          {800, 600},   {960, 720},   {1024, 768},  {1152, 864},
                                          {1280, 1024}, {1600, 1200}, {2048, 1536}, {856, 480}};

// The display mode the pages chose. It goes to Settings.ini only; the running
// window keeps DisplaySettings (the shut-down restores the desktop by it)
// until vid_restart reads the file, or the next start does.
struct TChosenDisplay {
  bool chosen = false;
  int width = 0, height = 0;
  bool fullScreen = false;
};

TChosenDisplay& ChosenDisplay() {
  static TChosenDisplay display;
  // Until a choice is made, every call copies the running settings again, so the pages show the
  // current window. Once chosen is set the copying stops, as it would overwrite the choice.
  if (!display.chosen) {
    display.width = DisplaySettings().width;
    display.height = DisplaySettings().height;
    display.fullScreen = DisplaySettings().fullScreen;
  }
  return display;
}

// The same, marked as chosen before a field changes.
TChosenDisplay& ChooseDisplay() {
  // Fetching the record first fills it from the running window, so a page that changes only the
  // size keeps the current full-screen flag, and the other way round.
  TChosenDisplay& display = ChosenDisplay();
  display.chosen = true;
  return display;
}

// The result points into the constant table, so it stays valid and nobody frees it; null means the
// name is not mapped.
const TMenuSetting* FindSetting(const std::string& menuName) {
  const std::string lower = Lower(menuName);
  for (const TMenuSetting& setting : kMenuSettings)
    if (lower == setting.menuName) return &setting;
  return nullptr;
}

bool CommandExists(const std::string& name) {
  for (int32_t i = 0; i < Commands().Count(); ++i)
    if (SameText(Commands().At(i).command.name, name)) return true;
  return false;
}

// Rounds to whole hundredths so that a menu value survives the trip through a byte: 0.5 is stored
// as 128, and 128 / 2.55 = 50.2 rounds to 50, which reads back as 0.5.
std::string VolumeText(uint8_t volume) { return FloatToText(std::round(volume / 2.55) / 100.0); }

uint8_t VolumeOf(const std::string& text) {
  // Clamped before scaling, because a value outside 0..1 would not fit the byte: 1.5 becomes 255
  // and -1 becomes 0.
  const float value = std::clamp(TextToNumber(text), 0.0f, 1.0f);
  return static_cast<uint8_t>(std::lround(value * 255.0f));
}

// Writes the display keys the pages change.
void SaveDisplaySettings() {
  const TChosenDisplay& display = ChooseDisplay();
  IniFile ini;
  const std::string path = BaseFolder() + "/Settings.ini";
  // Loaded before the three keys are written, so that saving keeps the file's other settings.
  ini.Load(path);
  ini.WriteString("Display", "Width", std::to_string(display.width));
  ini.WriteString("Display", "Height", std::to_string(display.height));
  ini.WriteString("Display", "FullScreen", display.fullScreen ? "-1" : "0");
  std::string error;
  if (!ini.Save(path, &error)) {
    Log(LogLevel::kError, "menus", "Settings.ini could not be written: " + error);
    return;
  }
  const std::string mode = std::to_string(display.width) + "x" + std::to_string(display.height) +
                           (display.fullScreen ? " full screen" : " windowed");
  // Applied as the page says: its "Apply" runs vid_restart, which reads
  // Settings.ini; a click through the modes does not remake the window each time.
  EngineLog("Settings.ini: " + mode +
            (CommandExists("vid_restart") ? "; vid_restart applies it"
                                          : "; takes effect when the engine starts again"));
}

}  // namespace

std::string MenuBindCommand(const std::string& menuCommand) {
  std::string line = Trim(menuCommand);
  for (const TMenuBindName& name : kMenuBindNames)
    if (Lower(line) == name.menuCommand) line = name.engineCommand;
  // Only the first word, up to a blank, tab or semicolon, is checked against the commands; the
  // line is returned with its arguments. The check comes after the renaming, so "+button2" needs
  // "+use" to be registered.
  const std::string first = line.substr(0, line.find_first_of(" \t;"));
  if (first.empty() || !CommandExists(first)) return {};
  return line;
}

// Clearing the chosen flag is what counts: the next read fills the size and full-screen flag from
// the running window again.
void ForgetChosenDisplay() { ChosenDisplay() = {}; }

int MenuDisplayMode(int width, int height) {
  for (size_t i = 0; i < std::size(kDisplayModes); ++i)
    if (kDisplayModes[i].width == width && kDisplayModes[i].height == height)
      return static_cast<int>(i);
  return -1;
}

bool MenuSettingAvailable(const std::string& menuName) {
  const TMenuSetting* setting = FindSetting(menuName);
  if (!setting) return false;
  // Volumes and display settings are always there; only a variable can be missing, and it is
  // looked up on each call.
  if (setting->kind == TSettingKind::kVariable)
    return Cvars().FindVariable(setting->engineName) >= 0;
  return true;
}

std::string MenuSettingValue(const std::string& menuName) {
  const TMenuSetting* setting = FindSetting(menuName);
  if (!setting) return {};
  switch (setting->kind) {
    case TSettingKind::kVariable: {
      const int32_t index = Cvars().FindVariable(setting->engineName);
      if (index < 0) return {};
      const TCVAR& variable = Cvars().At(index);
      // Switches are given as "1" or "0" whatever text the variable itself holds, since setting
      // one stores "-1" for on.
      if (variable.kind == kCVarBool) return Cvars().GetBool(index) ? "1" : "0";
      return variable.value;
    }
    case TSettingKind::kMusicVolume:
      return VolumeText(SoundVolumes().music);
    case TSettingKind::kFxVolume:
      return VolumeText(SoundVolumes().fx);
    case TSettingKind::kDisplayMode:
      // A size outside the table gives "-1": a 1920 x 1080 window matches no mode.
      return std::to_string(MenuDisplayMode(ChosenDisplay().width, ChosenDisplay().height));
    case TSettingKind::kFullScreen:
      return ChosenDisplay().fullScreen ? "1" : "0";
  }
  return {};
}

bool SetMenuSetting(const std::string& menuName, const std::string& value) {
  const TMenuSetting* setting = FindSetting(menuName);
  if (!setting || !MenuSettingAvailable(menuName)) return false;
  switch (setting->kind) {
    case TSettingKind::kVariable: {
      // The availability check above has already found this variable, so the index is not negative
      // here.
      const int32_t index = Cvars().FindVariable(setting->engineName);
      if (Cvars().At(index).kind == kCVarBool) {
        bool on = false;
        // Text that is not a boolean word is read as a number, and anything but zero turns the
        // switch on.
        if (!TextToBool(value, on)) on = TextToNumber(value) != 0.0f;
        return Cvars().SetVariableByIndex(index, on ? "-1" : "0");
      }
      return Cvars().SetVariableByIndex(index, value);
    }
    case TSettingKind::kMusicVolume:
      SetMusicVolume(VolumeOf(value));
      return true;
    case TSettingKind::kFxVolume:
      SetFxVolume(VolumeOf(value));
      return true;
    case TSettingKind::kDisplayMode: {
      int mode = -1;
      // Checked before ChooseDisplay is called, so a refused value neither marks a choice nor
      // writes the file.
      if (!ParseInteger(value, mode) || mode < 0 ||
          mode >= static_cast<int>(std::size(kDisplayModes)))
        return false;  // "Custom defined" keeps the size Settings.ini has
      ChooseDisplay().width = kDisplayModes[static_cast<size_t>(mode)].width;
      ChooseDisplay().height = kDisplayModes[static_cast<size_t>(mode)].height;
      SaveDisplaySettings();
      return true;
    }
    case TSettingKind::kFullScreen: {
      bool on = false;
      // There is no numeric fallback here, unlike for boolean variables: text TextToBool does not
      // take is refused and the choice stays as it was.
      if (!TextToBool(value, on)) return false;
      ChooseDisplay().fullScreen = on;
      SaveDisplaySettings();
      return true;
    }
  }
  return false;
}

}  // namespace vx
