// Text systems: text type files (defaults, garbage), placement, the alpha of
// whole-text fades over time, per-character fading, and drawing through a
// headless engine.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "engine/console/console.h"
#include "engine/media/font_list.h"
#include "engine/media/font_list_local.h"
#include "engine/media/text_system.h"
#include "engine/shell/game_state.h"
#include "engine/shell/gl_window.h"
#include "engine/shell/level_change.h"
#include "tests/engine_fixture.h"
#include "tests/font_fixtures.h"
#include "tests/image_fixtures.h"

namespace {

vx::TTextType Parse(const std::string& text) {
  vx::TTextType type;
  vx::ParseTextType(text, type);
  return type;
}

// ---- text type files -------------------------------------------------------------------

TEST(TextType, MissingKeysAndGarbageGiveDefaults) {
  const vx::TTextType defaults;
  struct Case {
    const char* file;
    float fadeIn, posX;
    int32_t alignment, fontSize;
  };
  const Case cases[] = {
      {"", 2.0f, 0.0f, vx::kTextEndsAtX, 1},
      {"\x01\xff[[[=\n==", 2.0f, 0.0f, vx::kTextEndsAtX, 1},
      {"[Time]\nFadeInTime=abc\n[Basic]\nPosX=1e99\nAlignment=two\n", 2.0f, 0.0f, vx::kTextEndsAtX,
       1},
      {"[Time]\nFadeInTime=nan\n[Basic]\nPosX=inf\n[Additional]\nFontSize=9999999999\n", 2.0f, 0.0f,
       vx::kTextEndsAtX, 1},
      {"[time]\nfadeintime=0,5\n[BASIC]\nposx = 12.25\nalignment=2\n", 0.5f, 12.25f,
       vx::kTextStartsAtX, 1},
      {"[Basic]\nAlignment=7\n[Additional]\nFontSize=-3\n", 2.0f, 0.0f, vx::kTextCentredOnX, -3},
  };
  for (const Case& c : cases) {
    const vx::TTextType t = Parse(c.file);
    EXPECT_FLOAT_EQ(t.FadeInTime, c.fadeIn) << c.file;
    EXPECT_FLOAT_EQ(t.PosX, c.posX) << c.file;
    EXPECT_EQ(t.Alignment, c.alignment) << c.file;
    EXPECT_EQ(t.FontSize, c.fontSize) << c.file;
    EXPECT_FLOAT_EQ(t.HoldTime, defaults.HoldTime) << c.file;
    EXPECT_EQ(t.HoldColour, defaults.HoldColour) << c.file;
  }
  const vx::TTextType t = Parse(
      "[FadeInOptions]\nFadePerChar=1\nFadePerCharType=2\n[FadeOutOptions]\nFadePerChar=0\n"
      "[CharFadeInColours]\nFadeOutColX=0.25\n[BasicColours]\nEndColourZ=0\n");
  EXPECT_TRUE(t.FadePerCharIn);
  EXPECT_TRUE(t.ReverseIn);
  EXPECT_FALSE(t.FadePerCharOut);
  EXPECT_FALSE(t.ReverseOut);
  EXPECT_EQ(t.CharSettleColour, (vx::Vec3{0.25f, 1, 1}));
  EXPECT_EQ(t.EndColour, (vx::Vec3{1, 1, 0}));
}

// ---- timing ----------------------------------------------------------------------------

class TextSystemTest : public ::testing::Test {
 protected:
  void TearDown() override {
    vx::ClearTextSystems();
    vx::EditFonts().clear();
  }

  // A text system of `message` with the type read from `file`. The
  // reference lasts until the next system is made.
  vx::TTextSystem& Make(const std::string& file, const std::string& message) {
    vx::TTextType type = Parse(file);
    type.FileName = "type" + std::to_string(vx::TextTypes().size());
    vx::AddTextType(type);
    vx::TTextSystem& s = *vx::TextSystemAt(vx::AddTextSystem());
    vx::SetupTextSystem(s, message, static_cast<int32_t>(vx::TextTypes().size() - 1));
    s.Active = true;
    return s;
  }

  // A font of size 16 (no GL objects) whose letters advance 10 pixels.
  static void AddLetterFont() {
    vx::TLoadedFont font;
    font.PointSize = 16;
    for (int c = 'A'; c <= 'Z'; ++c) font.Glyphs[static_cast<size_t>(c)].ImageWidth = 10;
    vx::EditFonts().push_back(font);
  }

  static void Advance(int frames, float dt) {
    for (int i = 0; i < frames; ++i) vx::UpdateTextSystems(dt);
  }
};

TEST_F(TextSystemTest, PlacementFollowsAlignment) {
  AddLetterFont();
  const std::pair<const char*, float> cases[] = {
      {"[Basic]\nPosX=100\nPosY=50\n", 70.0f},                // default 1: ends at x
      {"[Basic]\nPosX=100\nPosY=50\nAlignment=2\n", 100.0f},  // starts at x
      {"[Basic]\nPosX=100\nPosY=50\nAlignment=3\n", 85.0f},   // centred
  };
  for (const auto& [file, first] : cases) {
    const vx::TTextSystem& s = Make(file, "ABC");
    ASSERT_EQ(s.Count, 3);
    EXPECT_EQ(s.FontIndex, 0);
    for (int i = 0; i < 3; ++i) {
      EXPECT_FLOAT_EQ(s.Chars[i].X, first + 10.0f * i) << file;
      EXPECT_FLOAT_EQ(s.Chars[i].Y, 50.0f);
      EXPECT_EQ(s.Chars[i].Width, 10);
      EXPECT_FALSE(s.Chars[i].Visible);
    }
  }
  // Without bitmap fonts nothing has a width.
  vx::EditFonts().clear();
  const vx::TTextSystem& none = Make("[Basic]\nPosX=100\n", "ABC");
  EXPECT_EQ(none.FontIndex, -1);
  EXPECT_FLOAT_EQ(none.Chars[2].X, 100.0f);
}

// Only "HoldTime" 10: white text fading in over 2 s, holding 10 s, fading
// out over 2 s, then staying in phase 4.
TEST_F(TextSystemTest, WholeTextFadesInHoldsAndFadesOut) {
  const vx::TTextSystem& s = Make("[Time]\nHoldTime=10\n", "Hi");
  struct Step {
    int frames;  // of 0.25 s
    int32_t phase;
    float alpha;
  };
  const Step steps[] = {
      {4, vx::kPhaseFadeIn, 0.5f},   // t = 1
      {4, vx::kPhaseHold, 1.0f},     // t = 2: the fade-in is over
      {39, vx::kPhaseHold, 1.0f},    // t = 11.75
      {1, vx::kPhaseFadeOut, 1.0f},  // t = 12
      {4, vx::kPhaseFadeOut, 0.5f},  // t = 13
      {4, vx::kPhaseDone, 0.0f},     // t = 14
      {40, vx::kPhaseDone, 0.0f},    // stays
  };
  for (const Step& step : steps) {
    Advance(step.frames, 0.25f);
    EXPECT_EQ(s.Phase, step.phase);
    for (const vx::TTextChar& c : s.Chars) {
      EXPECT_NEAR(c.Alpha, step.alpha, 1e-5);
      EXPECT_TRUE(c.Visible);
      EXPECT_EQ(c.Colour, (vx::Vec3{1, 1, 1}));
    }
  }
}

TEST_F(TextSystemTest, WholeTextColourMovesFromStartToHoldToEnd) {
  const vx::TTextSystem& s = Make(
      "[Time]\nFadeInTime=1\nHoldTime=1\nFadeOutTime=1\n[BasicColours]\nStartColourX=0\n"
      "StartColourY=0\nStartColourZ=0\nHoldColourX=1\nHoldColourY=0\nHoldColourZ=0\n"
      "EndColourX=0\nEndColourY=0\nEndColourZ=1\n",
      "A");
  EXPECT_EQ(s.Chars[0].Colour, (vx::Vec3{0, 0, 0}));
  Advance(2, 0.25f);
  EXPECT_NEAR(s.Chars[0].Colour.x, 0.5f, 1e-6);
  Advance(6, 0.25f);  // end of hold
  EXPECT_NEAR(s.Chars[0].Colour.x, 1.0f, 1e-6);
  Advance(4, 0.25f);
  EXPECT_EQ(s.Phase, vx::kPhaseDone);
  EXPECT_NEAR(s.Chars[0].Colour.x, 0.0f, 1e-6);
  EXPECT_NEAR(s.Chars[0].Colour.z, 1.0f, 1e-6);
}

// Characters fade one after the other, from the last with type 2; each takes
// two steps of CharFadeInTime.
TEST_F(TextSystemTest, PerCharacterFadeInRunsBackwardsStepByStep) {
  const vx::TTextSystem& s = Make(
      "[FadeInOptions]\nFadePerChar=1\nFadePerCharType=2\n[Additional]\nCharFadeInTime=0.125\n"
      "[CharFadeInColours]\nFadeInColX=0\nFadeInColY=0\nFadeInColZ=0\nHoldColX=1\nHoldColY=0\n"
      "HoldColZ=0\nFadeOutColX=0\nFadeOutColY=1\nFadeOutColZ=0\n",
      "ABCDEFGHIJ");
  EXPECT_EQ(s.CurrentChar, 9);
  Advance(1, 0.0625f);
  EXPECT_TRUE(s.Chars[9].Visible);
  EXPECT_NEAR(s.Chars[9].Alpha, 0.5f, 1e-6);
  EXPECT_FALSE(s.Chars[8].Visible);
  Advance(1, 0.0625f);  // the first step ends: the hold colour is reached
  EXPECT_EQ(s.CharPhase, 2);
  EXPECT_NEAR(s.Chars[9].Alpha, 1.0f, 1e-6);
  EXPECT_NEAR(s.Chars[9].Colour.x, 1.0f, 1e-6);
  Advance(2, 0.0625f);  // the second step settles it
  EXPECT_EQ(s.CurrentChar, 8);
  EXPECT_NEAR(s.Chars[9].Colour.x, 0.0f, 1e-6);
  EXPECT_NEAR(s.Chars[9].Colour.y, 1.0f, 1e-6);
  EXPECT_FALSE(s.Chars[8].Visible);
  // Ten characters take 10 x 0.25 s.
  Advance(35, 0.0625f);
  EXPECT_EQ(s.Phase, vx::kPhaseFadeIn);
  Advance(1, 0.0625f);
  EXPECT_EQ(s.Phase, vx::kPhaseHold);
  for (const vx::TTextChar& c : s.Chars) EXPECT_NEAR(c.Alpha, 1.0f, 1e-6);
}

// A frame longer than a step ends the step exactly; the rest of the frame
// is not carried into the next character.
TEST_F(TextSystemTest, LongFrameNeverSpillsIntoTheNextCharacter) {
  const vx::TTextSystem& s = Make(
      "[FadeInOptions]\nFadePerChar=1\n[FadeOutOptions]\nFadePerChar=1\n"
      "FadePerCharType=2\n[Time]\nHoldTime=0.5\n",
      "ABC");
  Advance(1, 1.0f);
  EXPECT_NEAR(s.Chars[0].Alpha, 1.0f, 1e-6);
  EXPECT_FALSE(s.Chars[1].Visible);
  Advance(1, 1.0f);
  EXPECT_EQ(s.CurrentChar, 1);
  EXPECT_FALSE(s.Chars[1].Visible);
  Advance(4, 1.0f);  // B and C in
  EXPECT_EQ(s.Phase, vx::kPhaseHold);
  EXPECT_EQ(s.CurrentChar, 2);  // the fade-out will start from the last
  Advance(1, 1.0f);
  EXPECT_EQ(s.Phase, vx::kPhaseFadeOut);
  Advance(2, 1.0f);  // C out: hold colour, then alpha to 0
  EXPECT_NEAR(s.Chars[2].Alpha, 0.0f, 1e-6);
  EXPECT_NEAR(s.Chars[1].Alpha, 1.0f, 1e-6);
  Advance(4, 1.0f);
  EXPECT_EQ(s.Phase, vx::kPhaseDone);
  for (const vx::TTextChar& c : s.Chars) EXPECT_NEAR(c.Alpha, 0.0f, 1e-6);
}

// Times of 0 or below end their phase or step at once at its end colour
// and alpha; nothing becomes infinite or NaN. An empty message runs its
// phases by time.
TEST_F(TextSystemTest, ZeroTimesAndEmptyMessagesStayFinite) {
  const char* files[] = {
      "[Time]\nFadeInTime=0\nHoldTime=0\nFadeOutTime=-1\n",
      "[FadeInOptions]\nFadePerChar=1\n[FadeOutOptions]\nFadePerChar=1\n[Additional]\n"
      "CharFadeInTime=0\nCharFadeOutTime=-5\n[Time]\nHoldTime=0\n",
      "[Time]\nFadeInTime=0.0000001\nFadeOutTime=1e30\n",
  };
  for (const char* file : files) {
    vx::ClearTextSystems();
    Make(file, "AB");
    Make(file, "");
    const vx::TTextSystem& s = vx::TextSystems()[0];
    const vx::TTextSystem& empty = vx::TextSystems()[1];
    Advance(20, 0.5f);
    for (const vx::TTextChar& c : s.Chars) {
      EXPECT_TRUE(std::isfinite(c.Alpha)) << file;
      EXPECT_TRUE(std::isfinite(c.Colour.x)) << file;
    }
    EXPECT_GE(s.Phase, vx::kPhaseFadeOut) << file;
    EXPECT_GE(empty.Phase, vx::kPhaseFadeOut) << file;
  }
  vx::ClearTextSystems();
  const vx::TTextSystem& instant = Make(files[0], "AB");
  Advance(1, 0.5f);
  EXPECT_EQ(instant.Phase, vx::kPhaseHold);
  EXPECT_FLOAT_EQ(instant.Chars[0].Alpha, 1.0f);
  Advance(2, 0.5f);
  EXPECT_EQ(instant.Phase, vx::kPhaseDone);
  EXPECT_FLOAT_EQ(instant.Chars[0].Alpha, 0.0f);
}

TEST_F(TextSystemTest, InactiveSystemsWaitAndTypesAreCachedIgnoringCase) {
  vx::TTextSystem& s = Make("", "A");
  s.Active = false;
  Advance(10, 1.0f);
  EXPECT_EQ(s.Phase, vx::kPhaseFadeIn);
  EXPECT_FLOAT_EQ(s.Progress, 0.0f);
  const size_t before = vx::TextTypes().size();
  const int32_t missing = vx::LoadTextType("");
  EXPECT_EQ(vx::LoadTextType(""), missing);
  EXPECT_EQ(vx::LoadTextType("/no/such/Type.txt"), vx::LoadTextType("/NO/such/type.TXT"));
  EXPECT_EQ(vx::TextTypes().size(), before + 2);
  EXPECT_FLOAT_EQ(vx::TextTypes()[static_cast<size_t>(missing)].HoldTime, 3.0f);
}

// ---- drawing ---------------------------------------------------------------------------

class TextDrawTest : public vxtest::EngineTest {
 protected:
  // A font of size 10 whose 'A' is an opaque white 10 x 10 square, and a red
  // text type at virtual (50, 100) that is fully shown after one frame.
  void SetUpText(int width, int height, const std::string& message, const std::string& extra = "") {
    WriteSettings("0", width, height);
    MakeGameFolder("Main");
    const imgtest::Bytes page = imgtest::MakeTGA({2, 32, 16, 16}, [](uint32_t, uint32_t) {
      return imgtest::Rgba{255, 255, 255, 255};
    });
    WriteFile("Main/fonts/page.tga", std::string(page.begin(), page.end()));
    WriteFile("Main/fonts/fontImage_10.dat",
              fonttest::MakeFontFile(
                  {{'A', 10, 10, 10, 10, 0.25f, 0.25f, 0.75f, 0.75f, "fonts/page.tga"}}));
    WriteFile("Main/red.txt",
              "[Basic]\nAlignment=2\nPosX=50\nPosY=100\n[Time]\nFadeInTime=0\nHoldTime=1000\n"
              "[BasicColours]\nStartColourY=0\nStartColourZ=0\nHoldColourY=0\nHoldColourZ=0\n"
              "[Additional]\nFontSize=10\n" +
                  extra);
    ASSERT_TRUE(Start());
    // Text systems show over a running level; with nothing running the
    // console would cover the window.
    vx::SetWorldActive(true);
    vx::Console()->open = false;
    const int32_t type = vx::LoadTextType((base / "Main/red.txt").string());
    vx::TTextSystem& s = *vx::TextSystemAt(vx::AddTextSystem());
    vx::SetupTextSystem(s, message, type);
    s.Active = true;
  }

  bool Red(const std::vector<uint8_t>& pixels, int x, int y) const {
    const vxtest::Rgb c = PixelAt(pixels, vx::Window().width, x, y);
    return c.r > 200 && c.g < 40 && c.b < 40;
  }

  // The glyph covers window pixels left..right, bottom..top.
  void ExpectGlyphBox(int left, int right, int bottom, int top) {
    const std::vector<uint8_t> pixels = DrawAndReadPixels();
    EXPECT_TRUE(Red(pixels, left + 3, bottom + 3));
    EXPECT_TRUE(Red(pixels, right - 3, top - 3));
    EXPECT_FALSE(Red(pixels, left - 3, bottom + 3));
    EXPECT_FALSE(Red(pixels, right + 3, bottom + 3));
    EXPECT_FALSE(Red(pixels, left + 3, bottom - 3));
    EXPECT_FALSE(Red(pixels, left + 3, top + 3));
  }
};

// The virtual 640 x 480 screen scales to the window: at 1280 x 960 the
// glyph is 2.1 x 2 times its size, at twice the virtual position.
TEST_F(TextDrawTest, MessagesDrawOnTheVirtualScreen) {
  SetUpText(640, 480, "A");
  ExpectGlyphBox(50, 71, 380, 401);
}

TEST_F(TextDrawTest, MessagesScaleWithTheWindow) {
  SetUpText(1280, 960, "A");
  ExpectGlyphBox(100, 142, 760, 802);
}

// Character by character, only the characters that have started show; a
// message far longer than the screen draws without harm; the level reset
// empties the lists.
TEST_F(TextDrawTest, PerCharacterDrawingAndLongMessages) {
  SetUpText(640, 480, "AA" + std::string(5000, 'A'),
            "CharFadeInTime=0.001\n[FadeInOptions]\nFadePerChar=1\n[CharFadeInColours]\n"
            "FadeInColY=0\nFadeInColZ=0\nHoldColY=0\nHoldColZ=0\nFadeOutColY=0\nFadeOutColZ=0\n");
  vx::TTextSystem& s = *vx::TextSystemAt(0);
  // Frame times come from the engine's timer; force the first character in.
  vx::UpdateTextSystems(1.0f);
  const std::vector<uint8_t> pixels = DrawAndReadPixels();
  EXPECT_TRUE(s.Chars[0].Visible);
  EXPECT_TRUE(Red(pixels, 53, 383));   // the first character
  EXPECT_FALSE(Red(pixels, 80, 383));  // the second has not started
  Frames(3);
  vx::ResetLevelState();
  EXPECT_TRUE(vx::TextSystems().empty());
  EXPECT_TRUE(vx::TextTypes().empty());
}

}  // namespace

namespace {

// Writes the seeds of the text type fuzz target (run on demand with
// --gtest_also_run_disabled_tests --gtest_filter=TextTypeFuzzSeeds.*).
TEST(TextTypeFuzzSeeds, DISABLED_Write) {
  const std::filesystem::path folder =
      std::filesystem::path(VEXLAR_SOURCE_DIR) / "fuzz/corpus/text_type";
  std::filesystem::create_directories(folder);
  const auto save = [&](const std::string& name, const std::string& text) {
    std::ofstream(folder / name, std::ios::binary) << text;
  };
  save("hold.txt", "[Time]\r\nHoldTime=10\r\n");
  save("per-char.txt",
       "[Basic]\nAlignment=3\nPosX=320\nPosY=240\n[FadeInOptions]\nFadePerChar=1\n"
       "FadePerCharType=2\n[FadeOutOptions]\nFadePerChar=1\n[Additional]\nFontSize=16\n"
       "FontScale=0,75\nCharFadeInTime=0.05\nCharFadeOutTime=0.1\n");
  save("colours.txt",
       "[BasicColours]\nStartColourX=0\nHoldColourY=0.5\nEndColourZ=0\n[CharFadeInColours]\n"
       "FadeInColX=0\nHoldColX=1\nFadeOutColX=0.5\n[CharFadeOutColours]\nHoldColX=1\n"
       "FadeOutColX=0\n");
  save("zero-times.txt", "[Time]\nFadeInTime=0\nHoldTime=-1\nFadeOutTime=abc\n");
}

}  // namespace
