// The engine's one vertex layout: a level file's vertex record as stored,
// and what the world, the sky, shader stages and the overlay draw.
// Positions are y-up world units after loading (see bsp_loader.h).
#pragma once

#include <cstdint>

#include "engine/common/vec_math.h"

namespace vx {

struct TBSPVertex {
  Vec3 position;
  float texCoord[2] = {0.0f, 0.0f};
  float lightmapCoord[2] = {0.0f, 0.0f};
  Vec3 normal;
  uint8_t colour[4] = {0, 0, 0, 0};  // RGBA
};
static_assert(sizeof(TBSPVertex) == 44);

}  // namespace vx
