// The OpenGL window's state that every layer reads: its client size, the
// key-state table its messages fill, the projection's field of view and
// planes. One instance, `Window`, owned here; the shell's window code
// (gl_window.h) writes it. A test starts from scratch with `Window = {}`.
//
// Keys are Windows virtual-key codes; the table holds 1 while a key is down.
// Mouse button flags: [0] right button pressed, [1] left button pressed;
// both are cleared at the end of every frame.
#pragma once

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

extern TWindowState Window;

// The names the rest of the engine uses for the fields.
inline int& WindowWidth = Window.width;
inline int& WindowHeight = Window.height;
inline bool& WindowReady = Window.ready;
inline bool& Running = Window.running;
inline uint8_t (&KeyState)[256] = Window.keyState;

// Virtual-key codes (the index into KeyState) of the keys named outside the
// platform layer; letters and digits are their upper-case characters.
inline constexpr int kVirtualKeyReturn = 13;
inline constexpr int kVirtualKeyEscape = 27;
inline constexpr int kVirtualKeyLeft = 37;
inline constexpr int kVirtualKeyUp = 38;
inline constexpr int kVirtualKeyRight = 39;
inline constexpr int kVirtualKeyDown = 40;
inline uint8_t (&MouseButtons)[2] = Window.mouseButtons;
inline std::vector<TTypedInput>& TypedInput = Window.typed;
inline int& FieldOfView = Window.fieldOfView;
inline float& NearPlane = Window.nearPlane;
inline float& FarPlane = Window.farPlane;
inline bool& CompiledVertexArrays = Window.compiledVertexArrays;
inline float (&ClearColour)[4] = Window.clearColour;

}  // namespace vx
