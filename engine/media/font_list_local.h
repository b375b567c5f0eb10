// The font list's mutable side, for the media layer's own files and tests
// (a test installs a font it built in memory).
#pragma once

#include <vector>

#include "engine/media/font_list.h"

namespace vx {

std::vector<TLoadedFont>& EditFonts();

}  // namespace vx
