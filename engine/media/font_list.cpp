// The engine-wide font list: loading, display lists, drawing, lookup.
#include "engine/media/font_list.h"

#include <algorithm>
#include <cstdlib>
#include <limits>
#include <map>

#include "engine/materials/textures.h"
#include "engine/platform/gl_api.h"
#include "engine/shell/engine_log.h"
#include "engine/shell/file_lookup.h"
#include "engine/shell/gl_window.h"

namespace vx {

std::vector<TLoadedFont> Fonts;

namespace {

bool ValidFont(int32_t font) { return font >= 0 && static_cast<size_t>(font) < Fonts.size(); }

// GL objects exist only with a bound context (tools and tests may load the
// list without one).
bool HaveGL() { return glGenLists != nullptr; }

void ReleaseFont(TLoadedFont& font) {
  if (!HaveGL()) return;
  for (uint32_t& texture : font.PageTextures) glDeleteTextures(1, &texture);
  font.PageTextures.clear();
  if (font.ListBase > 0) glDeleteLists(static_cast<GLuint>(font.ListBase), kBitmapGlyphCount);
  font.ListBase = -1;
  font.Texture = 0;
}

// Sets up the string's pen and calls one list per byte.
void CallFontLists(const TLoadedFont& font, const GLubyte* bytes, GLsizei count,
                   const Vec3& colour, float x, float y, float scaleX, float scaleY, float alpha) {
  glLoadIdentity();
  glEnable(GL_TEXTURE_2D);
  glDisable(GL_DEPTH_TEST);
  glDisable(GL_CULL_FACE);
  glDisable(GL_BLEND);  // each list enables it again
  glTranslatef(x, static_cast<float>(WindowHeight) - y, 0.0f);
  glColor4f(colour.x, colour.y, colour.z, alpha);
  glPushAttrib(GL_LIST_BIT);
  glListBase(static_cast<GLuint>(font.ListBase));
  glScalef(scaleX * kFontDrawScale, scaleY * kFontDrawScale, 1.0f);
  glCallLists(count, GL_UNSIGNED_BYTE, bytes);
  glPopAttrib();
  glDisable(GL_BLEND);
}

}  // namespace

bool ReadFontFile(const std::string& path, int32_t size, TVexlar_Font& font) {
  if (path.empty()) return false;
  std::vector<uint8_t> bytes;
  if (!ReadGameFile(path, bytes)) return false;
  TFontFileReport report;
  if (!ParseFontFile(bytes, size, font, report)) {
    EngineLog("Font file too short (" + std::to_string(bytes.size()) + " of " +
              std::to_string(kFontFileSize) + " bytes): " + path);
    return false;
  }
  if (report.blankedGlyphs > 0)
    EngineLog("Font " + path + ": " + std::to_string(report.blankedGlyphs) +
              " glyph(s) outside their page left blank");
  if (report.refusedNames > 0)
    EngineLog("Font " + path + ": " + std::to_string(report.refusedNames) +
              " page name(s) outside the game folders ignored");
  for (TGlyph& glyph : font.Glyphs)
    glyph.ImagePath = glyph.ShaderName.empty() ? std::string() : FindGameFile(glyph.ShaderName);
  return true;
}

bool LoadFont(const std::string& path, int32_t size) {
  for (const TLoadedFont& font : Fonts)
    if (font.PointSize == size) return true;
  Fonts.emplace_back();
  if (ReadFontFile(path, size, Fonts.back())) return true;
  Fonts.pop_back();
  return false;
}

void BuildFontLists(TLoadedFont& font) {
  if (!HaveGL()) return;
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  font.Texture = 0;
  const GLuint base = glGenLists(kBitmapGlyphCount);
  if (base == 0) {
    EngineLog("Font " + std::to_string(font.PointSize) + ": no display lists available");
    return;
  }
  font.ListBase = static_cast<int32_t>(base);
  // Each page is loaded once even when its glyphs are not in one run.
  std::map<std::string, uint32_t> pages;
  std::string previous;
  bool missingPage = false;
  for (int32_t i = 0; i < kBitmapGlyphCount; ++i) {
    TGlyph& g = font.Glyphs[static_cast<size_t>(i)];
    if (g.ImagePath != previous) {
      previous = g.ImagePath;
      if (!previous.empty()) {
        const auto known = pages.find(previous);
        if (known != pages.end()) {
          font.Texture = known->second;
        } else if (LoadTexture(previous, font.Texture, false, false)) {
          pages[previous] = font.Texture;
          font.PageTextures.push_back(font.Texture);
        }
      }
    }
    if (g.ImagePath.empty() && !g.ShaderName.empty()) missingPage = true;
    glNewList(base + static_cast<GLuint>(i), GL_COMPILE);
    glEnable(GL_TEXTURE_2D);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    // The list keeps the page that was current when it was recorded.
    glBindTexture(GL_TEXTURE_2D, font.Texture);
    const GLint bottom = g.Top - g.Height;
    glBegin(GL_QUADS);
    glTexCoord2f(g.S, 1.0f - g.T2);
    glVertex2i(0, bottom);
    glTexCoord2f(g.S2, 1.0f - g.T2);
    glVertex2i(g.ImageWidth, bottom);
    glTexCoord2f(g.S2, 1.0f - g.T);
    glVertex2i(g.ImageWidth, bottom + g.ImageHeight);
    glTexCoord2f(g.S, 1.0f - g.T);
    glVertex2i(0, bottom + g.ImageHeight);
    glEnd();
    if (i == ' ') g.ImageWidth = font.PointSize / 2;
    glTranslatef(static_cast<float>(g.ImageWidth), 0.0f, 0.0f);
    glEndList();
  }
  glDisable(GL_BLEND);
  if (missingPage) EngineLog("Font " + std::to_string(font.PointSize) + ": a glyph page is missing");
}

void ClearFonts() {
  for (TLoadedFont& font : Fonts) ReleaseFont(font);
  Fonts.clear();
}

void LoadFonts() {
  ClearFonts();
  for (int32_t size = 0; size <= kMaxFontPointSize; ++size)
    for (const std::string& name : FontFileNames(size)) LoadFont(FindGameFile(name), size);
  for (TLoadedFont& font : Fonts) BuildFontLists(font);
  EngineLog("");
  EngineLog("--- Q3 Fonts ---");
  EngineLog("Fonts Loaded: " + std::to_string(Fonts.size()));
  if (!Fonts.empty()) {
    std::string sizes = "Font sizes:";
    for (const TLoadedFont& font : Fonts) sizes += " " + std::to_string(font.PointSize);
    EngineLog(sizes);
  }
}

void DrawFontText(const std::string& text, const Vec3& colour, int32_t font, float x, float y,
                  float scaleX, float scaleY, float alpha) {
  if (!ValidFont(font) || Fonts[static_cast<size_t>(font)].ListBase < 0 || text.empty()) return;
  const size_t count = std::min<size_t>(text.size(), std::numeric_limits<GLsizei>::max());
  CallFontLists(Fonts[static_cast<size_t>(font)], reinterpret_cast<const GLubyte*>(text.data()),
                static_cast<GLsizei>(count), colour, x, y, scaleX, scaleY, alpha);
}

void DrawFontChar(uint8_t character, const Vec3& colour, int32_t font, float x, float y,
                  float scaleX, float scaleY, float alpha) {
  if (!ValidFont(font) || Fonts[static_cast<size_t>(font)].ListBase < 0) return;
  CallFontLists(Fonts[static_cast<size_t>(font)], &character, 1, colour, x, y, scaleX, scaleY, alpha);
}

int32_t FindFont(int32_t size) {
  int32_t best = -1;
  int64_t bestDistance = std::numeric_limits<int64_t>::max();
  for (size_t i = 0; i < Fonts.size(); ++i) {
    const int64_t distance = std::llabs(static_cast<int64_t>(Fonts[i].PointSize) - size);
    if (distance == 0) return static_cast<int32_t>(i);
    if (distance < bestDistance) {
      bestDistance = distance;
      best = static_cast<int32_t>(i);
    }
  }
  return best;
}

int32_t FontTextWidth(const std::string& text, int32_t font) {
  return ValidFont(font) ? GlyphRunWidth(Fonts[static_cast<size_t>(font)], text) : 0;
}

std::pair<float, float> FontCentreOffset(const std::string& text, int32_t font) {
  if (!ValidFont(font)) return {0.0f, 0.0f};
  return {-static_cast<float>(FontTextWidth(text, font)) / 2.0f,
          -static_cast<float>(Fonts[static_cast<size_t>(font)].MaxHeight) / 2.0f};
}

}  // namespace vx
