// Menu scripts: the grammar read from small fixture files (items, actions,
// assets, defines, blocks, fonts, cvar tests), the list files, bad input,
// and OpenArena's team-arena menus.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "engine/common/cvars.h"
#include "engine/common/common_host.h"
#include "engine/entities/menu_script.h"
#include "tests/pk3_entries.h"

namespace {

// Files by game-relative name; the full path is the name itself.
struct FakeGame {
  // FindFile matches these keys exactly, case included. A test that names "ui/Main.menu" in a list
  // and stores "ui/main.menu" here therefore relies on the loader lowering the name before it
  // asks.
  std::map<std::string, std::string> files;
  std::vector<std::string> shaders;
  std::vector<int32_t> fontSizes;  // ascending, as the font list keeps them
  std::vector<std::string> cvars;
  std::map<std::string, int> reads;  // by path

  // The game as the menu loader's host.
  struct Host final : vx::TEntitiesHost {
    // A pointer, so that the const overrides below can still record reads and shader requests in
    // the game. The FakeGame has to outlive the host.
    FakeGame* game;
    explicit Host(FakeGame* g) : game(g) {}
    std::string FindFile(const std::string& name) const override {
      return game->files.count(name) ? name : std::string();
    }
    // The read is counted before the lookup, so a failed read counts too, and text is left as it
    // was when the path is unknown.
    bool ReadFile(const std::string& path, std::string& text) const override {
      ++game->reads[path];
      const auto it = game->files.find(path);
      if (it == game->files.end()) return false;
      text = it->second;
      return true;
    }
    int32_t FontCount() const override { return static_cast<int32_t>(game->fontSizes.size()); }
    // Picks the index of the nearest size, or -1 with no fonts. The strict comparison keeps the
    // earlier entry on a tie: with sizes 12, 16 and 20, asking for 14 gives index 0, since 16 is
    // no closer than 12.
    int32_t FindFont(int32_t size) const override {
      const std::vector<int32_t>& sizes = game->fontSizes;
      int32_t best = -1;
      for (size_t i = 0; i < sizes.size(); ++i)
        if (best < 0 || std::abs(sizes[i] - size) < std::abs(sizes[best] - size))
          best = static_cast<int32_t>(i);
      return best;
    }
    bool CvarExists(const std::string& name) const override {
      for (const std::string& c : game->cvars)
        if (c == name) return true;
      return false;
    }
    void RequestShader(const std::string& name) const override { game->shaders.push_back(name); }
    std::string DefaultCursor() const override { return "gfx/cursor"; }
  };
  // The host is a small temporary that points back at this game. It lives to the end of the full
  // expression it is made in, which covers the loader call it is passed to.
  Host Sources() { return Host(this); }
};

// Captures log lines while alive.
struct LogCapture : vx::TCommonHost {
  // Clearing comes first because the lines are shared by all captures. A capture made while
  // another is alive wipes what the earlier one saw and takes over as the host.
  LogCapture() {
    Lines().clear();
    vx::SetCommonHost(this);
  }
  // Unhooks to no host at all instead of the previous one, so after an inner capture ends an outer
  // one receives nothing more.
  ~LogCapture() override { vx::SetCommonHost(nullptr); }
  void Observe(vx::LogLevel, std::string_view, const std::string& text) override {
    Lines().push_back(text);
  }
  // Static storage, so tests can count or search lines without naming the capture object. The text
  // stays after a capture ends, until the next one clears it.
  static std::vector<std::string>& Lines() {
    static std::vector<std::string> lines;
    return lines;
  }
  // Compares whole lines, so the expected text has to match the log message to the last character.
  bool Has(const std::string& line) const {
    for (const std::string& l : Lines())
      if (l == line) return true;
    return false;
  }
};

// Parses text under a fixed path. The path matters when a menu gives no name: the menu then takes
// the file's base name, "fixture".
vx::TRTCWMenus Parse(const std::string& text, FakeGame& game,
                     const vx::TRTCWMenuDefines& defines = {}) {
  return vx::ParseMenuFile(text, "ui/fixture.menu", defines, game.Sources());
}

// ---- the grammar -----------------------------------------------------------------------

TEST(MenuScript, ItemsAndActionsFromFixtures) {
  // check is a plain function pointer, so the lambdas in the table can't capture anything. A
  // failed ASSERT inside one returns from that lambda only, and the loop goes on with the next
  // case.
  struct Case {
    const char* name;
    const char* file;
    void (*check)(const vx::TRTCWMenus& menu);
  };
  const Case cases[] = {
      {"item properties",
       "{\nmenuDef {\nname \"Main\"\nrect 0 0 640 480\nfullscreen 1\nvisible 1\n"
       "focuscolor 1 0 0 1\n"
       "itemDef {\nname title\ntext \"New Game\"\nrect 10 20 30 40 50\nstyle 1\ntype 1\n"
       "textalign 1\ntextalignx 5\ntextaligny 7\ntextscale 0.5\nforecolor 0.5 0.25 1 1\n"
       "backcolor 0 0 0 0.5\ngroup buttons\nvisible 1\n}\n}\n}\n",
       [](const vx::TRTCWMenus& m) {
         EXPECT_EQ(m.Name, "Main");
         EXPECT_TRUE(m.Def->Menu.FullScreen);
         EXPECT_TRUE(m.Def->Menu.Visible);
         EXPECT_EQ(m.Def->Menu.FocusColor, (vx::TMenuColour{1, 0, 0, 1}));
         ASSERT_EQ(m.Def->ItemCount, 1);
         const vx::TRTCWMenuItem& item = m.Def->Items[0].Item;
         EXPECT_EQ(item.Name, "title");
         EXPECT_EQ(item.Text, "New Game");
         // The rect line has five numbers; the first four are kept and the trailing 50 is dropped.
         EXPECT_EQ(item.Rect, (std::array<float, 4>{10, 20, 30, 40}));
         EXPECT_EQ(item.Style, 1);
         EXPECT_EQ(item.Type, 1);
         EXPECT_EQ(item.TextAlign, 1);
         EXPECT_EQ(item.TextAlignX, 5);
         EXPECT_EQ(item.TextAlignY, 7);
         EXPECT_FLOAT_EQ(item.TextScale, 0.5f);
         EXPECT_EQ(item.ForeColor, (vx::TMenuColour{0.5f, 0.25f, 1, 1}));
         EXPECT_EQ(item.BackColor[3], 0.5f);
         EXPECT_EQ(item.Group, "buttons");
         EXPECT_TRUE(item.Visible);
         EXPECT_EQ(m.Def->Focusable, std::vector<int32_t>{0});
       }},
      {"actions, on one line with semicolons",
       "{ menuDef { name m ; itemDef { name a ; type 1 ; action { play \"sound/x.wav\" ; open "
       "other ;"
       " close m ; show grp ; hide b ; fadeout a ; exec \"map q3dm1\" } } "
       "itemDef { name b ; action { uiScript quit ; playlooped music/loop } } "
       "onOpen { setitemcolor A backcolor 1 0 0 1 ; setitemcolor b forecolor 0 1 0 1 } "
       "onEsc { close m } } }",
       [](const vx::TRTCWMenus& m) {
         ASSERT_EQ(m.Def->ItemCount, 2);
         const vx::TRTCWMenuItem& a = m.Def->Items[0].Action;
         EXPECT_EQ(a.Sound, "sound/x.wav");
         EXPECT_FALSE(a.SoundLooped);
         EXPECT_EQ(a.Open, "other");
         EXPECT_EQ(a.Close, "m");
         EXPECT_EQ(a.Show, "grp");
         EXPECT_EQ(a.Hide, "b");
         // Fade and colour targets are stored as item indices, not names: "fadeout a" becomes 0
         // because item a is the first in the menu.
         EXPECT_EQ(a.FadeOutItem, 0);
         EXPECT_EQ(a.Exec, "map q3dm1");
         const vx::TRTCWMenuItem& b = m.Def->Items[1].Action;
         // A uiScript command is kept in Exec with its keyword in lower case, next to plain exec
         // commands, so whoever runs Exec has to tell the two apart by the "uiscript" prefix.
         EXPECT_EQ(b.Exec, "uiscript quit");
         EXPECT_EQ(b.Sound, "music/loop");
         EXPECT_TRUE(b.SoundLooped);
         EXPECT_TRUE(m.Def->OnOpen.SetBack);
         // The script says "A" while the item is named "a", so item names are matched without
         // regard to case.
         EXPECT_EQ(m.Def->OnOpen.SetBackItem, 0);
         EXPECT_EQ(m.Def->OnOpen.SetBackColor, (vx::TMenuColour{1, 0, 0, 1}));
         EXPECT_EQ(m.Def->OnOpen.SetForeItem, 1);
         EXPECT_EQ(m.Def->OnEsc.Close, "m");
         // Only items of type 1 take the focus.
         EXPECT_EQ(m.Def->Focusable, std::vector<int32_t>{0});
       }},
      {"block words in any case, braces on their own lines",
       "{\nMENUDEF\n{\nName shown\nITEMDEF\n{\nNAME x\nACTION\n{\nOPEN y\n}\nMouseEnter\n{\n"
       "open z\n}\n}\nONOPEN\n{\nhide x\n}\n}\n}\n",
       [](const vx::TRTCWMenus& m) {
         EXPECT_EQ(m.Name, "shown");
         ASSERT_EQ(m.Def->ItemCount, 1);
         // The mouse-enter block changes nothing.
         EXPECT_EQ(m.Def->Items[0].Action.Open, "y");
         EXPECT_EQ(m.Def->OnOpen.Hide, "x");
       }},
      {"unknown keywords, unbalanced braces, no name",
       "{\nmenuDef {\nownerdraw 12\nfrobnicate 1 2\n itemDef {\n name q\n decoration\n }\n "
       "}\n}\n}\n{",
       [](const vx::TRTCWMenus& m) {
         // No name line in the menu, so the name comes from the path: "ui/fixture.menu" gives
         // "fixture".
         EXPECT_EQ(m.Name, "fixture");
         ASSERT_EQ(m.Def->ItemCount, 1);
         EXPECT_EQ(m.Def->Items[0].Item.Name, "q");
       }},
      {"a keyword inside quoted text is taken for it",
       "{\nmenuDef {\nitemDef {\ntext \"press play now\"\n}\n}\n}",
       [](const vx::TRTCWMenus& m) {
         ASSERT_EQ(m.Def->ItemCount, 1);
         // The line is read as a play command, so the word after "play" lands in Sound and Text is
         // never filled.
         EXPECT_EQ(m.Def->Items[0].Item.Sound, "now");
         EXPECT_TRUE(m.Def->Items[0].Item.Text.empty());
       }},
      {"assets",
       "{\nassetGlobalDef {\nfont \"fonts/f\" 16\nbigFont \"fonts/f\" 20\nsmallfont \"fonts/f\" "
       "12\n"
       "cursor \"ui/assets/cursor\"\nfadeClamp 0.5\nfadeCycle 2\nfadeAmount 0.25\n}\n"
       "menuDef { itemDef { textfont 2 } itemDef { textfont 3 } itemDef { textfont 1 } "
       "itemDef { textfont 9 } } }",
       [](const vx::TRTCWMenus& m) {
         EXPECT_EQ(m.Assets.Font, 16);
         EXPECT_EQ(m.Assets.BigFont, 20);
         EXPECT_EQ(m.Assets.SmallFont, 12);
         EXPECT_EQ(m.Assets.Cursor, "ui/assets/cursor");
         EXPECT_FLOAT_EQ(m.Assets.FadeClamp, 0.5f);
         EXPECT_FLOAT_EQ(m.Assets.FadeCycle, 2.0f);
         EXPECT_FLOAT_EQ(m.Assets.FadeAmount, 0.25f);
         ASSERT_EQ(m.Def->ItemCount, 4);
         // Fonts 12, 16, 20 are loaded.
         EXPECT_EQ(m.Def->Items[0].Item.TextFont, 2);
         // textfont 3 asks for the small font, size 12, which is index 0 of the loaded sizes. In
         // the same way textfont 2 is the big font, 20 at index 2, and textfont 1 the normal font,
         // 16 at index 1.
         EXPECT_EQ(m.Def->Items[1].Item.TextFont, 0);
         EXPECT_EQ(m.Def->Items[2].Item.TextFont, 1);
         EXPECT_EQ(m.Def->Items[3].Item.TextFont, 0);  // -1 becomes 0 with fonts loaded
       }},
  };
  // Each case gets its own FakeGame, so shader requests and read counts can't leak from one to the
  // next. The trace names the failing case.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeGame game;
    // Set for all cases, though only the assets case depends on it: its asset sizes 16, 20 and 12
    // have to match loaded fonts for the indices to come out.
    game.fontSizes = {12, 16, 20};
    c.check(Parse(c.file, game));
  }
}

TEST(MenuScript, TextFontsWithoutSizes) {
  // Without asset sizes: 1 is the first font, 2 the middle one, 3 the last.
  FakeGame game;
  // Five sizes keep the three answers apart: first is 0, middle is 5 / 2 = 2 and last is 4.
  game.fontSizes = {8, 10, 12, 14, 16};
  const vx::TRTCWMenus m = Parse(
      "{ menuDef { itemDef { textfont 1 } itemDef { textfont 2 } itemDef { textfont 3 } } }", game);
  ASSERT_EQ(m.Def->ItemCount, 3);
  EXPECT_EQ(m.Def->Items[0].Item.TextFont, 0);
  EXPECT_EQ(m.Def->Items[1].Item.TextFont, 2);
  EXPECT_EQ(m.Def->Items[2].Item.TextFont, 4);
  // No fonts at all: nothing to draw with.
  FakeGame none;
  // With an empty font list the -1 is kept. Compare the assets case above, where an unknown
  // textfont falls back to index 0 because fonts exist.
  EXPECT_EQ(Parse("{ menuDef { itemDef { textfont 1 } } }", none).Def->Items[0].Item.TextFont, -1);
}

TEST(MenuScript, DefinesReplaceOnlyTheFirstNamedInFileOrder) {
  FakeGame game;
  // Reached through the #include in the text below. The trailing "// yes" must not become part of
  // the value, which is checked as "1".
  game.files["ui/theme.h"] = "#define MP_TEXTCOLOR 0.25 0.5 1 1\n#define MENU_TRUE 1 // yes\n";
  vx::TRTCWMenuDefines defines;
  vx::ReadMenuDefines(
      "#define TITLE \"The Game\"\n\t#define  COLOR_A 1 0 0 1\n"
      "#define COLOR_B 0 1 0 1\n#include \"ui/theme.h\"\n#include \"ui/missing.h\"\n",
      game.Sources(), defines);
  // Three defines from the text and two from the included theme, which follow them in the list.
  // The include that names no file adds nothing and doesn't stop the reading.
  ASSERT_EQ(defines.Count, 5);
  EXPECT_EQ(defines.Items[0].Name, "title");
  // Names and values are both stored in lower case, and the quotes stay in the value. They go only
  // when the replaced line is parsed, which is why the item's text below reads: the game.
  EXPECT_EQ(defines.Items[0].Value, "\"the game\"");
  EXPECT_EQ(defines.Items[1].Name, "color_a");
  EXPECT_EQ(defines.Items[4].Value, "1");
  const vx::TRTCWMenus m = Parse(
      "{ menuDef { visible MENU_TRUE ; itemDef { text TITLE ; forecolor mp_textcolor ; "
      "backcolor COLOR_B } itemDef { name COLOR_B and COLOR_A and color_a } } }",
      game, defines);
  EXPECT_TRUE(m.Def->Menu.Visible);
  ASSERT_EQ(m.Def->ItemCount, 2);
  EXPECT_EQ(m.Def->Items[0].Item.Text, "the game");
  EXPECT_EQ(m.Def->Items[0].Item.ForeColor, (vx::TMenuColour{0.25f, 0.5f, 1, 1}));
  EXPECT_EQ(m.Def->Items[0].Item.BackColor, (vx::TMenuColour{0, 1, 0, 1}));
  // Both defines occur in this line, but color_a stands before color_b in the define list, so it
  // is the one replaced, in every spelling. COLOR_B stays as written although it comes first in
  // the line.
  EXPECT_EQ(m.Def->Items[1].Item.Name, "COLOR_B and 1 0 0 1 and 1 0 0 1");
}

TEST(MenuScript, CvarTestsTextFilesAndShaderRequests) {
  // Has to exist before Parse, since the message about the missing cvar is logged during parsing.
  LogCapture log;
  FakeGame game;
  game.cvars = {"g_known"};
  game.files["text/credits.txt"] = "line one\nline two\n";
  const vx::TRTCWMenus m = Parse(
      "{ menuDef { background \"menuback\" ; itemDef { cvartest \"g_known\" ; showcvar { \"1\" } "
      "textfile text/credits.txt } itemDef { cvarTest g_none ; textfile missing.txt } } }",
      game);
  ASSERT_EQ(m.Def->ItemCount, 2);
  // Holds the indices of items whose tested cvar exists. The second item's g_none is unknown to
  // the host, so it is logged and left out.
  EXPECT_EQ(m.Def->CvarItems, std::vector<int32_t>{0});
  EXPECT_EQ(m.Def->Items[0].Item.ShowCvar, "1");
  EXPECT_TRUE(log.Has("Cvar Not Found: g_none"));
  EXPECT_EQ(m.Def->Items[0].Item.TextFile, "text/credits.txt");
  // The newline that ends the file doesn't add a third, empty line.
  EXPECT_EQ(m.Def->Items[0].Item.Lines, (std::vector<std::string>{"line one", "line two"}));
  // A text file that can't be found leaves the name empty as well as the lines, so the item looks
  // as if it had never asked for one.
  EXPECT_TRUE(m.Def->Items[1].Item.TextFile.empty());
  EXPECT_EQ(m.Def->Items[1].Item.LineCount, 0);
  EXPECT_EQ(m.Def->Menu.Background, "menuback");
  EXPECT_TRUE(m.Def->Menu.BackgroundIsShader);
  // Exactly one request: the background is asked for once, and nothing else in this menu asks for
  // a shader.
  EXPECT_EQ(game.shaders, std::vector<std::string>{"menuback"});
  // The script has no asset block, so the cursor is the host's default.
  EXPECT_EQ(m.Assets.Cursor, "gfx/cursor");
}

// ---- the list files and bad input --------------------------------------------------------

TEST(MenuScript, ListFilesNameTheMenus) {
  LogCapture log;
  FakeGame game;
  game.files["ui/menus.txt"] =
      "// menus\n{\n loadMenu { \"ui/Main.menu\" }\n loadMenu { \"ui/gone.menu\" }\n"
      "# loadMenu { \"ui/hashed.menu\" }\n loadmenu { \"ui/second.menu\" }\n}\n";
  game.files["ui/ingame.txt"] = "{ loadMenu { \"ui/ingame.menu\" } }";
  game.files["ui/main.menu"] = "{ menuDef { name main } }";
  // This file exists on purpose: its absence from the result then proves that the "#" line was
  // skipped, not that the file was missing.
  game.files["ui/hashed.menu"] = "menuDef { }";
  game.files["ui/second.menu"] = "menuDef { }";
  game.files["ui/ingame.menu"] = "{ menuDef { name ingame_main } }";
  const vx::TMenuScripts scripts = vx::LoadMenuScripts(game.Sources());
  // Five lines in ui/menus.txt and ui/ingame.txt name a menu. The missing file and the hashed line
  // drop out, which leaves three, with those of ui/ingame.txt last.
  ASSERT_EQ(scripts.Menus.size(), 3u);
  EXPECT_EQ(scripts.Menus[0].Name, "main");
  // The file holds a bare menuDef with no outer braces and no name, so it still loads and is
  // called after its file.
  EXPECT_EQ(scripts.Menus[1].Name, "second");
  EXPECT_EQ(scripts.Menus[2].Name, "ingame_main");
  EXPECT_TRUE(log.Has("--- Menu Scripts ---"));
  EXPECT_TRUE(log.Has("Menus Loaded: 3"));

  LogCapture empty;
  FakeGame nothing;
  // With neither list file present the result is empty, and the closing count is still logged.
  EXPECT_TRUE(vx::LoadMenuScripts(nothing.Sources()).Menus.empty());
  EXPECT_TRUE(empty.Has("Menus Loaded: 0"));
}

// One big menu file the lists name hundreds of times, in any case: it is
// read and parsed once, and every line still adds its menu, sharing the
// parsed records.
TEST(MenuScript, AMenuFileNamedAgainIsReadAndParsedOnce) {
  LogCapture log;
  FakeGame game;
  std::string big = "{ menuDef { name big ; rect 0 0 640 480\n";
  // Item names are built from the growing length of the text, so they are unique. At about 90
  // bytes an item, 96 KB gives roughly a thousand of them.
  while (big.size() < 96 * 1024)
    big += " itemDef { name i" + std::to_string(big.size()) +
           " ; type 1 ; rect 0 0 10 10 ;"
           " cvarTest gone ; action { open main } }\n";
  big += "} }";
  game.files["ui/big.menu"] = big;
  game.files["ui/main.menu"] = "{ menuDef { name main } }";
  std::string list = "{\n";
  // Even rounds name the file in lower case, odd rounds in mixed case plus a file that doesn't
  // exist. That makes 150 lines for the big menu and 75 that must add nothing.
  for (int i = 0; i < 150; ++i)
    list += i % 2 ? " loadMenu { \"ui/BIG.menu\" }\n loadMenu { \"ui/gone.menu\" }\n"
                  : " loadMenu { \"ui/big.menu\" }\n";
  game.files["ui/menus.txt"] = list + " loadMenu { \"ui/main.menu\" }\n}\n";
  game.files["ui/ingame.txt"] = "{\n" + std::string(150, ' ') +
                                "loadMenu { \"ui/Big.menu\" }\n loadMenu { \"ui/main.menu\" }\n}\n";
  vx::TMenuScripts scripts = vx::LoadMenuScripts(game.Sources());
  // One read serves both spellings and both lists, so the loader's memory of files has to ignore
  // case and last across the lists.
  EXPECT_EQ(game.reads["ui/big.menu"], 1);
  EXPECT_EQ(game.reads["ui/main.menu"], 1);
  // 150 big menus and one main from the first list, then one big and one main from the second: 150
  // + 1 + 2 = 153.
  ASSERT_EQ(scripts.Menus.size(), 153u);
  EXPECT_EQ(scripts.Menus[150].Name, "main");
  EXPECT_EQ(scripts.Menus[151].Name, "big");
  EXPECT_EQ(scripts.Menus[152].Name, "main");
  const vx::TRTCWMenus& first = scripts.Menus.front();
  ASSERT_GT(first.Def->ItemCount, 500);
  EXPECT_EQ(first.Def->FocusableCount, first.Def->ItemCount);
  EXPECT_EQ(first.Def->Items.back().Action.Open, "main");
  for (const vx::TRTCWMenus& menu : scripts.Menus) {
    if (menu.Name != "big") continue;
    EXPECT_EQ(menu.Def->ItemCount, first.Def->ItemCount);
  }
  EXPECT_TRUE(log.Has("Menus Loaded: 153"));
  // The copies share the one parse's records until one of them changes its own.
  std::set<const vx::TRTCWmenuDef*> records;
  for (const vx::TRTCWMenus& menu : scripts.Menus) records.insert(menu.Def.get());
  // Two distinct records for 153 menus: one for the big file and one for main.
  EXPECT_EQ(records.size(), 2u);
  // Writing goes through MutableDef, which first gives this menu its own copy of shared records.
  // Changing them any other way would alter every menu made from the same file.
  vx::MutableDef(scripts.Menus[1]).Items[0].Item.Visible = true;
  EXPECT_NE(scripts.Menus[1].Def, scripts.Menus[0].Def);
  EXPECT_FALSE(scripts.Menus[0].Def->Items[0].Item.Visible);
  EXPECT_FALSE(scripts.Menus[151].Def->Items[0].Item.Visible);
  EXPECT_EQ(scripts.Menus[0].Def, scripts.Menus[151].Def);
  // Kept to compare addresses: a second MutableDef on records that nobody else shares must return
  // the same ones.
  const vx::TRTCWmenuDef* own = scripts.Menus[1].Def.get();
  vx::MutableDef(scripts.Menus[1]).Items[0].Item.Visible = false;  // its own now: no new copy
  EXPECT_EQ(scripts.Menus[1].Def.get(), own);
  // "Cvar Not Found" once an item of the one parse, not again for each copy.
  const auto missing = std::count(LogCapture::Lines().begin(), LogCapture::Lines().end(),
                                  std::string("Cvar Not Found: gone"));
  EXPECT_EQ(missing, first.Def->ItemCount);
}

// Team Arena's widgets: cvar bindings, choice lists, list boxes with their
// feeder and double click, owner draws; words that contain older keywords
// ("textstyle", "elementtype") no longer set the style or the type; block
// comments hide what they enclose.
TEST(MenuScript, TeamArenaWidgetsAndComments) {
  FakeGame game;
  vx::TRTCWMenuDefines defines;
  vx::ReadMenuDefines(
      "#define ITEM_TYPE_LISTBOX 6\n#define FEEDER_ALLMAPS 0x04\n"
      "#define ITEM_TYPE_MULTI 12\n#define LISTBOX_TEXT 0x00\n",
      game.Sources(), defines);
  const vx::TRTCWMenus m = Parse(
      "/* a licence\n itemDef { name hidden } */\n"
      "{ menuDef { name wid\n"
      "itemDef { name list ; type ITEM_TYPE_LISTBOX ; style 1 ; elementtype LISTBOX_TEXT\n"
      "  elementheight 14 ; feeder FEEDER_ALLMAPS ; doubleClick { uiscript StartServer } }\n"
      "itemDef { name mode ; type ITEM_TYPE_MULTI ; textstyle 3 ; cvar \"r_mode\"\n"
      "  cvarFloatList { \"640*480\" 3 \"800*600\" 4 \"Custom\" -1 } }\n"
      "itemDef { name filter ; type 12 ; cvar \"r_texturemode\"\n"
      "  cvarStrList { \"Bilinear\", \"GL_LINEAR_MIPMAP_NEAREST\", \"Trilinear\", \"GL_LINEAR\" } "
      "}\n"
      "itemDef { name vol ; type 10 ; cvarfloat \"s_musicvolume\" 0.25 0 1 }\n"
      "itemDef { name shot ; ownerdraw 255 ; style 1 }\n"
      "/* itemDef { name commented } */\n"
      "itemDef { name free ; type 11 ; cvar \"cl_freelook\" } // /* not a comment start\n"
      "itemDef { name last ; type 0 }\n"
      "} }\n",
      game, defines);
  ASSERT_EQ(m.Def->ItemCount, 7);
  EXPECT_EQ(vx::FindMenuItem(m, "hidden"), -1);
  EXPECT_EQ(vx::FindMenuItem(m, "commented"), -1);
  // The name has to exist, because a -1 from FindMenuItem would turn into a huge index. The
  // explicit return type makes this a reference instead of a copy of the item.
  const auto item = [&](const char* name) -> const vx::TRTCWMenuItems& {
    return m.Def->Items[static_cast<size_t>(vx::FindMenuItem(m, name))];
  };
  EXPECT_EQ(item("list").Item.Type, 6);
  // The define's value is hexadecimal: 0x04 is read as 4.
  EXPECT_EQ(item("list").Item.Feeder, 4);
  EXPECT_EQ(item("list").Item.ElementHeight, 14.0f);
  // Only the keyword is lowered; the script's argument keeps its case.
  EXPECT_EQ(item("list").DoubleClick.Exec, "uiscript StartServer");
  EXPECT_EQ(item("mode").Item.Style, 0);
  EXPECT_EQ(item("mode").Item.Cvar, "r_mode");
  // Label first, then the cvar's value, which stays text even in a cvarFloatList, so -1 is
  // compared as a string.
  const std::vector<std::pair<std::string, std::string>> modes = {
      {"640*480", "3"}, {"800*600", "4"}, {"Custom", "-1"}};
  EXPECT_EQ(item("mode").Item.CvarChoices, modes);
  // Four strings make two pairs. The commas between them are separators and don't count as
  // entries.
  ASSERT_EQ(item("filter").Item.CvarChoices.size(), 2u);
  EXPECT_EQ(item("filter").Item.CvarChoices[1],
            (std::pair<std::string, std::string>{"Trilinear", "GL_LINEAR"}));
  EXPECT_TRUE(item("vol").Item.HasCvarRange);
  EXPECT_EQ(item("vol").Item.Cvar, "s_musicvolume");
  EXPECT_EQ(item("vol").Item.CvarMax, 1.0f);
  EXPECT_EQ(item("shot").Item.OwnerDraw, 255);
  // Buttons, widgets with a cvar and list boxes with a feeder take the focus.
  EXPECT_EQ(m.Def->Focusable, (std::vector<int32_t>{0, 1, 2, 3, 5}));
}

// An edit field's maxchars, kept within what a field may hold.
TEST(MenuScript, EditFieldLengths) {
  FakeGame game;
  const vx::TRTCWMenus m = Parse(
      "{ menuDef { name fields\n"
      "itemDef { name five ; type 4 ; cvar \"cg_fov\" ; maxchars 5 }\n"
      "itemDef { name huge ; type 9 ; cvar \"cg_fov\" ; maxChars 99999999 }\n"
      "itemDef { name negative ; type 4 ; cvar \"cg_fov\" ; maxchars -7 }\n"
      "itemDef { name word ; type 4 ; cvar \"cg_fov\" ; maxchars lots }\n"
      "itemDef { name none ; type 4 ; cvar \"cg_fov\" }\n"
      "} }\n",
      game, {});
  // Too large a number is cut to the limit. A negative number, a word and no maxchars at all end
  // as 0, so later code can't tell these three apart.
  const std::pair<const char*, int32_t> cases[] = {
      {"five", 5}, {"huge", vx::kMaxFieldChars}, {"negative", 0}, {"word", 0}, {"none", 0}};
  for (const auto& [name, length] : cases)
    EXPECT_EQ(m.Def->Items[static_cast<size_t>(vx::FindMenuItem(m, name))].Item.MaxChars, length)
        << name;
}

// Each file's skipped lines are counted with their keywords, one log line
// per file, in list order.
TEST(MenuScript, SkippedKeywordsAreCountedPerFile) {
  FakeGame game;
  game.files["ui/menus.txt"] = "{\n loadMenu { \"ui/a.menu\" }\n loadMenu { \"ui/b.menu\" }\n}";
  game.files["ui/a.menu"] =
      "{ menuDef { name a ; outOfBoundsClick 1 ; itemDef { border 1 ; border 2 ; bordercolor 1 1 1 "
      "1 } } }";
  game.files["ui/b.menu"] = "{ menuDef { name b ; itemDef { textstyle 6 } } }";
  // Created after the files but before the load, which is when the reports are logged.
  LogCapture log;
  const vx::TMenuScripts scripts = vx::LoadMenuScripts(game.Sources());
  ASSERT_EQ(scripts.Reports.size(), 2u);
  // The sum over both files: 1 + 2 + 1 = 4 from a.menu and 1 from b.menu.
  EXPECT_EQ(scripts.SkippedLines, 5);
  // Keywords appear in lower case, in the order they were first met, each with its own count. The
  // two border lines are merged into one entry.
  EXPECT_TRUE(log.Has("ui/a.menu: 4 lines not read (outofboundsclick 1, border 2, bordercolor 1)"));
  EXPECT_TRUE(log.Has("ui/b.menu: 1 lines not read (textstyle 1)"));
}

TEST(MenuScript, HostileInputLoadsWithoutCrashOrFlood) {
  LogCapture log;
  FakeGame game;
  vx::TRTCWMenuDefines defines;
  // A define with a value of one megabyte, used by the "text A" case below, followed by defines
  // with no name or no value.
  vx::ReadMenuDefines("#define A \"" + std::string(1 << 20, 'a') + "\"\n#define\n#define \n",
                      game.Sources(), defines);
  const std::string huge(1 << 20, 'x');
  // Very long tokens, 100000 nested or stray braces, numbers out of range, and blocks that are
  // never closed. The string with control bytes is given an explicit length, because a plain
  // literal would end at its zero byte.
  const std::string cases[] = {
      "menuDef { itemDef { text \"" + huge + "\" } }",
      "menuDef { itemDef { name " + huge + " } }",
      std::string(100000, '{') + "itemDef { name deep }",
      std::string(100000, '}') + "menuDef { itemDef { name after } }",
      "menuDef { itemDef { text A ; rect 1e39 -1e39 nan 4 } }",
      std::string("menuDef { itemDef { text \"\0\x01\xff\" } }", 33),
      "itemDef { name orphan } action { open x }",
      "menuDef { itemDef { \"unterminated ; rect 1 2 } }",
      // Team Arena's blocks and widgets, broken.
      "menuDef { itemDef { cvarFloatList { " + std::string(200000, '"') + " } } }",
      "menuDef { itemDef { cvarStrList { a, , ,, b" + std::string(100000, ',') + " } } }",
      "menuDef { itemDef { feeder 0x ; feeder 0xfffffffffffffffff ; ownerdraw -1e30 ; "
      "elementheight nan ; cvarfloat } }",
      "menuDef { itemDef { doubleClick { doubleClick { uiscript } } } } */ /* " + huge,
      "/*/ menuDef { itemDef { name inside } }",
  };
  for (const std::string& text : cases) {
    const vx::TRTCWMenus m = Parse(text, game, defines);
    // An upper bound, not an exact count: each text names one item at most, and whether a broken
    // one still yields it is left open.
    EXPECT_LE(m.Def->ItemCount, 1);
  }
  // The limit covers all thirteen inputs and the defines together, so a message for every brace,
  // quote or comma would break it at once.
  EXPECT_LT(LogCapture::Lines().size(), 20u);
}

TEST(MenuScript, OpenArenaTeamArenaMenusLoad) {
  const std::filesystem::path archive = "/usr/share/games/openarena/missionpack/mp-pak0.pk3";
  FakeGame game;
  // Collects the menus, the list files that name them and the headers they include, all under
  // their names in the archive, so the loader finds them as it would in the game.
  for (const char* extension : {".menu", ".txt", ".h"})
    vxtest::ForEachArchiveEntry(archive, extension,
                                [&](const std::string& name, const std::vector<uint8_t>& bytes) {
                                  game.files[name] = std::string(bytes.begin(), bytes.end());
                                });
  // Nothing collected means the data isn't on this machine, so the test is skipped, not failed.
  if (game.files.empty()) GTEST_SKIP() << "openarena-data is not installed";
  LogCapture log;
  game.fontSizes = {12, 16, 20};
  const vx::TMenuScripts scripts = vx::LoadMenuScripts(game.Sources());
  EXPECT_EQ(scripts.Menus.size(), 19u);
  // Points into scripts.Menus, which must not change while it is in use. The loop doesn't stop at
  // a match, so the last menu named "main" would win.
  const vx::TRTCWMenus* main = nullptr;
  for (const vx::TRTCWMenus& m : scripts.Menus)
    if (m.Name == "main") main = &m;
  ASSERT_NE(main, nullptr);
  EXPECT_EQ(main->Def->Menu.Background, "ui/assets/splash22.jpg");
  EXPECT_EQ(main->Assets.Cursor, "ui/assets/cursor");
  EXPECT_EQ(main->Assets.Font, 16);
  EXPECT_GE(main->Def->FocusableCount, 8);
  const int32_t quit = vx::FindMenuItem(*main, "button10");
  // Stops here if the button is missing, since the lines below use the index directly.
  ASSERT_GE(quit, 0);
  EXPECT_EQ(main->Def->Items[quit].Item.Text, "Quit");
  EXPECT_EQ(main->Def->Items[quit].Action.Exec, "uiscript quit");
  EXPECT_EQ(main->Def->Items[quit].Item.ForeColor, (vx::TMenuColour{0.24f, 0.70f, 0.935f, 1}));
  // Their richer language is skipped without a line per problem.
  for (const std::string& line : LogCapture::Lines())
    EXPECT_EQ(line.find("Numerical Error"), std::string::npos) << line;
}

}  // namespace
