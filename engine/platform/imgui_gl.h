// Dear ImGui drawn through the run-time bound OpenGL entry points.
//
// ImGui's own OpenGL back-end calls libGL directly, which the engine never
// links; these two functions do its work with the pointers of gl_api.h in
// the fixed-function pipeline. They are for windows whose GL context is
// their own (the console window, the launcher): the state they set is not
// restored.
#pragma once

struct ImDrawData;
struct ImFont;

namespace vx::platform {

// Adds DejaVu Sans (or its bold face) at `size` pixels to the current ImGui
// context's atlas; ImGui's built-in font when DejaVu is not installed.
ImFont* AddDesktopFont(float size, bool bold = false);

// Uploads the current ImGui context's font atlas, hands ImGui its texture
// name and returns it (the caller deletes it with the context).
unsigned int CreateImGuiFontTexture();

// Draws the lists of ImGui::Render into the current context's viewport.
void RenderImGuiDrawData(const ImDrawData* data);

}  // namespace vx::platform
