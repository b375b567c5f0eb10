// The OpenGL window: creation with its log lines, teardown, full screen,
// the projection, and the key-state table its messages fill.
//
// Keys are Windows virtual-key codes; the table holds 1 while a key is down.
// Mouse button flags: [0] right button pressed, [1] left button pressed;
// both are cleared at the end of every frame.
#pragma once

#include <cstdint>

namespace vx::platform {
struct Event;
}

namespace vx {

extern int WindowWidth;       // current client size
extern int WindowHeight;
extern bool WindowReady;      // the window exists and takes messages
extern bool Running;          // frames are driven by the idle loop
extern uint8_t KeyState[256];
extern uint8_t MouseButtons[2];
extern int FieldOfView;       // degrees, from Cg_Fov
extern float NearPlane;
extern float FarPlane;
extern bool CompiledVertexArrays;  // GL_EXT_compiled_vertex_array present

bool CreateGLWindow();
void KillGLWindow(bool fullScreen);
void SwitchToFullScreen();
void ResizeGLScene(int width, int height);

// Ends the key table's frame: key releases that arrived before any frame
// saw the key down take effect now. The frame driver calls it once per frame.
void EndKeyFrame();

// The window procedure: what a message of the OpenGL window does.
void GLWindowProc(const platform::Event& event);

}  // namespace vx
