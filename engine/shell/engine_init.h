// Engine initialisation and the game description.
//
// `InitEngine` creates every engine object in a fixed order once the OpenGL
// context exists; `ShutdownEngine` releases them in the reverse sense.
#pragma once

#include <string>
#include <vector>

namespace vx {

struct TGameInfo {
  std::string gameName;
  std::string mainMenu = "Main";
  std::string cursor;
  std::string introLevel;
  std::string inGameMenu = "Ingame_Main";
  std::string introCinematic;
  int gameType = 1;
};

extern TGameInfo GameInfo;

void ReadGameInfo();
// The program's arguments, each taken whole ("-game", "my mod", "-map", ...).
void ParseCommandLine(const std::vector<std::string>& arguments);
void InitEngine(const std::string& baseFolder, const std::string& gameName,
                const std::vector<std::string>& arguments);
void ShutdownEngine();

}  // namespace vx
