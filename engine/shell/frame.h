// The frame driver: one call advances and draws the engine by one frame.
//
// RenderFrame is called by the idle loop between clearing and swapping the
// buffers, after a line typed into the console window, and by the overview
// command. The 2D layers (menus, text, cinematics, HUD and console) are
// drawn in a window-pixel orthographic projection, origin bottom-left.
#pragma once

#include <cstdint>
#include <string>

#include "engine/common/vec_math.h"

namespace vx {

// The level leaf that holds the camera: `CameraLeaf()` (world/camera.h).

void RenderFrame();
// Clears the buffers for the next frame: colour and depth. The stencil,
// which nothing draws into, is cleared with them: on the packed
// depth-stencil buffer a depth-only clear must keep every stencil byte,
// and the software driver then rewrites the buffer word by word instead
// of filling it (about 4% of a frame at 1280x720).
void ClearFrameBuffers();
// The keyboard step is the input dispatcher's (shell/input_dispatch.h); these
// are the player's two shares of it. Before the frame's keys: a crouching
// player stands up where there is room, the model viewer's distance follows
// forward and back.
void SettlePlayer(bool consoleOpen);
// After the key bindings, with no menu up and the game running: the held
// buttons move the camera, crouch, run and jump, and the use key acts.
void MovePlayerFromButtons();
// Console, debug lines, frames per second, version line and pause banner.
// With no world active the console is forced open over the whole window.
void DrawHUD();
// The model viewer's floor: 17 × 17 grey squares of side 8 around the
// origin in the plane y = 0, drawn only in model-viewer mode.
void DrawViewerGrid();
// Text of a text system whose type asks for the system font: the console's
// (the text systems' drawer, set at start-up).
void DrawSystemFontText(const std::string& text, const Vec3& colour, float x, float top,
                        float alpha);

// The pointer belongs to the game (hidden, held at the window's centre,
// its motion turning the view) only while the OpenGL window has the focus
// and no console, pause or menu is up; otherwise it is free to reach the
// console window and other programs.
bool PointerWanted();
// Takes or frees the pointer as PointerWanted says; called every frame and
// while the window is in the background.
void UpdatePointer();
// The next relative motion is dropped: after start-up, a resize or a focus
// change it only says where the pointer happened to be.
void ForgetPointerMotion();

// Virtual-key codes of the frame's own keys. Movement and actions go through
// the key bindings (console/bindings.h): these are their default keys.
inline constexpr int kKeyScreenshot = 123;  // F12
inline constexpr int kKeyConsole = 223;     // the key left of 1
inline constexpr int kKeyPause = 80;        // P
inline constexpr int kKeyEscape = 27;
inline constexpr int kKeyForward = 87;  // W
inline constexpr int kKeyBack = 83;     // S
inline constexpr int kKeyLeft = 65;     // A
inline constexpr int kKeyRight = 68;    // D
inline constexpr int kKeyCrouch = 88;   // X
inline constexpr int kKeyJump = 90;     // Z
inline constexpr int kKeyRun = 16;      // Shift
inline constexpr int kKeyUse = 32;      // Space
inline constexpr int kKeyAlt = 18;

}  // namespace vx
