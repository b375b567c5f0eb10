// Finding an installed font's file through fontconfig.
#pragma once

#include <string>

namespace vx::platform {

// The file of `family` (e.g. "DejaVu Sans"), bold or regular, as fontconfig
// knows it; empty when that family is not installed (fontconfig's nearest
// other family does not count: the engine's layout is measured on this one).
std::string FindFontFile(const std::string& family, bool bold = false);

}  // namespace vx::platform
