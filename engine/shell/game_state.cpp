// The per-frame game state and the world-active rule.
#include "engine/shell/game_state.h"

#include "engine/media/cinematics.h"

namespace vx {

bool Paused = false;
bool CollisionOn = true;
bool SkipCollisionOnce = false;
bool Wireframe = false;
bool MouseLookEnabled = true;
bool InWater = false;
bool OnLadder = false;
bool ScreenshotRequested = false;
bool CinematicDrawn = false;
bool SmallConsole = true;
std::string QueuedCommandLine;
bool WorldActive = false;

Vec4 PlayerSize = kStandingSize;
long double FallSpeed = 0.0L;
bool Jumping = false;

bool MapLoaded = false;
std::string CurrentMapName;

uint8_t MusicVolume = 255;
uint8_t FxVolume = 200;

int32_t FacesDrawn = 0;
int32_t SavedBindCalls = 0;
int32_t LastBoundTexture = -1;

TFrameVariables FrameVars;

void ResetGameState() {
  Paused = false;
  CollisionOn = true;
  SkipCollisionOnce = false;
  Wireframe = false;
  MouseLookEnabled = true;
  InWater = false;
  OnLadder = false;
  ScreenshotRequested = false;
  CinematicDrawn = false;
  SmallConsole = true;
  QueuedCommandLine.clear();
  WorldActive = false;
  PlayerSize = kStandingSize;
  FallSpeed = 0.0L;
  Jumping = false;
  MapLoaded = false;
  CurrentMapName.clear();
  MusicVolume = 255;
  FxVolume = 200;
  FacesDrawn = 0;
  SavedBindCalls = 0;
  LastBoundTexture = -1;
  FrameVars = TFrameVariables{};
}

void UpdateWorldActive() {
  // 3DS models, particle systems, MD3 models and open menus join this test
  // as their subsystems arrive.
  WorldActive = MapLoaded || !Cinematics.empty();
  // With nothing active and the menu definitions loaded, the main menu of
  // the game description opens here and its intro level is requested.
}

}  // namespace vx
