// Engine initialisation and the game description.
//
// `InitEngine` creates every engine object in a fixed order once the OpenGL
// context exists; `ShutdownEngine` releases them in the reverse sense.
#pragma once

#include <string>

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
void ParseCommandLine(const std::string& line);
void InitEngine(const std::string& baseFolder, const std::string& gameName,
                const std::string& commandLine);
void ShutdownEngine();
// Finds the video by the name liblist.gam's IntroRoq gives and plays it
// full screen; logs "Roq File Not Found" when there is none.
void PlayIntroCinematic(const std::string& name);

}  // namespace vx
