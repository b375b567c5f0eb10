// The engine's one way to write a log line.
//
// `EngineLog` stores "   " + text in the console log once the console object
// exists, and mirrors every line to the console window and to standard
// output. Before the console exists the line goes to the mirrors only.
#pragma once

#include <string>

namespace vx {

void EngineLog(const std::string& text);

}  // namespace vx
