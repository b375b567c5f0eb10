// The frame driver: one call advances and draws the engine by one frame.
#pragma once

namespace vx {

void RenderFrame();
void HandleInput();

}  // namespace vx
