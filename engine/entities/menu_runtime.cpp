// The menu runtime (see menus.h).
//
// Index: loading with the engine's sources; open, close and the stack;
// actions; input of the top menu; drawing one record; the frame; hooks.
#include "engine/entities/menus.h"
#include "engine/entities/menus_local.h"

#include <algorithm>
#include <cmath>
#include <unordered_set>

#include "engine/common/cvars.h"
#include "engine/common/log.h"
#include "engine/common/text.h"
#include "engine/materials/overlay.h"
#include "engine/materials/shader_manager.h"
#include "engine/materials/textures.h"
#include "engine/media/cinematics.h"
#include "engine/media/font_list.h"
#include "engine/media/sound_engine.h"
#include "engine/platform/file_lookup.h"
#include "engine/platform/hires_timer.h"
#include "engine/platform/platform.h"
#include "engine/platform/window_state.h"
#include "engine/world/world_state.h"

namespace vx {

namespace {

TRTCWMenuSystem Menus;
TRTCWMenuDefines Defines;

// Actions that open menus whose own actions open menus again (a menu that
// closes itself on opening, with the main-menu rule reopening it) stop here.
constexpr int32_t kMaxMenuNesting = 8;
// Menus one outermost open may open: within the nesting limit a name that
// several menus share, each reopening it, multiplies (12 menus: 12^8).
constexpr int32_t kMaxOpensPerAction = 256;

constexpr Vec3 kWhite{1.0f, 1.0f, 1.0f};
// Lines of an item's text file drawn in one frame at most: more than any
// window shows at a readable size.
constexpr size_t kMaxTextFileLinesDrawn = 1024;

void WorldActiveChanged() { EntitiesHost().UpdateWorldActive(); }

void CentreCursor() { platform::SetCursorPosition(Window().width / 2, Window().height / 2); }

bool ValidItem(const TRTCWMenus& menu, int32_t item) {
  return item >= 0 && item < static_cast<int32_t>(menu.Def->Items.size());
}

TRTCWMenuItem& ItemAt(TRTCWMenus& menu, int32_t item) {
  return MutableDef(menu).Items[static_cast<size_t>(item)].Item;
}

// ---- loading --------------------------------------------------------------------------

// A background without a shader of its name shows the image file of that
// name, when there is one.
void ResolveBackground(TRTCWMenuItem& record) {
  if (record.Background.empty()) return;
  record.BackgroundId = InterfaceShaders() ? InterfaceShaders()->FindShader(record.Background) : -1;
  if (record.BackgroundId >= 0) return;
  const uint32_t texture =
      LevelShaders() ? LevelShaders()->LoadGameTexture(record.Background, false, false) : 0;
  if (texture == 0) return;
  record.BackgroundId = static_cast<int32_t>(texture);
  record.BackgroundIsShader = false;
}

void ResolveCursor(TRTCWassetGlobalDef& assets) {
  assets.CursorId = 0;
  assets.CursorIsShader = false;
  if (assets.Cursor.empty()) return;
  const int32_t shader = InterfaceShaders() ? InterfaceShaders()->FindShader(assets.Cursor) : -1;
  if (shader >= 0) {
    assets.CursorId = shader;
    assets.CursorIsShader = true;
    return;
  }
  if (LevelShaders())
    assets.CursorId =
        static_cast<int32_t>(LevelShaders()->LoadGameTexture(assets.Cursor, true, true));
}

// The interface shaders are reloaded with the menus' requests; the console's
// two shaders get their new numbers.
void LoadMenuGraphics() {
  ReloadInterfaceShaders();
  // Records shared by the menus of one file are resolved once, for all.
  std::unordered_set<const TRTCWmenuDef*> resolved;
  for (TRTCWMenus& menu : Menus.Menus) {
    ResolveCursor(menu.Assets);
    if (!resolved.insert(menu.Def.get()).second) continue;
    TRTCWmenuDef& def = SharedDefForLoad(menu);
    ResolveBackground(def.Menu);
    for (TRTCWMenuItems& entry : def.Items) ResolveBackground(entry.Item);
  }
}

void StartMenuVideos(TRTCWMenus& menu) {
  const auto& items = menu.Def->Items;
  if (std::none_of(items.begin(), items.end(),
                   [](const TRTCWMenuItems& entry) { return !entry.Item.Cinematic.empty(); }))
    return;
  for (TRTCWMenuItems& entry : MutableDef(menu).Items) {
    TRTCWMenuItem& item = entry.Item;
    if (item.Cinematic.empty()) continue;
    const std::string& name = item.Cinematic;
    const std::string path =
        FindFirstGameFile({name, name + ".roq", "/video/" + name, "/video/" + name + ".roq",
                           "/movies/" + name, "/movies/" + name + ".roq"});
    if (path.empty()) {
      PrintOnce("menus", "Menu Roq File Not Found - " + name);
      item.CinematicId = -1;
      continue;
    }
    item.CinematicId = OpenCinematic(path, false);
    if (TRoQVideo* video = CinematicAt(item.CinematicId)) {
      video->playing = 1;
      video->keepOpen = true;
      video->loop = true;
      item.BackgroundId = static_cast<int32_t>(video->texture);
    }
  }
}

void StopMenuVideos(TRTCWMenus& menu) {
  const auto& items = menu.Def->Items;
  if (std::all_of(items.begin(), items.end(),
                  [](const TRTCWMenuItems& entry) { return entry.Item.CinematicId == -1; }))
    return;
  for (TRTCWMenuItems& entry : MutableDef(menu).Items) {
    if (entry.Item.CinematicId == -1) continue;
    FreeCinematic(entry.Item.CinematicId);
    entry.Item.CinematicId = -1;
  }
}

void ApplyCvarTests(TRTCWMenus& menu) {
  for (int32_t number : menu.Def->CvarItems) {
    if (!ValidItem(menu, number)) continue;
    TRTCWMenuItem& item = ItemAt(menu, number);
    const int32_t index = Cvars().FindVariable(item.CvarTest);
    if (index < 0) continue;
    std::string value = Cvars().At(index).value;
    if (value == "-1") value = "1";
    item.Visible = SameText(value, item.ShowCvar);
  }
}

void SetCurrentToFirstOpen() {
  Menus.Current = -1;
  for (int32_t i = 0; i < Menus.Count; ++i)
    if (Menus.Menus[static_cast<size_t>(i)].Open) {
      Menus.Current = i;
      return;
    }
}

// ---- input ----------------------------------------------------------------------------

}  // namespace

bool TMenuInput::Down(int key) const {
  return key >= 0 && key < 256 && keys[static_cast<size_t>(key)] != 0;
}

bool TMenuInput::Take(int key) {
  if (!Down(key)) return false;
  keys[static_cast<size_t>(key)] = 0;
  taken[static_cast<size_t>(key)] = 1;
  return true;
}

void TMenuInput::TakeAll() {
  for (int key = 0; key < 256; ++key) Take(key);
}

bool TMenuInput::TakeClick() {
  if (!click) return false;
  click = false;
  return true;
}

namespace {

bool TakeKey(int key) { return Menus.Input.Take(key); }

// The focusable item before (step -1) or after (step 1) the focus, wrapping;
// widgets the engine cannot serve are passed over.
int32_t NextFocus(const TRTCWMenus& menu, int32_t step) {
  std::vector<int32_t> focusable;
  for (const int32_t number : menu.Def->Focusable)
    if (ValidItem(menu, number) && ItemEnabled(menu.Def->Items[static_cast<size_t>(number)].Item))
      focusable.push_back(number);
  if (focusable.empty()) return -1;
  if (step > 0) {
    for (int32_t number : focusable)
      if (number > menu.Focus) return number;
    return focusable.front();
  }
  const int32_t from = menu.Focus <= 0 ? static_cast<int32_t>(menu.Def->Items.size()) : menu.Focus;
  for (auto it = focusable.rbegin(); it != focusable.rend(); ++it)
    if (*it < from) return *it;
  return focusable.back();
}

void HandleMenuKeys(int32_t number) {
  if (EntitiesHost().ConsoleHasKeys()) return;
  TRTCWMenus& menu = Menus.Menus[static_cast<size_t>(number)];
  if (HandleCapturedKeys(number)) return;
  if (TakeKey(kVirtualKeyEscape)) {
    MenuEscape();
    return;
  }
  if (HandleWidgetKeys(number)) return;
  TMenuInput& input = Menus.Input;
  const bool back = input.Down(kVirtualKeyLeft) || input.Down(kVirtualKeyUp);
  const bool forward = input.Down(kVirtualKeyRight) || input.Down(kVirtualKeyDown);
  if (back && !menu.Def->Focusable.empty()) {
    menu.Focus = NextFocus(menu, -1);
    input.Take(kVirtualKeyLeft);
    input.Take(kVirtualKeyUp);
  } else if (forward) {
    menu.Focus = NextFocus(menu, 1);
    input.Take(kVirtualKeyRight);
    input.Take(kVirtualKeyDown);
  }
  if (TakeKey(kVirtualKeyReturn) && !menu.Def->Focusable.empty() && ValidItem(menu, menu.Focus))
    RunMenuAction(menu.Def->Items[static_cast<size_t>(menu.Focus)].Action, number);
}

// ---- drawing --------------------------------------------------------------------------

TScreenRect RectOnScreen(const TRTCWMenuItem& record, const TMenuView& view) {
  return VirtualRectOnScreen(record.Rect[0], record.Rect[1], record.Rect[2], record.Rect[3], view);
}

void DrawBackground(TRTCWMenuItem& record, const TScreenRect& rect, bool menuRecord) {
  int32_t style = record.Style;
  // A menu's own background shows whatever its style (the menu language
  // draws a menuDef's background as an image).
  if (menuRecord && style == 0 && !record.Background.empty()) style = 3;
  if (style == 3) {
    if (record.BackgroundIsShader && record.BackgroundId >= 0 && !record.Background.empty())
      RenderSquareShader(record.BackgroundId, 0.0f, rect.left, rect.bottom, rect.width,
                         rect.height);
    else if (!record.BackgroundIsShader && record.BackgroundId > 0)
      DrawTexturedQuad(static_cast<uint32_t>(record.BackgroundId), kWhite, rect.left, rect.bottom,
                       rect.width, rect.height, 1.0f);
  } else if (style == 5) {
    if (record.BackgroundId > 0)
      DrawTexturedQuad(static_cast<uint32_t>(record.BackgroundId), kWhite, rect.left, rect.bottom,
                       rect.width, rect.height, 1.0f);
  } else if (style == 1) {
    const TMenuColour& c = record.BackColor;
    if (c[3] > 0.0f)
      DrawColouredQuad({c[0], c[1], c[2]}, rect.left, rect.bottom, rect.width, rect.height, c[3]);
  }
}

void DrawRecordText(const TRTCWMenuItem& record, const TMenuColour& colour, const TMenuView& view) {
  const int32_t font = record.TextFont;
  if (font < 0 || font >= static_cast<int32_t>(Fonts().size())) return;
  const bool lines = !record.TextFile.empty() && !record.Lines.empty();
  if (!lines && record.Text.empty()) return;
  const float tsx = record.TextScale * view.sx;
  const float tsy = record.TextScale * view.sy;
  float dx = 0.0f, dy = 0.0f;
  if (record.TextAlign == 1) {
    const auto [cx, cy] = FontCentreOffset(lines ? record.Lines[0] : record.Text, font);
    dx = cx * kFontDrawScale * tsx;
    dy = cy * kFontDrawScale * tsy;
  }
  const float x = dx + view.ox + (static_cast<float>(record.TextAlignX) + record.Rect[0]) * view.sx;
  const float y = dy - view.oy + (static_cast<float>(record.TextAlignY) + record.Rect[1]) * view.sy;
  const Vec3 rgb{colour[0], colour[1], colour[2]};
  if (!lines) {
    DrawFontText(record.Text, rgb, font, x, y, tsx, tsy, colour[3]);
    return;
  }
  // A text file of megabytes draws what the window shows, not every line
  // every frame: lines below the window's bottom edge and past the most a
  // window can show stop the loop.
  const float lineHeight = static_cast<float>(Fonts()[static_cast<size_t>(font)].MaxHeight + 5);
  const size_t shown = std::min(record.Lines.size(), kMaxTextFileLinesDrawn);
  for (size_t i = 0; i < shown; ++i) {
    const float top = y + tsy * static_cast<float>(i) * lineHeight;
    if (top > static_cast<float>(Window().height) + tsy * lineHeight) break;
    DrawFontText(record.Lines[i], rgb, font, x, top, tsx, tsy, colour[3]);
  }
}

// One record: the menu's own (number -1) or an item's.
void DrawRecord(int32_t menuNumber, int32_t itemNumber, const TMenuView& view) {
  TRTCWMenus& menu = Menus.Menus[static_cast<size_t>(menuNumber)];
  TRTCWMenuItem& record = itemNumber < 0 ? MutableDef(menu).Menu : ItemAt(menu, itemNumber);
  if (record.Fading) {
    const double seconds = Timer() ? Timer()->frameTime : 0.0;
    float step = menu.Assets.FadeCycle != 0.0f
                     ? static_cast<float>(seconds * 1000.0) / menu.Assets.FadeCycle
                     : 0.0f;
    step = std::min(step, menu.Assets.FadeClamp);
    if (!(step > 0.0f))
      record.Fading = false;
    else
      record.BackColor[3] -= step;
    if (record.BackColor[3] <= 0.0f) record.Fading = false;
  }
  if (record.TextScale <= 0.0f) record.TextScale = 1.0f;
  const TScreenRect rect = RectOnScreen(record, view);
  const bool enabled = itemNumber < 0 || ItemEnabled(record);
  if (view.top && itemNumber >= 0 && TakesFocus(record) && enabled && !MenuCapturesInput() &&
      rect.Contains(view.mouseX, view.mouseY)) {
    menu.Focus = itemNumber;
    if (Menus.Input.TakeClick()) {
      if (!ClickWidget(menuNumber, itemNumber, view))
        RunMenuAction(menu.Def->Items[static_cast<size_t>(itemNumber)].Action, menuNumber);
    }
  }
  // The menu may have closed under the click.
  if (!menu.Open) return;
  const bool focused = menu.Focus == itemNumber;
  TMenuColour colour = focused ? menu.Def->Menu.FocusColor : record.ForeColor;
  if (!enabled) colour = {0.45f, 0.45f, 0.45f, record.ForeColor[3] * 0.6f};
  DrawBackground(record, rect, itemNumber < 0);
  // The focused item stands out even where the file's focus colour is close
  // to its text colour (Team Arena's): a faint band of that colour behind it.
  if (focused && itemNumber >= 0 && TakesFocus(record) && rect.width > 2.0f && rect.height > 2.0f)
    DrawColouredQuad({colour[0], colour[1], colour[2]}, rect.left, rect.bottom, rect.width,
                     rect.height, 0.18f);
  DrawRecordText(record, colour, view);
  if (itemNumber >= 0) DrawItemWidget(menu, itemNumber, rect, colour, view);
}

// The size of the cursor's picture, or 0 x 0.
bool TextureSize(uint32_t texture, float& width, float& height) {
  if (texture == 0 || texture >= TextureState().sizes.size()) return false;
  width = static_cast<float>(TextureState().sizes[texture].Width);
  height = static_cast<float>(TextureState().sizes[texture].Height);
  return width > 0.0f && height > 0.0f;
}

void DrawCursor(const TRTCWassetGlobalDef& assets, const TMenuView& view) {
  float width = 0.0f, height = 0.0f;
  if (assets.CursorId <= 0 && !(assets.CursorIsShader && assets.CursorId == 0)) return;
  if (!assets.CursorIsShader) {
    const auto texture = static_cast<uint32_t>(assets.CursorId);
    if (!TextureSize(texture, width, height)) return;
    DrawTexturedQuad(texture, kWhite, view.mouseX - width / 2, view.mouseY - height / 2, width,
                     height, 1.0f);
    return;
  }
  if (!InterfaceShaders() || !InterfaceShaders()->Valid(assets.CursorId)) return;
  const TShader& shader = InterfaceShaders()->Items(assets.CursorId);
  if (shader.Layers.empty() || !TextureSize(shader.Layers[0].Textures[0], width, height)) return;
  RenderSquareShader(assets.CursorId, 0.0f, view.mouseX - width / 2, view.mouseY - height / 2,
                     width, height);
}

}  // namespace

// ---- loading ----------------------------------------------------------------------------

bool LoadMenus() {
  ClearMenus();
  ClearMenuWidgets();
  TMenuScripts scripts = LoadMenuScripts(EntitiesHost());
  Menus.Menus = std::move(scripts.Menus);
  Defines = std::move(scripts.Defines);
  Menus.Count = static_cast<int32_t>(Menus.Menus.size());
  Menus.OpenStack.reserve(Menus.Menus.size());
  LoadMenuGraphics();
  FinishMenuLoad();
  Menus.Loaded = Menus.Count > 0;
  return Menus.Loaded;
}

void ClearMenus() {
  for (TRTCWMenus& menu : Menus.Menus)
    if (menu.Open) StopMenuVideos(menu);
  Menus = {};
  Defines = {};
}

bool AnyMenuOpen() { return Menus.Loaded && Menus.OpenCount > 0; }

// ---- open and close ---------------------------------------------------------------------

void OpenMenu(const std::string& name) {
  if (Menus.Nesting >= kMaxMenuNesting) {
    PrintOnce("menus", "Menu actions open menus in a loop: " + name);
    return;
  }
  if (Menus.Nesting == 0) Menus.Opens = 0;
  ++Menus.Nesting;
  for (int32_t i = 0; i < Menus.Count; ++i) {
    TRTCWMenus& menu = Menus.Menus[static_cast<size_t>(i)];
    if (menu.Open || !SameText(menu.Name, name)) continue;
    if (++Menus.Opens > kMaxOpensPerAction) {
      PrintOnce("menus", "Menu actions open menus in a loop: " + name);
      break;
    }
    menu.Open = true;
    RunMenuAction(menu.Def->OnOpen, i);
    // Its own opening action may have closed it again.
    if (!menu.Open) continue;
    StartMenuVideos(menu);
    Menus.OpenStack.push_back(i);
    Menus.OpenCount = static_cast<int32_t>(Menus.OpenStack.size());
    Menus.Current = i;
    ApplyCvarTests(menu);
    WorldActiveChanged();
  }
  --Menus.Nesting;
}

void CloseMenu(const std::string& name) {
  bool closed = false;
  for (int32_t i = 0; i < Menus.Count; ++i) {
    TRTCWMenus& menu = Menus.Menus[static_cast<size_t>(i)];
    if (!menu.Open || !SameText(menu.Name, name)) continue;
    menu.Open = false;
    StopMenuVideos(menu);
    std::vector<int32_t>& stack = Menus.OpenStack;
    stack.erase(std::remove(stack.begin(), stack.end(), i), stack.end());
    Menus.OpenCount = static_cast<int32_t>(stack.size());
    closed = true;
  }
  if (!closed) return;
  SetCurrentToFirstOpen();
  if (Menus.OpenCount == 0) CentreCursor();
  WorldActiveChanged();
  // The world-active rule may have opened the main menu.
  if (Menus.OpenCount > 0 && Menus.Current < 0) SetCurrentToFirstOpen();
}

void CloseAllMenus() {
  if (Menus.OpenCount == 0) return;
  for (TRTCWMenus& menu : Menus.Menus) menu.Open = false;
  Menus.OpenStack.clear();
  Menus.OpenCount = 0;
  Menus.Current = 0;
  CentreCursor();
  WorldActiveChanged();
}

void MenuEscape() {
  if (Menus.OpenStack.empty()) return;
  const int32_t top = Menus.OpenStack.back();
  TRTCWMenus& menu = Menus.Menus[static_cast<size_t>(top)];
  const TRTCWMenuItem& onEsc = menu.Def->OnEsc;
  // A menu that says nothing for Escape (Team Arena's in-game menu; one whose
  // only escape is a uiScript this engine does not do) closes: Escape steps
  // back to the menu below, or to the game. The last menu without a level
  // stays.
  const bool runs =
      !onEsc.Exec.empty() && (!IsUIScriptLine(onEsc.Exec) || UIScriptSupported(onEsc.Exec));
  const bool silent = onEsc.Open.empty() && onEsc.Close.empty() && !runs && onEsc.Show.empty() &&
                      onEsc.Hide.empty();
  if (silent && (World().mapLoaded || Menus.OpenCount > 1)) {
    CloseMenu(menu.Name);
    return;
  }
  RunMenuAction(onEsc, top);
}

// ---- actions ------------------------------------------------------------------------------

void RunMenuAction(const TRTCWMenuItem& action, int32_t menuNumber) {
  if (menuNumber < 0 || menuNumber >= Menus.Count) return;
  // The action may belong to the menu's own records: work on a copy, since
  // opening and closing below may change them.
  const TRTCWMenuItem a = action;
  TRTCWMenus& menu = Menus.Menus[static_cast<size_t>(menuNumber)];
  if (!a.Sound.empty() && SoundEngine()) SoundEngine()->PlayMusicFile(a.Sound, a.SoundLooped);
  if (ValidItem(menu, a.FadeOutItem)) ItemAt(menu, a.FadeOutItem).Fading = true;
  if (a.SetBack && ValidItem(menu, a.SetBackItem))
    ItemAt(menu, a.SetBackItem).BackColor = a.SetBackColor;
  if (a.SetFore && ValidItem(menu, a.SetForeItem))
    ItemAt(menu, a.SetForeItem).ForeColor = a.SetForeColor;
  const auto setVisible = [&](const std::string& name, bool visible) {
    for (TRTCWMenuItems& entry : MutableDef(menu).Items)
      if (SameText(entry.Item.Name, name) || SameText(entry.Item.Group, name))
        entry.Item.Visible = visible;
  };
  if (!a.Show.empty()) setVisible(a.Show, true);
  if (!a.Hide.empty()) setVisible(a.Hide, false);
  if (!a.Open.empty()) OpenMenu(a.Open);
  if (!a.Close.empty()) CloseMenu(a.Close);
  // uiScripts run here and now; a console line waits for the end of the
  // frame. Those this engine does not do were listed at load and are
  // passed over.
  if (a.Exec.empty()) return;
  if (IsUIScriptLine(a.Exec))
    RunUIScript(a.Exec, menuNumber);
  else if (MenuCommandExists(a.Exec))
    EntitiesHost().QueueCommandLine(a.Exec);
}

// ---- the frame ------------------------------------------------------------------------------

void DrawMenus() {
  // The typing of this frame is for this frame's edit field only.
  struct TTypedReset {
    ~TTypedReset() { Menus.Input.typed.clear(); }
  } typedReset;
  if (!Menus.Loaded || Menus.OpenCount == 0 || Window().width <= 0 || Window().height <= 0) return;
  int cursorX = 0, cursorY = 0;
  platform::GetCursorPosition(cursorX, cursorY);
  const float w = static_cast<float>(Window().width);
  const float h = static_cast<float>(Window().height);
  // Actions run while drawing may open and close menus: walk the stack as
  // it was when the frame began.
  const std::vector<int32_t> stack = Menus.OpenStack;

  for (size_t s = 0; s < stack.size(); ++s) {
    const int32_t number = stack[s];
    if (!Menus.Menus[static_cast<size_t>(number)].Open) continue;
    TMenuView view;
    view.top = s + 1 == stack.size();
    if (view.top) HandleMenuKeys(number);
    TRTCWMenus& menu = Menus.Menus[static_cast<size_t>(number)];
    if (!menu.Open) continue;
    view.sx = w / 640.0f;
    view.sy = h / 480.0f;
    if (!menu.Def->Menu.FullScreen) {
      view.ox = w / 2 - view.sx * menu.Def->Menu.Rect[2] / 2;
      view.oy = view.sy * menu.Def->Menu.Rect[3] / 2 - h / 2;
    }
    view.mouseX = static_cast<float>(cursorX);
    view.mouseY = h - static_cast<float>(cursorY);
    DrawRecord(number, -1, view);
    for (int32_t i = 0; i < static_cast<int32_t>(menu.Def->Items.size()); ++i)
      if (menu.Def->Items[static_cast<size_t>(i)].Item.Visible) DrawRecord(number, i, view);
    if (view.top) DrawCursor(menu.Assets, view);
  }
}

const TRTCWMenuSystem& MenuSystem() { return Menus; }
TRTCWMenuSystem& EditMenuSystem() { return Menus; }
const TRTCWMenuDefines& MenuDefines() { return Defines; }
void SetMenuInput(TMenuInput input) { Menus.Input = std::move(input); }
const TMenuInput& MenuInput() { return Menus.Input; }
void ClearMenuInput() { Menus.Input = {}; }
void MarkMenusUnloaded() { Menus.Loaded = false; }

}  // namespace vx
