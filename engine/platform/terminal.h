// The terminal as a second console.
//
// Every log line is written to standard output (control bytes escaped); lines arriving on standard
// input are handed to the engine one at a time without ever blocking the
// frame loop. End of input stops the reading; it does not end the program.
#pragma once

#include <string>

namespace vx::platform {

// Writes one line; control bytes in it are written as "\xNN".
void TerminalWriteLine(const std::string& line);

// Takes the next complete line from standard input, if one is waiting.
bool TerminalReadLine(std::string& line);

// True once standard input has ended (or was never read).
bool TerminalInputEnded();

// Stops reading standard input (tests that drive the engine themselves).
void TerminalDisableInput();

}  // namespace vx::platform
