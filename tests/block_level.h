// Levels made of solid blocks, for the collision and level-change tests.
//
// Each block is an axis-aligned box given in engine coordinates (y up) and
// becomes one six-sided brush; the writer turns it into the file's z-up
// axes. A small BSP tree over the blocks' faces splits the space into
// leafs that list the blocks they touch, so traces walk real nodes.
// Textures and entity text are passed through; the world has no faces, so
// it draws nothing.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tests/bsp_writer.h"

namespace bsptest {

struct Block {
  float mins[3] = {0, 0, 0};  // engine x, y (up), z
  float maxs[3] = {0, 0, 0};
  int32_t texture = 0;
};

// `models` become brush models 1, 2, ... (entity "model" keys "*1", "*2",
// ...): each has its box as bounds, one brush that no leaf lists and one
// face, the quad on its top.
LevelDescription BlockLevel(const std::vector<Block>& blocks,
                            const std::vector<LevelDescription::Texture>& textures,
                            const std::string& entities = "",
                            const std::vector<Block>& models = {});

}  // namespace bsptest
