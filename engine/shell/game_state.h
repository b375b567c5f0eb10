// The per-frame game state: the switches the console commands flip, the
// flags the frame driver sets and reads, the HUD counters and the frame's
// copies of the console variables.
//
// Every field is one global with its initial value here; the frame driver
// owns their meaning. Later subsystems (level, camera, models, particles,
// menus, cinematics, sound) add their flags beside these.
#pragma once

#include <cstdint>
#include <string>

namespace vx {

// ---- switches and flags -------------------------------------------------------

extern bool Paused;             // the level, scripts and movement keys stand still
extern bool CollisionOn;        // the player's move is resolved against the level
extern bool SkipCollisionOnce;  // the next frame skips collision
extern bool Wireframe;          // polygons are drawn as lines
extern bool MouseLookEnabled;   // nothing changes it; the menus read it
extern bool InWater;            // set every frame by the level's tests
extern bool OnLadder;
extern bool ScreenshotRequested;       // taken at the end of the current frame
extern bool CinematicDrawn;            // a cinematic drew itself this frame
extern bool SmallConsole;              // the console covers half the window over a world
extern std::string QueuedCommandLine;  // a console line queued by a menu

// True while anything is there to show: a level, a model, a particle system,
// a cinematic or an open menu. Recomputed by UpdateWorldActive, not per frame.
extern bool WorldActive;

// ---- level ----------------------------------------------------------------------

extern bool MapLoaded;
extern std::string CurrentMapName;  // used by screenshots and "closemap"

// ---- sound volumes (applied by the sound engine's per-frame update) -------

extern uint8_t MusicVolume;  // 255 at start
extern uint8_t FxVolume;     // 200 at start

// ---- HUD counters, reset at the start of every frame ----------------------

extern int32_t FacesDrawn;
extern int32_t SavedBindCalls;
// Id of the texture most recently bound by overlay or surface drawing; −1
// when unknown (the renderers skip a bind of the same id).
extern int32_t LastBoundTexture;

// ---- the frame's copies of the console variables ----------------------------

struct TFrameVariables {
  bool multiTexture = true;
  bool simpleRender = false;
  bool fog = true;
  bool drawParticles = true;
  bool renderSky = true;
  bool debug = false;
  bool fps = false;
  bool drawEOs = true;
  float slideDown = 5.0f;
  bool processRTCWScripts = true;
  bool renderLightmap = true;
  bool cameraCutscenes = true;
  int32_t cutsceneTime = 1500;  // milliseconds
};
extern TFrameVariables FrameVars;

// Puts every field above back to its initial value.
void ResetGameState();

// Recomputes WorldActive from what exists. With nothing left to show the
// main menu opens (once the menus exist).
void UpdateWorldActive();

}  // namespace vx
