// The per-frame game state and the world-active rule.
#include "engine/media/sound_engine.h"
#include "engine/shell/game_state.h"
#include "engine/shell/player_input.h"

#include "engine/console/console.h"
#include "engine/media/cinematics.h"
#include "engine/effects/effects.h"
#include "engine/entities/menus.h"
#include "engine/platform/file_lookup.h"
#include "engine/shell/engine_state.h"
#include "engine/shell/level_change.h"
#include "engine/shell/level_change_local.h"

namespace vx {

namespace {

TGameState gGame;

}  // namespace

const TGameState& Game() { return gGame; }

void RequestScreenshot() { gGame.screenshotRequested = true; }

bool TakeScreenshotRequest() {
  const bool requested = gGame.screenshotRequested;
  gGame.screenshotRequested = false;
  return requested;
}

void QueueCommandLine(const std::string& line) { gGame.queuedCommandLine = line; }

std::string TakeQueuedCommandLine() {
  std::string line;
  line.swap(gGame.queuedCommandLine);
  return line;
}

void ResetGameState() {
  gGame = {};
  ResetWorld();
  ResetRenderCounters();
  SetFrameVars({});
  SetSmallConsole(true);
  ResetCinematicFrame();
  ResetSoundVolumes();
  ReleasePlayerButtons();
}

void UpdateWorldActive() {
  SetWorldActive(World().mapLoaded || !Cinematics().empty() || EffectsActive() || AnyMenuOpen());
  // With nothing to show, the game's main menu opens, and its intro level is
  // requested (the main menu opens again once it has loaded).
  if (World().worldActive || !MenuSystem().Loaded || LevelChange().pending.pending) return;
  if (!GameInfo().mainMenu.empty()) OpenMenu(GameInfo().mainMenu);
  if (!GameInfo().introLevel.empty()) {
    RequestMapChange(GameInfo().introLevel);
    EditLevelChange().pending.openMainMenuAfter = true;
  }
}

}  // namespace vx
