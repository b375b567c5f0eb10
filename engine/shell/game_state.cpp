// The per-frame game state and the world-active rule.
#include "engine/media/sound_engine.h"
#include "engine/shell/game_state.h"

#include "engine/console/console.h"
#include "engine/media/cinematics.h"
#include "engine/effects/effects.h"

namespace vx {

TGameState Game;

void ResetGameState() {
  Game = {};
  World = {};
  RenderCounters = {};
  FrameVars = {};
  SmallConsole = true;
  CinematicFrame = {};
  SoundVolumes = {};
}

void UpdateWorldActive() {
  // Open menus join this test as their subsystem arrives.
  WorldActive = MapLoaded || !Cinematics.empty() || EffectsActive();
  // With nothing active and the menu definitions loaded, the main menu of
  // the game description opens here and its intro level is requested.
}

}  // namespace vx
