// libFuzzer target for the font file reader: every input is read as a font
// file, and an accepted one is measured over all 256 character codes.
// Besides the sanitizers' checks, every kept glyph must have the sizes the
// drawing relies on (no negative or runaway advance, a page name of at most
// 32 bytes) and a rectangle that is a number.
//
// Seeds: fuzz/corpus/bitmap_font, written by the test
//   vexlar_tests --gtest_also_run_disabled_tests --gtest_filter=FontFuzzSeeds.*
// Run: bitmap_font_fuzz -max_total_time=600 fuzz/corpus/bitmap_font
#include "engine/media/bitmap_font.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>

namespace {

void Check(bool condition) {
  if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  vx::TVexlar_Font font;
  vx::TFontFileReport report;
  if (!vx::ParseFontFile(std::span<const uint8_t>(data, size), 20, font, report)) {
    Check(report.tooShort && size < vx::kFontFileSize);
    return 0;
  }
  Check(font.MaxHeight >= 0 && font.MaxHeight <= vx::kMaxGlyphPixels);
  std::string all;
  for (int c = 0; c < vx::kBitmapGlyphCount; ++c) all += static_cast<char>(c);
  for (const vx::TGlyph& g : font.Glyphs) {
    Check(g.ImageWidth >= 0 && g.ImageWidth <= vx::kMaxGlyphPixels);
    Check(g.Height >= 0 && g.Height <= vx::kMaxGlyphPixels);
    Check(g.ShaderName.size() <= 32 && g.ImagePath.empty());
    Check(std::isfinite(g.S) && std::isfinite(g.T) && std::isfinite(g.S2) && std::isfinite(g.T2));
  }
  Check(vx::GlyphRunWidth(font, all) <= vx::kBitmapGlyphCount * vx::kMaxGlyphPixels);
  return 0;
}
