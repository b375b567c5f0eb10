// The engine-wide font list: loading, display lists, drawing, lookup.
#include "engine/media/font_list.h"
#include "engine/media/font_list_local.h"

#include <algorithm>
#include <cstdlib>
#include <limits>
#include <map>

#include "engine/materials/textures.h"
#include "engine/platform/gl_api.h"
#include "engine/platform/gl_state_setter.h"
#include "engine/common/log.h"
#include "engine/platform/file_lookup.h"
#include "engine/platform/window_state.h"

namespace vx {

namespace {

// The loaded fonts, ascending point size.
std::vector<TLoadedFont> List;

// Every page loaded for the fonts of the list, by path: sizes that share a
// page share its texture (16 sizes naming one 4096² page loaded it 16
// times). The font that loaded a page owns it; all go with ClearFonts.
std::map<std::string, uint32_t> gLoadedPages;

}  // namespace

const std::vector<TLoadedFont>& Fonts() { return List; }
std::vector<TLoadedFont>& EditFonts() { return List; }

namespace {

bool ValidFont(int32_t font) { return font >= 0 && static_cast<size_t>(font) < List.size(); }

// GL objects exist only with a bound context (tools and tests may load the
// list without one).
bool HaveGL() { return glDrawArrays != nullptr; }

void ReleaseFont(TLoadedFont& font) {
  if (!HaveGL()) return;
  for (uint32_t& texture : font.PageTextures) glDeleteTextures(1, &texture);
  font.PageTextures.clear();
  font.GlyphTextures.fill(0);
  font.Built = false;
  font.Texture = 0;
}

// Quads of a run, in font pixels from the pen's start: x, y per corner.
std::vector<float> gRunVertices;
std::vector<float> gRunTexCoords;

// Draws the glyphs of `bytes` from the pen at window (x, y from the top):
// the quads are laid out in font pixels and drawn with one call per run of
// glyphs on the same page, scaled by the model-view matrix.
void DrawGlyphRun(const TLoadedFont& font, const uint8_t* bytes, size_t count, const Vec3& colour,
                  float x, float y, float scaleX, float scaleY, float alpha) {
  gRunVertices.resize(count * 8);
  gRunTexCoords.resize(count * 8);
  float pen = 0.0f;
  for (size_t i = 0; i < count; ++i) {
    const TGlyph& g = font.Glyphs[bytes[i]];
    const auto left = pen, right = pen + static_cast<float>(g.ImageWidth);
    const auto bottom = static_cast<float>(g.Top - g.Height);
    const float top = bottom + static_cast<float>(g.ImageHeight);
    const float quad[8] = {left, bottom, right, bottom, right, top, left, top};
    // Pages are stored bottom row first: t counts from the top in the file.
    const float tex[8] = {g.S, 1.0f - g.T2, g.S2, 1.0f - g.T2, g.S2, 1.0f - g.T, g.S, 1.0f - g.T};
    std::copy(quad, quad + 8, &gRunVertices[i * 8]);
    std::copy(tex, tex + 8, &gRunTexCoords[i * 8]);
    pen = right;
  }

  glLoadIdentity();
  glEnable(GL_TEXTURE_2D);
  SetGLState(TGLState().DepthTest(false).Cull(false).Blend(true).BlendFunc(GL_SRC_ALPHA,
                                                                           GL_ONE_MINUS_SRC_ALPHA));
  glTranslatef(x, static_cast<float>(Window().height) - y, 0.0f);
  glColor4f(colour.x, colour.y, colour.z, alpha);
  glScalef(scaleX * kFontDrawScale, scaleY * kFontDrawScale, 1.0f);

  // Client memory arrays: no buffer object may be bound meanwhile.
  if (glBindBuffer) glBindBuffer(GL_ARRAY_BUFFER, 0);
  glPushClientAttrib(GL_CLIENT_VERTEX_ARRAY_BIT);
  if (glClientActiveTexture) glClientActiveTexture(GL_TEXTURE0);
  glEnableClientState(GL_VERTEX_ARRAY);
  glEnableClientState(GL_TEXTURE_COORD_ARRAY);
  glDisableClientState(GL_COLOR_ARRAY);
  glDisableClientState(GL_NORMAL_ARRAY);
  glVertexPointer(2, GL_FLOAT, 0, gRunVertices.data());
  glTexCoordPointer(2, GL_FLOAT, 0, gRunTexCoords.data());
  size_t first = 0;
  for (size_t i = 1; i <= count; ++i) {
    const uint32_t page = font.GlyphTextures[bytes[first]];
    if (i < count && font.GlyphTextures[bytes[i]] == page) continue;
    glBindTexture(GL_TEXTURE_2D, page);
    glDrawArrays(GL_QUADS, static_cast<GLint>(first * 4), static_cast<GLsizei>((i - first) * 4));
    first = i;
  }
  glPopClientAttrib();
  SetGLState(TGLState().Blend(false));
}

}  // namespace

bool ReadFontFile(const std::string& path, int32_t size, TVexlar_Font& font) {
  if (path.empty()) return false;
  std::vector<uint8_t> bytes;
  if (!ReadGameFile(path, bytes)) return false;
  TFontFileReport report;
  if (!ParseFontFile(bytes, size, font, report)) {
    Log(LogLevel::kError, "fonts",
        "Font file too short (" + std::to_string(bytes.size()) + " of " +
            std::to_string(kFontFileSize) + " bytes): " + path);
    return false;
  }
  if (report.blankedGlyphs > 0)
    Log(LogLevel::kWarning, "fonts",
        "Font " + path + ": " + std::to_string(report.blankedGlyphs) +
            " glyph(s) with impossible metrics left blank");
  if (report.refusedNames > 0)
    Log(LogLevel::kWarning, "fonts",
        "Font " + path + ": " + std::to_string(report.refusedNames) +
            " page name(s) outside the game folders ignored");
  for (TGlyph& glyph : font.Glyphs)
    glyph.ImagePath = glyph.ShaderName.empty() ? std::string() : FindGameFile(glyph.ShaderName);
  return true;
}

bool LoadFont(const std::string& path, int32_t size) {
  for (const TLoadedFont& font : List)
    if (font.PointSize == size) return true;
  List.emplace_back();
  if (ReadFontFile(path, size, List.back())) return true;
  List.pop_back();
  return false;
}

void BuildFontLists(TLoadedFont& font) {
  if (!HaveGL()) return;
  font.Texture = 0;
  // Each page is loaded once even when its glyphs are not in one run, and
  // once for all the sizes that name it.
  std::map<std::string, uint32_t>& pages = gLoadedPages;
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
    // A glyph keeps the page that was current when it was reached.
    font.GlyphTextures[static_cast<size_t>(i)] = font.Texture;
    if (i == ' ') g.ImageWidth = font.PointSize / 2;
  }
  font.Built = true;
  if (missingPage)
    Log(LogLevel::kWarning, "fonts",
        "Font " + std::to_string(font.PointSize) + ": a glyph page is missing");
}

void ClearFonts() {
  for (TLoadedFont& font : List) ReleaseFont(font);
  List.clear();
  gLoadedPages.clear();
}

void LoadFonts() {
  ClearFonts();
  for (int32_t size = 0; size <= kMaxFontPointSize; ++size)
    for (const std::string& name : FontFileNames(size)) LoadFont(FindGameFile(name), size);
  for (TLoadedFont& font : List) BuildFontLists(font);
  EngineLog("");
  EngineLog("--- Q3 Fonts ---");
  EngineLog("Fonts Loaded: " + std::to_string(List.size()));
  if (!List.empty()) {
    std::string sizes = "Font sizes:";
    for (const TLoadedFont& font : List) sizes += " " + std::to_string(font.PointSize);
    EngineLog(sizes);
  }
}

void DrawFontText(const std::string& text, const Vec3& colour, int32_t font, float x, float y,
                  float scaleX, float scaleY, float alpha) {
  if (!ValidFont(font) || !List[static_cast<size_t>(font)].Built || text.empty()) return;
  // Four vertices per glyph must stay countable by GLsizei.
  const size_t count = std::min<size_t>(text.size(), std::numeric_limits<GLsizei>::max() / 4);
  DrawGlyphRun(List[static_cast<size_t>(font)], reinterpret_cast<const uint8_t*>(text.data()),
               count, colour, x, y, scaleX, scaleY, alpha);
}

void DrawFontChar(uint8_t character, const Vec3& colour, int32_t font, float x, float y,
                  float scaleX, float scaleY, float alpha) {
  if (!ValidFont(font) || !List[static_cast<size_t>(font)].Built) return;
  DrawGlyphRun(List[static_cast<size_t>(font)], &character, 1, colour, x, y, scaleX, scaleY, alpha);
}

int32_t FindFont(int32_t size) {
  int32_t best = -1;
  int64_t bestDistance = std::numeric_limits<int64_t>::max();
  for (size_t i = 0; i < List.size(); ++i) {
    const int64_t distance = std::llabs(static_cast<int64_t>(List[i].PointSize) - size);
    if (distance == 0) return static_cast<int32_t>(i);
    if (distance < bestDistance) {
      bestDistance = distance;
      best = static_cast<int32_t>(i);
    }
  }
  return best;
}

int32_t FontTextWidth(const std::string& text, int32_t font) {
  return ValidFont(font) ? GlyphRunWidth(List[static_cast<size_t>(font)], text) : 0;
}

std::pair<float, float> FontCentreOffset(const std::string& text, int32_t font) {
  if (!ValidFont(font)) return {0.0f, 0.0f};
  return {-static_cast<float>(FontTextWidth(text, font)) / 2.0f,
          -static_cast<float>(List[static_cast<size_t>(font)].MaxHeight) / 2.0f};
}

}  // namespace vx
