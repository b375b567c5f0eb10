// The platform layer's host (see platform_host.h).
#include "engine/platform/platform_host.h"

namespace vx {

namespace {

TPlatformHost gNeutral;
TPlatformHost* gHost = &gNeutral;

}  // namespace

TPlatformHost& PlatformHost() { return *gHost; }

void SetPlatformHost(TPlatformHost* host) { gHost = host ? host : &gNeutral; }

}  // namespace vx
