// The 2D overlay primitives.
//
// Each quad saves all attribute state and both matrices around its drawing;
// the face-culling and blending state it leaves behind (culling on, blending
// off) is the state the callers of the engine expect after an overlay quad.
#include "engine/materials/overlay.h"

#include <array>
#include <string>
#include <vector>

#include "engine/common/log.h"
#include "engine/materials/shader_manager.h"
#include "engine/materials/shader_render.h"
#include "engine/platform/gl_state_setter.h"
#include "engine/platform/gl_api.h"
#include "engine/platform/gl_state.h"
#include "engine/platform/window_state.h"
#include "engine/platform/system_font.h"

namespace vx {

namespace {

// The text body shared by the three text operations: colour, raster
// position, then one list per character. Codes above 126 have no list of the
// font (other subsystems may own the list names after it), so they are left
// out rather than called.
void DrawTextLine(const std::string& text, const Vec3& colour, uint32_t listBase, float x, float y,
                  float alpha) {
  SetGLState(TGLState().Blend(true).BlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA));
  glColor4f(colour.x, colour.y, colour.z, alpha);
  glRasterPos2f(x, y);
  std::vector<uint8_t> codes;
  codes.reserve(text.size());
  for (const char c : text) {
    const auto code = static_cast<uint8_t>(c);
    if (code < kFontGlyphCount) codes.push_back(code);
  }
  if (!codes.empty()) {
    glPushAttrib(GL_LIST_BIT);
    glListBase(listBase);
    glCallLists(static_cast<GLsizei>(codes.size()), GL_UNSIGNED_BYTE, codes.data());
    glPopAttrib();
  }
  SetGLState(TGLState().Blend(false));
}

void ResetModelView() {
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
}

}  // namespace

void PushWindowProjection(bool resetModelView) {
  glMatrixMode(GL_PROJECTION);
  glPushMatrix();
  glLoadIdentity();
  glOrtho(0, WindowWidth, 0, WindowHeight, -1, 1);
  glMatrixMode(GL_MODELVIEW);
  glPushMatrix();
  if (resetModelView) glLoadIdentity();
}

void PopWindowProjection() {
  glMatrixMode(GL_PROJECTION);
  glPopMatrix();
  glMatrixMode(GL_MODELVIEW);
  glPopMatrix();
}

void DrawTexturedQuad(uint32_t texture, const Vec3& colour, float x, float y, float width,
                      float height, float alpha) {
  ResetModelView();
  SetGLState(TGLState().Cull(false).Blend(true).BlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA));

  glPushAttrib(GL_ALL_ATTRIB_BITS);
  SetGLState(TGLState().DepthTest(false));
  PushWindowProjection(true);

  glColor4f(colour.x, colour.y, colour.z, alpha);
  if (glActiveTexture) {
    glActiveTexture(GL_TEXTURE1);
    glDisable(GL_TEXTURE_2D);
    glActiveTexture(GL_TEXTURE0);
  }
  glBindTexture(GL_TEXTURE_2D, texture);
  glEnable(GL_TEXTURE_2D);
  LastBoundTexture = static_cast<int32_t>(texture);

  glBegin(GL_QUADS);
  glTexCoord2f(0, 0);
  glVertex2f(x, y);
  glTexCoord2f(1, 0);
  glVertex2f(x + width, y);
  glTexCoord2f(1, 1);
  glVertex2f(x + width, y + height);
  glTexCoord2f(0, 1);
  glVertex2f(x, y + height);
  glEnd();

  PopWindowProjection();
  glPopAttrib();
  SetGLState(TGLState().Cull(true).Blend(false));
}

void DrawColouredQuad(const Vec3& colour, float x, float y, float width, float height,
                      float alpha) {
  DrawTexturedQuad(0, colour, x, y, width, height, alpha);
}

void RenderSquareShader(int32_t shader, float t, float x, float y, float width, float height) {
  if (!InterfaceShaders || !InterfaceShaders->Valid(shader)) return;
  ResetModelView();
  std::array<TBSPVertex, 6> quad{};
  const float corners[6][4] = {{x, y, 0, t},
                               {x + width, y, 1, t},
                               {x + width, y + height, 1, t + 1},
                               {x, y + height, 0, t + 1},
                               {x, y, 0, t},
                               {x + width, y + height, 1, t + 1}};
  for (size_t i = 0; i < quad.size(); ++i) {
    quad[i].position = {corners[i][0], corners[i][1], 0.0f};
    quad[i].texCoord[0] = corners[i][2];
    quad[i].texCoord[1] = corners[i][3];
  }
  ResetSurfaceState();
  glEnable(GL_TEXTURE_2D);
  SetGLState(TGLState().DepthTest(false));
  glPushAttrib(GL_ALL_ATTRIB_BITS);
  PushWindowProjection(true);
  DrawOverlayShaderStages(shader, quad);
  PopWindowProjection();
  glPopAttrib();
  glDisable(GL_TEXTURE_2D);
  ResetSurfaceState();
  const GLenum error = glGetError();
  if (error != GL_NO_ERROR && LogHasConsole()) {
    const GLubyte* text = gluErrorString ? gluErrorString(error) : nullptr;
    PrintOnce("overlay", "RenderSquareShader: " +
                       std::string(text ? reinterpret_cast<const char*>(text) : "unknown error") +
                       " ShaderID:" + std::to_string(shader));
  }
}

int32_t TextWidth(const std::string& text, const TSystemFont* font) {
  int32_t width = 0;
  for (const char c : text) {
    const int32_t w = font ? font->widths[static_cast<uint8_t>(c)] : -1;
    width += w >= 0 ? w : kFontFallbackWidth;
  }
  return width;
}

void DrawTextTop(const std::string& text, const Vec3& colour, uint32_t listBase, float x, float top,
                 float alpha, float lineHeight) {
  ResetModelView();
  glTranslatef(0, 0, -1);
  DrawTextLine(text, colour, listBase, x, static_cast<float>(WindowHeight) - (lineHeight + top),
               alpha);
}

void DrawTextAt(const std::string& text, const Vec3& colour, uint32_t listBase, float x, float y,
                float alpha) {
  ResetModelView();
  DrawTextLine(text, colour, listBase, x, y, alpha);
}

void DrawTextAligned(const std::string& text, const Vec3& colour, uint32_t listBase, float x,
                     float top, float alpha, const TSystemFont* font, float lineHeight,
                     int32_t alignment) {
  ResetModelView();
  const auto width = static_cast<float>(TextWidth(text, font));
  if (alignment == kAlignRight) x -= width;
  if (alignment == kAlignCentre) x -= width / 2;
  DrawTextLine(text, colour, listBase, x, static_cast<float>(WindowHeight) - (lineHeight + top),
               alpha);
}

}  // namespace vx
