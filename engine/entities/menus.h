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

#include <array>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "engine/entities/menu_script.h"
#include "engine/platform/window_state.h"

namespace vx {

// The frame's input as the shell's input dispatcher hands it to the menus: a
// copy of the key table, the left button's click and what was typed while a
// menu was up. The menus take keys from this copy; what they took the
// dispatcher takes from the window's table at the end of the frame, so a key
// a menu took reaches nothing else.
struct TMenuInput {
  std::array<uint8_t, 256> keys{};
  bool click = false;
  std::vector<TTypedInput> typed;
  std::array<uint8_t, 256> taken{};  // 1 for each key a menu took

  bool Down(int key) const;
  // True when the key was down; it is up (and taken) afterwards.
  bool Take(int key);
  void TakeAll();
  // True when the left button was clicked; the click is gone afterwards.
  bool TakeClick();
};

struct TRTCWMenuSystem {
  bool Loaded = false;  // at least one menu was loaded
  std::vector<TRTCWMenus> Menus;
  int32_t Count = 0;
  int32_t OpenCount = 0;           // == OpenStack.size()
  int32_t Current = -1;            // the current menu, -1 none
  std::vector<int32_t> OpenStack;  // menu numbers in opening order, top last
  int32_t Nesting = 0;             // menus being opened inside one another's actions
  int32_t Opens = 0;               // menus opened since the outermost OpenMenu began
  // The frame's keys, click and typing, handed over by the shell; the top
  // menu and an edit field being typed into take from them.
  TMenuInput Input;
};

// The menus now, and the defines their files were read with.
const TRTCWMenuSystem& MenuSystem();
const TRTCWMenuDefines& MenuDefines();
// The frame's keys, click and typing for the menus (the shell hands them
// over before the menus draw and clears them at the frame's end).
void SetMenuInput(TMenuInput input);
const TMenuInput& MenuInput();
void ClearMenuInput();
// A game change: the menus count as not loaded until the new game's load.
void MarkMenusUnloaded();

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
