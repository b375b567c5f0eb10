// Engine initialisation and the game description.
//
// `InitEngine` creates every engine object in a fixed order once the OpenGL
// context exists; `ShutdownEngine` releases them in the reverse sense.
#pragma once

#include <string>

#include "engine/platform/file_lookup.h"

namespace vx {


void ReadGameInfo();
void ParseCommandLine(const std::string& line);
void InitEngine(const std::string& baseFolder, const std::string& gameName,
                const std::string& commandLine);
void ShutdownEngine();

}  // namespace vx
