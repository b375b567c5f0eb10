// The menu commands "openmenu" and "closemenu" (menus.h). ("uiscript",
// which runs menu actions, is the shell's: its actions are.)
#pragma once

namespace vx {

void RegisterMenuCommands();

}  // namespace vx
