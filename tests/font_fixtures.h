// Font files built in memory: 256 glyph records of 80 bytes, blank unless a
// glyph is given, for the font reader, the font list and the text systems.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "engine/media/bitmap_font.h"

namespace fonttest {

struct FixtureGlyph {
  uint8_t code = 0;
  int32_t height = 0, top = 0, imageWidth = 0, imageHeight = 0;
  float s = 0, t = 0, s2 = 0, t2 = 0;
  std::string page;  // up to 32 bytes; exactly 32 leaves no NUL
};

inline void PutInt(std::string& out, size_t at, int32_t v) { std::memcpy(&out[at], &v, 4); }
inline void PutFloat(std::string& out, size_t at, float v) { std::memcpy(&out[at], &v, 4); }

// The file bytes; `size` bytes when given (shorter cuts, longer pads).
inline std::string MakeFontFile(const std::vector<FixtureGlyph>& glyphs,
                                size_t size = vx::kFontFileSize) {
  std::string out(vx::kFontFileSize, '\0');
  for (const FixtureGlyph& g : glyphs) {
    const size_t r = size_t{g.code} * vx::kFontGlyphRecordSize;
    PutInt(out, r + 0, g.height);
    PutInt(out, r + 4, g.top);
    PutInt(out, r + 20, g.imageWidth);
    PutInt(out, r + 24, g.imageHeight);
    PutFloat(out, r + 28, g.s);
    PutFloat(out, r + 32, g.t);
    PutFloat(out, r + 36, g.s2);
    PutFloat(out, r + 40, g.t2);
    std::memcpy(&out[r + 48], g.page.data(), std::min<size_t>(g.page.size(), 32));
  }
  out.resize(size, '\0');
  return out;
}

// A font whose letters 'A'..'Z' advance `advance` pixels each.
inline std::string LetterFont(int32_t advance, const std::string& page = "fonts/page.tga") {
  std::vector<FixtureGlyph> glyphs;
  for (int c = 'A'; c <= 'Z'; ++c)
    glyphs.push_back({static_cast<uint8_t>(c), 10, 10, advance, 10, 0.0f, 0.0f, 0.5f, 0.5f, page});
  return MakeFontFile(glyphs);
}

}  // namespace fonttest
