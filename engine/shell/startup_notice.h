// Start-up problems shown where the player looks.
//
// A bad "-map" or "-game", or a base folder without game data, is logged
// when it is found, repeated at the end of the start-up log (so it is the
// last thing the console window and the terminal show) and drawn in the
// middle of the OpenGL window over the menu or the console until a level
// loads or the player presses a key (not over a model or a video the
// player is looking at).
#pragma once

#include <string>
#include <vector>

namespace vx {

struct TStartupNotices {
  std::vector<std::string> lines;
  bool shown = false;  // repeated at the end of the start-up
};
// The kept lines now.
const TStartupNotices& StartupNotices();

// Logs the line and keeps it for the screen.
void AddStartupNotice(const std::string& line);
// At the end of the start-up: the kept lines once more, under a heading.
void RepeatStartupNotices();
// Over everything else, in window pixels, while there are lines.
void DrawStartupNotices();
void ClearStartupNotices();

}  // namespace vx
