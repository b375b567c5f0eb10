// The window state's one instance (see window_state.h).
#include "engine/platform/window_state.h"

#include <algorithm>

namespace vx {

namespace {

// Setters and takers below all work on this one object, so a reference from Window() shows later
// changes too.
TWindowState gWindow;

// Codes outside 0..255 are ignored by SetKeyDown and read as up by ConsumeKey, so neither indexes
// past the table.
bool ValidKey(int key) { return key >= 0 && key < 256; }

}  // namespace

const TWindowState& Window() { return gWindow; }

// Assigning a fresh object restores the member defaults, such as a field of view of 45, and drops
// queued input.
void ResetWindowState() { gWindow = {}; }

void SetWindowSize(int width, int height) {
  gWindow.width = width;
  gWindow.height = height;
}

void SetWindowReady(bool ready) { gWindow.ready = ready; }

void SetRunning(bool running) { gWindow.running = running; }

void SetFieldOfView(int degrees) { gWindow.fieldOfView = degrees; }

void SetFarPlane(float distance) { gWindow.farPlane = distance; }

void SetCompiledVertexArrays(bool present) { gWindow.compiledVertexArrays = present; }

void SetKeyDown(int key, bool down) {
  if (ValidKey(key)) gWindow.keyState[key] = down ? 1 : 0;
}

void PressMouseButton(int button) {
  if (button == 0 || button == 1) gWindow.mouseButtons[button] = 1;
}

void QueueTypedInput(const TTypedInput& input) {
  // When the queue is full the new entry is dropped, so the earliest 4096 keep their order.
  if (gWindow.typed.size() < kTypedInputLimit) gWindow.typed.push_back(input);
}

bool ConsumeKey(int key) {
  if (!ValidKey(key) || !gWindow.keyState[key]) return false;
  // A key taken here reads as up until SetKeyDown records it again.
  gWindow.keyState[key] = 0;
  return true;
}

void ConsumeAllKeys() { std::fill(std::begin(gWindow.keyState), std::end(gWindow.keyState), 0); }

bool ConsumeMouseButton(int button) {
  if ((button != 0 && button != 1) || !gWindow.mouseButtons[button]) return false;
  gWindow.mouseButtons[button] = 0;
  return true;
}

void ClearMouseButtons() {
  gWindow.mouseButtons[0] = 0;
  gWindow.mouseButtons[1] = 0;
}

std::vector<TTypedInput> TakeTypedInput() {
  std::vector<TTypedInput> typed;
  typed.swap(gWindow.typed);
  return typed;
}

}  // namespace vx
