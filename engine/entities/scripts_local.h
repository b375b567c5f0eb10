// Private to the script files: the helpers the level, camera and sound
// script readers share.
#pragma once

#include <string>

#include "engine/entities/entities_host.h"
#include "engine/entities/scripts.h"

namespace vx {

// The scripts' state, for the script files (and tests).
TScriptState& EditScripts();

}  // namespace vx

namespace vx::scripts {

// The scripts' log lines (untagged); the once form for lines a frame may
// repeat (tag "scripts").
void ScriptLog(const std::string& line);
void ScriptLogOnce(const std::string& line);

// The engine's number conversion, also taking ',' as the decimal separator;
// 0 with the line "Numerical Error: Cant convert " + text when the text is
// no number.
float ScriptNumber(const std::string& text);

}  // namespace vx::scripts
