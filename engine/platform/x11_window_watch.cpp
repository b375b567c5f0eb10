// The OpenGL window under X11 can be taken away from outside: a client may
// destroy it (xdotool windowclose) or kill the engine's connection (xkill).
// Xlib's default handlers end the process with "X Error" and exit code 1,
// skipping the quit path. Here the destroyed window is noticed (its
// DestroyNotify, or an error naming it) and turned into a close request,
// the errors that the remaining calls on it raise are swallowed, and a lost
// connection runs the engine's last words before the process ends with 0.
#include "engine/platform/x11_window_watch.h"

#include <SDL2/SDL.h>
#include <SDL2/SDL_syswm.h>
#include <X11/Xlib.h>
#include <X11/Xproto.h>
#include <unistd.h>

#include "engine/platform/platform_host.h"

namespace vx::platform {

namespace {

Display* gDisplay = nullptr;
Window gWatched = 0;
bool gGone = false;
XErrorHandler gPreviousErrorHandler = nullptr;
XIOErrorHandler gPreviousIOErrorHandler = nullptr;

bool RequestOnDeadWindow(const XErrorEvent& e) {
  if (e.resourceid == gWatched) return true;
  // Once the window is gone, GLX and the drawing calls fail on it with
  // their own codes (extension errors start at 128).
  return gGone && (e.error_code == BadWindow || e.error_code == BadDrawable ||
                   e.error_code == BadMatch || e.error_code >= 128);
}

int OnXError(Display* display, XErrorEvent* e) {
  if (gWatched && display == gDisplay && RequestOnDeadWindow(*e)) {
    gGone = true;
    return 0;
  }
  return gPreviousErrorHandler ? gPreviousErrorHandler(display, e) : 0;
}

int OnXIOError(Display*) {
  // The server closed the connection: nothing of the window system can be
  // used any more, so the engine saves what it keeps and the process ends.
  PlatformHost().ConnectionLost();
  _exit(0);
}

}  // namespace

void WatchGLWindowX11(SDL_Window* window) {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (!window || !SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return;
  gDisplay = info.info.x11.display;
  gWatched = info.info.x11.window;
  gGone = false;
  // Installed once: a second call would make our own handler the previous one.
  if (!gPreviousErrorHandler) gPreviousErrorHandler = XSetErrorHandler(OnXError);
  if (!gPreviousIOErrorHandler) gPreviousIOErrorHandler = XSetIOErrorHandler(OnXIOError);
  SDL_EventState(SDL_SYSWMEVENT, SDL_ENABLE);
}

void StopWatchingGLWindowX11() {
  // The handlers stay: destroying a window that is already gone raises the
  // errors they swallow.
  if (!gGone) gWatched = 0;
}

bool IsGLWindowDestroyedEvent(const SDL_Event& e) {
  if (e.type != SDL_SYSWMEVENT || !gWatched || !e.syswm.msg ||
      e.syswm.msg->subsystem != SDL_SYSWM_X11)
    return false;
  const XEvent& x = e.syswm.msg->msg.x11.event;
  if (x.type != DestroyNotify || x.xdestroywindow.window != gWatched) return false;
  gGone = true;
  return true;
}

bool GLWindowGoneX11() { return gGone; }

}  // namespace vx::platform
