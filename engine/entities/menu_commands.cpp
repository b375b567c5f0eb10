// The menu commands (see menu_commands.h).
#include "engine/entities/menu_commands.h"

#include <string>

#include "engine/common/commands.h"
#include "engine/common/log.h"
#include "engine/entities/menus.h"

namespace vx {

namespace {

// Without a name it prints the usage and opens nothing. Menus may share a name, and OpenMenu goes
// through those that match.
void CmdOpenMenu(const TCommandArgs& args) {
  if (!args.HasArgument()) {
    EngineLog("Usage: OpenMenu <Name>");
    return;
  }
  OpenMenu(args.Word1());
}

// Closes each open menu of that name; a name that matches no open menu changes nothing.
void CmdCloseMenu(const TCommandArgs& args) {
  if (!args.HasArgument()) {
    EngineLog("Usage: CloseMenu <Name>");
    return;
  }
  CloseMenu(args.Word1());
}

}  // namespace

void RegisterMenuCommands() {
  Commands().RegisterCommand("openmenu", "Opens a menu", CmdOpenMenu);
  Commands().RegisterCommand("closemenu", "Close`s a menu", CmdCloseMenu);
}

}  // namespace vx
