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

namespace vx {

TGameState Game;

void ResetGameState() {
  Game = {};
  ResetWorld();
  RenderCounters = {};
  FrameVars = {};
  SmallConsole = true;
  CinematicFrame = {};
  SoundVolumes = {};
  PlayerButtons = {};
}

void UpdateWorldActive() {
  SetWorldActive(World().mapLoaded || !Cinematics.empty() || EffectsActive() || AnyMenuOpen());
  // With nothing to show, the game's main menu opens, and its intro level is
  // requested (the main menu opens again once it has loaded).
  if (World().worldActive || !MenuSystem.Loaded || PendingMapChange.pending) return;
  if (!GameInfo.mainMenu.empty()) OpenMenu(GameInfo.mainMenu);
  if (!GameInfo.introLevel.empty()) {
    RequestMapChange(GameInfo.introLevel);
    PendingMapChange.openMainMenuAfter = true;
  }
}

}  // namespace vx
