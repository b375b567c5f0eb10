// The hook registry (see engine_hooks.h).
#include "engine/common/engine_hooks.h"

namespace vx {

// Runs subsystem callbacks from one ordered list: forwards for start-up and for the frame steps of
// a given slot, backwards for shut-down, so that later subsystems stop before those they may build
// on. Empty callbacks are skipped.
bool EngineInitialised = false;

namespace {

TEngineHooks gHooks;

}  // namespace

TEngineHooks& EngineHooks() { return gHooks; }

void RegisterEngineHook(const TEngineHook& hook) {
  for (TEngineHook& existing : gHooks.hooks)
    if (existing.name == hook.name) {
      // Replacing in place keeps the hook's position in the running order.
      existing = hook;
      return;
    }
  gHooks.hooks.push_back(hook);
}

void RunStartupHooks() {
  for (const TEngineHook& hook : gHooks.hooks)
    if (hook.startup) hook.startup();
}

void RunShutdownHooks() {
  for (auto it = gHooks.hooks.rbegin(); it != gHooks.hooks.rend(); ++it)
    if (it->shutdown) it->shutdown();
}

void RunFrameHooks(FrameSlot slot) {
  for (const TEngineHook& hook : gHooks.hooks)
    if (hook.frame && hook.slot == slot) hook.frame();
}

}  // namespace vx
