// The system bitmap font of the overlay text: one display list per
// character code 0..126, drawn with glBitmap at the raster position.
//
// The engine's layout is built on this font's metrics: 12-pixel lines,
// 9-pixel HUD columns and 7 pixels for a character whose width cannot be
// read. The glyphs come from DejaVu Sans rasterised to one bit per pixel;
// without that font file a small built-in 5x7 face takes its place, so text
// is always drawn. Each list ends with the raster position moved right by
// the character's width, which is what TextWidth adds up.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>

namespace vx {

inline constexpr int32_t kFontLineHeight = 12;    // pixels from line to line
inline constexpr int32_t kFontFallbackWidth = 7;  // a character without a readable width
inline constexpr int32_t kFontGlyphCount = 127;   // codes 0..126 have lists
inline constexpr const char* kSystemFontFile = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

struct TSystemFont {
  // Advance in pixels per byte value; −1 where the font has no glyph.
  std::array<int32_t, 256> widths{};
  bool builtIn = false;  // the 5x7 fallback face is in use
};

// Rasterises `fontFile` (or the built-in face when it cannot be read) into
// the lists listBase + 0 .. listBase + 126, which the caller generated. The
// OpenGL context must be current.
std::unique_ptr<TSystemFont> BuildSystemFont(uint32_t listBase,
                                             const std::string& fontFile = kSystemFontFile);

}  // namespace vx
