// The OpenGL window's state that every layer reads: its client size, the
// key-state table its messages fill, the projection's field of view and
// planes. The one instance is private to window_state.cpp; everyone reads it
// through `Window()` and changes it through the functions below.
//
// Keys are Windows virtual-key codes; the table holds 1 while a key is down.
// Mouse button flags: [0] right button pressed, [1] left button pressed;
// both are cleared at the end of every frame.
//
// The window's messages record keys (`SetKeyDown`, `PressMouseButton`,
// `QueueTypedInput`); only the shell's input dispatcher (shell/input_dispatch.h)
// takes them (`ConsumeKey`, `TakeTypedInput`, ...).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace vx {

// One key press or typed character, in the order the window received them:
// the console edits its line from these, so fast typing keeps its order.
struct TTypedInput {
  int key = 0;  // virtual key of a key press; 0 for a character
  char ch = 0;  // a typed printable ASCII character
};

struct TWindowState {
  int width = 0;  // current client size
  int height = 0;
  bool ready = false;    // the window exists and takes messages
  bool running = false;  // frames are driven by the idle loop
  uint8_t keyState[256] = {};
  uint8_t mouseButtons[2] = {};
  std::vector<TTypedInput> typed;  // since the last frame that read it
  int fieldOfView = 45;            // degrees, from Cg_Fov
  float nearPlane = 4.0f;
  float farPlane = 4000.0f;
  bool compiledVertexArrays = false;  // GL_EXT_compiled_vertex_array present
  // The engine's clear colour, RGB(40, 111, 162) / 255, alpha 1; the level's
  // fog replaces it while it is on.
  float clearColour[4] = {40.0f / 255.0f, 111.0f / 255.0f, 162.0f / 255.0f, 1.0f};
};

// The window state now.
const TWindowState& Window();
// Everything back to its initial values (tests, a new window).
void ResetWindowState();

void SetWindowSize(int width, int height);
void SetWindowReady(bool ready);
void SetRunning(bool running);
void SetFieldOfView(int degrees);
void SetFarPlane(float distance);
void SetCompiledVertexArrays(bool present);

// Recording input, from the window's messages (and tests standing in for them).
void SetKeyDown(int key, bool down);
void PressMouseButton(int button);  // 0 right, 1 left
// Typed input kept for the console when no frame reads it (a stalled frame,
// a start-up that stopped): past `kTypedInputLimit` entries it is dropped.
inline constexpr size_t kTypedInputLimit = 4096;
void QueueTypedInput(const TTypedInput& input);

// Taking input: the input dispatcher's alone.
// True when the key was down; it is up afterwards.
bool ConsumeKey(int key);
void ConsumeAllKeys();
// True when the button was pressed this frame; it is cleared afterwards.
bool ConsumeMouseButton(int button);
void ClearMouseButtons();
// What was typed since the last call, in order; the queue is empty afterwards.
std::vector<TTypedInput> TakeTypedInput();

// Virtual-key codes (the index into the key table) of the keys named outside
// the platform layer; letters and digits are their upper-case characters.
inline constexpr int kVirtualKeyReturn = 13;
inline constexpr int kVirtualKeyEscape = 27;
inline constexpr int kVirtualKeyLeft = 37;
inline constexpr int kVirtualKeyUp = 38;
inline constexpr int kVirtualKeyRight = 39;
inline constexpr int kVirtualKeyDown = 40;

}  // namespace vx
