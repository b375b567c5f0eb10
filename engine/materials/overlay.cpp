// The 2D overlay primitives.
//
// Each quad saves all attribute state and both matrices around its drawing;
// the face-culling and blending state it leaves behind (culling on, blending
// off) is the state the callers of the engine expect after an overlay quad.
#include "engine/materials/overlay.h"

#include <array>
#include <cmath>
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

// The text body shared by the three text operations: colour and raster
// position as for a bitmap, then one textured quad per glyph from the font's
// atlas, each on the whole pixels a bitmap at the pen would cover (alpha test
// drops the empty texels, so they write nothing). A raster position outside
// the view draws nothing, as a bitmap would. Codes above 126 have no glyph
// and are left out. Blending is left off, as the callers expect.
void DrawTextLine(const std::string& text, const Vec3& colour, const TSystemFont* font, float x,
                  float y, float alpha) {
  SetGLState(TGLState().Blend(true).BlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA));
  glColor4f(colour.x, colour.y, colour.z, alpha);
  glRasterPos2f(x, y);
  GLint valid = 0;
  glGetIntegerv(GL_CURRENT_RASTER_POSITION_VALID, &valid);
  if (!font || font->atlas == 0 || !valid || text.empty()) {
    SetGLState(TGLState().Blend(false));
    return;
  }
  GLfloat raster[4] = {};
  glGetFloatv(GL_CURRENT_RASTER_POSITION, raster);
  GLint viewport[4] = {};
  glGetIntegerv(GL_VIEWPORT, viewport);

  // Only what this function changes is saved; pushing the texture bit would
  // copy every unit's state for each line.
  glPushAttrib(GL_ENABLE_BIT | GL_COLOR_BUFFER_BIT);
  GLint activeUnit = GL_TEXTURE0;
  if (glActiveTexture) {
    glGetIntegerv(GL_ACTIVE_TEXTURE, &activeUnit);
    glActiveTexture(GL_TEXTURE1);
    glDisable(GL_TEXTURE_2D);
    glActiveTexture(GL_TEXTURE0);
  }
  GLint boundTexture = 0, envMode = GL_MODULATE;
  glGetIntegerv(GL_TEXTURE_BINDING_2D, &boundTexture);
  glGetTexEnviv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, &envMode);
  glDisable(GL_LIGHTING);
  SetGLState(TGLState().Cull(false).AlphaTest(true).AlphaFunc(GL_GREATER, 0.0f));
  glEnable(GL_TEXTURE_2D);
  glBindTexture(GL_TEXTURE_2D, font->atlas);
  glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);

  // Window coordinates; the raster depth is kept (eye z of the window
  // depth under an orthographic -1..1 range and depth range 0..1).
  glMatrixMode(GL_PROJECTION);
  glPushMatrix();
  glLoadIdentity();
  glOrtho(viewport[0], viewport[0] + viewport[2], viewport[1], viewport[1] + viewport[3], -1, 1);
  glMatrixMode(GL_MODELVIEW);
  glPushMatrix();
  glLoadIdentity();
  const float z = 1.0f - 2.0f * raster[2];
  const float sScale = 1.0f / static_cast<float>(font->atlasWidth);
  const float tScale = 1.0f / static_cast<float>(font->atlasHeight);
  // Bitmaps round the pen down after this small lift.
  constexpr float kEpsilon = 0.0001f;
  float pen = raster[0];
  glBegin(GL_QUADS);
  for (const char c : text) {
    const auto code = static_cast<uint8_t>(c);
    if (code >= kFontGlyphCount) continue;
    const TGlyphBox& g = font->glyphs[code];
    if (g.width > 0) {
      const float x0 = std::floor(pen + kEpsilon - g.xOrigin);
      const float y0 = std::floor(raster[1] + kEpsilon - g.yOrigin);
      const float x1 = x0 + static_cast<float>(g.width), y1 = y0 + static_cast<float>(g.height);
      const float s0 = static_cast<float>(g.x) * sScale;
      const float s1 = static_cast<float>(g.x + g.width) * sScale;
      const float t0 = static_cast<float>(g.y) * tScale;
      const float t1 = static_cast<float>(g.y + g.height) * tScale;
      glTexCoord2f(s0, t0);
      glVertex3f(x0, y0, z);
      glTexCoord2f(s1, t0);
      glVertex3f(x1, y0, z);
      glTexCoord2f(s1, t1);
      glVertex3f(x1, y1, z);
      glTexCoord2f(s0, t1);
      glVertex3f(x0, y1, z);
    }
    pen += g.advance;
  }
  glEnd();
  glPopMatrix();
  glMatrixMode(GL_PROJECTION);
  glPopMatrix();
  glMatrixMode(GL_MODELVIEW);

  glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, envMode);
  glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(boundTexture));
  if (glActiveTexture) glActiveTexture(static_cast<GLenum>(activeUnit));
  glPopAttrib();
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
  glOrtho(0, Window().width, 0, Window().height, -1, 1);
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
  NoteBoundTexture(static_cast<int32_t>(texture));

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
  if (!InterfaceShaders() || !InterfaceShaders()->Valid(shader)) return;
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
    PrintOnce("overlay",
              "RenderSquareShader: " +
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

void DrawTextTop(const std::string& text, const Vec3& colour, const TSystemFont* font, float x,
                 float top, float alpha, float lineHeight) {
  ResetModelView();
  glTranslatef(0, 0, -1);
  DrawTextLine(text, colour, font, x, static_cast<float>(Window().height) - (lineHeight + top),
               alpha);
}

void DrawTextAt(const std::string& text, const Vec3& colour, const TSystemFont* font, float x,
                float y, float alpha) {
  ResetModelView();
  DrawTextLine(text, colour, font, x, y, alpha);
}

void DrawTextAligned(const std::string& text, const Vec3& colour, const TSystemFont* font, float x,
                     float top, float alpha, float lineHeight, int32_t alignment) {
  ResetModelView();
  const auto width = static_cast<float>(TextWidth(text, font));
  if (alignment == kAlignRight) x -= width;
  if (alignment == kAlignCentre) x -= width / 2;
  DrawTextLine(text, colour, font, x, static_cast<float>(Window().height) - (lineHeight + top),
               alpha);
}

}  // namespace vx
