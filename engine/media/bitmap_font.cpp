// Reading font files and measuring glyph runs.
#include "engine/media/bitmap_font.h"

#include <algorithm>
#include <cmath>

#include "engine/common/byte_reader.h"

namespace vx {

namespace {

// The span a..b meets the page's 0..1. Real fonts have glyphs that
// overhang the page edge by a few pixels (texture wrapping draws them as
// the original did); only a rectangle wholly off the page is no glyph.
bool MeetsPage(float a, float b) {
  return std::isfinite(a) && std::isfinite(b) && std::min(a, b) <= 1.0f && std::max(a, b) >= 0.0f;
}

bool PixelSize(int32_t value) { return value >= 0 && value <= kMaxGlyphPixels; }

bool PlausibleGlyph(const TGlyph& g) {
  return PixelSize(g.Height) && PixelSize(g.ImageWidth) && PixelSize(g.ImageHeight) &&
         g.Top >= -kMaxGlyphPixels && g.Top <= kMaxGlyphPixels && MeetsPage(g.S, g.S2) &&
         MeetsPage(g.T, g.T2);
}

// A page name must stay below the game folders.
bool SafePageName(const std::string& name) {
  if (name.empty() || name[0] == '/' || name[0] == '\\') return false;
  size_t start = 0;
  while (start <= name.size()) {
    const size_t end = name.find_first_of("/\\", start);
    const std::string_view part(name.data() + start,
                                (end == std::string::npos ? name.size() : end) - start);
    if (part == "..") return false;
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return true;
}

}  // namespace

bool ParseFontFile(std::span<const uint8_t> data, int32_t size, TVexlar_Font& font,
                   TFontFileReport& report) {
  report = TFontFileReport{};
  if (data.size() < kFontFileSize) {
    report.tooShort = true;
    return false;
  }
  const TByteReader in(data);
  font.PointSize = size;
  font.MaxHeight = -1;
  font.Texture = 0;
  for (int32_t i = 0; i < kBitmapGlyphCount; ++i) {
    const size_t r = static_cast<size_t>(i) * kFontGlyphRecordSize;
    TGlyph g;
    g.Height = in.I32At(r + 0);
    g.Top = in.I32At(r + 4);
    g.Bottom = in.I32At(r + 8);
    g.Pitch = in.I32At(r + 12);
    g.XSkip = in.I32At(r + 16);
    g.ImageWidth = in.I32At(r + 20);
    g.ImageHeight = in.I32At(r + 24);
    g.S = in.F32At(r + 28);
    g.T = in.F32At(r + 32);
    g.S2 = in.F32At(r + 36);
    g.T2 = in.F32At(r + 40);
    g.Glyph = in.I32At(r + 44);
    g.ShaderName = in.NameAt(r + 48, 32);
    if (!PlausibleGlyph(g)) {
      g = TGlyph{};
      ++report.blankedGlyphs;
    } else if (!g.ShaderName.empty() && !SafePageName(g.ShaderName)) {
      g.ShaderName.clear();
      ++report.refusedNames;
    }
    if (g.Height > font.MaxHeight) font.MaxHeight = g.Height;
    font.Glyphs[static_cast<size_t>(i)] = std::move(g);
  }
  return true;
}

int32_t GlyphRunWidth(const TVexlar_Font& font, std::string_view text) {
  int64_t width = 0;
  for (const char c : text) width += font.Glyphs[static_cast<uint8_t>(c)].ImageWidth;
  // Each advance is at most kMaxGlyphPixels; a run longer than the int32
  // range in pixels is clamped rather than wrapped.
  return width > INT32_MAX ? INT32_MAX : static_cast<int32_t>(width);
}

std::array<std::string, 2> FontFileNames(int32_t size) {
  const std::string file = "fontImage_" + std::to_string(size) + ".dat";
  return {"fonts/" + file, "fonts/english/" + file};
}

}  // namespace vx
