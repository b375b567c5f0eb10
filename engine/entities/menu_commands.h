// The menu commands "openmenu" and "closemenu". Until the menu runtime
// exists they check their argument and say that menus are not available.
// ("uiscript", which runs menu actions, is the shell's: its actions are.)
#pragma once

namespace vx {

void RegisterMenuCommands();

}  // namespace vx
