// The engine's settings as the game's menu files name them.
//
// Team Arena's option pages bind their widgets to the Quake III variable
// names ("s_musicvolume", "r_mode", "sensitivity", ...). One table maps each
// of those names to what this engine keeps for it: an engine variable (looked
// up by name when used, so a variable registered later works at once), the
// music or effects volume (0..255, shown to the menu as 0..1), or the display
// mode and full-screen switch of Settings.ini. A name the table does not hold,
// or whose engine variable does not exist, is not available: its widget is
// drawn disabled. Values travel as text in the menu file's terms ("1"/"0" for
// switches, numbers for the rest). Main thread only.
#pragma once

#include <string>

namespace vx {

// True when the engine has something behind the menu file's variable.
bool MenuSettingAvailable(const std::string& menuName);
// The current value in the menu's terms; "" when not available.
std::string MenuSettingValue(const std::string& menuName);
// Sets it; false when not available or refused. A display change is written
// to Settings.ini, which "vid_restart" (the page's Apply) or the next start
// applies; one line says which.
bool SetMenuSetting(const std::string& menuName, const std::string& value);

// The engine's console line for a key-bind widget's command ("+button2" is
// our "+use"; "+forward" and the other movement buttons keep their names);
// "" when the engine has no such command.
std::string MenuBindCommand(const std::string& menuCommand);

// Forgets a display mode chosen for the next start (a new engine start in
// the same process: tests).
void ForgetChosenDisplay();

// The display modes of the menu language's "r_mode" (0..11); -1 for any other
// size.
int MenuDisplayMode(int width, int height);

}  // namespace vx
