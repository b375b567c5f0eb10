// The common layer's host (see common_host.h).
#include "engine/common/common_host.h"

#include <cstdio>

namespace vx {

namespace {

TCommonHost gNeutral;
TCommonHost* gHost = &gNeutral;

}  // namespace

void TCommonHost::Mirror(const std::string& line) {
  std::fwrite(line.data(), 1, line.size(), stdout);
  std::fputc('\n', stdout);
  std::fflush(stdout);
}

TCommonHost& CommonHost() { return *gHost; }

void SetCommonHost(TCommonHost* host) { gHost = host ? host : &gNeutral; }

}  // namespace vx
