// Shader stages folded onto further texture units of one pass: the world's
// static passes and the sky's box fold filter, blend and add stages onto the
// stage below them instead of drawing each as a pass of its own (same
// picture, fewer passes). For the world folder only. Main thread, GL context
// current.
#pragma once

#include <array>
#include <cstdint>

#include "engine/materials/shader_parser.h"

namespace vx {

// How a stage combines with what is below it when folded onto a texture
// unit of the pass below: "blendfunc filter" multiplies, GL_DST_COLOR
// GL_SRC_COLOR multiplies twice, "blendfunc blend" mixes by the texture's
// alpha (the unit interpolates, as the blending would), "blendfunc add"
// adds the texture times the stage's constant colour (with
// GL_ATI_texture_env_combine3's modulate-add).
enum class TFold { kNone, kModulate, kModulateTwice, kMixByAlpha, kAdd };

// How `layer` combines with the stages below it when folded onto a further
// texture unit; kNone when it must be drawn as a pass of its own.
TFold FoldOf(const TLayer& layer);
// Texture units a folded pass may use (1..4).
int32_t FoldUnits();
// Sets the active unit's texture environment for `fold` (kAdd adds the
// texture times `addColour`), or back to GL_MODULATE when `on` is false.
void SetFoldEnvironment(TFold fold, const std::array<uint8_t, 4>& addColour, bool on);

}  // namespace vx
