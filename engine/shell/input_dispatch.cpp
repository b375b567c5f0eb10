// The input dispatcher (see input_dispatch.h).
#include "engine/shell/input_dispatch.h"

#include <utility>
#include <vector>

#include "engine/console/bindings.h"
#include "engine/console/console.h"
#include "engine/entities/menus.h"
#include "engine/media/cinematics.h"
#include "engine/platform/file_lookup.h"
#include "engine/platform/window_state.h"
#include "engine/shell/frame.h"
#include "engine/shell/game_state.h"
#include "engine/shell/gl_window.h"
#include "engine/shell/startup_notice.h"
#include "engine/world/world_state.h"

namespace vx {

namespace {

constexpr int kKeyShiftHeld = 16;
constexpr int kKeyCtrlHeld = 17;

// Step 6: the menus' copy of what is left of the frame's input.
void HandToMenus(std::vector<TTypedInput> typed) {
  TMenuInput input;
  for (int key = 0; key < 256; ++key) input.keys[static_cast<size_t>(key)] = Window().keyState[key];
  input.click = Window().mouseButtons[1] != 0;
  input.typed = std::move(typed);
  SetMenuInput(std::move(input));
}

// Steps 1 to 6 and the bindings of step 7; false when the frame's input ended
// before the player's movement.
bool DispatchKeys() {
  // While F12 is held a screenshot is requested every frame and no other key
  // is handled; its entry stays set.
  if (Window().keyState[kKeyScreenshot]) {
    RequestScreenshot();
    HandToMenus({});
    return false;
  }
  // Escape (or Space) skips a full-screen cinematic and ends the step.
  if (FullScreenCinematicOpen() && (Window().keyState[kKeyEscape] || Window().keyState[kKeyUse])) {
    StopFullScreenCinematics();
    UpdateWorldActive();
    ConsumeKey(kKeyEscape);
    ConsumeKey(kKeyUse);
    HandToMenus({});
    return false;
  }
  const bool consoleWasOpen = Console() && Console()->open;
  if (!AnyMenuOpen()) {
    // An open console takes Escape first: it closes, and the menu stays shut.
    if (Window().keyState[kKeyEscape] && World().mapLoaded && !consoleWasOpen &&
        !GameInfo().inGameMenu.empty()) {
      OpenMenu(GameInfo().inGameMenu);
      ConsumeKey(kKeyEscape);
    }
    SettlePlayer(consoleWasOpen);
  }

  // What was typed since the last frame, in order; the console key's own
  // character and whatever was typed with the console closed are dropped.
  std::vector<TTypedInput> typed = TakeTypedInput();
  // A start-up problem stays on screen until a key or a level.
  if (!StartupNotices().lines.empty() && (World().mapLoaded || !typed.empty()))
    ClearStartupNotices();
  const bool closeWithEscape =
      consoleWasOpen && World().worldActive && Window().keyState[kKeyEscape];
  if (Console() && (Window().keyState[kKeyConsole] || closeWithEscape)) {
    Console()->open = !Console()->open;
    Console()->Toggle();
    Console()->input.clear();
    ConsumeKey(kKeyConsole);
    ConsumeKey(kKeyEscape);
    typed.clear();
  }
  if (Console() && Console()->open) {
    // The console has the keyboard: the keys held for the game let go, and
    // no key reaches the game or the menus. Shift stays for the movement
    // code, Ctrl for the next frame's Ctrl+V.
    ReleaseHeldBindings();
    Console()->HandleKeys(Window().keyState, typed);
    for (int key = 0; key < 256; ++key)
      if (key != kKeyShiftHeld && key != kKeyCtrlHeld) ConsumeKey(key);
    HandToMenus({});
    return false;
  }
  if (World().worldActive && ConsumeKey(kKeyPause)) SetPaused(!World().paused);
  // A menu's edit field types from the same queue.
  HandToMenus(AnyMenuOpen() ? std::move(typed) : std::vector<TTypedInput>{});
  // Bound keys run their lines; with a menu up or the game paused only the
  // releases of held buttons run.
  RunKeyBindings(Window().keyState, !AnyMenuOpen() && !World().paused);
  return !AnyMenuOpen() && !World().paused;
}

}  // namespace

void DispatchInput() {
  if (DispatchKeys()) MovePlayerFromButtons();
}

void FinishInputFrame() {
  const TMenuInput& menus = MenuInput();
  for (int key = 0; key < 256; ++key)
    if (menus.taken[static_cast<size_t>(key)]) ConsumeKey(key);
  ClearMenuInput();
  ClearMouseButtons();
  EndKeyFrame();
}

}  // namespace vx
