// Engine initialisation and the game description.
//
// `InitEngine` creates every engine object in a fixed order once the OpenGL
// context exists; `ShutdownEngine` releases them in the reverse sense.
#pragma once

#include <string>
#include <vector>

#include "engine/platform/file_lookup.h"

namespace vx {

void ReadGameInfo();
// The program's arguments, each taken whole ("-game", "my mod", "-map", ...).
void ParseCommandLine(const std::vector<std::string>& arguments);
void InitEngine(const std::string& baseFolder, const std::string& gameName,
                const std::vector<std::string>& arguments);
void ShutdownEngine();
// Finds the video by the name liblist.gam's IntroRoq gives and plays it
// full screen; logs "Roq File Not Found" when there is none.
void PlayIntroCinematic(const std::string& name);

}  // namespace vx
