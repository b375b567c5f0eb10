// Changing the game folder while the engine runs (the "game" command).
#pragma once

#include <string>

namespace vx {

// Nothing happens unless `name` is a game folder (GameFolderExists). The old
// folder's Cvars.ini is saved, the new folder's is loaded over the current
// values (variables it lacks keep theirs), and the game description and the
// console texture are read again.
void ChangeGame(const std::string& name);

}  // namespace vx
