// Tests of the shared text helpers: the one script-line cleaning every
// script reader uses, and letter case that is ASCII whatever the locale.
#include "engine/common/text.h"

#include <gtest/gtest.h>

#include <clocale>
#include <string>

namespace vx {
namespace {

TEST(CleanScriptLine, TrimsTabsAndCutsComments) {
  struct Case {
    std::string line;
    bool cutHash;
    std::string cleaned;
  };
  const Case cases[] = {
      {"  \tmap\ttextures/a.tga \r", true, "map textures/a.tga"},
      {"wait 10 // a comment", true, "wait 10"},
      {"// only a comment", true, ""},
      {"trigger # note // more", true, "trigger"},
      {"trigger # note // more", false, "trigger # note"},
      {"#define X 1", false, "#define X 1"},
      {"#define X 1", true, ""},
      {"a/b/c", true, "a/b/c"},          // a single slash is no comment
      {"\x01 word \x1a", true, "word"},  // control characters trimmed at the ends
      {"\t\t", true, ""},
      {"", false, ""},
  };
  for (const Case& c : cases)
    EXPECT_EQ(CleanScriptLine(c.line, c.cutHash), c.cleaned) << '"' << c.line << '"';
}

TEST(CleanScriptLine, KeepsControlCharactersInsideTheLine) {
  // Only the tab becomes a blank; a reader that splits at other control
  // characters does so itself (the shader reader).
  EXPECT_EQ(CleanScriptLine("a\x0b"
                            "b\tc",
                            true),
            "a\x0b"
            "b c");
}

// The game's names are ASCII; a byte above 127 is never a letter to fold,
// whatever locale the program runs in (locales the machine lacks are skipped).
TEST(LetterCase, IsAsciiWhateverTheLocale) {
  const std::string latin1 = "caf\xe9-\xc9";  // é and É in Latin-1
  const char* before = std::setlocale(LC_CTYPE, nullptr);
  const std::string saved = before ? before : "C";
  for (const char* locale : {"C", "C.UTF-8", "en_US.ISO-8859-1", "de_DE.ISO-8859-1"}) {
    if (std::setlocale(LC_CTYPE, locale) == nullptr) continue;
    EXPECT_EQ(Upper("textures/Base_Wall_1.tga"), "TEXTURES/BASE_WALL_1.TGA") << locale;
    EXPECT_EQ(Lower("TEXTURES/Base_Wall_1.TGA"), "textures/base_wall_1.tga") << locale;
    EXPECT_EQ(Upper(latin1), "CAF\xe9-\xc9") << locale;
    EXPECT_EQ(Lower(latin1), latin1) << locale;
    EXPECT_TRUE(SameText("Q3DM17", "q3dm17")) << locale;
    EXPECT_FALSE(SameText("\xe9", "\xc9")) << locale;
    EXPECT_FALSE(SameText("a[", "A{")) << locale;  // '[' and '{' differ by 32 but are no letters
    EXPECT_FALSE(SameText("abc", "abcd")) << locale;
  }
  std::setlocale(LC_CTYPE, saved.c_str());
}

}  // namespace
}  // namespace vx
