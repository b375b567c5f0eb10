// The world's switches (see world_state.h).
#include "engine/world/world_state.h"

namespace vx {

namespace {

// Keeps the switches in one static object that setters merely store into, so a reference kept from
// World() sees later changes, resets included.
TWorldState world;

}  // namespace

const TWorldState& World() { return world; }

// Assigning {} restores the struct's member defaults, so collisionOn returns to true, not false,
// and currentMapName is emptied.
void ResetWorld() {
  world = {};
  ResetPlayerMotion();
}

void SetPaused(bool paused) { world.paused = paused; }

void SetCollisionOn(bool on) { world.collisionOn = on; }

void SetSkipCollisionOnce(bool skip) { world.skipCollisionOnce = skip; }

void SetWireframe(bool on) { world.wireframe = on; }

void SetMapLoaded(bool loaded) { world.mapLoaded = loaded; }

void SetCurrentMapName(const std::string& name) { world.currentMapName = name; }

void SetWorldActive(bool active) { world.worldActive = active; }

}  // namespace vx
