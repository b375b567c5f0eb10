// Bitmap fonts: the file reader on broken and real files, nearest-size
// lookup, loading the fonts of a game folder, and glyph pixels drawn by a
// headless engine.
#include <gtest/gtest.h>

#include <climits>
#include <filesystem>
#include <fstream>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "engine/media/bitmap_font.h"
#include "engine/media/font_list.h"
#include "engine/media/font_list_local.h"
#include "engine/platform/game_fs.h"
#include "engine/platform/gl_api.h"
#include "engine/shell/gl_window.h"
#include "tests/engine_fixture.h"
#include "tests/font_fixtures.h"
#include "tests/image_fixtures.h"

namespace {

using fonttest::FixtureGlyph;
using fonttest::MakeFontFile;

// The view borrows the string's bytes and copies nothing, so the string must outlive it; the tests
// pass named strings for that reason. The length comes from size(), so zero bytes inside a font
// file do not end it.
std::span<const uint8_t> Span(const std::string& bytes) {
  return {reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()};
}

// The sound glyph that the tests copy and then damage. It is 9 high with its top at 10, advances
// 12, and covers the page from 0.25 to 0.5 both ways. A change in how it parses shows in nearly
// all the reader's tests.
const FixtureGlyph kGoodA{'A', 9, 10, 12, 9, 0.25f, 0.25f, 0.5f, 0.5f, "fonts/page.tga"};

// ---- the reader ------------------------------------------------------------------------

TEST(FontFile, ReadsRecordsAndIgnoresTrailingBytes) {
  const std::string name32(32, 'n');
  // The file is 68 bytes longer than a font file needs to be, and the reader has to accept it. 'B'
  // is the taller glyph, 12 against 9, so it decides MaxHeight.
  const std::string bytes =
      MakeFontFile({kGoodA, {'B', 12, 11, 7, 12, 0, 0, 1, 1, name32}}, vx::kFontFileSize + 68);
  vx::TVexlar_Font font;
  vx::TFontFileReport report;
  ASSERT_TRUE(vx::ParseFontFile(Span(bytes), 16, font, report));
  EXPECT_EQ(font.PointSize, 16);
  EXPECT_EQ(font.MaxHeight, 12);
  const vx::TGlyph& a = font.Glyphs['A'];
  EXPECT_EQ(a.Height, 9);
  EXPECT_EQ(a.Top, 10);
  EXPECT_EQ(a.ImageWidth, 12);
  EXPECT_EQ(a.ImageHeight, 9);
  EXPECT_FLOAT_EQ(a.S2, 0.5f);
  EXPECT_EQ(a.ShaderName, "fonts/page.tga");
  EXPECT_EQ(font.Glyphs['B'].ShaderName, name32);  // all 32 bytes, no NUL
  // The run width is the plain sum of the ImageWidth values, 12 for 'A' and 7 for 'B', which makes
  // 38 for "ABBA".
  EXPECT_EQ(vx::GlyphRunWidth(font, "ABBA"), 12 + 7 + 7 + 12);
  EXPECT_EQ(report.blankedGlyphs, 0);
}

// Each case damages a file in one way and names one of three outcomes: the whole file is refused
// for its length, a glyph is blanked for bad numbers, or only a page name is dropped.
TEST(FontFile, BadInputIsRefusedOrBlanked) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct Case {
    const char* what;
    std::string bytes;
    bool accepted;
    int32_t blanked, refusedNames;
  };
  auto withA = [](FixtureGlyph g) { return MakeFontFile({g}); };
  FixtureGlyph outside = kGoodA, notNumber = kGoodA, negative = kGoodA, huge = kGoodA,
               upward = kGoodA, absolute = kGoodA, hugeTop = kGoodA, overhang = kGoodA;
  // This rectangle starts beyond the page, whose coordinates run from 0 to 1, so the glyph is
  // blanked. The overhanging one starts inside at 0.25 and passes the edge only slightly, and it
  // is kept. Together they pin both sides of the rule.
  outside.s = 1.25f;
  outside.s2 = 1.5f;
  overhang.t2 = 1.0234375f;  // as glyph 210 of OpenArena's size 20
  // A NaN compares false with everything, so a range check that only looks for values too small or
  // too large would let it through.
  notNumber.t = nan;
  negative.imageWidth = -4;
  huge.height = 1249440;
  hugeTop.top = -2000000000;
  upward.page = "../../secret.tga";
  absolute.page = "/etc/page.tga";
  // After the bytes, the columns say whether the file is accepted, how many glyphs are blanked and
  // how many page names are refused.
  const Case cases[] = {
      {"empty", "", false, 0, 0},
      {"one byte short", MakeFontFile({kGoodA}, vx::kFontFileSize - 1), false, 0, 0},
      {"half a file", MakeFontFile({kGoodA}, vx::kFontFileSize / 2), false, 0, 0},
      {"rectangle off the page", withA(outside), true, 1, 0},
      {"rectangle overhanging the page edge", withA(overhang), true, 0, 0},
      {"coordinate not a number", withA(notNumber), true, 1, 0},
      {"negative advance", withA(negative), true, 1, 0},
      {"height beyond any font", withA(huge), true, 1, 0},
      {"top beyond any font", withA(hugeTop), true, 1, 0},
      {"page name leaving the game folders", withA(upward), true, 0, 1},
      {"absolute page name", withA(absolute), true, 0, 1},
  };
  for (const Case& c : cases) {
    vx::TVexlar_Font font;
    // The parser is given size 12, so a 99 that survives proves that a refused file wrote nothing
    // here.
    font.PointSize = 99;
    vx::TFontFileReport report;
    EXPECT_EQ(vx::ParseFontFile(Span(c.bytes), 12, font, report), c.accepted) << c.what;
    // Length is the one ground for refusal in this table, so tooShort must be the exact opposite
    // of accepted.
    EXPECT_EQ(report.tooShort, !c.accepted) << c.what;
    EXPECT_EQ(report.blankedGlyphs, c.blanked) << c.what;
    EXPECT_EQ(report.refusedNames, c.refusedNames) << c.what;
    if (!c.accepted) {
      EXPECT_EQ(font.PointSize, 99) << c.what << ": a refused file leaves the record alone";
      continue;
    }
    const vx::TGlyph& a = font.Glyphs['A'];
    // 'A' is the only glyph put into these files. Once it is blanked nothing is left to give a
    // height, so MaxHeight has to be 0 and not the damaged glyph's value.
    if (c.blanked) {
      EXPECT_EQ(a.ImageWidth, 0) << c.what;
      EXPECT_EQ(a.ShaderName, "") << c.what;
      EXPECT_EQ(font.MaxHeight, 0) << c.what;
    }
    if (c.refusedNames) {
      EXPECT_EQ(a.ShaderName, "") << c.what;
      EXPECT_EQ(a.ImageWidth, 12) << c.what << ": the metrics stay";
    }
  }
}

// OpenArena's team-arena fonts: the widths their records give, and the
// garbage record of code 255 left blank (its height of 1249440 would be the
// font's height otherwise).
TEST(FontFile, OpenArenaFontsMeasureTheirText) {
  const std::string folder = "/usr/share/games/openarena/missionpack";
  struct Case {
    int32_t size, hello, vexlar, maxHeight;
  };
  // The columns are the point size, the widths of "Hello" and "Vexlar", and the tallest glyph. The
  // case is taken by value because the list is a temporary of small records.
  for (const Case c : {Case{12, 36, 48, 13}, Case{16, 44, 60, 17}, Case{20, 48, 64, 21}}) {
    std::vector<uint8_t> bytes;
    // Only the first candidate name is tried. An empty path or a failed read skips the test, since
    // the game data need not be on the machine.
    const std::string path = vx::fs::Resolve(folder, vx::FontFileNames(c.size)[0]);
    if (path.empty() || !vx::fs::ReadFile(path, bytes))
      GTEST_SKIP() << "openarena-data is not installed";
    vx::TVexlar_Font font;
    vx::TFontFileReport report;
    ASSERT_TRUE(vx::ParseFontFile(bytes, c.size, font, report)) << c.size;
    EXPECT_EQ(vx::GlyphRunWidth(font, "Hello"), c.hello) << c.size;
    EXPECT_EQ(vx::GlyphRunWidth(font, "Vexlar"), c.vexlar) << c.size;
    EXPECT_EQ(font.MaxHeight, c.maxHeight) << c.size;
    EXPECT_EQ(report.blankedGlyphs, 1) << c.size;
    EXPECT_EQ(font.Glyphs[255].ImageWidth, 0) << c.size;
    EXPECT_EQ(font.Glyphs['A'].ShaderName, "fonts/fontImage_0_" + std::to_string(c.size) + ".tga");
  }
}

// ---- lookup and measuring without GL ---------------------------------------------------

class FontListTest : public ::testing::Test {
 protected:
  // The font list is shared by the whole process, so fonts left here would change the indices and
  // lookups of later tests.
  void TearDown() override { vx::EditFonts().clear(); }
  // Fonts are appended, so the order of the Add calls is the order of the indices that the tests
  // expect.
  static void Add(int32_t size) {
    vx::TLoadedFont font;
    font.PointSize = size;
    vx::EditFonts().push_back(font);
  }
};

TEST_F(FontListTest, FindFontTakesTheNearestSizeTheSmallerOnATie) {
  // With no fonts at all the lookup gives -1, which the measuring and drawing calls accept as "no
  // font".
  EXPECT_EQ(vx::FindFont(16), -1);
  Add(12);
  Add(16);
  Add(48);
  // Pairs of wanted size and expected index. Size 14 is 2 away from both 12 and 16 and takes 12,
  // index 0; size 32 is 16 away from both 16 and 48 and takes 16, index 1. At INT_MIN and INT_MAX
  // a plain 32-bit difference could overflow, so the distance has to survive that.
  const std::pair<int32_t, int32_t> cases[] = {{16, 1}, {20, 1}, {14, 0},      {100, 2},
                                               {0, 0},  {32, 1}, {INT_MIN, 0}, {INT_MAX, 2}};
  for (const auto& [size, index] : cases) EXPECT_EQ(vx::FindFont(size), index) << size;
}

TEST_F(FontListTest, InvalidIndexMeasuresNothing) {
  Add(12);
  vx::EditFonts()[0].Glyphs['A'].ImageWidth = 10;
  vx::EditFonts()[0].MaxHeight = 7;
  EXPECT_EQ(vx::FontTextWidth("AA", 0), 20);
  // The offset is minus half the width and minus half the font's height: 20 gives -10 and 7 gives
  // -3.5, with the fraction kept.
  EXPECT_EQ(vx::FontCentreOffset("AA", 0), std::make_pair(-10.0f, -3.5f));
  // Index 1 is just past the only font, so the upper bound is tested right at its edge as well as
  // far away.
  for (const int32_t bad : {-1, 1, INT_MIN, INT_MAX}) {
    EXPECT_EQ(vx::FontTextWidth("AA", bad), 0) << bad;
    EXPECT_EQ(vx::FontCentreOffset("AA", bad), std::make_pair(0.0f, 0.0f)) << bad;
  }
}

// ---- the engine's fonts ----------------------------------------------------------------

class FontEngineTest : public vxtest::EngineTest {};

TEST_F(FontEngineTest, NoFontsInTheGameFolders) {
  WriteSettings();
  MakeGameFolder("Main");
  ASSERT_TRUE(Start());
  EXPECT_TRUE(LogHas("   --- Q3 Fonts ---"));
  EXPECT_TRUE(LogHas("   Fonts Loaded: 0"));
  EXPECT_EQ(vx::FindFont(12), -1);
  EXPECT_EQ(vx::FontTextWidth("text", -1), 0);
  vx::DrawFontText("text", {1, 1, 1}, -1, 10, 10, 1, 1, 1);  // draws nothing
  Frames(2);
}

// "fonts" hides the same size in "fonts/english"; a truncated file is
// reported and skipped; sizes above 60 are never looked for; a missing page
// leaves its glyphs untextured.
TEST_F(FontEngineTest, LoadsEachSizeOnceInAscendingOrder) {
  WriteSettings();
  MakeGameFolder("Main");
  // The fonts are read during Start, so all the files have to be in place before it.
  WriteFile("Main/fonts/fontImage_16.dat", fonttest::LetterFont(16));
  WriteFile("Main/fonts/english/fontImage_16.dat", fonttest::LetterFont(99));
  WriteFile("Main/fonts/english/fontImage_12.dat", fonttest::LetterFont(12, "fonts/missing.tga"));
  WriteFile("Main/fonts/fontImage_20.dat", fonttest::LetterFont(20).substr(0, 1000));
  WriteFile("Main/fonts/fontImage_61.dat", fonttest::LetterFont(61));
  ASSERT_TRUE(Start());
  ASSERT_EQ(vx::Fonts().size(), 2u);
  EXPECT_EQ(vx::Fonts()[0].PointSize, 12);
  EXPECT_EQ(vx::Fonts()[1].PointSize, 16);
  // Both letters advance 16 in the file under "fonts", which gives 32. The file of the same size
  // under "fonts/english" was made with 99 and would give a far larger width, so this also tells
  // which one was loaded.
  EXPECT_EQ(vx::FontTextWidth("AB", 1), 32);
  EXPECT_TRUE(LogHas("   Fonts Loaded: 2"));
  EXPECT_NE(Log().find("Font file too short (1000 of 20480 bytes): "), std::string::npos) << Log();
  EXPECT_TRUE(LogHas("   Font 12: a glyph page is missing"));
  // The space advances half the point size whatever its record says.
  EXPECT_EQ(vx::FontTextWidth(" ", 0), 6);
  // The space in the size 16 font is 8 wide, half of 16, so the total is 40.
  EXPECT_EQ(vx::FontTextWidth("A A", 1), 16 + 8 + 16);
}

TEST_F(FontEngineTest, OpenArenaFontsLoadAndMeasure) {
  WriteSettings();
  // The game data is looked for before the engine starts, so a machine without it skips the test
  // without a start-up.
  if (!UseOpenArenaWithFonts()) GTEST_SKIP() << "openarena-data is not installed";
  ASSERT_TRUE(Start());
  EXPECT_TRUE(LogHas("   Fonts Loaded: 3"));
  ASSERT_EQ(vx::Fonts().size(), 3u);
  // Each sum is "Hello", a space of half the point size, and "World": 82, 104 and 114 for sizes
  // 12, 16 and 20.
  const int32_t helloWorld[] = {36 + 6 + 40, 44 + 8 + 52, 48 + 10 + 56};
  for (int32_t i = 0; i < 3; ++i) {
    EXPECT_EQ(vx::Fonts()[i].PointSize, 12 + 4 * i);
    EXPECT_EQ(vx::FontTextWidth("Hello World", i), helloWorld[i]) << i;
    EXPECT_TRUE(vx::Fonts()[i].Built);
    // Size 20 spreads over two pages.
    EXPECT_EQ(vx::Fonts()[i].PageTextures.size(), i == 2 ? 2u : 1u) << i;
  }
  // Both lookups are ties. Size 14 lies midway between 12 and 16, and 18 midway between 16 and 20;
  // the smaller font wins each time.
  EXPECT_EQ(vx::FindFont(14), 0);
  EXPECT_EQ(vx::FindFont(18), 1);
  // A game change reloads the same three.
  Run("game Main");
  EXPECT_EQ(vx::Fonts().size(), 3u);
}

// ---- pixels ----------------------------------------------------------------------------

class FontPixelTest : public vxtest::EngineTest {
 protected:
  // A 64 x 64 page whose top-left quarter is opaque white on its left half
  // and transparent on its right half; glyph 'A' maps that quarter onto a
  // 10 x 10 quad standing on the baseline.
  void SetUpFont(int width, int height) {
    WriteSettings("0", width, height);
    MakeGameFolder("Main");
    // In the 32-texel quarter that the glyph uses, columns 0 to 15 are opaque and 16 to 31 are
    // transparent. The colour is white everywhere, so only alpha separates the halves and the
    // drawn colour comes from the text.
    const imgtest::Bytes page = imgtest::MakeTGA({2, 32, 64, 64}, [](uint32_t x, uint32_t y) {
      const bool opaque = x < 16 && y < 32;
      return imgtest::Rgba{255, 255, 255, static_cast<uint8_t>(opaque ? 255 : 0)};
    });
    WriteFile("Main/fonts/page.tga", std::string(page.begin(), page.end()));
    WriteFile("Main/fonts/fontImage_10.dat",
              MakeFontFile({{'A', 10, 10, 10, 10, 0.0f, 0.0f, 0.5f, 0.5f, "fonts/page.tga"}}));
    ASSERT_TRUE(Start());
    ASSERT_EQ(vx::Fonts().size(), 1u);
  }

  // Draws "AA" in red with the frame's window projection.
  std::vector<uint8_t> DrawRed(float x, float y, float scale) {
    // Clearing first keeps earlier frames out of the pixels that are read back.
    vx::gl::glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    vx::gl::glMatrixMode(GL_PROJECTION);
    vx::gl::glLoadIdentity();
    // One unit is one pixel, with the origin at the bottom left, the same way round as the rows
    // glReadPixels returns. The y given to DrawFontText counts from the top, so in a window 240
    // high a baseline of 100 is row 140.
    vx::gl::glOrtho(0, vx::Window().width, 0, vx::Window().height, -1, 1);
    vx::gl::glMatrixMode(GL_MODELVIEW);
    vx::DrawFontText("AA", {1, 0, 0}, 0, x, y, scale, scale, 1.0f);
    std::vector<uint8_t> pixels(static_cast<size_t>(vx::Window().width) * vx::Window().height * 3);
    vx::gl::glFinish();
    // By default GL pads each row to a multiple of 4 bytes. Alignment 1 packs the rows tightly,
    // which is what the buffer size of width x height x 3 assumes for every width.
    vx::gl::glPixelStorei(GL_PACK_ALIGNMENT, 1);
    vx::gl::glReadPixels(0, 0, vx::Window().width, vx::Window().height, GL_RGB, GL_UNSIGNED_BYTE,
                         pixels.data());
    return pixels;
  }
};

TEST_F(FontPixelTest, GlyphsLandWhereTheMetricsSay) {
  SetUpFont(320, 240);
  // Baseline 100 pixels below the top: window rows 140 .. 161 hold the
  // glyphs (10 pixels x 2.1); the first starts at x 50, the second 21 later.
  const std::vector<uint8_t> pixels = DrawRed(50, 100, 1.0f);
  struct Probe {
    int x, y;
    bool red;
    const char* where;
  };
  // The first glyph spans x 50 to 71 and turns transparent at 60.5; the second spans 71 to 92 and
  // turns at 81.5. The probes stay several pixels away from these edges, so filtering cannot tip
  // them.
  const Probe probes[] = {
      {54, 150, true, "opaque half of the first glyph"},
      {66, 150, false, "transparent half of the first glyph"},
      {75, 150, true, "opaque half of the second glyph"},
      {87, 150, false, "transparent half of the second glyph"},
      {54, 136, false, "below the baseline"},
      {54, 165, false, "above the glyph"},
      {46, 150, false, "left of the pen"},
  };
  for (const Probe& p : probes) {
    const vxtest::Rgb c = PixelAt(pixels, vx::Window().width, p.x, p.y);
    if (p.red) {
      EXPECT_GT(c.r, 200) << p.where;
      EXPECT_LT(c.g, 40) << p.where;
    } else {
      EXPECT_LT(c.r, 60) << p.where;
    }
  }
}

// Scales multiply the glyphs on top of the 2.1 factor.
// Sizes naming one page share its texture: the page is loaded once.
TEST_F(FontPixelTest, SizesSharingAPageLoadItOnce) {
  SetUpFont(320, 240);
  // Sixteen more sizes join the size 10 font from SetUpFont, which makes 17. They are written
  // after the start, so the "game" command below is needed to load them.
  for (int size = 11; size <= 26; ++size)
    WriteFile("Main/fonts/fontImage_" + std::to_string(size) + ".dat",
              MakeFontFile({{'A', 10, 10, 10, 10, 0.0f, 0.0f, 0.5f, 0.5f, "fonts/page.tga"}}));
  Run("game Main");
  ASSERT_EQ(vx::Fonts().size(), 17u);
  size_t pages = 0;
  // PageTextures counts the pages a font loaded itself, while GlyphTextures holds the texture
  // names it draws with. That is why the sum can be 1 although every font has a texture for 'A'.
  for (const vx::TLoadedFont& font : vx::Fonts()) pages += font.PageTextures.size();
  EXPECT_EQ(pages, 1u);  // loaded by the first size, shared by the others
  for (const vx::TLoadedFont& font : vx::Fonts()) {
    EXPECT_NE(font.GlyphTextures['A'], 0u) << font.PointSize;
    EXPECT_EQ(font.GlyphTextures['A'], vx::Fonts()[0].GlyphTextures['A']) << font.PointSize;
  }
  EXPECT_GT(PixelAt(DrawRed(50, 100, 1.0f), vx::Window().width, 54, 150).r, 200);
}

TEST_F(FontPixelTest, ScaleGrowsGlyphs) {
  SetUpFont(320, 240);
  // A glyph is 10 x 2.1 x 2 = 42 pixels each way. The baseline is row 40, so the rows are 40 to
  // 82. The first glyph spans x 50 to 92 and is opaque up to 71, so 60 is red and 80 is not.
  const std::vector<uint8_t> pixels = DrawRed(50, 200, 2.0f);  // glyphs 42 pixels high
  EXPECT_GT(PixelAt(pixels, vx::Window().width, 60, 75).r, 200);
  EXPECT_LT(PixelAt(pixels, vx::Window().width, 80, 75).r, 60);
  EXPECT_GT(PixelAt(pixels, vx::Window().width, 100, 75).r, 200);  // second glyph at x 92
}

}  // namespace

namespace {

// Writes the seeds of the font reader's fuzz target (run on demand with
// --gtest_also_run_disabled_tests --gtest_filter=FontFuzzSeeds.*).
TEST(FontFuzzSeeds, DISABLED_Write) {
  // The seeds go into the source tree, which is why the test is disabled in a normal run.
  const std::filesystem::path folder =
      std::filesystem::path(VEXLAR_SOURCE_DIR) / "fuzz/corpus/bitmap_font";
  std::filesystem::create_directories(folder);
  const auto save = [&](const std::string& name, const std::string& bytes) {
    std::ofstream(folder / name, std::ios::binary) << bytes;
  };
  // A copy of the good glyph at the last code, 255, with a height and a right edge far out of
  // range but still finite numbers.
  FixtureGlyph garbage = kGoodA;
  garbage.code = 255;
  garbage.height = 1249440;
  garbage.s2 = 6e36f;
  save("letters.dat", fonttest::LetterFont(12));
  // The good glyph and the garbage one share a file with 68 trailing bytes, so the seed reaches
  // both the accepting and the blanking paths. The truncated seed below stops at the length check.
  save("garbage-glyph.dat", MakeFontFile({kGoodA, garbage}, vx::kFontFileSize + 68));
  save("truncated.dat", fonttest::LetterFont(12).substr(0, 3000));
}

}  // namespace
