// The engine's life as every layer sees it, and the one registry through
// which a subsystem joins it without the shell naming it.
//
// A subsystem registers its hooks once (from its own registration function,
// called by the shell's start-up list, see ARCHITECTURE.md):
//   - start-up and shut-down: run by InitEngine in registration order and by
//     ShutdownEngine in reverse order;
//   - a per-frame step: run by the frame driver at the slot it names, in
//     registration order within a slot.
// Level begin and end have listeners of their own (world/level_life.h).
#pragma once

#include <string>
#include <vector>

namespace vx {

extern bool EngineInitialised;  // set by InitEngine; the shut-down needs it

// Where in the frame a step runs (frame.cpp, RenderFrame).
enum class FrameSlot : unsigned char {
  kBeforePlayerMove,  // a level is loaded, the camera has moved (level and camera scripts)
  kAfterPlayerMove,   // the player has moved against the level (triggers, entity timers)
  kAfterWorld,        // the world is drawn; 3D layers (models, particles) go here
  kScreenFade,        // full-window layers over the 3D view (fades, letterbox bars)
  kOverlay,           // 2D layers in window pixels before the HUD (text systems, menus)
  kAfterOverlay,      // full-window layers over the 2D layers, before the HUD (cinematics)
  kEndOfFrame,        // after input is consumed (sound listener, queued work)
};

struct TEngineHook {
  std::string name;
  void (*startup)() = nullptr;
  void (*shutdown)() = nullptr;
  void (*frame)() = nullptr;
  FrameSlot slot = FrameSlot::kEndOfFrame;
};

struct TEngineHooks {
  std::vector<TEngineHook> hooks;
};

// The registry, owned here; a test empties it with `EngineHooks() = {}`.
TEngineHooks& EngineHooks();
// Adds a hook, or replaces the one of the same name (a restart registers
// again).
void RegisterEngineHook(const TEngineHook& hook);
void RunStartupHooks();
void RunShutdownHooks();
void RunFrameHooks(FrameSlot slot);

}  // namespace vx
