// The OpenGL window's end under X11 when something outside the engine
// destroys it or closes the connection (platform-internal).
#pragma once

#include <SDL2/SDL.h>

namespace vx::platform {

// Starts watching `window` when SDL runs it on X11; does nothing elsewhere.
void WatchGLWindowX11(SDL_Window* window);
void StopWatchingGLWindowX11();
// True for the X event that tells the watched window was destroyed.
bool IsGLWindowDestroyedEvent(const SDL_Event& e);
// The watched window no longer exists on the server.
bool GLWindowGoneX11();

}  // namespace vx::platform
