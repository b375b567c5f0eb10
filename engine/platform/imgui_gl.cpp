// ImGui's draw lists in the fixed-function pipeline (see imgui_gl.h).
#include "engine/platform/imgui_gl.h"

#include <imgui.h>

#include <unistd.h>

#include <cstddef>
#include <cstdint>

#include <string>

#include "engine/platform/font_files.h"
#include "engine/platform/gl_api.h"

namespace vx::platform {

// Supplies ImGui with a font, a texture and a draw routine on fixed-function OpenGL. Fonts have to
// be added before CreateImGuiFontTexture, which has the atlas rasterised and stores the GL texture
// name in it. ImGui's draw commands carry that name back to RenderImGuiDrawData, which binds it
// for each command it draws. The texture and draw steps need the GL context current.
ImFont* AddDesktopFont(const float size, const bool bold) {
  const std::string path = FindFontFile("DejaVu Sans", bold);
  ImFontAtlas& fonts = *ImGui::GetIO().Fonts;
  if (path.empty() || access(path.c_str(), R_OK) != 0) return fonts.AddFontDefault();
  return fonts.AddFontFromFileTTF(path.c_str(), size);
}

unsigned int CreateImGuiFontTexture() {
  ImGuiIO& io = ImGui::GetIO();
  unsigned char* pixels = nullptr;
  int width = 0, height = 0;
  io.Fonts->GetTexDataAsRGBA32(&pixels, &width, &height);
  GLuint texture = 0;
  glGenTextures(1, &texture);
  glBindTexture(GL_TEXTURE_2D, texture);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  // A row length left over from another upload would make GL step through the tightly packed atlas
  // with the wrong stride.
  glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels);
  io.Fonts->SetTexID(reinterpret_cast<ImTextureID>(static_cast<intptr_t>(texture)));
  return texture;
}

void RenderImGuiDrawData(const ImDrawData* data) {
  const int fbWidth = static_cast<int>(data->DisplaySize.x * data->FramebufferScale.x);
  const int fbHeight = static_cast<int>(data->DisplaySize.y * data->FramebufferScale.y);
  // A minimised window can have a zero size, which leaves nothing to draw.
  if (fbWidth <= 0 || fbHeight <= 0) return;
  glEnable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  glDisable(GL_CULL_FACE);
  glDisable(GL_DEPTH_TEST);
  glDisable(GL_LIGHTING);
  glEnable(GL_SCISSOR_TEST);
  glEnable(GL_TEXTURE_2D);
  glEnableClientState(GL_VERTEX_ARRAY);
  glEnableClientState(GL_TEXTURE_COORD_ARRAY);
  glEnableClientState(GL_COLOR_ARRAY);
  glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
  glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
  glViewport(0, 0, fbWidth, fbHeight);
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  // Bottom and top are passed swapped so that y grows downwards, as in ImGui's coordinates.
  glOrtho(data->DisplayPos.x, data->DisplayPos.x + data->DisplaySize.x,
          data->DisplayPos.y + data->DisplaySize.y, data->DisplayPos.y, -1.0, 1.0);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  const ImVec2 origin = data->DisplayPos;
  const ImVec2 scale = data->FramebufferScale;
  for (int n = 0; n < data->CmdListsCount; ++n) {
    const ImDrawList* list = data->CmdLists[n];
    const ImDrawVert* vertices = list->VtxBuffer.Data;
    const ImDrawIdx* indices = list->IdxBuffer.Data;
    // The three arrays are interleaved in ImDrawVert and read from the list's own memory, so they
    // are set again for each list.
    glVertexPointer(2, GL_FLOAT, sizeof(ImDrawVert),
                    reinterpret_cast<const char*>(vertices) + offsetof(ImDrawVert, pos));
    glTexCoordPointer(2, GL_FLOAT, sizeof(ImDrawVert),
                      reinterpret_cast<const char*>(vertices) + offsetof(ImDrawVert, uv));
    glColorPointer(4, GL_UNSIGNED_BYTE, sizeof(ImDrawVert),
                   reinterpret_cast<const char*>(vertices) + offsetof(ImDrawVert, col));
    for (const ImDrawCmd& cmd : list->CmdBuffer) {
      if (cmd.UserCallback) {
        cmd.UserCallback(list, &cmd);
        continue;
      }
      // Clip rectangles are in ImGui's display coordinates: with origin 100 and scale 2, an edge
      // at 150 lands on framebuffer pixel 100.
      const float x0 = (cmd.ClipRect.x - origin.x) * scale.x;
      const float y0 = (cmd.ClipRect.y - origin.y) * scale.y;
      const float x1 = (cmd.ClipRect.z - origin.x) * scale.x;
      const float y1 = (cmd.ClipRect.w - origin.y) * scale.y;
      if (x1 <= x0 || y1 <= y0) continue;
      // GL measures the scissor box from the bottom left, so y is flipped: with height 600, y0 =
      // 100 and y1 = 250 give a box starting at 350, 150 high.
      glScissor(static_cast<int>(x0), static_cast<int>(fbHeight - y1), static_cast<int>(x1 - x0),
                static_cast<int>(y1 - y0));
      glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(reinterpret_cast<intptr_t>(cmd.GetTexID())));
      glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(cmd.ElemCount),
                     sizeof(ImDrawIdx) == 2 ? GL_UNSIGNED_SHORT : GL_UNSIGNED_INT,
                     indices + cmd.IdxOffset);
    }
  }
}

}  // namespace vx::platform
