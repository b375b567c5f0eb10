// Bitmap fonts: the glyph file of a point size and the metrics read from it.
//
// A Quake III font is "fonts/fontImage_<size>.dat": 256 records of 80 bytes,
// one per character code, little-endian, each naming the glyph image (page)
// that holds the glyph and the glyph's rectangle in it. Bytes after the
// 20 480th are ignored. This file holds the pure part: reading a file from a
// byte span and measuring text; the engine-wide list, the pages and the
// drawing are in font_list.h.
//
// Metrics are pixels of the font's own size; y is up from the baseline.
// Texture coordinates are fractions of the page with t = 0 at the top row.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <utility>

namespace vx {

constexpr int32_t kBitmapGlyphCount = 256;
constexpr size_t kFontGlyphRecordSize = 80;
constexpr size_t kFontFileSize = kBitmapGlyphCount * kFontGlyphRecordSize;  // 20 480
constexpr int32_t kMaxFontPointSize = 60;
// Sizes and positions beyond this many pixels are no glyph of a real font;
// such a record is blanked (see ParseFontFile).
constexpr int32_t kMaxGlyphPixels = 1024;

// One glyph record in file order, plus the page found for it.
struct TGlyph {
  int32_t Height = 0;                              // glyph height in pixels
  int32_t Top = 0;                                 // baseline to the glyph's top
  int32_t Bottom = 0;                              // read, not used
  int32_t Pitch = 0;                               // read, not used
  int32_t XSkip = 0;                               // read, not used
  int32_t ImageWidth = 0;                          // quad width, also the pen advance
  int32_t ImageHeight = 0;                         // quad height
  float S = 0.0f, T = 0.0f, S2 = 0.0f, T2 = 0.0f;  // rectangle in the page, 0..1
  int32_t Glyph = 0;                               // read, not used
  std::string ShaderName;                          // game-relative page name, '/' separated
  std::string ImagePath;  // the page file found for ShaderName; "" when none
};

struct TVexlar_Font {
  int32_t PointSize = 0;  // from the file name, 0..60
  std::array<TGlyph, kBitmapGlyphCount> Glyphs{};
  int32_t MaxHeight = -1;  // largest glyph Height
  uint32_t Texture = 0;    // GL name of the page last loaded for the font
};

// What ParseFontFile found wrong. `tooShort` refuses the file; blanked
// glyphs and unsafe page names only lose those glyphs or pages.
struct TFontFileReport {
  bool tooShort = false;
  int32_t blankedGlyphs = 0;  // metrics or rectangle out of range
  int32_t refusedNames = 0;   // page names that leave the game folders
};

// Fills `font` from the bytes of a font file of point size `size`: every
// record is read; a record whose rectangle lies wholly off its page (or has
// a coordinate that is not a number) or whose sizes are negative or beyond
// kMaxGlyphPixels becomes a blank glyph (all zero, no page), so that
// its garbage neither advances the pen nor counts in MaxHeight. A page name
// is cut at its first NUL; one that is absolute or has a ".." part is
// dropped. ImagePath stays empty (the caller resolves it). False, with
// `font` untouched, when fewer than 20 480 bytes are given.
bool ParseFontFile(std::span<const uint8_t> data, int32_t size, TVexlar_Font& font,
                   TFontFileReport& report);

// Sum of ImageWidth over the bytes of `text`.
int32_t GlyphRunWidth(const TVexlar_Font& font, std::string_view text);

// The font file names tried for a point size, in order: "fonts/fontImage_"
// + size + ".dat", then the same below "fonts/english/".
std::array<std::string, 2> FontFileNames(int32_t size);

}  // namespace vx
