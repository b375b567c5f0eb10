// What the effects layer needs from the layers above it. The shell supplies
// it (shell/effects_host_impl.cpp, set by InitEngine); every call has a
// neutral default, so a test host overrides only what it watches.
#pragma once

namespace vx {

class TEffectsHost {
 public:
  virtual ~TEffectsHost() = default;
  // An add command without a level loaded enters the model viewer: the level
  // state is reset and the camera becomes the viewer's.
  virtual void EnterModelViewer() {}
  // A model or particle list changed: the world-active rule is recomputed.
  virtual void UpdateWorldActive() {}
};

// The host now: the one set by `SetEffectsHost`, else a neutral one (never null).
TEffectsHost& EffectsHost();
// Sets the host (nullptr: the neutral one). The host is not owned.
void SetEffectsHost(TEffectsHost* host);

}  // namespace vx
