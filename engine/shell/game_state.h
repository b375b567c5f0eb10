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

#include "engine/world/vec_math.h"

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

// ---- the player ------------------------------------------------------------------

// Player box presets: half-extents x, y (the half-height), z, and the eye
// offset above the box centre. Collision uses `PlayerSize`, a copy of one
// of the two.
inline constexpr Vec4 kStandingSize{8.0f, 45.0f, 8.0f, 22.5f};
inline constexpr Vec4 kCrouchingSize{8.0f, 16.0f, 8.0f, 8.0f};
extern Vec4 PlayerSize;  // standing at start

// The camera's top speeds, units per second.
inline constexpr float kWalkSpeed = 100.0f;
inline constexpr float kRunSpeed = 200.0f;
inline constexpr float kCrouchSpeed = 40.0f;

// Vertical speed of the player in units per tenth of a second, positive
// upwards: a jump sets it to kJumpValue, gravity lowers it, standing on
// ground holds it at the fall limit (collision.h).
inline constexpr long double kJumpValue = 20.0L;
extern long double FallSpeed;
extern bool Jumping;  // cleared by collision on landing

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
