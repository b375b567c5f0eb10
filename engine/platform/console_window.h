// The console window: the engine's log on the desktop and a command line.
//
// A small resizable window beside the OpenGL window, drawn with Dear ImGui
// in a GL context of its own: a read-only log pane, an edit line and a
// "Quit" button. It redraws only when something changed (a new line, input
// for it), and at most twenty times a second, so a busy log costs the game's
// frames nothing measurable.
#pragma once

#include <string>

namespace vx::platform {

// Creates and shows the window. False (with `error`) when no desktop or GL
// context is available; the engine then runs with the terminal console only.
// A line entered and "Quit" or the close box go to the platform's host
// (`TPlatformHost::ConsoleWindowLine`, `ConsoleWindowClosed`).
bool CreateConsoleWindow(std::string& error);
void DestroyConsoleWindow();
bool ConsoleWindowExists();

// Appends one line to the log pane.
void ConsoleWindowAppend(const std::string& line);

// Redraws when something changed since the last draw.
void ConsoleWindowRedraw(bool force = false);

// Internal: the platform's event pump hands the window's SDL events here.
// Returns true when the event belonged to the console window.
bool ConsoleWindowHandleEvent(const void* sdlEvent);
// Internal: the window's SDL_Window, for placing the two windows; null
// without one.
void* ConsoleWindowSDLHandle();

}  // namespace vx::platform
