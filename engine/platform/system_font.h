// The system bitmap font of the overlay text: the glyphs of the character
// codes 0..126 in one alpha texture (the atlas), built once, and drawn as one
// textured quad per glyph on whole pixels, as glBitmap would place them.
//
// The engine's layout is built on this font's metrics: 12-pixel lines,
// 9-pixel HUD columns and 7 pixels for a character whose width cannot be
// read. The glyphs come from DejaVu Sans rasterised to one bit per pixel;
// without that font file a small built-in 5x7 face takes its place, so text
// is always drawn. The pen moves right by the character's width after each
// glyph, which is what TextWidth adds up.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>

namespace vx {

inline constexpr int32_t kFontLineHeight = 12;    // pixels from line to line
inline constexpr int32_t kFontFallbackWidth = 7;  // a character without a readable width
inline constexpr int32_t kFontGlyphCount = 127;   // codes 0..126 have glyphs
// DejaVu Sans' file as fontconfig finds it; empty when it is not installed.
std::string SystemFontFile();

// Where one glyph lies in the atlas (texels, rows bottom first) and where it
// stands from the pen on the baseline: its lower-left pixel is
// floor(pen - origin), as for a bitmap.
struct TGlyphBox {
  int32_t x = 0, y = 0;           // lower-left texel
  int32_t width = 0, height = 0;  // 0 for a glyph that draws nothing
  float xOrigin = 0.0f, yOrigin = 0.0f;
  float advance = 0.0f;
};

struct TSystemFont {
  // Advance in pixels per byte value; −1 where the font has no glyph.
  std::array<int32_t, 256> widths{};
  std::array<TGlyphBox, kFontGlyphCount> glyphs{};
  uint32_t atlas = 0;  // GL_ALPHA texture, 0 or 255 per texel; 0 when none was made
  int32_t atlasWidth = 0, atlasHeight = 0;
  bool builtIn = false;  // the 5x7 fallback face is in use
};

// Rasterises `fontFile` (or the built-in face when it cannot be read) into a
// new atlas texture, owned by the caller (DeleteSystemFontAtlas). The OpenGL
// context must be current.
std::unique_ptr<TSystemFont> BuildSystemFont(const std::string& fontFile = SystemFontFile());
void DeleteSystemFontAtlas(TSystemFont& font);

}  // namespace vx
