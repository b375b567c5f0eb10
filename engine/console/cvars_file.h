// Cvars.ini: the console variables of the current game folder.
//
// One section per variable (section name = variable name) with the key
// "Value"; sections and keys the engine does not write are kept. Loading
// takes the spelling of the file's section for a known variable.
#pragma once

#include <string>

namespace vx {

// Cvars.ini in the current game folder under the base folder; the default
// game (no game folder set, or "Main", as the launcher names it) keeps its
// file in the base folder itself, so both ways of starting it share one.
// A Main/Cvars.ini (and Main/Bindings.cfg) of an earlier version moves there
// once.
std::string CvarsFilePath();
void SaveVariables();
void LoadVariables();
// Registers the engine's variables, loads the file, sets the field of view
// and forces Cg_MultiTexture to what the driver offers.
void RegisterEngineVariables();

}  // namespace vx
