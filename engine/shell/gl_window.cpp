// The OpenGL window and context.
#include "engine/shell/gl_window.h"
#include "engine/shell/video.h"

#include <algorithm>
#include <cstring>

#include "engine/platform/gl_api.h"
#include "engine/platform/platform.h"
#include "engine/platform/display_settings.h"
#include "engine/common/log.h"
#include "engine/shell/engine_state.h"
#include "engine/shell/frame.h"

namespace vx {

namespace {

// A tap shorter than a frame would otherwise be lost: its key-up message is
// handled before any frame reads the key. Such a release is held back until
// the end of the next frame.
uint8_t gDownSinceFrame[256] = {};
// Set when a key goes up in the same frame it went down; EndKeyFrame then delivers the release. A
// new press clears the entry, so an old release cannot cut the new hold short.
uint8_t gReleasePending[256] = {};

// For failures once window creation has been tried: logs, tears down what exists and returns
// false, so callers can return its result directly.
bool Fail(const std::string& line) {
  Log(LogLevel::kError, "shell", line);
  KillGLWindow(false);
  return false;
}

}  // namespace

// Each step needs the one before it: libraries, platform, window, context, then entry points. The
// first failure ends the sequence with false.
bool CreateGLWindow() {
  std::string error;
  if (!gl::BindGLLibraries(error)) {
    Log(LogLevel::kError, "shell", error);
    return false;
  }
  SetWindowSize(DisplaySettings().width, DisplaySettings().height);
  EngineLog("--- Creating Window ---");
  if (!platform::Init(error)) {
    Log(LogLevel::kError, "shell", "Failed to register the window class!");
    return false;
  }
  EngineLog("Registered Class...");

  platform::GLWindowRequest request;
  request.width = DisplaySettings().width;
  request.height = DisplaySettings().height;
  request.colourBits = DisplaySettings().pixelDepth;
  request.depthBits = DisplaySettings().textureDepth;
  request.stencilBits = 8;
  request.fullScreen = DisplaySettings().fullScreen;
  request.title = "Project Vexlar: OpenGL Window";
  if (!platform::CreateGLWindowHandle(request, error)) return Fail("Unable to create window!");
  SetWindowReady(true);
  EngineLog("Window Created...");
  EngineLog("");
  EngineLog("--- Initalizing OpenGL ---");
  EngineLog("Got DC...");
  // SDL chooses the framebuffer configuration with the window; there is no
  // separate pixel-format number to report.
  EngineLog("Pixel Format 1 Chosen");
  EngineLog("Pixel Format Set...");
  if (!platform::CreateGLContext(error))
    return Fail("Unable to create an OpenGL rendering context");
  EngineLog("OpenGL Rendering Context Created...");
  if (!platform::MakeGLContextCurrent(error))
    return Fail("Unable to activate OpenGL rendering context");
  // Comes after the context is made current, because on some platforms the function addresses
  // depend on it.
  if (!gl::BindGLEntryPoints(error)) return Fail(error);
  EngineLog("OpenGL Rendering Context Activated...");
  // Both the extension name and the two functions must be present before compiled vertex arrays
  // are used.
  SetCompiledVertexArrays(gl::GLHas("GL_EXT_compiled_vertex_array") && glLockArraysEXT &&
                          glUnlockArraysEXT);
  // Sets the first viewport and projection, which is possible only now that glViewport is bound.
  ResizeGLScene(Window().width, Window().height);
  EngineLog("Finished");
  EngineLog("");
  return true;
}

void KillGLWindow(bool fullScreen) {
  SetRunning(false);
  if (fullScreen) {
    platform::RestoreDisplayMode();
    platform::ShowCursor(true);
  }
  platform::DestroyGLWindow();
  // From here on GLWindowProc ignores every event.
  SetWindowReady(false);
}

void SwitchToFullScreen() {
  if (!DisplaySettings().fullScreen) return;
  if (!platform::SwitchDisplayMode(DisplaySettings().width, DisplaySettings().height,
                                   DisplaySettings().pixelDepth)) {
    Log(LogLevel::kError, "shell", "Unable to switch to fullscreen!");
    // A failed mode switch falls back to windowed mode, which later readers of the setting will
    // see.
    SetFullScreen(false);
  }
}

void ResizeGLScene(int width, int height) {
  SetWindowSize(width, height);
  // A window of height 0 would divide by zero in the aspect ratio. Only the ratio uses the 1; 1280
  // by 720 gives about 1.78.
  const int h = height == 0 ? 1 : height;
  if (!glViewport) return;  // no context yet
  glViewport(0, 0, width, height);
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  gluPerspective(static_cast<double>(Window().fieldOfView), static_cast<double>(width) / h,
                 Window().nearPlane, Window().farPlane);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  if (EngineInitialised()) OnWindowResized();
}

// For a tap within one frame, KeyDown marks the key, KeyUp only notes the release, the frame sees
// the key down, and this call lets it up. For a key still held, clearing the mark lets its later
// release through at once.
void EndKeyFrame() {
  for (int key = 0; key < 256; ++key) {
    if (gReleasePending[key]) SetKeyDown(key, false);
    gReleasePending[key] = 0;
    gDownSinceFrame[key] = 0;
  }
}

void GLWindowProc(const platform::Event& event) {
  if (!Window().ready) return;
  switch (event.type) {
    case platform::EventType::GLWindowResize:
      ResizeGLScene(event.a, event.b);
      ForgetPointerMotion();
      break;
    case platform::EventType::FocusGained:
    case platform::EventType::FocusLost:
      ForgetPointerMotion();
      break;
    case platform::EventType::GLWindowClose:
      platform::PostQuit();
      break;
    case platform::EventType::TextInput:
      // Printable ASCII only: the console's font has nothing else.
      for (const char c : event.text)
        if (c >= ' ' && c < 127) QueueTypedInput({0, c});
      break;
    case platform::EventType::KeyDown:
      // Alt+Enter switches full screen; the Enter goes nowhere else.
      if ((event.a & 0xFF) == kVirtualKeyReturn && Window().keyState[kKeyAlt]) {
        ToggleFullScreen();
        break;
      }
      // The mask keeps the code within the 256 entries of the key tables.
      QueueTypedInput({event.a & 0xFF, 0});
      SetKeyDown(event.a & 0xFF, true);
      gDownSinceFrame[event.a & 0xFF] = 1;
      gReleasePending[event.a & 0xFF] = 0;
      break;
    case platform::EventType::KeyUp:
      if (gDownSinceFrame[event.a & 0xFF])
        gReleasePending[event.a & 0xFF] = 1;
      else
        SetKeyDown(event.a & 0xFF, false);
      break;
    case platform::EventType::MouseButtonDown:
      // Any nonzero button number counts as button 1.
      PressMouseButton(event.a ? 1 : 0);
      break;
    default:
      break;
  }
}

}  // namespace vx
