// The game's bitmap fonts: the engine-wide list, their display lists, and
// drawing and measuring text with them.
//
// `LoadFonts` fills the list with every font of the current game folder,
// sizes 0..60 in ascending order ("fonts/" before "fonts/english/"), and
// loads their pages. A string is drawn as one vertex array of textured
// quads, one draw call per run of glyphs on the same page (per-character
// display lists cost a state change and a draw per glyph, two orders of
// magnitude slower on Mesa). Fonts are addressed by their index in the list;
// an index outside 0..count-1 (-1 = no font) draws nothing and measures 0.
//
// Drawing expects the frame's orthographic window projection (window pixels,
// origin bottom-left); x and y are window pixels with y counted down from
// the top to the baseline. Every draw multiplies both scales by 2.1, the
// factor callers leave out of their own scales. Needs the GL context; the
// list is refilled on a game change and released at shut-down.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "engine/media/bitmap_font.h"
#include "engine/common/vec_math.h"

namespace vx {

// The scale every font draw applies on top of the caller's.
constexpr float kFontDrawScale = 2.1f;

// A loaded font and the GL objects made for it.
struct TLoadedFont : TVexlar_Font {
  std::vector<uint32_t> PageTextures;  // every page loaded for the font
  // The page each glyph draws with: the one current when the glyph was
  // reached in code order, so a glyph whose page is missing draws with the
  // page before it (or untextured).
  std::array<uint32_t, kBitmapGlyphCount> GlyphTextures{};
  bool Built = false;  // pages loaded; drawing needs it
};

// The loaded fonts, ascending point size. Owned here for the whole run.
const std::vector<TLoadedFont>& Fonts();

// Empties the list (releasing its textures) and loads every font
// of the game folders; logs "--- Q3 Fonts ---" and "Fonts Loaded: " + count.
void LoadFonts();
// Adds the font at `path` unless one of that size is loaded (true then).
bool LoadFont(const std::string& path, int32_t size);
// Fills `font` from the file at `path` and finds its pages; false when the
// file is missing or unusable (logged, except a missing file).
bool ReadFontFile(const std::string& path, int32_t size, TVexlar_Font& font);
// Loads the pages and gives every glyph its page; the space then advances
// PointSize / 2 whatever the file says.
void BuildFontLists(TLoadedFont& font);
// Releases every font's textures and empties the list.
void ClearFonts();

void DrawFontText(const std::string& text, const Vec3& colour, int32_t font, float x, float y,
                  float scaleX, float scaleY, float alpha);
void DrawFontChar(uint8_t character, const Vec3& colour, int32_t font, float x, float y,
                  float scaleX, float scaleY, float alpha);

// The font of `size`, else the nearest size (the smaller of two equally
// near); -1 when none is loaded.
int32_t FindFont(int32_t size);
// Unscaled width in font pixels; 0 for an invalid index.
int32_t FontTextWidth(const std::string& text, int32_t font);
// (-width / 2, -MaxHeight / 2) of the text; (0, 0) for an invalid index.
std::pair<float, float> FontCentreOffset(const std::string& text, int32_t font);

}  // namespace vx
