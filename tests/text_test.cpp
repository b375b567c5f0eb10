// Tests of the shared text helpers: the one script-line cleaning every
// script reader uses.
#include "engine/common/text.h"

#include <gtest/gtest.h>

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

}  // namespace
}  // namespace vx
