// The menu runtime in a headless engine: the main-menu rule, opening and
// closing and the stack, focus by keys and mouse, actions and the command
// line they queue for the end of the frame, cvar tests, fading, what menus
// draw, and OpenArena's main menu against a kept picture.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "engine/common/cvars.h"
#include "engine/common/text.h"
#include "engine/console/bindings.h"
#include "engine/entities/menu_settings.h"
#include "engine/entities/menus.h"
#include "engine/entities/menus_local.h"
#include "engine/platform/display_settings.h"
#include "engine/media/sound_engine.h"
#include "engine/platform/file_lookup.h"
#include "engine/world/world_state.h"
#include "engine/platform/hires_timer.h"
#include "engine/platform/platform.h"
#include "engine/platform/window_state.h"
#include "engine/shell/engine_state.h"
#include "engine/shell/frame.h"
#include "engine/shell/game_state.h"
#include "tests/engine_fixture.h"
#include "tests/golden_compare.h"

namespace {

constexpr int kWidth = 640;
constexpr int kHeight = 480;

// Two fixture menus: "main" (full screen, a red filled box, three buttons
// of which two take the focus) and "other" (one button that closes it).
const char* const kMainMenu = R"(
{
  assetGlobalDef { fadeClamp 0.25 ; fadeCycle 1 }
  menuDef {
    name "main"
    fullscreen 1
    rect 0 0 640 480
    visible 1
    focuscolor 1 1 0 1
    onOpen { hide secret }
    onEsc { open other }
    itemDef { name box ; style 1 ; rect 0 0 320 240 ; backcolor 1 0 0 1 ; visible 1 }
    itemDef { name first ; type 1 ; rect 400 100 100 40 ; visible 1
              action { exec "closemenu other" ; show secret } }
    itemDef { name label ; rect 400 200 100 40 ; visible 1 }
    itemDef { name second ; type 1 ; rect 400 300 100 40 ; visible 1 ; action { open other } }
    itemDef { name secret ; group hidden ; rect 0 0 10 10 ; visible 1 }
    itemDef { name fader ; style 1 ; rect 320 240 320 240 ; backcolor 0 0 1 1 ; visible 1 }
    itemDef { name shown ; cvartest "cg_fps" ; showcvar { "1" } ; visible 0 }
  }
}
)";

const char* const kOtherMenu = R"(
{ menuDef {
  name "Other"
  fullscreen 1
  itemDef { name only ; type 1 ; rect 0 0 640 480 ; visible 1 ; action { close other } }
  itemDef { name fadebutton ; type 1 ; rect 0 0 1 1 ; action { fadeout fader } }
} }
)";

class MenuEngineTest : public vxtest::EngineTest {
 protected:
  // `extraMenu`, when given, is a third menu file.
  void StartWithMenus(const std::string& extraMain = "", const std::string& extraMenu = "") {
    WriteSettings("0", kWidth, kHeight);
    MakeGameFolder("Main");
    WriteFile("Main/ui/menus.txt",
              "{\n loadMenu { \"ui/main.menu\" }\n loadMenu { \"ui/other.menu\" }\n" +
                  std::string(extraMenu.empty() ? "" : " loadMenu { \"ui/extra.menu\" }\n") +
                  "}\n");
    if (!extraMenu.empty()) WriteFile("Main/ui/extra.menu", extraMenu);
    WriteFile("Main/ui/main.menu", std::string(kMainMenu) + extraMain);
    WriteFile("Main/ui/other.menu", kOtherMenu);
    ASSERT_TRUE(Start());
    ASSERT_TRUE(vx::MenuSystem().Loaded) << Log();
    // The first idle calls take the window's events (and centre the cursor
    // once the window is in front).
    Frames(5);
  }
  // One frame for sure (an idle call may take an event instead).
  static void Frame() { vx::RenderFrame(); }

  static vx::TRTCWMenus& Menu(int number) {
    return vx::EditMenuSystem().Menus[static_cast<size_t>(number)];
  }
  static std::vector<int32_t> Stack() { return vx::MenuSystem().OpenStack; }
  static vx::TRTCWMenuItem& Item(int menu, const std::string& name) {
    return vx::MutableDef(Menu(menu))
        .Items[static_cast<size_t>(vx::FindMenuItem(Menu(menu), name))]
        .Item;
  }
  // Window pixels (top-left origin) of a point in the 640 x 480 menu space.
  static void PointAt(float x, float y) {
    vx::platform::SetCursorPosition(static_cast<int>(x * vx::Window().width / 640.0f),
                                    static_cast<int>(y * vx::Window().height / 480.0f));
  }
  void Press(int key) {
    vx::SetKeyDown(key, true);
    Frame();
  }
  // Typing as the window hands it over: characters, and key presses both
  // held and queued in order (Backspace, Return, Escape).
  static void Type(const std::string& text) {
    for (const char c : text) vx::QueueTypedInput({0, c});
    Frame();
  }
  static void TypeKey(int key) {
    vx::QueueTypedInput({key, 0});
    vx::SetKeyDown(key, true);
    Frame();
  }
  static int32_t ItemNumberWithCvar(int menu, const std::string& cvar) {
    const auto& items = Menu(menu).Def->Items;
    for (size_t i = 0; i < items.size(); ++i)
      if (items[i].Item.Cvar == cvar) return static_cast<int32_t>(i);
    return -1;
  }
  static std::vector<std::string> KeysOf(const std::string& line) {
    std::vector<std::string> names;
    for (const int key : vx::KeysBoundTo(line)) names.push_back(vx::KeyName(key));
    return names;
  }
};

TEST_F(MenuEngineTest, MainMenuOpensWhenNothingRunsAndReopensWhenClosed) {
  StartWithMenus();
  EXPECT_TRUE(LogHas("   --- Menu Scripts ---"));
  EXPECT_TRUE(LogHas("   Menus Loaded: 2"));
  EXPECT_EQ(Stack(), std::vector<int32_t>{0});
  EXPECT_TRUE(vx::World().worldActive);
  EXPECT_EQ(vx::MenuSystem().Current, 0);
  // onOpen hid the group.
  EXPECT_FALSE(Item(0, "secret").Visible);
  Run("closemenu MAIN");
  EXPECT_EQ(Stack(), std::vector<int32_t>{0});
  EXPECT_TRUE(Menu(0).Open);
  Run("openmenu");
  EXPECT_TRUE(LogHas("   Usage: OpenMenu <Name>"));
  Run("openmenu nosuchmenu");
  EXPECT_EQ(Stack(), std::vector<int32_t>{0});
}

// A file the list names twice gives two menus over one set of records (the
// backgrounds resolved once for both); the copy a hide changes takes its own.
TEST_F(MenuEngineTest, AMenuListedTwiceSharesItsRecordsUntilOneChanges) {
  WriteSettings("0", kWidth, kHeight);
  MakeGameFolder("Main");
  WriteFile("Main/ui/menus.txt",
            "{\n loadMenu { \"ui/main.menu\" }\n loadMenu { \"ui/other.menu\" }\n"
            " loadMenu { \"UI/Other.menu\" }\n}\n");
  WriteFile("Main/ui/main.menu", kMainMenu);
  WriteFile("Main/ui/other.menu", kOtherMenu);
  ASSERT_TRUE(Start());
  Frames(5);
  EXPECT_TRUE(LogHas("   Menus Loaded: 3"));
  EXPECT_EQ(Menu(1).Def, Menu(2).Def);
  EXPECT_NE(Menu(0).Def, Menu(1).Def);
  Run("openmenu other");
  EXPECT_EQ(Stack(), (std::vector<int32_t>{0, 1, 2}));
  vx::TRTCWMenuItem hide;
  hide.Hide = "only";
  vx::RunMenuAction(hide, 2);
  EXPECT_NE(Menu(1).Def, Menu(2).Def);
  EXPECT_FALSE(Menu(2).Def->Items[0].Item.Visible);
  EXPECT_TRUE(Menu(1).Def->Items[0].Item.Visible);
}

TEST_F(MenuEngineTest, StackKeysAndFocusOfTheTopMenuOnly) {
  StartWithMenus();
  Run("openmenu other");
  EXPECT_EQ(Stack(), (std::vector<int32_t>{0, 1}));
  EXPECT_EQ(vx::MenuSystem().Current, 1);
  // Down moves the focus in the top menu; the lower one keeps none.
  Press(40);
  EXPECT_EQ(Menu(1).Focus, 0);
  EXPECT_EQ(Menu(0).Focus, -1);
  EXPECT_EQ(vx::Window().keyState[40], 0);
  Press(13);  // "close other"
  EXPECT_EQ(Stack(), std::vector<int32_t>{0});
  EXPECT_EQ(vx::MenuSystem().Current, 0);
  // Down cycles over the type 1 items of main (1 and 3) and wraps; up goes back.
  std::vector<int32_t> seen;
  for (int i = 0; i < 3; ++i) {
    Press(40);
    seen.push_back(Menu(0).Focus);
  }
  EXPECT_EQ(seen, (std::vector<int32_t>{1, 3, 1}));
  Press(38);
  EXPECT_EQ(Menu(0).Focus, 3);
  Press(37);
  EXPECT_EQ(Menu(0).Focus, 1);
  // Escape runs main's escape action.
  Press(27);
  EXPECT_EQ(Stack(), (std::vector<int32_t>{0, 1}));
}

TEST_F(MenuEngineTest, ActionLineRunsAtTheEndOfTheFrame) {
  StartWithMenus();
  Run("openmenu other");
  // The action of "first" queues "closemenu other" and shows the hidden group.
  vx::RunMenuAction(Menu(0).Def->Items[1].Action, 0);
  EXPECT_EQ(vx::Game().queuedCommandLine, "closemenu other");
  EXPECT_TRUE(Menu(1).Open);
  EXPECT_TRUE(Item(0, "secret").Visible);
  Frame();
  EXPECT_TRUE(vx::Game().queuedCommandLine.empty());
  EXPECT_FALSE(Menu(1).Open);
  EXPECT_EQ(Stack(), std::vector<int32_t>{0});
}

// A console line of an action names a command or a variable; one naming
// neither was listed at load and is passed over.
TEST_F(MenuEngineTest, ActionLinesOfCommandsAndVariablesOnly) {
  StartWithMenus();
  vx::TRTCWMenuItem action;
  for (const char* line : {"Cg_FPS 1", "closemenu other"}) {
    action.Exec = line;
    vx::RunMenuAction(action, 0);
    EXPECT_EQ(vx::Game().queuedCommandLine, line);
    vx::TakeQueuedCommandLine();
  }
  action.Exec = "snd_restart";
  vx::RunMenuAction(action, 0);
  EXPECT_TRUE(vx::Game().queuedCommandLine.empty());
}

TEST_F(MenuEngineTest, MouseFocusesAndClicksItemsOfTheTopMenu) {
  StartWithMenus();
  PointAt(450, 320);  // over "second"
  Frame();
  EXPECT_EQ(Menu(0).Focus, 3);
  PointAt(450, 220);  // over "label", which takes no focus
  Frame();
  EXPECT_EQ(Menu(0).Focus, 3);
  PointAt(400, 100);  // the corner of "first": bounds included
  Frame();
  EXPECT_EQ(Menu(0).Focus, 1);
  PointAt(450, 320);
  vx::PressMouseButton(1);
  Frame();
  EXPECT_EQ(Stack(), (std::vector<int32_t>{0, 1}));
  // The same click went to one item only, and the new top menu did not see it.
  EXPECT_TRUE(Menu(1).Open);
}

TEST_F(MenuEngineTest, CvarTestsAreRedoneOnEveryOpening) {
  StartWithMenus();
  // Booleans are stored as "-1", which compares as "1".
  vx::Cvars().SetVariable("Cg_FPS", "-1");
  Run("closemenu main");  // the main menu reopens at once
  EXPECT_TRUE(Item(0, "shown").Visible);
  vx::Cvars().SetVariable("Cg_FPS", "0");
  Run("closemenu main");
  EXPECT_FALSE(Item(0, "shown").Visible);
}

TEST_F(MenuEngineTest, LoopsOfOpeningAndClosingEnd) {
  // main's escape opens "loop", whose opening closes main and itself; with
  // nothing left open the main menu reopens, once.
  StartWithMenus();
  WriteFile("Main/ui/menus.txt", "{ loadMenu { \"ui/main.menu\" } loadMenu { \"ui/loop.menu\" } }");
  WriteFile("Main/ui/loop.menu", "{ menuDef { name loop ; onOpen { close main ; close loop } } }");
  WriteFile("Main/ui/main.menu", "{ menuDef { name main ; onOpen { open loop ; close main } } }");
  vx::CloseAllMenus();
  ASSERT_TRUE(vx::LoadMenus());
  vx::UpdateWorldActive();
  Frame();
  Frame();
  EXPECT_LE(vx::MenuSystem().OpenCount, 2);
  EXPECT_NE(Log().find("Menu actions open menus in a loop: "), std::string::npos) << Log();
}

// Twelve menus named "main" (twelve files), each closing
// and reopening "main" on opening: within the nesting limit that is 12^8
// opens. Start-up ends, and the loop is reported.
TEST_F(MenuEngineTest, ManyMenusOfOneNameReopeningItEnd) {
  StartWithMenus();
  std::string list = "{";
  for (int i = 0; i < 12; ++i) {
    const std::string file = "ui/main" + std::to_string(i) + ".menu";
    list += "\nloadMenu { \"" + file + "\" }";
    WriteFile("Main/" + file, "{ menuDef { name main ; onOpen { close main ; open main } } }");
  }
  WriteFile("Main/ui/menus.txt", list + "\n}\n");
  vx::CloseAllMenus();
  ASSERT_TRUE(vx::LoadMenus());
  // The twelve, and our own quit confirmation (the files have no quit menu).
  ASSERT_EQ(vx::MenuSystem().Count, 13);
  vx::UpdateWorldActive();
  Frame();
  EXPECT_LE(vx::MenuSystem().OpenCount, 12);
  EXPECT_NE(Log().find("Menu actions open menus in a loop: main"), std::string::npos) << Log();
}

TEST_F(MenuEngineTest, FilledItemsFocusColourAndFading) {
  StartWithMenus();
  PointAt(0, 0);
  std::vector<uint8_t> pixels = DrawAndReadPixels();
  // The red box covers the top-left quarter, the blue fader the bottom right.
  const vxtest::Rgb red = PixelAt(pixels, kWidth, 100, kHeight - 100);
  EXPECT_GT(red.r, 200);
  EXPECT_LT(red.g + red.b, 40);
  const vxtest::Rgb blue = PixelAt(pixels, kWidth, 500, 100);
  EXPECT_GT(blue.b, 200);
  // Fading lowers the alpha by at most the clamp each frame until it is gone.
  vx::RunMenuAction(Menu(1).Def->Items[1].Action, 1);  // fadeout fader (of menu 1: no such item)
  EXPECT_FALSE(Item(0, "fader").Fading);
  Item(0, "fader").Fading = true;
  float last = Item(0, "fader").BackColor[3];
  // A pinned clock: a warm process draws frames faster than the fade's
  // millisecond cycle could tell apart.
  vx::Timer()->fixedStep = 0.02;
  for (int i = 0; i < 10 && Item(0, "fader").Fading; ++i) {
    Frame();
    const float now = Item(0, "fader").BackColor[3];
    EXPECT_GE(now, last - 0.25f - 1e-6f);
    last = now;
  }
  vx::Timer()->fixedStep = 0.0;
  EXPECT_FALSE(Item(0, "fader").Fading);
  EXPECT_LE(Item(0, "fader").BackColor[3], 0.0f);
  pixels = DrawAndReadPixels();
  EXPECT_LT(PixelAt(pixels, kWidth, 500, 100).b, 200);
}

TEST_F(MenuEngineTest, EscapeOverALevelOpensTheInGameMenu) {
  StartWithMenus();
  WriteFile("Main/liblist.gam", "[Main]\nInGameMenu=other\n");
  Run("game Main");
  // Pretend a level runs: Escape with no menu open opens the in-game menu.
  vx::SetMapLoaded(true);
  vx::CloseAllMenus();
  ASSERT_FALSE(vx::AnyMenuOpen());
  Press(27);
  EXPECT_TRUE(Menu(1).Open);
  EXPECT_EQ(vx::Window().keyState[27], 0);
  // It has no escape action: over a level Escape closes it, back to the game.
  Press(27);
  EXPECT_FALSE(vx::AnyMenuOpen());
  vx::SetMapLoaded(false);
}

TEST_F(MenuEngineTest, EscapeStepsBackFromAMenuThatSaysNothingForIt) {
  StartWithMenus();
  // "other" has no escape action: Escape closes it, main is on top again.
  Run("openmenu other");
  ASSERT_EQ(Stack(), (std::vector<int32_t>{0, 1}));
  Press(27);
  EXPECT_EQ(Stack(), std::vector<int32_t>{0});
  // The main menu's own escape action still runs (it opens "other").
  Press(27);
  EXPECT_EQ(Stack(), (std::vector<int32_t>{0, 1}));
}

TEST_F(MenuEngineTest, NoMenuListKeepsTheConsoleScreen) {
  WriteSettings("0", kWidth, kHeight);
  MakeGameFolder("Main");
  ASSERT_TRUE(Start());
  EXPECT_FALSE(vx::MenuSystem().Loaded);
  EXPECT_TRUE(LogHas("   Menus Loaded: 0"));
  EXPECT_FALSE(vx::World().worldActive);
}

// ---- edit fields and key binds ------------------------------------------------------------

// A page of fields: the field of view (at most 3 characters), a numeric field
// whose maxchars is far past any screen, and key binds with and without a
// command the engine has.
const char* const kFieldsMenu = R"(
{ menuDef {
  name "fields"
  fullscreen 1
  rect 0 0 640 480
  itemDef { name fov ; type 4 ; text "FOV:" ; cvar "cg_fov" ; maxchars 3 ; rect 100 100 200 20
            visible 1 ; action { exec "Cg_FPS 1" } }
  itemDef { name huge ; type 9 ; text "Sens:" ; cvar "sensitivity" ; maxchars 99999999
            rect 100 140 200 20 ; visible 1 }
  itemDef { name nobind ; type 13 ; text "Nothing:" ; rect 100 180 200 20 ; visible 1 }
  itemDef { name unknown ; type 13 ; text "Turn:" ; cvar "+left" ; rect 100 220 200 20 ; visible 1 }
  itemDef { name use ; type 13 ; text "Use:" ; cvar "+button2" ; rect 100 260 200 20 ; visible 1 }
  itemDef { name nofield ; type 4 ; text "Name:" ; cvar "ui_name" ; maxchars 32 ; rect 100 300 200 20
            visible 1 }
} }
)";

TEST_F(MenuEngineTest, EditFieldsTakeTypingWithinTheirLength) {
  StartWithMenus("", kFieldsMenu);
  Run("openmenu fields");
  const int fields = Stack().back();
  ASSERT_EQ(Menu(fields).Name, "fields");
  EXPECT_EQ(Item(fields, "fov").MaxChars, 3);
  EXPECT_EQ(Item(fields, "huge").MaxChars, vx::kMaxFieldChars);
  const auto fov = [] { return vx::Cvars().GetNumber(vx::Cvars().FindVariable("Cg_Fov")); };
  vx::Cvars().SetVariable("Cg_Fov", "45");
  // Return on the focused field starts typing; the old text is edited, and
  // past three characters nothing more goes in. Return sets the variable and
  // runs the field's action.
  Menu(fields).Focus = vx::FindMenuItem(Menu(fields), "fov");
  Press(vx::kVirtualKeyReturn);
  TypeKey(8);
  TypeKey(8);
  Type("1057");
  EXPECT_EQ(fov(), 45.0f);  // nothing before Return
  TypeKey(vx::kVirtualKeyReturn);
  Frame();
  EXPECT_EQ(fov(), 105.0f) << Log();
  EXPECT_TRUE(vx::Cvars().GetBool(vx::Cvars().FindVariable("Cg_FPS"))) << "the field's action";
  // Escape gives the typing up, and the page stays open.
  PointAt(200, 110);
  Frame();
  vx::PressMouseButton(1);
  Frame();
  Type("9");
  TypeKey(vx::kVirtualKeyEscape);
  EXPECT_EQ(fov(), 105.0f);
  EXPECT_EQ(Menu(Stack().back()).Name, "fields");
  // Arrow keys while typing move nothing.
  Press(vx::kVirtualKeyReturn);
  Press(vx::kVirtualKeyDown);
  EXPECT_EQ(Menu(fields).Focus, vx::FindMenuItem(Menu(fields), "fov"));
  TypeKey(vx::kVirtualKeyEscape);
  // A maxchars of millions holds the most any field holds; the field is typed
  // past it and stays safe.
  Menu(fields).Focus = vx::FindMenuItem(Menu(fields), "huge");
  Press(vx::kVirtualKeyReturn);
  Type(std::string(600, '7'));
  TypeKey(vx::kVirtualKeyReturn);
  Frame();
  EXPECT_EQ(Menu(Stack().back()).Name, "fields");
  // A field whose variable the engine does not have is passed over by the
  // focus and takes no typing.
  const int32_t nofield = vx::FindMenuItem(Menu(fields), "nofield");
  for (int i = 0; i < 8; ++i) {
    Press(vx::kVirtualKeyDown);
    EXPECT_NE(Menu(fields).Focus, nofield);
  }
}

TEST_F(MenuEngineTest, KeyBindWidgetsWithoutACommandWeHaveStayDisabled) {
  StartWithMenus("", kFieldsMenu);
  Run("openmenu fields");
  const int fields = Stack().back();
  const auto before = vx::Bindings().commands;
  // Neither the bind without a command nor "+left" takes the focus or a click.
  for (const char* name : {"nobind", "unknown"}) {
    const vx::TRTCWMenuItem& item = Item(fields, name);
    PointAt(item.Rect[0] + 20, item.Rect[1] + 10);
    Frame();
    vx::PressMouseButton(1);
    Frame();
    Press('K');
    EXPECT_NE(Menu(fields).Focus, vx::FindMenuItem(Menu(fields), name)) << name;
  }
  EXPECT_EQ(vx::Bindings().commands, before);
  // "+button2" is our "+use": space by default, then K as well.
  ASSERT_EQ(KeysOf("+use"), std::vector<std::string>{"space"});
  const vx::TRTCWMenuItem& use = Item(fields, "use");
  PointAt(use.Rect[0] + 20, use.Rect[1] + 10);
  Frame();
  vx::PressMouseButton(1);
  Frame();
  Press('K');
  EXPECT_EQ(KeysOf("+use"), (std::vector<std::string>{"space", "k"}));
  Run("bindlist");
  EXPECT_TRUE(LogHas("   k \"+use\"")) << Log();
}

// ---- OpenArena's main menu ---------------------------------------------------------------

TEST_F(MenuEngineTest, OpenArenaMainMenuMatchesTheKeptPicture) {
  WriteSettings("0", kWidth, kHeight);
  if (!UseOpenArenaWithFonts()) GTEST_SKIP() << "openarena-data is not installed";
  ASSERT_TRUE(Start());
  ASSERT_TRUE(vx::AnyMenuOpen()) << Log();
  EXPECT_TRUE(vx::SameText(vx::MenuSystem().Menus[vx::MenuSystem().OpenStack.back()].Name, "main"));
  // The pointer over "Join Server" lights it up.
  Frames(5);
  PointAt(150, 258);
  vx::RenderFrame();
  std::vector<uint8_t> pixels = DrawAndReadPixels();
  vxtest::ExpectMatchesGolden(pixels, kWidth, kHeight, "openarena_main_menu");
}

// ---- OpenArena's menus used as a player does ----------------------------------------------

class OpenArenaMenuTest : public MenuEngineTest {
 protected:
  bool StartOpenArena() {
    WriteSettings("0", kWidth, kHeight);
    if (!UseOpenArenaWithFonts()) return false;
    WriteFile("Main/liblist.gam", "[Main]\nGame=OpenArena\nMainMenu=main\nInGameMenu=ingame\n");
    EXPECT_TRUE(Start());
    Frames(5);
    return true;
  }
  static std::string TopMenu() {
    if (vx::MenuSystem().OpenStack.empty()) return "";
    return Menu(vx::MenuSystem().OpenStack.back()).Name;
  }
  static int TopNumber() { return vx::MenuSystem().OpenStack.back(); }
  // A left click at a point of the 640 x 480 menu space.
  static void ClickAt(float x, float y) {
    PointAt(x, y);
    Frame();
    vx::PressMouseButton(1);
    Frame();
  }
  std::string SettingsFile() const {
    std::ifstream in(base / "Settings.ini");
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }
};

TEST_F(OpenArenaMenuTest, StartALevelFromCreateServerAndLeaveItForTheMainMenu) {
  if (!StartOpenArena()) GTEST_SKIP() << "openarena-data is not installed";
  ASSERT_EQ(TopMenu(), "main");
  ClickAt(150, 226);  // "Create Server"
  ASSERT_EQ(TopMenu(), "createserver");
  const std::vector<std::string> levels = vx::ListGameLevels();
  ASSERT_GT(levels.size(), 2u);
  vx::TRTCWMenuItem& list = Item(TopNumber(), "maplist");
  // The second row by the mouse, then Up by the keys (the list has the focus).
  ClickAt(420, 174 + 14 + 7);
  EXPECT_EQ(list.ListSelected, 1);
  Press(vx::kVirtualKeyUp);
  EXPECT_EQ(list.ListSelected, 0);
  EXPECT_EQ(TopMenu(), "createserver");
  // Nothing is logged frame after frame while the list and its level shot show.
  const size_t logSize = Log().size();
  Frames(10);
  EXPECT_EQ(Log().size(), logSize) << Log().substr(logSize);
  ClickAt(130, 194);  // "Ok": uiScript StartServer
  for (int i = 0; i < 5 && !vx::World().mapLoaded; ++i) Frame();
  ASSERT_TRUE(vx::World().mapLoaded) << Log();
  EXPECT_EQ(vx::World().currentMapName, levels[0]);
  EXPECT_FALSE(vx::AnyMenuOpen());
  // Escape opens the in-game menu; its "Disconnect" leaves for the main menu.
  Press(vx::kVirtualKeyEscape);
  ASSERT_EQ(TopMenu(), "ingame");
  ClickAt(150, 159);
  Frame();
  EXPECT_FALSE(vx::World().mapLoaded);
  EXPECT_EQ(TopMenu(), "main");
  EXPECT_EQ(Log().find("Unknown command"), std::string::npos) << Log();
  EXPECT_EQ(Log().find("Unknown UIScript"), std::string::npos) << Log();
}

// The same with the keys only: Down to "Create Server", Return; Down to the
// level list (passing over the buttons' widgets this engine cannot serve),
// Return starts the chosen level.
TEST_F(OpenArenaMenuTest, StartALevelWithTheKeysOnly) {
  if (!StartOpenArena()) GTEST_SKIP() << "openarena-data is not installed";
  PointAt(600, 20);  // over nothing
  Frame();
  Press(vx::kVirtualKeyDown);
  Press(vx::kVirtualKeyDown);
  Press(vx::kVirtualKeyReturn);
  ASSERT_EQ(TopMenu(), "createserver");
  for (int i = 0; i < 4; ++i) Press(vx::kVirtualKeyDown);
  ASSERT_EQ(Menu(TopNumber()).Focus, vx::FindMenuItem(Menu(TopNumber()), "maplist"));
  Press(vx::kVirtualKeyReturn);
  for (int i = 0; i < 5 && !vx::World().mapLoaded; ++i) Frame();
  ASSERT_TRUE(vx::World().mapLoaded) << Log();
  EXPECT_EQ(vx::World().currentMapName, vx::ListGameLevels()[0]);
}

// The focused button has a band of the focus colour behind it, beside its
// text where the splash picture shows otherwise.
TEST_F(OpenArenaMenuTest, TheFocusedItemIsHighlighted) {
  if (!StartOpenArena()) GTEST_SKIP() << "openarena-data is not installed";
  const auto brightness = [&](float x, float y) {
    const std::vector<uint8_t> pixels = DrawAndReadPixels();
    const vxtest::Rgb c =
        PixelAt(pixels, kWidth, static_cast<int>(x), kHeight - static_cast<int>(y));
    return c.r + c.g + c.b;
  };
  PointAt(600, 20);  // over nothing
  Frame();
  Menu(TopNumber()).Focus = -1;
  const int plain = brightness(220, 226);
  PointAt(150, 226);  // "Create Server"
  Frame();
  ASSERT_EQ(Menu(TopNumber()).Focus, vx::FindMenuItem(Menu(TopNumber()), "button3"));
  EXPECT_GT(brightness(220, 226), plain + 15);
}

TEST_F(OpenArenaMenuTest, AudioAndVideoPagesChangeTheEngineValues) {
  if (!StartOpenArena()) GTEST_SKIP() << "openarena-data is not installed";
  Run("openmenu audio");
  ASSERT_EQ(TopMenu(), "audio");
  // The music slider: a click at its left end, then two steps right by keys.
  const vx::TRTCWMenuItem& music = Item(TopNumber(), "mussic");
  const float y = music.Rect[1] + music.Rect[3] / 2;
  vx::SetMusicVolume(200);
  ClickAt(music.Rect[0] + music.TextAlignX + 0.5f, y);
  EXPECT_LT(vx::SoundVolumes().music, 20);
  const int low = vx::SoundVolumes().music;
  Press(vx::kVirtualKeyRight);
  Press(vx::kVirtualKeyRight);
  EXPECT_GT(vx::SoundVolumes().music, low);
  Run("musicvol");
  EXPECT_NE(Log().find("Music Vol = " + std::to_string(vx::SoundVolumes().music) + "\n"),
            std::string::npos);
  // "Use OpenAL" has no engine variable: drawn disabled, passed over by the focus.
  const int32_t openal = vx::FindMenuItem(Menu(TopNumber()), "openal");
  for (int i = 0; i < 6; ++i) {
    Press(vx::kVirtualKeyDown);
    EXPECT_NE(Menu(TopNumber()).Focus, openal);
  }
  // Escape steps back to the configuration page.
  Press(vx::kVirtualKeyEscape);
  EXPECT_EQ(TopMenu(), "configuration");

  // The resolution: one click moves 640x480 to the next mode, into Settings.ini.
  Run("closemenu configuration");
  Run("openmenu videomodes");
  ASSERT_EQ(TopMenu(), "videomodes");
  const vx::TRTCWMenuItem& mode = Item(TopNumber(), "mussic");
  ASSERT_EQ(mode.Cvar, "r_mode");
  ClickAt(mode.Rect[0] + 5, mode.Rect[1] + mode.Rect[3] / 2);
  const std::string settings = SettingsFile();
  EXPECT_NE(settings.find("Width=800"), std::string::npos) << settings;
  EXPECT_NE(settings.find("Height=600"), std::string::npos) << settings;
  // Without vid_restart the running window keeps its mode; the page shows the choice.
  EXPECT_EQ(vx::DisplaySettings().width, kWidth);
  EXPECT_EQ(vx::MenuSettingValue("r_mode"), "4");
  ClickAt(mode.Rect[0] + 5, mode.Rect[1] + mode.Rect[3] / 2);
  EXPECT_NE(SettingsFile().find("Width=960"), std::string::npos);
  EXPECT_TRUE(
      LogHas("   Settings.ini: 800x600 windowed; takes effect when the engine starts again") ||
      LogHas("   Settings.ini: 800x600 windowed; vid_restart applies it"))
      << Log();
}

// The controls page binds keys as a player does: Return (or a click) on
// "Forward", then the key; Escape cancels, Backspace unbinds, a third key
// takes the place of the two a command has.
TEST_F(OpenArenaMenuTest, ControlsPageBindsKeys) {
  if (!StartOpenArena()) GTEST_SKIP() << "openarena-data is not installed";
  Run("openmenu controls");
  ASSERT_EQ(TopMenu(), "controls");
  const int controls = TopNumber();
  const int32_t forward = ItemNumberWithCvar(controls, "+forward");
  ASSERT_GE(forward, 0);
  ASSERT_EQ(KeysOf("+forward"), std::vector<std::string>{"w"});
  PointAt(600, 20);  // over nothing
  Frame();
  Menu(controls).Focus = forward;
  Press(vx::kVirtualKeyReturn);
  Press('I');
  Run("bindlist");
  EXPECT_TRUE(LogHas("   i \"+forward\"")) << Log();
  EXPECT_EQ(KeysOf("+forward"), (std::vector<std::string>{"i", "w"}));
  // The key only bound: it moves no focus, and the page stays.
  EXPECT_EQ(Menu(controls).Focus, forward);
  // Escape cancels the wait, and the page stays open.
  Press(vx::kVirtualKeyReturn);
  Press(vx::kVirtualKeyEscape);
  EXPECT_EQ(TopMenu(), "controls");
  EXPECT_EQ(KeysOf("+forward"), (std::vector<std::string>{"i", "w"}));
  // A third key: the command's two keys let go.
  Press(vx::kVirtualKeyReturn);
  Press(vx::kVirtualKeyUp);
  EXPECT_EQ(KeysOf("+forward"), std::vector<std::string>{"uparrow"});
  EXPECT_TRUE(vx::Bindings().commands['W'].empty());
  // A click on the widget waits too; Backspace unbinds.
  const vx::TRTCWMenuItem& item = Menu(controls).Def->Items[static_cast<size_t>(forward)].Item;
  if (item.Visible) {
    ClickAt(item.Rect[0] + 10, item.Rect[1] + item.Rect[3] / 2);
  } else {
    Press(vx::kVirtualKeyReturn);
  }
  Press(8);
  EXPECT_TRUE(KeysOf("+forward").empty());
  // Commands this engine does not have stay disabled, and the commands of
  // the movement page this engine has are all bindable.
  for (const char* command : {"+back", "+moveleft", "+moveright", "+moveup", "+movedown", "+speed"})
    EXPECT_GE(ItemNumberWithCvar(controls, command), 0) << command;
  const int32_t left = ItemNumberWithCvar(controls, "+left");
  ASSERT_GE(left, 0);
  for (int i = 0; i < 60; ++i) {
    Press(vx::kVirtualKeyDown);
    ASSERT_NE(Menu(controls).Focus, left);
  }
}

TEST_F(OpenArenaMenuTest, QuitAsksFirstAndTheLoadListsWhatIsNotDone) {
  if (!StartOpenArena()) GTEST_SKIP() << "openarena-data is not installed";
  // Listed once at load, each name once.
  const std::string log = Log();
  const size_t scripts = log.find("Menu uiScripts not supported here: ");
  ASSERT_NE(scripts, std::string::npos) << log;
  EXPECT_EQ(log.find("Menu uiScripts not supported here: ", scripts + 1), std::string::npos);
  const std::string line = log.substr(scripts, log.find('\n', scripts) - scripts);
  EXPECT_NE(line.find("stopRefresh"), std::string::npos) << line;
  EXPECT_EQ(line.find("StartServer"), std::string::npos) << line;
  EXPECT_EQ(line.find("closeJoin"), std::string::npos) << line;
  EXPECT_EQ(line.find("closeingame"), std::string::npos) << line;
  EXPECT_NE(log.find("ui/createserver.menu: "), std::string::npos) << log;
  EXPECT_EQ(log.find("ingame.menu: 0"), std::string::npos);

  ClickAt(150, 450);  // "Quit"
  ASSERT_EQ(TopMenu(), "vexlar_quit");
  EXPECT_TRUE(vx::Game().queuedCommandLine.empty());
  Press(vx::kVirtualKeyEscape);
  EXPECT_EQ(TopMenu(), "main");
  // Down, Return on the main menu no longer quits at once.
  ClickAt(150, 450);
  ASSERT_EQ(TopMenu(), "vexlar_quit");
  const vx::TRTCWMenus& confirm = Menu(TopNumber());
  vx::RunMenuAction(
      confirm.Def->Items[static_cast<size_t>(vx::FindMenuItem(confirm, "yes"))].Action,
      TopNumber());
  EXPECT_EQ(vx::Game().queuedCommandLine, "quit");
  vx::TakeQueuedCommandLine();
  // Join Server's escape (uiScript closeJoin) goes back to the main menu.
  Run("closemenu vexlar_quit");
  Run("openmenu joinserver");
  Press(vx::kVirtualKeyEscape);
  EXPECT_EQ(TopMenu(), "main");
}

}  // namespace
