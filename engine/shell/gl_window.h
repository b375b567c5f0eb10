// The OpenGL window: creation with its log lines, teardown, full screen,
// the projection, and the key-state table its messages fill.
//
// Keys are Windows virtual-key codes; the table holds 1 while a key is down.
// Mouse button flags: [0] right button pressed, [1] left button pressed;
// both are cleared at the end of every frame.
#pragma once

#include <cstdint>

#include "engine/platform/window_state.h"

namespace vx::platform {
struct Event;
}

namespace vx {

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
