// The menu runtime: the loaded menus, opening and closing them by name, the
// stack of open menus, the actions of items and menu events, and the
// per-frame drawing and input of the open menus over the 3D view.
//
// Menus are loaded once per game folder (`LoadMenus`, at start-up and at
// the game change). The last menu opened is on top of `OpenStack`: it alone
// takes the keys (Escape, arrows, Return) and the mouse and draws the
// cursor; every open menu draws, the lowest first. An action's console line
// is handed to the shell, which runs it at the end of the frame.
//
// Drawing works in window pixels with the origin bottom-left (the frame's
// 2D projection); menu files use a virtual 640 x 480 screen with y down.
// The engine around the menus (world-active rule, queued console line,
// whether the console has the keys, the key bindings) is reached through the
// entities' host (entities_host.h). Main thread only.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "engine/entities/menu_script.h"
#include "engine/platform/window_state.h"

namespace vx {

struct TRTCWMenuSystem {
  bool Loaded = false;  // at least one menu was loaded
  std::vector<TRTCWMenus> Menus;
  int32_t Count = 0;
  int32_t OpenCount = 0;           // == OpenStack.size()
  int32_t Current = -1;            // the current menu, -1 none
  std::vector<int32_t> OpenStack;  // menu numbers in opening order, top last
  int32_t Nesting = 0;             // menus being opened inside one another's actions
  int32_t Opens = 0;               // menus opened since the outermost OpenMenu began
  // The characters and key presses typed since the last frame, handed over by
  // the shell while a menu is up; an edit field being typed into reads them.
  std::vector<TTypedInput> Typed;
};

extern TRTCWMenuSystem MenuSystem;
extern TRTCWMenuDefines MenuDefines;

// Empties the menu system and loads the current game folder's menus, then
// gives their backgrounds and cursors their shaders or textures. True when
// at least one menu was loaded.
bool LoadMenus();
// Closes every menu and forgets the loaded ones.
void ClearMenus();

bool AnyMenuOpen();
void OpenMenu(const std::string& name);
void CloseMenu(const std::string& name);
void CloseAllMenus();
// Runs the escape action of the top menu.
void MenuEscape();
void RunMenuAction(const TRTCWMenuItem& action, int32_t menu);
// Input of the top menu and drawing of every open menu; one frame.
void DrawMenus();

}  // namespace vx
