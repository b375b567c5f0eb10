// The shell's per-frame game state: the switches the console commands flip
// and the flags the frame driver sets and reads. One instance, private to
// game_state.cpp, read through `Game()`.
//
// State that a lower layer reads lives with that layer and is reset from
// here: the world and player state (world/world_state.h), the render
// counters (platform/gl_state.h), the frame's copies of the console
// variables (common/cvars.h) and the console's size switch. A new
// subsystem keeps its own state struct in its own folder; it does not add
// fields here.
#pragma once

#include <cstdint>
#include <string>

#include "engine/common/cvars.h"
#include "engine/platform/gl_state.h"
#include "engine/world/world_state.h"

namespace vx {

struct TGameState {
  bool mouseLookEnabled = true;      // nothing changes it; the menus read it
  bool screenshotRequested = false;  // taken at the end of the current frame
  std::string queuedCommandLine;     // a console line queued by a menu
};

// The game state now; the functions below change it.
const TGameState& Game();
// A screenshot is taken at the end of the current frame.
void RequestScreenshot();
// True once after RequestScreenshot (the request is gone afterwards).
bool TakeScreenshotRequest();
// A console line to run at the end of the frame (the last one queued wins).
void QueueCommandLine(const std::string& line);
// The queued line ("" none); the queue is empty afterwards.
std::string TakeQueuedCommandLine();

// Puts the game, world, render-counter, frame-variable and console-size
// state back to its initial values.
void ResetGameState();

// Recomputes World().worldActive from what exists. With nothing left to show the
// main menu opens (once the menus exist).
void UpdateWorldActive();

}  // namespace vx
