// What the launcher offers: the game folders beside it, the levels of the
// chosen game and the level shot of the chosen level.
//
// Levels are found where the engine finds them: loose "maps/*.bsp" files and
// entries of the folder's .pk3 archives, in the game folder and in the
// folder its liblist.gam names as "Based". A level one folder down
// ("maps/dm/arena.bsp") is offered as "dm/arena", which the engine's "-map"
// accepts as it is.
#pragma once

#include <string>
#include <vector>

namespace vx::launcher {

struct GameList {
  std::vector<std::string> names;
  int selected = -1;  // "main" in any case when present, else the first
};

// The folders directly inside `base` that hold a file liblist.gam (any
// case), in case-blind name order.
GameList GetModList(const std::string& base);

// The levels of game folder `game` under `base` and of its based-on folder:
// first the levels directly in maps/, then those one subfolder down, each
// group sorted, every level once.
std::vector<std::string> GetMapList(const std::string& base, const std::string& game);

// The picture for `level` (may be ""): game/levelshots/<level>.jpg or .tga,
// the same in the based-on folder, then levelshots/unknownmap.jpg of the game
// and of Main. The file's resolved path (loose or archive entry) or "".
std::string FindLevelShot(const std::string& base, const std::string& game,
                          const std::string& level);

// The spinner and the arrow keys: the entry `step` places on from `current`,
// wrapping at both ends; -1 for an empty list.
int StepSelection(int current, int step, int count);

}  // namespace vx::launcher
