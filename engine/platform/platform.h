// The engine's window on the operating system.
//
// Everything the engine needs from the desktop goes through this header:
// the OpenGL window and its context, keyboard and mouse messages, the
// high-resolution counter, message boxes and the program's folder. The
// implementation sits on SDL2; no other part of the engine includes SDL.
//
// Keys are reported as Windows virtual-key codes (W is 87, F12 is 123,
// Escape 27, the key left of 1 is 223), the numbering the key-state table of
// the engine is built on.
#pragma once

#include <cstdint>
#include <string>

namespace vx::platform {

// ---- process ---------------------------------------------------------------

// Starts the platform layer (video and events). False with the reason logged.
bool Init(std::string& error);
void Shutdown();

// Folder of the running program, without a trailing '/'.
std::string ProgramFolder();

// True for the offscreen and dummy video drivers: no desktop, no one to
// answer a dialog, and the OpenGL window always counts as being in front.
bool IsHeadless();

// A message box with one OK button. Its text always goes to standard error;
// the box itself is only shown when a person can answer it (a desktop and a
// terminal or no redirected input), so scripted runs never block.
void ShowMessageBox(const std::string& caption, const std::string& text);

// ---- timer -----------------------------------------------------------------

int64_t PerformanceCounter();
int64_t PerformanceFrequency();
uint32_t TickCount();  // milliseconds since the platform started

// ---- OpenGL window ---------------------------------------------------------

struct GLWindowRequest {
  int width = 640;
  int height = 480;
  int colourBits = 32;
  int depthBits = 24;
  int stencilBits = 8;
  bool fullScreen = false;
  std::string title;
};

// Creates the (hidden) OpenGL window with the requested framebuffer. The
// steps follow the design's sequence so the caller can log each one.
bool CreateGLWindowHandle(const GLWindowRequest& request, std::string& error);
bool CreateGLContext(std::string& error);
bool MakeGLContextCurrent(std::string& error);
void DestroyGLWindow();  // context first, then the window
bool GLWindowExists();

void ShowGLWindow();
void RaiseGLWindow();  // to the front with the keyboard focus
void SwapGLWindow();
// The OpenGL window was destroyed from outside the engine (the window
// system, another client); drawing into it and swapping are skipped.
bool GLWindowGone();
// When the window system's connection is lost for good, the platform's host
// hears it (`TPlatformHost::ConnectionLost`) just before the process ends
// with exit code 0.
bool IsGLWindowInFront();
// Tries to switch the display to width x height; false leaves it as it was.
bool SwitchDisplayMode(int width, int height, int bits);
void RestoreDisplayMode();

// The desktop clipboard's text; "" when there is none (or no desktop).
std::string ClipboardText();
// Full screen on the desktop's own mode (true) or back to a framed window
// of the size it had; false when the window system refused.
bool SetGLWindowFullScreen(bool fullScreen);
bool IsGLWindowFullScreen();
// A new client size for the OpenGL window; the context and every texture
// stay. The window is kept on the display.
void SetGLWindowSize(int width, int height);
// Waits for the display's refresh on every swap (true) or never (false).
void SetSwapWait(bool wait);

void ShowCursor(bool visible);
void SetCursorPosition(int x, int y);  // client pixels, origin top-left
void GetCursorPosition(int& x, int& y);
// Mouse motion over the OpenGL window since the previous call, in pixels;
// the jump of a SetCursorPosition does not count. Always 0, 0 without a
// desktop (headless drivers have no pointer).
void GetMouseMotion(int& dx, int& dy);

// Loads libGL and libGLU and resolves names in them; used by gl_api.cpp.
bool LoadGLLibrary(std::string& error);
void* GLProcAddress(const char* name);  // driver first, then the library
void* GLUProcAddress(const char* name);

// ---- events ----------------------------------------------------------------

enum class EventType {
  None,
  Quit,            // the quit message: a signal, or posted by PostQuit
  GLWindowClose,   // the OpenGL window's close box
  GLWindowResize,  // new client size in a, b
  KeyDown,         // virtual key in a
  KeyUp,
  MouseButtonDown,  // a = 0 right, 1 left (the design's flag order)
  TextInput,        // typed text (UTF-8) in text
  FocusGained,      // the OpenGL window took the keyboard focus
  FocusLost,        // ... or lost it
  Other,            // handled inside the platform layer (console window)
};

struct Event {
  EventType type = EventType::None;
  int a = 0;
  int b = 0;
  std::string text;
};

// Takes one waiting message, if any, and translates it. Messages of the
// console window are handed to it here and come back as Other.
bool PollEvent(Event& event);
// Blocks until a message arrives or `timeoutMs` pass.
void WaitEvent(int timeoutMs);
void PostQuit();

// Maps an SDL key to the virtual-key numbering; 0 for keys without one.
int VirtualKeyFromSDL(int sdlKeycode, int sdlScancode);

}  // namespace vx::platform
