// The menu runtime's private parts, shared by menu_runtime.cpp (stack,
// actions, drawing of records) and menu_widgets.cpp (Team Arena's cvar
// widgets, list boxes, the level shot, uiScripts, the quit confirmation).
// Nothing outside the menus includes it.
#pragma once

#include <cstdint>
#include <string>

#include "engine/entities/menus.h"

namespace vx {

// The menu system, for the menu files (and tests).
TRTCWMenuSystem& EditMenuSystem();

// The frame's mapping from the virtual screen to window pixels for one menu.
struct TMenuView {
  float sx = 1.0f, sy = 1.0f;          // scales
  float ox = 0.0f, oy = 0.0f;          // offsets of a centred menu
  float mouseX = 0.0f, mouseY = 0.0f;  // window pixels, y up
  bool top = false;                    // the menu takes the mouse
};

// Window pixels, origin bottom-left.
struct TScreenRect {
  float left = 0, bottom = 0, width = 0, height = 0;
  bool Contains(float x, float y) const {
    return x >= left && x <= left + width && y >= bottom && y <= bottom + height;
  }
};

// A rectangle of the virtual screen (x, y, w, h; y down) in window pixels.
TScreenRect VirtualRectOnScreen(float x, float y, float w, float h, const TMenuView& view);

// ---- widgets (menu_widgets.cpp) ----------------------------------------------------------

// A widget whose variable the engine does not have is drawn dimmed and takes
// neither the focus nor input; buttons, list boxes and plain items are enabled.
bool ItemEnabled(const TRTCWMenuItem& item);
// Draws the widget part of an item (value, slider, list rows, level shot)
// after its text.
void DrawItemWidget(TRTCWMenus& menu, int32_t itemNumber, const TScreenRect& rect,
                    const TMenuColour& colour, const TMenuView& view);
// The keys of the focused item when it is a widget (Left/Right change a
// value, Up/Down move a list's row, Return toggles or starts); true when it
// took them.
bool HandleWidgetKeys(int32_t menuNumber);
// A click inside an item's rectangle; true when the item is a widget (its
// action then does not run).
bool ClickWidget(int32_t menuNumber, int32_t itemNumber, const TMenuView& view);

// A key-bind widget waiting for its key, or an edit field being typed into,
// has the keyboard of the top menu `menuNumber` (the frame's keys and
// `MenuSystem().Input`); true when one did, and nothing else takes keys.
bool HandleCapturedKeys(int32_t menuNumber);
// Whether such a widget has the keyboard now (the mouse then focuses nothing).
bool MenuCapturesInput();

// ---- uiScripts and the load report --------------------------------------------------------

// True when the line is "uiscript ..." (any case).
bool IsUIScriptLine(const std::string& line);
// Whether this engine does the uiScript of such a line.
bool UIScriptSupported(const std::string& line);
// Runs a supported uiScript for the menu `menuNumber`; others do nothing
// (they were listed at load).
void RunUIScript(const std::string& line, int32_t menuNumber);
// True when the first word of a console line is one of the engine's commands
// or variables (the console runs both).
bool MenuCommandExists(const std::string& line);
// After a load: the quit confirmation is added when the game has none, and
// the uiScripts and commands the files use that this engine does not do are
// listed, once each.
void FinishMenuLoad();
// Forgets the level list and the level shots (a new load, a game change).
void ClearMenuWidgets();

}  // namespace vx
