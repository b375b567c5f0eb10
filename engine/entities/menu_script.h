// Menu scripts: the menu model and its loader.
//
// The game's menus are written in the Return to Castle Wolfenstein menu
// language: "ui/menus.txt" (then "ui/ingame.txt") names the menu files with
// `loadMenu { "file" }`, each file holds an `assetGlobalDef` block and one
// `menuDef` with its `itemDef`s, and "ui/menudef.h" supplies `#define`d
// constants. Team Arena's richer dialect loads too: its cvar widgets
// (`cvar`, `cvarFloat`, `cvarFloatList`, `cvarStrList`), list boxes
// (`feeder`, `elementHeight`, `doubleClick`) and owner-draw items are read;
// the rest is skipped, and each file's skipped keywords are counted in its
// `TMenuFileReport` (the runtime lists them once at load).
//
// The loader is pure code over the files, fonts, console variables and
// shader requests of a `TEntitiesHost` (entities_host.h) handed to it, so
// tests feed it fixtures; the engine's host answers from the game folders. Coordinates are the virtual 640 x 480 screen,
// y down. Numbers go through the engine's number conversion.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/entities/entities_host.h"

namespace vx {

using TMenuColour = std::array<float, 4>;  // r, g, b, a

// One record: the menu itself, its open and escape actions, an item, or an
// item's action. Field order follows the menu language's keywords.
struct TRTCWMenuItem {
  std::string Background;  // shader or image name
  std::string Name;
  std::string Text;
  std::string FadeOut;   // name of the item to fade
  std::string TextFile;  // full path after lookup
  bool Visible = false;
  bool FullScreen = false;
  int32_t Style = 0;         // 1 filled, 3 image, 5 video; others draw no background
  int32_t Type = 0;          // 1: takes the focus and clicks
  int32_t BackgroundId = 0;  // interface shader, texture or video texture; 0 none
  int32_t TextFont = 0;      // index of a loaded font, -1 none
  int32_t TextAlign = 0;     // 1 centres the text
  int32_t TextAlignX = 0;
  int32_t TextAlignY = 0;
  int32_t FadeOutItem = -1;
  int32_t CinematicId = -1;
  std::array<float, 4> Rect{};  // x, y, w, h
  TMenuColour ForeColor{};
  TMenuColour BackColor{};
  std::array<std::string, 4> Words;  // the first four words after the last keyword
  std::string Show, Hide, Group, Open, Close;
  std::string Exec;  // a console line ("uiscript ..." for uiScript)
  std::string Cinematic;
  std::string Sound;
  bool SoundLooped = false;
  bool BackgroundIsShader = false;
  bool Fading = false;
  bool AllowCutscene = false;
  float TextScale = 0.0f;  // 0 or less draws at 1
  TMenuColour SetBackColor{};
  bool SetBack = false;
  int32_t SetBackItem = -1;
  std::string SetBackName;
  TMenuColour SetForeColor{};
  bool SetFore = false;
  int32_t SetForeItem = -1;
  std::string SetForeName;
  TMenuColour FocusColor{};
  std::string CvarTest;
  std::string ShowCvar;
  std::vector<std::string> Lines;  // of TextFile
  int32_t LineCount = 0;
  // Team Arena's widgets. `Cvar` names the menu file's variable (its own
  // name, mapped to the engine's by the runtime).
  std::string Cvar;
  bool HasCvarRange = false;  // "cvarFloat name default min max" (sliders)
  float CvarDefault = 0.0f, CvarMin = 0.0f, CvarMax = 1.0f;
  // "cvarFloatList"/"cvarStrList": label and value of every choice.
  std::vector<std::pair<std::string, std::string>> CvarChoices;
  int32_t Feeder = 0;          // list box contents (4 all levels, 1 levels); 0 none
  int32_t OwnerDraw = 0;       // what the engine draws in the item (255/206 the level shot)
  float ElementHeight = 0.0f;  // list box row height, 640 x 480 units
  int32_t MaxChars =
      0;  // an edit field's longest text ("maxchars"), at most kMaxFieldChars; 0 no limit of its own
  // List box state at run time: the chosen row and the first row shown.
  int32_t ListSelected = 0;
  int32_t ListTop = 0;
};

// The longest text an edit field holds, whatever its "maxchars" says.
inline constexpr int32_t kMaxFieldChars = 256;

struct TRTCWMenuItems {
  TRTCWMenuItem Action;       // what a click or Enter does
  TRTCWMenuItem Item;         // what is drawn
  TRTCWMenuItem DoubleClick;  // a list box's "doubleClick" (a second click on a row, Enter)
};

struct TRTCWmenuDef {
  TRTCWMenuItem Menu;
  TRTCWMenuItem OnOpen;
  TRTCWMenuItem OnEsc;
  std::vector<TRTCWMenuItems> Items;
  int32_t ItemCount = 0;
  std::vector<int32_t> Focusable;  // items of Type 1, in order
  int32_t FocusableCount = 0;
  std::vector<int32_t> CvarItems;  // items whose CvarTest names a variable
  int32_t CvarItemCount = 0;
};

struct TRTCWassetGlobalDef {
  int32_t BigFont = -1;  // font sizes; -1 unset
  int32_t SmallFont = -1;
  int32_t Font = -1;
  int32_t CursorId = 0;
  bool CursorIsShader = false;
  std::string Cursor;
  float FadeClamp = 1.0f;
  float FadeCycle = 1.0f;
  float FadeAmount = 1.0f;
};

struct TRTCWMenus {
  bool Open = false;
  std::string Name;
  TRTCWassetGlobalDef Assets;
  // The records as parsed, read-only and shared by the menus loaded from
  // one file. A menu whose records change at run time (visibility, colours,
  // fading, list rows, videos) takes its own copy first: `MutableDef`.
  std::shared_ptr<const TRTCWmenuDef> Def = std::make_shared<TRTCWmenuDef>();
  int32_t Focus = -1;
};

// The menu's records to change: copied first when another menu shares them.
TRTCWmenuDef& MutableDef(TRTCWMenus& menu);
// The records as they are, shared or not: for the load's resolution of
// shaders and textures, the same for every menu that shares them.
TRTCWmenuDef& SharedDefForLoad(TRTCWMenus& menu);

struct TDefinition {
  std::string Name;  // both lower case
  std::string Value;
};

struct TRTCWMenuDefines {
  std::vector<TDefinition> Items;
  int32_t Count = 0;
};

// What one menu file held that this engine does not read: the property
// lines no keyword took, and their first words (lower case) with a count.
struct TMenuFileReport {
  std::string File;
  int32_t SkippedLines = 0;
  std::vector<std::pair<std::string, int32_t>> SkippedKeywords;  // in order of first use
};

// Everything loaded: the menus in list order and the defines.
struct TMenuScripts {
  std::vector<TRTCWMenus> Menus;
  TRTCWMenuDefines Defines;
  int32_t SkippedLines = 0;              // property lines no keyword took (Team Arena's extras)
  std::vector<TMenuFileReport> Reports;  // files with skipped lines, in list order
};

// "#define" lines of a defines file, appended in file order. A line
// `#include "file"` reads that file's defines in its place (through
// `sources`, at most 8 files deep, each file once).
void ReadMenuDefines(const std::string& text, const TEntitiesHost& sources,
                     TRTCWMenuDefines& defines);

// One menu file. `fileName` gives the menu's name when the file names none.
TRTCWMenus ParseMenuFile(const std::string& text, const std::string& fileName,
                         const TRTCWMenuDefines& defines, const TEntitiesHost& sources,
                         int32_t* skippedLines = nullptr, TMenuFileReport* report = nullptr);

// The whole load: defines, the menu list, every listed file; logs
// "--- Menu Scripts ---", one line per file with skipped lines ("ui/x.menu:
// 12 lines not read (border 4, ...)") and "Menus Loaded: " + count.
TMenuScripts LoadMenuScripts(const TEntitiesHost& sources);

// Whether an item is in the focus order: a button (type 1), a cvar widget
// (edit field 4, numeric field 9, slider 10, yes/no 11, multi 12, key bind
// 13) with a cvar, or a list box (6) with a feeder.
bool TakesFocus(const TRTCWMenuItem& item);

// The first item whose name equals `name` (any case); -1 none or empty.
int32_t FindMenuItem(const TRTCWMenus& menu, const std::string& name);

}  // namespace vx
