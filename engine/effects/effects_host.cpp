// The effects layer's host (see effects_host.h).
#include "engine/effects/effects_host.h"

namespace vx {

namespace {

TEffectsHost gNeutral;
TEffectsHost* gHost = &gNeutral;

}  // namespace

TEffectsHost& EffectsHost() { return *gHost; }

void SetEffectsHost(TEffectsHost* host) { gHost = host ? host : &gNeutral; }

}  // namespace vx
