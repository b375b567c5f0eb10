// The platform layer on SDL2: OpenGL window and context, events translated
// to virtual-key codes, the performance counter, message boxes.
#include <SDL2/SDL.h>
#include <dlfcn.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "engine/common/text.h"
#include "engine/platform/console_window.h"
#include "engine/platform/platform.h"
#include "engine/platform/window_state.h"
#include "engine/platform/x11_window_watch.h"

namespace vx::platform {

namespace {

SDL_Window* gGLWindow = nullptr;
SDL_GLContext gGLContext = nullptr;
void* gGLULibrary = nullptr;
bool gGLLibraryLoaded = false;
bool gInitialised = false;
bool gDisplayModeChanged = false;
bool gGoneReported = false;
bool gGLWindowLeft =
    false;  // a window destroyed from outside, not handed back to SDL  // the close of a window destroyed from outside was reported

bool DriverIsHeadless() {
  const char* driver = SDL_GetCurrentVideoDriver();
  if (!driver) {
    const char* wanted = SDL_getenv("SDL_VIDEODRIVER");
    driver = wanted ? wanted : "";
  }
  return std::strcmp(driver, "offscreen") == 0 || std::strcmp(driver, "dummy") == 0;
}

// The frame a window manager puts around a window: what it reports, or a
// typical title bar and edge while the window is not mapped yet.
void FrameOf(SDL_Window* window, int& top, int& left, int& bottom, int& right) {
  top = left = bottom = right = 0;
  if (window && SDL_GetWindowBordersSize(window, &top, &left, &bottom, &right) == 0 && top > 0)
    return;
  top = 30;
  left = right = bottom = 4;
}

// Puts the console window and the OpenGL window side by side, both wholly
// on the display with their title bars: the console at the left, the game
// beside it. Where the display is too narrow the console window gets
// narrower; where even its smallest width does not fit it goes below the
// game, lower if need be; only on a display too small for both does it
// sit at the right edge over the game, raised in front.
void PlaceWindows(SDL_Window* game) {
  SDL_Window* console = static_cast<SDL_Window*>(ConsoleWindowSDLHandle());
  const int display = std::max(SDL_GetWindowDisplayIndex(game), 0);
  SDL_Rect usable{};
  if (SDL_GetDisplayUsableBounds(display, &usable) != 0 || usable.w <= 0 || usable.h <= 0) return;
  int gTop = 0, gLeft = 0, gBottom = 0, gRight = 0;
  FrameOf(console ? console : game, gTop, gLeft, gBottom, gRight);
  int cTop = gTop, cLeft = gLeft, cBottom = gBottom, cRight = gRight;
  if (console) FrameOf(console, cTop, cLeft, cBottom, cRight);
  int gameW = 0, gameH = 0;
  SDL_GetWindowSize(game, &gameW, &gameH);
  // A window larger than the display would hide its own title bar.
  const int maxW = usable.w - gLeft - gRight, maxH = usable.h - gTop - gBottom;
  if (gameW > maxW || gameH > maxH) {
    gameW = std::min(gameW, maxW);
    gameH = std::min(gameH, maxH);
    SDL_SetWindowSize(game, gameW, gameH);
  }
  if (!console) {
    SDL_SetWindowPosition(game, usable.x + gLeft, usable.y + gTop);
    return;
  }
  int consoleW = 0, consoleH = 0, minW = 0, minH = 0;
  SDL_GetWindowSize(console, &consoleW, &consoleH);
  SDL_GetWindowMinimumSize(console, &minW, &minH);
  // A few pixels between the windows and at the far edges: window managers
  // round their frames differently.
  constexpr int kGap = 4;
  const int gameOuterW = gLeft + gameW + gRight, gameOuterH = gTop + gameH + gBottom;
  const int besideW = usable.w - gameOuterW - cLeft - cRight - 2 * kGap;
  const int belowH = usable.h - gameOuterH - cTop - cBottom - 2 * kGap;
  if (besideW >= std::max(minW, 1)) {
    consoleW = std::min(consoleW, besideW);
    consoleH = std::min(consoleH, usable.h - cTop - cBottom);
    SDL_SetWindowSize(console, consoleW, consoleH);
    SDL_SetWindowPosition(console, usable.x + cLeft, usable.y + cTop);
    SDL_SetWindowPosition(game, usable.x + cLeft + consoleW + cRight + kGap + gLeft,
                          usable.y + gTop);
  } else if (belowH >= std::max(minH, 1)) {
    consoleW = std::min(consoleW, usable.w - cLeft - cRight);
    consoleH = std::min(consoleH, belowH);
    SDL_SetWindowSize(console, consoleW, consoleH);
    SDL_SetWindowPosition(game, usable.x + gLeft, usable.y + gTop);
    SDL_SetWindowPosition(console, usable.x + cLeft, usable.y + gameOuterH + kGap + cTop);
  } else {
    SDL_SetWindowPosition(game, usable.x + gLeft, usable.y + gTop);
    SDL_SetWindowPosition(console,
                          std::max(usable.x + cLeft, usable.x + usable.w - consoleW - cRight),
                          usable.y + cTop);
    SDL_RaiseWindow(console);
  }
}

}  // namespace

// ---- process ---------------------------------------------------------------

bool Init(std::string& error) {
  if (gInitialised) return true;
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "0");
  SDL_SetHint(SDL_HINT_VIDEO_MINIMIZE_ON_FOCUS_LOSS, "0");
  if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS | SDL_INIT_TIMER) != 0) {
    error = SDL_GetError();
    return false;
  }
  gInitialised = true;
  return true;
}

void Shutdown() {
  DestroyConsoleWindow();
  DestroyGLWindow();
  if (gGLULibrary) {
    dlclose(gGLULibrary);
    gGLULibrary = nullptr;
  }
  if (gGLLibraryLoaded) {
    SDL_GL_UnloadLibrary();
    gGLLibraryLoaded = false;
  }
  if (gInitialised && !gGLWindowLeft) SDL_Quit();
  gInitialised = false;
}

std::string ProgramFolder() {
  char path[4096];
  const ssize_t n = readlink("/proc/self/exe", path, sizeof(path) - 1);
  if (n <= 0) return ".";
  std::string exe(path, static_cast<size_t>(n));
  const size_t slash = exe.rfind('/');
  return slash == std::string::npos ? "." : exe.substr(0, slash);
}

bool IsHeadless() { return DriverIsHeadless(); }

void ShowMessageBox(const std::string& caption, const std::string& text) {
  // Names from game data reach the terminal as text: escape sequences in a
  // level or model name must not retitle or clear it. Line breaks stay.
  std::string shown;
  size_t start = 0;
  for (;;) {
    const size_t end = text.find('\n', start);
    shown += EscapeControlBytes(std::string_view(text).substr(start, end - start));
    if (end == std::string::npos) break;
    shown += '\n';
    start = end + 1;
  }
  std::fprintf(stderr, "[%s] %s\n", EscapeControlBytes(caption).c_str(), shown.c_str());
  std::fflush(stderr);
  // Only a person at a desktop can dismiss a box: never block a run whose
  // input is a pipe or a file, nor a headless one.
  if (DriverIsHeadless() || !isatty(STDIN_FILENO) || SDL_getenv("VEXLAR_NO_DIALOGS")) return;
  SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, caption.c_str(), text.c_str(), nullptr);
}

// ---- timer -----------------------------------------------------------------

int64_t PerformanceCounter() { return static_cast<int64_t>(SDL_GetPerformanceCounter()); }
int64_t PerformanceFrequency() { return static_cast<int64_t>(SDL_GetPerformanceFrequency()); }
uint32_t TickCount() { return SDL_GetTicks(); }

// ---- OpenGL ----------------------------------------------------------------

bool LoadGLLibrary(std::string& error) {
  if (gGLULibrary) {
    dlclose(gGLULibrary);
    gGLULibrary = nullptr;
  }
  if (!gGLLibraryLoaded) {
    if (SDL_GL_LoadLibrary(nullptr) != 0) {
      error = std::string("Unable to load the OpenGL library: ") + SDL_GetError();
      return false;
    }
    gGLLibraryLoaded = true;
  }
  gGLULibrary = dlopen("libGLU.so.1", RTLD_NOW | RTLD_LOCAL);
  if (!gGLULibrary) gGLULibrary = dlopen("libGLU.so", RTLD_NOW | RTLD_LOCAL);
  if (!gGLULibrary) {
    const char* why = dlerror();
    error = std::string("Unable to load the GLU library: ") + (why ? why : "libGLU.so.1");
    return false;
  }
  return true;
}

void* GLProcAddress(const char* name) { return SDL_GL_GetProcAddress(name); }

void* GLUProcAddress(const char* name) { return gGLULibrary ? dlsym(gGLULibrary, name) : nullptr; }

bool CreateGLWindowHandle(const GLWindowRequest& request, std::string& error) {
  const int channel = request.colourBits >= 24 ? 8 : 5;
  SDL_GL_ResetAttributes();
  SDL_GL_SetAttribute(SDL_GL_RED_SIZE, channel);
  SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, channel);
  SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, channel);
  SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, request.depthBits);
  SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, request.stencilBits);
  SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_COMPATIBILITY);
  Uint32 flags = SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN;
  flags |= request.fullScreen ? SDL_WINDOW_BORDERLESS : SDL_WINDOW_RESIZABLE;
  gGLWindow = SDL_CreateWindow(request.title.c_str(), 0, 0, request.width, request.height, flags);
  if (!gGLWindow) {
    // Fewer depth bits before giving up: some visuals offer only 16.
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 16);
    gGLWindow = SDL_CreateWindow(request.title.c_str(), 0, 0, request.width, request.height, flags);
  }
  if (!gGLWindow) {
    error = SDL_GetError();
    return false;
  }
  if (!request.fullScreen && !DriverIsHeadless()) PlaceWindows(gGLWindow);
  WatchGLWindowX11(gGLWindow);
  gGoneReported = false;
  return true;
}

bool CreateGLContext(std::string& error) {
  gGLContext = SDL_GL_CreateContext(gGLWindow);
  if (!gGLContext) {
    error = SDL_GetError();
    return false;
  }
  return true;
}

bool MakeGLContextCurrent(std::string& error) {
  if (!gGLWindow || !gGLContext || SDL_GL_MakeCurrent(gGLWindow, gGLContext) != 0) {
    error = SDL_GetError();
    return false;
  }
  SDL_GL_SetSwapInterval(0);  // no frame cap
  return true;
}

void DestroyGLWindow() {
  if (gGLContext) {
    SDL_GL_MakeCurrent(nullptr, nullptr);
    SDL_GL_DeleteContext(gGLContext);
    gGLContext = nullptr;
  }
  if (gGLWindow) {
    // SDL waits for the unmapping of a window it destroys, which never comes
    // for one the window system already took away: such a window is left to
    // the end of the process, and so is SDL's shut-down.
    gGLWindowLeft = GLWindowGoneX11();
    StopWatchingGLWindowX11();
    if (!gGLWindowLeft) SDL_DestroyWindow(gGLWindow);
    gGLWindow = nullptr;
  }
}

bool GLWindowExists() { return gGLWindow != nullptr; }

void ShowGLWindow() {
  if (gGLWindow) SDL_ShowWindow(gGLWindow);
}

void RaiseGLWindow() {
  if (gGLWindow) SDL_RaiseWindow(gGLWindow);
}

bool GLWindowGone() { return gGLWindow && GLWindowGoneX11(); }

void SwapGLWindow() {
  if (gGLWindow && !GLWindowGone()) SDL_GL_SwapWindow(gGLWindow);
}

bool IsGLWindowInFront() {
  if (!gGLWindow) return false;
  if (DriverIsHeadless()) return true;
  return SDL_GetKeyboardFocus() == gGLWindow;
}

bool SwitchDisplayMode(int width, int height, int bits) {
  if (!gGLWindow || DriverIsHeadless()) return false;
  SDL_DisplayMode wanted{};
  wanted.w = width;
  wanted.h = height;
  wanted.format = bits >= 24 ? SDL_PIXELFORMAT_RGB888 : SDL_PIXELFORMAT_RGB565;
  SDL_DisplayMode closest{};
  const int display = SDL_GetWindowDisplayIndex(gGLWindow);
  if (!SDL_GetClosestDisplayMode(display < 0 ? 0 : display, &wanted, &closest)) return false;
  if (closest.w != width || closest.h != height) return false;
  if (SDL_SetWindowDisplayMode(gGLWindow, &closest) != 0) return false;
  if (SDL_SetWindowFullscreen(gGLWindow, SDL_WINDOW_FULLSCREEN) != 0) return false;
  gDisplayModeChanged = true;
  return true;
}

void RestoreDisplayMode() {
  if (gGLWindow && gDisplayModeChanged) SDL_SetWindowFullscreen(gGLWindow, 0);
  gDisplayModeChanged = false;
}

std::string ClipboardText() {
  if (DriverIsHeadless() || !SDL_HasClipboardText()) return "";
  char* text = SDL_GetClipboardText();
  if (!text) return "";
  std::string copy = text;
  SDL_free(text);
  return copy;
}

bool SetGLWindowFullScreen(bool fullScreen) {
  if (!gGLWindow || DriverIsHeadless()) return false;
  if (!fullScreen && gDisplayModeChanged) RestoreDisplayMode();
  if (SDL_SetWindowFullscreen(gGLWindow, fullScreen ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0) != 0)
    return false;
  if (!fullScreen) {
    SDL_SetWindowBordered(gGLWindow, SDL_TRUE);
    SDL_SetWindowResizable(gGLWindow, SDL_TRUE);
    PlaceWindows(gGLWindow);
  }
  return true;
}

bool IsGLWindowFullScreen() {
  return gGLWindow && (SDL_GetWindowFlags(gGLWindow) & SDL_WINDOW_FULLSCREEN) != 0;
}

void SetGLWindowSize(int width, int height) {
  if (!gGLWindow) return;
  SDL_SetWindowSize(gGLWindow, width, height);
  if (!DriverIsHeadless() && !IsGLWindowFullScreen()) PlaceWindows(gGLWindow);
}

void SetSwapWait(bool wait) {
  if (!gGLWindow) return;
  // Adaptive first (a late frame is shown at once), then plain waiting.
  if (wait && SDL_GL_SetSwapInterval(-1) == 0) return;
  SDL_GL_SetSwapInterval(wait ? 1 : 0);
}

void ShowCursor(bool visible) { SDL_ShowCursor(visible ? SDL_ENABLE : SDL_DISABLE); }

// Without a display the cursor is a stored position, which warps move (so
// headless runs and tests can point at things).
namespace {
int gHeadlessCursor[2] = {0, 0};
}  // namespace

void SetCursorPosition(int x, int y) {
  if (gGLWindow && !DriverIsHeadless() && !GLWindowGone()) {
    SDL_WarpMouseInWindow(gGLWindow, x, y);
    return;
  }
  gHeadlessCursor[0] = x;
  gHeadlessCursor[1] = y;
}

void GetCursorPosition(int& x, int& y) {
  if (DriverIsHeadless()) {
    x = gHeadlessCursor[0];
    y = gHeadlessCursor[1];
    return;
  }
  SDL_GetMouseState(&x, &y);
}

void GetMouseMotion(int& dx, int& dy) {
  dx = dy = 0;
  // SDL sums the motion events since the last query; a warp resets its
  // last position, so the warp itself adds nothing.
  if (gGLWindow && !DriverIsHeadless()) SDL_GetRelativeMouseState(&dx, &dy);
}

// ---- events ----------------------------------------------------------------

int VirtualKeyFromSDL(int key, int scancode) {
  if (key >= SDLK_a && key <= SDLK_z) return 'A' + (key - SDLK_a);
  if (key >= SDLK_0 && key <= SDLK_9) return '0' + (key - SDLK_0);
  if (key >= SDLK_F1 && key <= SDLK_F12) return 112 + (key - SDLK_F1);
  if (key >= SDLK_KP_1 && key <= SDLK_KP_9) return 97 + (key - SDLK_KP_1);
  switch (key) {
    case SDLK_BACKSPACE:
      return 8;
    case SDLK_TAB:
      return 9;
    case SDLK_RETURN:
    case SDLK_KP_ENTER:
      return kVirtualKeyReturn;
    case SDLK_LSHIFT:
    case SDLK_RSHIFT:
      return 16;
    case SDLK_LCTRL:
    case SDLK_RCTRL:
      return 17;
    case SDLK_LALT:
    case SDLK_RALT:
      return 18;
    case SDLK_PAUSE:
      return 19;
    case SDLK_CAPSLOCK:
      return 20;
    case SDLK_ESCAPE:
      return kVirtualKeyEscape;
    case SDLK_SPACE:
      return 32;
    case SDLK_PAGEUP:
      return 33;
    case SDLK_PAGEDOWN:
      return 34;
    case SDLK_END:
      return 35;
    case SDLK_HOME:
      return 36;
    case SDLK_LEFT:
      return kVirtualKeyLeft;
    case SDLK_UP:
      return kVirtualKeyUp;
    case SDLK_RIGHT:
      return kVirtualKeyRight;
    case SDLK_DOWN:
      return kVirtualKeyDown;
    case SDLK_INSERT:
      return 45;
    case SDLK_DELETE:
      return 46;
    case SDLK_KP_0:
      return 96;
    case SDLK_KP_MULTIPLY:
      return 106;
    case SDLK_KP_PLUS:
      return 107;
    case SDLK_KP_MINUS:
      return 109;
    case SDLK_KP_PERIOD:
      return 110;
    case SDLK_KP_DIVIDE:
      return 111;
    default:
      break;
  }
  // Punctuation by position, as the OEM codes of a Windows keyboard: the key
  // left of 1 is 223 so that it opens the console on every layout.
  switch (scancode) {
    case SDL_SCANCODE_GRAVE:
      return 223;
    case SDL_SCANCODE_APOSTROPHE:
      return 222;
    case SDL_SCANCODE_SEMICOLON:
      return 186;
    case SDL_SCANCODE_EQUALS:
      return 187;
    case SDL_SCANCODE_COMMA:
      return 188;
    case SDL_SCANCODE_MINUS:
      return 189;
    case SDL_SCANCODE_PERIOD:
      return 190;
    case SDL_SCANCODE_SLASH:
      return 191;
    case SDL_SCANCODE_LEFTBRACKET:
      return 219;
    case SDL_SCANCODE_BACKSLASH:
      return 220;
    case SDL_SCANCODE_RIGHTBRACKET:
      return 221;
    case SDL_SCANCODE_NONUSBACKSLASH:
      return 226;
    default:
      return 0;
  }
}

bool PollEvent(Event& event) {
  event = Event{};
  // A window destroyed from outside is closed as its close box would be,
  // once, whether its end came as an event or as an error on a call.
  if (GLWindowGone() && !gGoneReported) {
    gGoneReported = true;
    event.type = EventType::GLWindowClose;
    return true;
  }
  SDL_Event e;
  if (!SDL_PollEvent(&e)) return false;
  event.type = EventType::Other;
  if (ConsoleWindowHandleEvent(&e)) return true;
  if (IsGLWindowDestroyedEvent(e)) {
    gGoneReported = true;
    event.type = EventType::GLWindowClose;
    return true;
  }
  const Uint32 glId = gGLWindow ? SDL_GetWindowID(gGLWindow) : 0;
  switch (e.type) {
    case SDL_QUIT:
      event.type = EventType::Quit;
      break;
    case SDL_WINDOWEVENT:
      if (e.window.windowID != glId) break;
      if (e.window.event == SDL_WINDOWEVENT_CLOSE) {
        event.type = EventType::GLWindowClose;
      } else if (e.window.event == SDL_WINDOWEVENT_FOCUS_GAINED) {
        event.type = EventType::FocusGained;
      } else if (e.window.event == SDL_WINDOWEVENT_FOCUS_LOST) {
        event.type = EventType::FocusLost;
      } else if (e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) {
        event.type = EventType::GLWindowResize;
        event.a = e.window.data1;
        event.b = e.window.data2;
      }
      break;
    case SDL_KEYDOWN:
    case SDL_KEYUP:
      if (e.key.windowID != glId) break;
      event.a = VirtualKeyFromSDL(e.key.keysym.sym, e.key.keysym.scancode);
      if (event.a > 0 && event.a < 256)
        event.type = e.type == SDL_KEYDOWN ? EventType::KeyDown : EventType::KeyUp;
      break;
    case SDL_TEXTINPUT:
      if (e.text.windowID != glId) break;
      event.type = EventType::TextInput;
      event.text = e.text.text;
      break;
    case SDL_MOUSEBUTTONDOWN:
      if (e.button.windowID != glId) break;
      if (e.button.button == SDL_BUTTON_LEFT) {
        event.type = EventType::MouseButtonDown;
        event.a = 1;
      } else if (e.button.button == SDL_BUTTON_RIGHT) {
        event.type = EventType::MouseButtonDown;
        event.a = 0;
      }
      break;
    default:
      break;
  }
  return true;
}

void WaitEvent(int timeoutMs) { SDL_WaitEventTimeout(nullptr, timeoutMs); }

void PostQuit() {
  SDL_Event e{};
  e.type = SDL_QUIT;
  SDL_PushEvent(&e);
}

}  // namespace vx::platform
