// Private to the script files: the helpers the level, camera and sound
// script readers share.
#pragma once

#include <string>

#include "engine/entities/scripts.h"

namespace vx::scripts {

// The host in `Scripts`, or one that does nothing when none is set.
TScriptHost& Host();

// The engine's number conversion, also taking ',' as the decimal separator;
// 0 with the line "Numerical Error: Cant convert " + text when the text is
// no number.
float ScriptNumber(const std::string& text);

}  // namespace vx::scripts
