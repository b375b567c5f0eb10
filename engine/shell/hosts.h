// The shell's side of the lower layers' hosts: one class per host, each in
// its own <layer>_host_impl.cpp, reached here.
//
// FormCreate sets the common and platform hosts (the log and the console
// window work from the program's first line on) and leaves them for the
// program's life; InitEngine sets the others and ShutdownEngine clears them.
#pragma once

namespace vx {

class TCommonHost;
class TConsoleHost;
class TEffectsHost;
class TMediaHost;
class TPlatformHost;
class TWorldHost;

// The log: stored in the console while one exists, else mirrored to the
// console window and the terminal.
TCommonHost& ShellCommonHost();
// The console window's line and close, the window system's lost connection.
TPlatformHost& ShellPlatformHost();
// The level's begin and end for the subsystems above the world, its
// entities and scripts during a load, the movers for collision and drawing,
// the loading screen.
TWorldHost& ShellWorldHost();
// The system font for the text systems, the world-active rule after a video
// starts or stops.
TMediaHost& ShellMediaHost();
// The model viewer and the world-active rule for the effects commands.
TEffectsHost& ShellEffectsHost();
// Whether the engine runs (the console's commands need its objects).
TConsoleHost& ShellConsoleHost();

}  // namespace vx
