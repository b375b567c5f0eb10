// libFuzzer target for menu files: every input is read as a menu file, the
// menu is opened in a headless engine, one frame of its input (every key the
// menus take, a click at the pointer) and drawing runs, then it closes.
// Besides the sanitizers' checks, the open stack must match the open flags.
//
// Seeds: fuzz/corpus/menu_script (small menus in the engine's dialect and
// Team Arena's, with its cvar widgets, list boxes and block comments).
// Run: menu_script_fuzz -max_total_time=600 fuzz/corpus/menu_script
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "bench/headless_engine.h"
#include "engine/entities/menus.h"
#include "engine/entities/menus_local.h"
#include "engine/media/font_list.h"
#include "engine/platform/platform.h"
#include "engine/platform/window_state.h"

namespace {

void Check(bool condition) {
  if (!condition) std::abort();
}

// Started once and never shut down: closing it would unload the GL driver,
// whose allocations for the process would then show as leaks of an unknown
// module. Only its folder is removed at exit.
vx::bench::THeadlessEngine& Engine() {
  static vx::bench::THeadlessEngine* const engine = [] {
    auto* started =
        new vx::bench::THeadlessEngine(std::vector<std::filesystem::path>{}, 320, 240, "menu-fuzz");
    std::atexit([] {
      std::error_code ignored;
      std::filesystem::remove_all(Engine().BaseFolder(), ignored);
    });
    return started;
  }();
  return *engine;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (!Engine().Started()) return 0;
  vx::ClearMenus();
  // The engine's fonts, no files, variables or shaders.
  struct TFontsOnly final : vx::TEntitiesHost {
    std::string FindFile(const std::string&) const override { return {}; }
    bool ReadFile(const std::string&, std::string&) const override { return false; }
    int32_t FindFont(int32_t) const override { return -1; }
    bool CvarExists(const std::string&) const override { return false; }
    void RequestShader(const std::string&) const override {}
    std::string DefaultCursor() const override { return {}; }
  };
  const std::string text(reinterpret_cast<const char*>(data), size);
  vx::EditMenuSystem().Menus.push_back(vx::ParseMenuFile(text, "ui/fuzz.menu", {}, TFontsOnly{}));
  vx::EditMenuSystem().Count = 1;
  vx::EditMenuSystem().Loaded = true;
  vx::OpenMenu(vx::EditMenuSystem().Menus[0].Name);
  vx::platform::SetCursorPosition(160, 120);
  // Two frames: the first gives the item under the pointer the focus and
  // clicks it, the second hands the keys to that item (a widget or a list
  // takes arrows and Return itself).
  for (int frame = 0; frame < 2; ++frame) {
    for (int key : {13, 37, 38, 39, 40}) vx::SetKeyDown(key, true);
    vx::SetKeyDown(27, frame == 1);
    vx::PressMouseButton(1);
    vx::DrawMenus();
  }
  int32_t open = 0;
  for (const vx::TRTCWMenus& menu : vx::EditMenuSystem().Menus) open += menu.Open ? 1 : 0;
  Check(open == vx::EditMenuSystem().OpenCount);
  Check(vx::EditMenuSystem().OpenCount ==
        static_cast<int32_t>(vx::EditMenuSystem().OpenStack.size()));
  vx::CloseAllMenus();
  vx::ClearMenus();
  vx::ConsumeAllKeys();
  vx::ClearMouseButtons();
  return 0;
}
