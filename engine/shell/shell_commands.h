// The shell's console commands: pos, quit, noclip, map, spmap, collision,
// shaders, wireframe, musicvol, fxvol, screenshot, makeoverview, game,
// closemap and uiscript.
#pragma once

namespace vx {

void RegisterShellCommands();

}  // namespace vx
