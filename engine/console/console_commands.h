// The console's own commands, and the argument forms that commands of every
// subsystem above the console share.
#pragma once

#include <string>

#include "engine/common/commands.h"

namespace vx {

// Switch arguments compare exactly, letter case included: 0 F FALSE, 1 T TRUE.
bool ParseSwitch(const std::string& text, bool& value);
// "   Error: " + argument + " not correct input".
void PrintBadInput(const std::string& argument);
const char* OnOff(bool on);
// The common form of "collision", "wireframe" and "smallconsole": a switch
// argument sets the flag, none flips it and says so. True when the flag was
// changed.
bool SwitchCommand(const TCommandArgs& args, bool& flag, const std::string& label);

// help, cmdlist, clr, smallconsole, cglist, time.
void RegisterConsoleCommands();
// The usage lines of the engine's commands ("help map"), once every
// subsystem has registered its commands.
void SetCommandUsages();

}  // namespace vx
