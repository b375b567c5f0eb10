// Installed fonts found through fontconfig: the family asked for, or none.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "engine/platform/font_files.h"

namespace {

TEST(FontFiles, TheFamilyAskedForOrNothing) {
  const std::string regular = vx::platform::FindFontFile("DejaVu Sans");
  if (regular.empty()) GTEST_SKIP() << "needs fonts-dejavu-core";
  EXPECT_EQ(std::filesystem::path(regular).filename(), "DejaVuSans.ttf");
  EXPECT_EQ(std::filesystem::path(vx::platform::FindFontFile("DejaVu Sans", true)).filename(),
            "DejaVuSans-Bold.ttf");
  // fontconfig always offers some font; another family's is no answer.
  EXPECT_EQ(vx::platform::FindFontFile("No Such Family At All"), "");
}

}  // namespace
