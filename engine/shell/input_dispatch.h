// The one input dispatcher: each frame's key presses, clicks and typing go
// to exactly one consumer, in this order:
//
//   1. F12 held: a screenshot is requested every frame and nothing else runs;
//   2. a full-screen cinematic: Escape or Space skips it;
//   3. Escape over a level with no menu or console up opens the in-game menu;
//   4. the console key (or Escape over an active world) opens and closes the
//      console; while it is open it has the keyboard (the held bindings let
//      go, every key but Shift and Ctrl is taken);
//   5. the pause key;
//   6. the menus: a copy of the keys, the click and the typing while a menu
//      is up (`MenuInput()`); what the top menu takes while it draws is
//      taken from the table at the end of the frame;
//   7. the game: the key bindings (with a menu up or the game paused only the
//      releases of held buttons), then the player's movement and the use key.
//
// This file is the only one that takes keys from the window's table
// (platform/window_state.h); the console and the menus get theirs as
// arguments.
#pragma once

namespace vx {

// The keyboard step of the frame (steps 1 to 7 above).
void DispatchInput();
// The end of the frame: the keys the menus took leave the table, the click
// is forgotten, and key releases held back for a short tap apply.
void FinishInputFrame();

}  // namespace vx
