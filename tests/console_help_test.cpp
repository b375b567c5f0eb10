// The console's help for the player: Tab completion, "did you mean",
// paste, the long input line, Escape and the apostrophe key.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/console/console.h"
#include "engine/entities/menus.h"
#include "engine/materials/overlay.h"
#include "engine/materials/shader_manager.h"
#include "engine/platform/game_fs.h"
#include "engine/platform/platform.h"
#include "engine/platform/window_state.h"
#include "engine/shell/frame.h"
#include "engine/shell/gl_window.h"
#include "engine/shell/level_change.h"
#include "engine/world/world_state.h"
#include "tests/block_level.h"
#include "tests/engine_fixture.h"

namespace {

class ConsoleHelpTest : public vxtest::EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    WriteSettings("0", 320, 240);
    MakeGameFolder("Main");
  }
  void TearDown() override {
    EngineTest::TearDown();
    vx::CancelMapChange();
    vx::fs::ResetCache();
  }

  std::vector<std::string> Newest(size_t count) const {
    const auto& log = vx::Console()->Log();
    return {log.end() - static_cast<long>(std::min(count, log.size())), log.end()};
  }

  static void Send(vx::platform::EventType type, int key, const std::string& text = "") {
    vx::platform::Event event;
    event.type = type;
    event.a = key;
    event.text = text;
    vx::GLWindowProc(event);
  }
};

TEST_F(ConsoleHelpTest, TabCompletesCommandsVariablesLevelsAndKeys) {
  for (const char* level : {"oa_dm1", "oa_dm2", "ctf_compromise"})
    WriteFile(std::string("Main/maps/") + level + ".bsp", "IBSP");
  ASSERT_TRUE(Start());
  vx::TConsole& console = *vx::Console();
  struct Case {
    const char* typed;
    const char* completed;
  };
  const Case cases[] = {
      {"cg_fp", "Cg_FPS "},            // one candidate: the name and a blank
      {"CG_SENS", "Cg_Sensitivity "},  // letter case ignored
      {"vid_r", "vid_restart "},
      {"map oa_d", "map oa_dm"},  // two: their common part
      {"map oa_dm2", "map oa_dm2 "},
      {"spmap ctf", "spmap ctf_compromise "},
      {"bind uparr", "bind uparrow "},
      {"help setvie", "help setviewpos "},
      {"zzz", "zzz"},  // nothing fits: unchanged
      {"map oa_dm1 extra", "map oa_dm1 extra"},
  };
  for (const Case& c : cases) {
    console.input = c.typed;
    console.Complete();
    EXPECT_EQ(console.input, c.completed) << c.typed;
  }
  // Several candidates are listed.
  console.input = "map oa_";
  console.Complete();
  EXPECT_EQ(Newest(1), std::vector<std::string>{"   oa_dm1  oa_dm2"});
}

TEST_F(ConsoleHelpTest, UnknownWordsGetASuggestion) {
  ASSERT_TRUE(Start());
  struct Case {
    const char* line;
    std::vector<std::string> tail;
  };
  const Case cases[] = {
      {"mpa oa_dm1", {"   Unknown command: mpa oa_dm1", "   Did you mean map?"}},
      {"cg_fsp 1", {"   Unknown command: cg_fsp 1", "   Did you mean Cg_FPS?"}},
      {"bindlsit", {"   Unknown command: bindlsit", "   Did you mean bindlist?"}},
      {"frobnicate", {"   frobnicate", "   Unknown command: frobnicate"}},  // nothing near
  };
  for (const Case& c : cases) {
    Run(c.line);
    EXPECT_EQ(Newest(c.tail.size()), c.tail) << c.line;
  }
}

TEST_F(ConsoleHelpTest, PasteAndALongLineStayReadable) {
  ASSERT_TRUE(Start());
  vx::TConsole& console = *vx::Console();
  console.input = "say ";
  console.Paste("it's\r\na\t\"test\"\x01");
  EXPECT_EQ(console.input, "say it's a \"test\"");
  console.input.clear();
  console.Paste(std::string(5000, 'p'));
  EXPECT_EQ(console.input.size(), 1024u);  // the longest console line

  // Short lines show whole; a long one shows its end, "<" marks the cut,
  // and it never runs under the version text at the right.
  console.input = "time";
  EXPECT_EQ(console.VisibleInput(true), ">time_");
  console.input = std::string(200, 'a') + "END";
  const std::string shown = console.VisibleInput(true);
  EXPECT_EQ(shown.front(), '<');
  EXPECT_EQ(shown.substr(shown.size() - 4), "END_");
  EXPECT_LE(
      vx::TextWidth(shown, console.font.get()) + vx::TextWidth("v1.4 Alpha ", console.font.get()),
      vx::Window().width);
}

TEST_F(ConsoleHelpTest, EscapeClosesTheConsoleBeforeTheMenuAndTheApostropheTypes) {
  WriteFile("Main/liblist.gam", "[Main]\nInGameMenu=ingame\n");
  WriteFile("Main/ui/menus.txt", "{ loadMenu { \"ui/ingame.menu\" } }");
  WriteFile("Main/ui/ingame.menu", "{ menuDef { name ingame ; fullscreen 0 ; rect 0 0 640 480 } }");
  const bsptest::WrittenLevel file = bsptest::WriteLevel(
      bsptest::BlockLevel({{{-512, -64, -512}, {512, 0, 512}}}, {{"textures/test/solid", 0, 1}},
                          "{\n\"classname\" \"worldspawn\"\n}\n"),
      bsptest::Variant::IBSP46);
  WriteFile("Main/maps/room.bsp", std::string(file.bytes.begin(), file.bytes.end()));
  ASSERT_TRUE(Start({"-map", "room"}));
  Frames(2);
  ASSERT_TRUE(vx::World().mapLoaded);
  ASSERT_FALSE(vx::AnyMenuOpen());
  using vx::platform::EventType;
  Send(EventType::KeyDown, vx::kKeyConsole);
  Frames(1);
  ASSERT_TRUE(vx::Console()->open);
  // The apostrophe key (and its Shift form, the quote) types into the line.
  Send(EventType::KeyDown, 222);
  Send(EventType::TextInput, 0, "'");
  Send(EventType::TextInput, 0, "\"");
  Frames(1);
  EXPECT_TRUE(vx::Console()->open);
  EXPECT_EQ(vx::Console()->input, "'\"");
  // Escape: the console closes and the menu stays shut; the next opens it.
  Send(EventType::KeyDown, vx::kKeyEscape);
  Frames(1);
  EXPECT_FALSE(vx::Console()->open);
  EXPECT_FALSE(vx::AnyMenuOpen());
  Send(EventType::KeyUp, vx::kKeyEscape);
  Frames(1);
  Send(EventType::KeyDown, vx::kKeyEscape);
  Frames(1);
  EXPECT_TRUE(vx::AnyMenuOpen());
}

TEST_F(ConsoleHelpTest, AConsoleShaderWithoutItsPictureFallsBackToTheDarkBackground) {
  // A partial data folder: the shader is there, its texture is not.
  WriteFile("Main/scripts/console.shader",
            "console\n{\n  {\n    map gfx/missing/console.tga\n  }\n}\n");
  ASSERT_TRUE(Start());
  ASSERT_GE(vx::ShaderManagerState().console, 0) << Log();
  const auto pixels = DrawAndReadPixels();
  ASSERT_TRUE(vx::Console()->open);  // no world: over the whole window
  int dark = 0, white = 0;
  for (int y = 0; y < 240; ++y)
    for (int x = 0; x < 320; ++x) {
      const vxtest::Rgb p = PixelAt(pixels, 320, x, y);
      dark += p.r < 60 && p.g < 60 && p.b < 70;
      white += p.r > 240 && p.g > 240 && p.b > 240;
    }
  EXPECT_GT(dark, 320 * 240 / 2);  // readable: dark behind the white text
  EXPECT_LT(white, 320 * 240 / 8);
}

}  // namespace
