// Team Arena's menu widgets, the level list and the uiScripts (see
// menus_local.h).
//
// Index: settings widgets (yes/no, multi, slider, fields, key binds); list
// boxes fed with the game's levels and the level shot; keys and clicks;
// uiScripts; the quit confirmation and the load report.
#include <algorithm>
#include <cmath>
#include <map>
#include <set>

#include "engine/common/commands.h"
#include "engine/common/cvars.h"
#include "engine/common/log.h"
#include "engine/common/text.h"
#include "engine/entities/menu_settings.h"
#include "engine/entities/menus_local.h"
#include "engine/materials/overlay.h"
#include "engine/materials/shader_manager.h"
#include "engine/media/font_list.h"
#include "engine/platform/file_lookup.h"
#include "engine/platform/game_fs.h"
#include "engine/platform/window_state.h"
#include "engine/world/world_state.h"

namespace vx {

namespace {

// Draws and drives the parts of a menu that hold a value or a choice: widgets tied to a variable,
// key binds, level lists with their level shot, and the uiScripts. A key or click enters through
// HandleWidgetKeys or ClickWidget, which changes the setting, moves the list's selection or starts
// a capture, and usually runs the item's action after a changed value. Drawing reads the setting
// again rather than keeping a copy. While a capture lasts, HandleCapturedKeys takes the frame's
// input. One TWidgetState holds the capture, the level names and the level shots. FinishMenuLoad
// needs the menus already parsed.
constexpr int32_t kTypeEditField = 4;
constexpr int32_t kTypeListBox = 6;
constexpr int32_t kTypeNumericField = 9;
constexpr int32_t kTypeSlider = 10;
constexpr int32_t kTypeYesNo = 11;
constexpr int32_t kTypeMulti = 12;
constexpr int32_t kTypeBind = 13;
constexpr int kVirtualKeyBackspace = 8;
constexpr int kVirtualKeyDelete = 46;
constexpr int32_t kFeederMaps = 1;     // the levels of a game type
constexpr int32_t kFeederAllMaps = 4;  // every level
constexpr int32_t kOwnerDrawMapPreview = 206;
constexpr int32_t kOwnerDrawMapCinematic = 255;
constexpr float kDefaultRowHeight = 14.0f;  // 640 x 480 units
constexpr float kScrollStripWidth = 10.0f;
constexpr float kSliderWidth = 96.0f;
constexpr int kSliderSteps = 20;

// The name of our own confirmation, used when the game's files have none.
constexpr const char* kOwnQuitMenu = "vexlar_quit";
// Tried in this order by QuitMenu, so a confirmation from the game's files wins over our own.
constexpr const char* kGameQuitMenus[] = {"quit", "quit_popmenu", "quitmenu"};

// The name in this text, and in its two close commands, must stay equal to kOwnQuitMenu: QuitMenu
// finds the menu by that name. "Yes" runs the quit uiScript from inside this menu, which
// RunUIScript takes as the confirmed answer.
const char* const kOwnQuitMenuText = R"(
{
  menuDef {
    name "vexlar_quit"
    fullscreen 1
    rect 0 0 640 480
    focuscolor 1 0.85 0.3 1
    onEsc { close vexlar_quit }
    itemDef { name shade ; style 1 ; rect 0 0 640 480 ; backcolor 0 0 0 0.6 ; visible 1 }
    itemDef { name box ; style 1 ; rect 200 180 240 110 ; backcolor 0.05 0.1 0.2 0.95 ; visible 1 }
    itemDef { name question ; text "Quit the game?" ; textfont 1 ; textscale 0.35 ; rect 200 180 240 40
              textalignx 50 ; textaligny 34 ; forecolor 1 1 1 1 ; visible 1 }
    itemDef { name yes ; type 1 ; text "Yes" ; textfont 1 ; textscale 0.3 ; rect 230 235 80 34
              textalignx 18 ; textaligny 24 ; forecolor 0.24 0.7 0.935 1 ; visible 1
              action { uiscript quit } }
    itemDef { name no ; type 1 ; text "No" ; textfont 1 ; textscale 0.3 ; rect 330 235 80 34
              textalignx 24 ; textaligny 24 ; forecolor 0.24 0.7 0.935 1 ; visible 1
              action { close vexlar_quit } }
  }
}
)";

// The widget that has the keyboard: a key-bind widget waiting for its key,
// or an edit field being typed into (its text so far).
struct TCapture {
  // Indices into the menu system's Menus and into that menu's items, not pointers; a negative menu
  // means that nothing is captured.
  int32_t menu = -1, item = -1;
  std::string text;
};

// State shared by drawing, input and the uiScripts. The level list and the shots fill on first
// use, and ClearMenuWidgets drops all of it at once.
struct TWidgetState {
  std::vector<std::string> levels;  // the game's levels, read on first use
  bool levelsRead = false;
  // A level without a shot is kept as 0 too, so its files are not searched again at each draw.
  std::map<std::string, uint32_t> shots;  // level -> level shot texture, 0 none
  TCapture capture;
};

TWidgetState& Widgets() {
  static TWidgetState state;
  return state;
}

// Reads the level names once and hands out the stored list. The loadArenas script only clears
// levelsRead, so the next call here reads them again and replaces the strings; keep no reference
// to a single name across that.
const std::vector<std::string>& Levels() {
  TWidgetState& state = Widgets();
  if (!state.levelsRead) {
    state.levels = ListGameLevels();
    state.levelsRead = true;
  }
  return state.levels;
}

bool IsTextField(const TRTCWMenuItem& item) {
  return item.Type == kTypeEditField || item.Type == kTypeNumericField;
}

// Both feeders are served from the same Levels() list, so a selected row means the same level in
// either kind of list.
bool IsMapList(const TRTCWMenuItem& item) {
  return item.Type == kTypeListBox && (item.Feeder == kFeederMaps || item.Feeder == kFeederAllMaps);
}

// An item without a Cvar is not a value widget, whatever its type: it draws no value and takes no
// keys or clicks here. For a key bind, Cvar holds the name that MenuBindCommand turns into a
// command.
bool IsValueWidget(const TRTCWMenuItem& item) {
  switch (item.Type) {
    case kTypeEditField:
    case kTypeNumericField:
    case kTypeSlider:
    case kTypeYesNo:
    case kTypeMulti:
    case kTypeBind:
      return !item.Cvar.empty();
    default:
      return false;
  }
}

// Blank-separated words, double quotes dropped.
std::vector<std::string> SplitWords(const std::string& line) {
  std::vector<std::string> words;
  std::string word;
  // The added blank ends the last word, which would otherwise never be stored. Quotes are dropped
  // without grouping: uiscript "quit" gives uiscript and quit, while "a b" still gives two words.
  for (const char c : line + " ") {
    if (c == '"') continue;
    if (c == ' ' || c == '\t') {
      if (!word.empty()) words.push_back(std::move(word));
      word.clear();
    } else {
      word += c;
    }
  }
  return words;
}

std::string FirstWordOf(const std::string& line) {
  const std::vector<std::string> words = SplitWords(line);
  return words.empty() ? std::string() : words[0];
}

// The uiScript's name: the word after "uiscript".
std::string UIScriptName(const std::string& line) {
  const std::vector<std::string> words = SplitWords(line);
  return words.size() > 1 ? words[1] : std::string();
}

// ---- values ------------------------------------------------------------------------------

bool SameValue(const std::string& a, const std::string& b) {
  // Two numbers compare by value, so a variable holding "1.000" matches a choice written "1". If
  // either side is not a number, the texts are compared.
  float x = 0.0f, y = 0.0f;
  const auto number = [](const std::string& text, float& value) {
    if (text.empty()) return false;
    char* end = nullptr;
    value = std::strtof(text.c_str(), &end);
    // The whole text must be numeric. "1024x768" stops at the x and is compared as text, not as
    // 1024.
    return end && *end == '\0';
  };
  if (number(a, x) && number(b, y)) return std::fabs(x - y) < 1e-4f;
  return SameText(a, b);
}

// The first matching choice wins; -1 means the variable holds a value that is not in the list. In
// each pair, first is the label shown and second is the value stored.
int32_t ChoiceIndex(const TRTCWMenuItem& item, const std::string& value) {
  for (size_t i = 0; i < item.CvarChoices.size(); ++i)
    if (SameValue(item.CvarChoices[i].second, value)) return static_cast<int32_t>(i);
  return -1;
}

bool SwitchOn(const std::string& value) { return !value.empty() && TextToNumber(value) != 0.0f; }

// Where the value lies in the slider's range, from 0 to 1: with a range of 1 to 5, the value 2
// gives (2 - 1) / 4 = 0.25. Values outside the range stick to the nearer end.
float SliderFraction(const TRTCWMenuItem& item, const std::string& value) {
  const float range = item.CvarMax - item.CvarMin;
  // Written as a negated test so that a NaN range fails it too, along with an empty or reversed
  // one. Without it the division below could be by zero.
  if (!(range > 0.0f) || !std::isfinite(range)) return 0.0f;
  const float fraction = (TextToNumber(value) - item.CvarMin) / range;
  // A NaN is not equal to itself; clamp would let it through, and the handle would be drawn at a
  // NaN position.
  return fraction == fraction ? std::clamp(fraction, 0.0f, 1.0f) : 0.0f;
}

void SetSliderFraction(const TRTCWMenuItem& item, float fraction) {
  // Clamp does not remove a NaN, which would then be written into the variable.
  if (!(fraction == fraction)) return;  // NaN
  fraction = std::clamp(fraction, 0.0f, 1.0f);
  const float value = item.CvarMin + fraction * (item.CvarMax - item.CvarMin);
  // Rounded to three decimals to keep the stored text short: a third of the range 0 to 1 is stored
  // as 0.333.
  SetMenuSetting(item.Cvar, FloatToText(std::round(value * 1000.0f) / 1000.0f));
}

// One step of a widget's value: +1 forward, -1 back.
void StepWidget(const TRTCWMenuItem& item, int step) {
  const std::string value = MenuSettingValue(item.Cvar);
  switch (item.Type) {
    case kTypeYesNo:
      SetMenuSetting(item.Cvar, SwitchOn(value) ? "0" : "1");
      break;
    case kTypeMulti: {
      const auto count = static_cast<int32_t>(item.CvarChoices.size());
      if (count == 0) break;
      // A choice the engine refuses ("Custom defined" of the display modes)
      // is passed over.
      int32_t index = ChoiceIndex(item, value);
      // At most one try for each choice, so the loop ends even if every value is refused; the
      // variable then keeps what it had.
      for (int32_t tries = 0; tries < count; ++tries) {
        // From an unlisted value, a forward step starts at the first choice and a backward step at
        // the last. Adding count keeps the remainder from going negative: with 4 choices, stepping
        // back from 0 gives (0 - 1 + 4) % 4 = 3.
        index = index < 0 ? (step > 0 ? 0 : count - 1) : (index + step + count) % count;
        if (SetMenuSetting(item.Cvar, item.CvarChoices[static_cast<size_t>(index)].second)) break;
      }
      break;
    }
    // A step is one twentieth of the range. From 1 in a range of 0 to 2, the fraction goes from
    // 0.5 to 0.55 and the value to 1.1.
    case kTypeSlider:
      SetSliderFraction(item,
                        SliderFraction(item, value) + static_cast<float>(step) / kSliderSteps);
      break;
    default:
      break;
  }
}

// ---- key binds and edit fields ---------------------------------------------------------------

// The item that has the keyboard, or null; a capture whose menu is no longer
// on top (or whose item went away) ends.
TRTCWMenuItem* CapturedItem() {
  // Looks the item up from its indices on each call, so no pointer is kept between frames. Asking
  // can itself end a stale capture, even when the question comes from drawing.
  TCapture& capture = Widgets().capture;
  if (capture.menu < 0) return nullptr;
  const bool onTop = capture.menu < EditMenuSystem().Count && !EditMenuSystem().OpenStack.empty() &&
                     EditMenuSystem().OpenStack.back() == capture.menu &&
                     EditMenuSystem().Menus[static_cast<size_t>(capture.menu)].Open;
  TRTCWMenus* menu = onTop ? &EditMenuSystem().Menus[static_cast<size_t>(capture.menu)] : nullptr;
  if (!menu || capture.item < 0 || capture.item >= static_cast<int32_t>(menu->Def->Items.size()) ||
      !ItemEnabled(menu->Def->Items[static_cast<size_t>(capture.item)].Item)) {
    // Clearing the capture here gives the keyboard back to the menus when the menu was closed or
    // covered, or when the item became disabled.
    capture = {};
    return nullptr;
  }
  return &MutableDef(*menu).Items[static_cast<size_t>(capture.item)].Item;
}

// The field's own MaxChars counts only when positive, and never lifts the limit above
// kMaxFieldChars.
size_t FieldLimit(const TRTCWMenuItem& item) {
  return static_cast<size_t>(item.MaxChars > 0 ? std::min(item.MaxChars, kMaxFieldChars)
                                               : kMaxFieldChars);
}

// Replaces any earlier capture. Both indices must be valid, as they are read without a check. An
// edit field starts from the variable's present value, cut to the field's limit, so typing
// continues from that; a key bind starts with empty text.
void StartCapture(int32_t menuNumber, int32_t itemNumber) {
  TCapture& capture = Widgets().capture;
  capture = {menuNumber, itemNumber, {}};
  const TRTCWMenuItem& item = EditMenuSystem()
                                  .Menus[static_cast<size_t>(menuNumber)]
                                  .Def->Items[static_cast<size_t>(itemNumber)]
                                  .Item;
  if (IsTextField(item)) {
    capture.text = MenuSettingValue(item.Cvar);
    if (capture.text.size() > FieldLimit(item)) capture.text.resize(FieldLimit(item));
  }
}

// The keys bound to a key-bind widget's command, as the widget shows them.
std::string BoundKeysLabel(const TRTCWMenuItem& item) {
  const std::string line = MenuBindCommand(item.Cvar);
  std::string label;
  for (const auto& [key, name] : EntitiesHost().KeysBoundTo(line))
    if (!name.empty()) label += (label.empty() ? "" : " or ") + name;
  return label.empty() ? "???" : label;
}

// A key for a key-bind widget: Escape cancels, Backspace or Delete unbinds
// every key of the command, any other key is bound to it (a command keeps at
// most two keys: a third takes their place).
void BindCapturedKey(const TRTCWMenuItem& item, int key) {
  const std::string line = MenuBindCommand(item.Cvar);
  // A copy of the list, taken before any key is unbound, so the loops below do not walk something
  // that BindKey is changing.
  const std::vector<std::pair<int, std::string>> bound = EntitiesHost().KeysBoundTo(line);
  if (key == kVirtualKeyEscape) return;
  if (key == kVirtualKeyBackspace || key == kVirtualKeyDelete) {
    for (const auto& entry : bound) EntitiesHost().BindKey(entry.first, "");
    return;
  }
  const bool already = std::any_of(bound.begin(), bound.end(),
                                   [key](const auto& entry) { return entry.first == key; });
  // Pressing a key the command already has changes nothing. Without this return, a command with
  // two keys would lose both and get only the pressed one back.
  if (already) return;
  // With A and B bound, pressing C unbinds A and B, and C is then the command's only key.
  if (bound.size() >= 2)
    for (const auto& entry : bound) EntitiesHost().BindKey(entry.first, "");
  if (!EntitiesHost().BindKey(key, line))
    Log(LogLevel::kWarning, "menus", "That key cannot be bound");
}

// Only kTyping keeps the capture going. After kCancelled the typed text is dropped and the
// variable stays as it was.
enum class TFieldEnd { kTyping, kCancelled, kCommitted };

// The frame's typing into an edit field.
TFieldEnd TypeIntoField(const TRTCWMenuItem& item, std::string& text) {
  // Input is handled in the order it was typed: characters before a Return in the same frame are
  // part of the committed value, and whatever follows a Return or Escape is ignored.
  for (const TTypedInput& input : EditMenuSystem().Input.typed) {
    if (input.key == kVirtualKeyEscape) return TFieldEnd::kCancelled;
    if (input.key == kVirtualKeyReturn) {
      // A value the variable refuses is reported by the variable table.
      SetMenuSetting(item.Cvar, text);
      return TFieldEnd::kCommitted;
    }
    if (input.key == kVirtualKeyBackspace && !text.empty()) text.pop_back();
    // Entries with a key code are keys, not characters, so a Backspace also ends here after its
    // work above. Of the characters, only printable ASCII is taken.
    if (input.key != 0 || input.ch < ' ' || input.ch >= 127) continue;
    if (item.Type == kTypeNumericField && !(input.ch >= '0' && input.ch <= '9') &&
        input.ch != '.' && input.ch != '-')
      continue;
    // Characters beyond the limit are dropped one by one, while Backspace and Return still work in
    // a full field.
    if (text.size() < FieldLimit(item)) text += input.ch;
  }
  return TFieldEnd::kTyping;
}

std::string ValueLabel(const TRTCWMenuItem& item) {
  // Tested before the capture, so a disabled widget shows a dash without its setting being read.
  if (!ItemEnabled(item)) return "-";
  // The comparison is by address, so the item passed in must be the menu's own record and not a
  // copy. The trailing underscore serves as the typing cursor.
  if (&item == CapturedItem())
    return item.Type == kTypeBind ? "Press a key..." : Widgets().capture.text + "_";
  if (item.Type == kTypeBind) return BoundKeysLabel(item);
  const std::string value = MenuSettingValue(item.Cvar);
  switch (item.Type) {
    case kTypeYesNo:
      return SwitchOn(value) ? "Yes" : "No";
    case kTypeMulti: {
      const int32_t index = ChoiceIndex(item, value);
      // A value outside the list is shown as it stands instead of leaving the widget blank.
      return index >= 0 ? item.CvarChoices[static_cast<size_t>(index)].first : value;
    }
    default:
      return value;
  }
}

// ---- geometry ------------------------------------------------------------------------------

// A float from a menu file's numbers as an integer in [low, high]; NaN gives
// `low` (a hostile rectangle must not reach an out-of-range conversion).
int32_t ClampedInteger(float value, int32_t low, int32_t high) {
  // The negated test also catches NaN. Both limits are tested before the cast, because converting
  // a float that does not fit an integer is undefined: 1e20 with limits 1 and 4096 gives 4096.
  if (!(value >= static_cast<float>(low))) return low;
  if (value >= static_cast<float>(high)) return high;
  return static_cast<int32_t>(value);
}

bool FontValid(int32_t font) { return font >= 0 && font < static_cast<int32_t>(Fonts().size()); }

// Where an item's own text starts (window pixels, y from the top to the
// baseline), as the record's text is drawn.
void TextOrigin(const TRTCWMenuItem& item, const TMenuView& view, float& x, float& y) {
  x = view.ox + (static_cast<float>(item.TextAlignX) + item.Rect[0]) * view.sx;
  // The offset is subtracted here because this y counts down from the window's top.
  // VirtualRectOnScreen adds the same offset, as its result counts up from the bottom.
  y = -view.oy + (static_cast<float>(item.TextAlignY) + item.Rect[1]) * view.sy;
}

float TextScale(const TRTCWMenuItem& item) { return item.TextScale > 0.0f ? item.TextScale : 1.0f; }

// The x (window pixels) where a widget's value starts: after its label.
float ValueX(const TRTCWMenuItem& item, const TMenuView& view) {
  // Drawing and clicking both take the value's start from here. If they computed it apart, a click
  // on a slider would not land where its bar is drawn.
  float x = 0.0f, y = 0.0f;
  TextOrigin(item, view, x, y);
  if (item.Text.empty() || !FontValid(item.TextFont)) return x;
  const float width = static_cast<float>(FontTextWidth(item.Text, item.TextFont)) * kFontDrawScale *
                      TextScale(item) * view.sx;
  // Leaves a gap of 6 virtual units between label and value. Without a label or a valid font, the
  // value starts at the text origin itself.
  return x + width + 6.0f * view.sx;
}

// The virtual point under the mouse.
void MouseInVirtual(const TMenuView& view, float& x, float& y) {
  // The reverse of VirtualRectOnScreen. mouseY counts from the window's bottom and is flipped: in
  // a window 960 high with sy 2 and oy 0, a mouseY of 960 gives 0, the top, and a mouseY of 0
  // gives 480.
  x = (view.mouseX - view.ox) / view.sx;
  y = (static_cast<float>(Window().height) + view.oy - view.mouseY) / view.sy;
}

float RowHeight(const TRTCWMenuItem& item) {
  return item.ElementHeight > 0.0f ? item.ElementHeight : kDefaultRowHeight;
}

// Whole rows only: a list 100 high with rows of 14 shows 7. There is always at least one row,
// which the paging and clamping that use this count depend on.
int32_t VisibleRows(const TRTCWMenuItem& item) {
  return ClampedInteger(std::fabs(item.Rect[3]) / RowHeight(item), 1, 4096);
}

// Keeps the chosen row inside the list and in view.
void ClampList(TRTCWMenuItem& item, int32_t count) {
  // An empty list is handled apart, since clamp with an upper limit of -1 below a lower limit of 0
  // is undefined.
  item.ListSelected = count == 0 ? 0 : std::clamp(item.ListSelected, 0, count - 1);
  const int32_t rows = VisibleRows(item);
  if (item.ListSelected < item.ListTop) item.ListTop = item.ListSelected;
  // Scrolls just far enough: with 7 rows from top 0, selecting row 7 moves the top to 1.
  if (item.ListSelected >= item.ListTop + rows) item.ListTop = item.ListSelected - rows + 1;
  // Takes back a top left too far down, as after the level list has shrunk. When everything fits,
  // the top is 0.
  item.ListTop = std::clamp(item.ListTop, 0, std::max(0, count - rows));
}

// ---- drawing -------------------------------------------------------------------------------

void DrawSlider(const TRTCWMenuItem& item, const TMenuColour& colour, const TMenuView& view) {
  float x = 0.0f, y = 0.0f;
  TextOrigin(item, view, x, y);
  const float left = ValueX(item, view);
  const float width = kSliderWidth * view.sx;
  const float h = static_cast<float>(Window().height);
  // y is measured from the top to the text's baseline; the bar sits just above it.
  const float barBottom = h - y + 4.0f * view.sy;
  const Vec3 rgb{colour[0], colour[1], colour[2]};
  DrawColouredQuad(rgb, left, barBottom, width, 3.0f * view.sy, colour[3] * 0.6f);
  // A disabled slider shows its dimmed bar without a handle.
  if (!ItemEnabled(item)) return;
  const float fraction = SliderFraction(item, MenuSettingValue(item.Cvar));
  // The handle is 6 wide, hence the 3 to centre it on the value. It is 13 high on a bar of 3, so
  // it stands out by 5 above and below.
  DrawColouredQuad({1.0f, 1.0f, 1.0f}, left + fraction * width - 3.0f * view.sx,
                   barBottom - 5.0f * view.sy, 6.0f * view.sx, 13.0f * view.sy, colour[3]);
}

void DrawValue(const TRTCWMenuItem& item, const TMenuColour& colour, const TMenuView& view) {
  // A slider without a range has no scale to draw, so it falls through and shows its value as
  // text.
  if (item.Type == kTypeSlider && item.HasCvarRange) {
    DrawSlider(item, colour, view);
    return;
  }
  if (!FontValid(item.TextFont)) return;
  float x = 0.0f, y = 0.0f;
  TextOrigin(item, view, x, y);
  const float scale = TextScale(item);
  DrawFontText(ValueLabel(item), {colour[0], colour[1], colour[2]}, item.TextFont,
               ValueX(item, view), y, scale * view.sx, scale * view.sy, colour[3]);
}

void DrawMapList(const TRTCWMenus& menu, TRTCWMenuItem& item, const TMenuView& view) {
  const std::vector<std::string>& levels = Levels();
  const auto count = static_cast<int32_t>(levels.size());
  // Done before any row is drawn, because the selection may point past the end of a list that was
  // read again since the last frame.
  ClampList(item, count);
  const float rowHeight = RowHeight(item);
  const int32_t rows = VisibleRows(item);
  const TMenuColour& focus = menu.Def->Menu.FocusColor;
  const float scale = TextScale(item);
  for (int32_t row = 0; row < rows && item.ListTop + row < count; ++row) {
    const int32_t index = item.ListTop + row;
    const float top = item.Rect[1] + static_cast<float>(row) * rowHeight;
    if (index == item.ListSelected) {
      // The highlight stops short of the scroll strip's width, whether or not a strip is drawn.
      // Menu files may give negative sizes, hence the absolute value.
      const TScreenRect band = VirtualRectOnScreen(
          item.Rect[0], top, std::fabs(item.Rect[2]) - kScrollStripWidth, rowHeight, view);
      DrawColouredQuad({focus[0], focus[1], focus[2]}, band.left, band.bottom, band.width,
                       band.height, 0.45f);
    }
    if (!FontValid(item.TextFont)) continue;
    const float x = view.ox + (item.Rect[0] + 4.0f + static_cast<float>(item.TextAlignX)) * view.sx;
    // The baseline lies a quarter of a row above the row's bottom: 10.5 below the top of a row 14
    // high.
    const float baseline = -view.oy + (top + rowHeight - rowHeight * 0.25f) * view.sy;
    const TMenuColour& c = index == item.ListSelected ? TMenuColour{1, 1, 1, 1} : item.ForeColor;
    // A list colour with no alpha is drawn opaque, so its rows do not vanish.
    DrawFontText(levels[static_cast<size_t>(index)], {c[0], c[1], c[2]}, item.TextFont, x, baseline,
                 scale * view.sx, scale * view.sy, c[3] > 0.0f ? c[3] : 1.0f);
  }
  // The scroll strip: a click above its middle pages up, below pages down.
  if (count > rows) {
    const TScreenRect strip =
        VirtualRectOnScreen(item.Rect[0] + std::fabs(item.Rect[2]) - kScrollStripWidth,
                            item.Rect[1], kScrollStripWidth, std::fabs(item.Rect[3]), view);
    DrawColouredQuad({0.3f, 0.3f, 0.4f}, strip.left, strip.bottom, strip.width, strip.height, 0.6f);
    // The thumb covers the visible share of the list: 7 rows of 28 levels make it a quarter of the
    // strip.
    const float thumb = strip.height * static_cast<float>(rows) / static_cast<float>(count);
    // The way left for the thumb is the strip less its own height. With a strip of 100, a thumb of
    // 25 and the top at its last place, 21 of 21, the offset is 75 and the thumb touches the lower
    // end.
    const float offset = (strip.height - thumb) * static_cast<float>(item.ListTop) /
                         static_cast<float>(std::max(1, count - rows));
    DrawColouredQuad({focus[0], focus[1], focus[2]}, strip.left,
                     strip.bottom + strip.height - offset - thumb, strip.width, thumb, 0.9f);
  }
}

// The level chosen in the menu's level list; "" when it has none.
std::string ChosenLevel(const TRTCWMenus& menu) {
  // The first level list in the menu decides. Its selection is clamped for reading only, as the
  // list may not have been drawn since the levels changed.
  for (const TRTCWMenuItems& entry : menu.Def->Items) {
    if (!IsMapList(entry.Item)) continue;
    const std::vector<std::string>& levels = Levels();
    if (levels.empty()) return {};
    const auto index = static_cast<size_t>(
        std::clamp(entry.Item.ListSelected, 0, static_cast<int32_t>(levels.size()) - 1));
    return levels[index];
  }
  return {};
}

uint32_t LevelShot(const std::string& level) {
  TWidgetState& state = Widgets();
  const auto it = state.shots.find(level);
  if (it != state.shots.end()) return it->second;
  uint32_t texture = 0;
  const std::string name = "levelshots/" + level;
  // The file is looked for first, so the texture loader is asked only for a shot that exists.
  if (LevelShaders() &&
      !FindGameFileWithExtensions(name, {kImageExtensions.begin(), kImageExtensions.end()}).empty())
    texture = LevelShaders()->LoadGameTexture(name, false, false);
  state.shots[level] = texture;
  return texture;
}

void DrawLevelShot(const TRTCWMenus& menu, const TScreenRect& rect) {
  const std::string level = ChosenLevel(menu);
  if (level.empty()) return;
  const uint32_t texture = LevelShot(level);
  if (texture != 0)
    DrawTexturedQuad(texture, {1.0f, 1.0f, 1.0f}, rect.left, rect.bottom, rect.width, rect.height,
                     1.0f);
}

// ---- menus by name -------------------------------------------------------------------------

int32_t FindMenu(const std::string& name) {
  // The first menu of that name wins. The number returned stays usable only while the menus keep
  // their order.
  for (int32_t i = 0; i < EditMenuSystem().Count; ++i)
    if (SameText(EditMenuSystem().Menus[static_cast<size_t>(i)].Name, name)) return i;
  return -1;
}

// The game's quit confirmation, else ours; -1 when neither is loaded.
int32_t QuitMenu() {
  for (const char* name : kGameQuitMenus)
    if (const int32_t menu = FindMenu(name); menu >= 0) return menu;
  return FindMenu(kOwnQuitMenu);
}

void StartChosenLevel(int32_t menuNumber) {
  std::string level;
  // The menu that ran the script is asked first, then the open menus from the top of the stack
  // down. A start button on a menu without a level list thus uses the list of a menu beneath it.
  if (menuNumber >= 0 && menuNumber < EditMenuSystem().Count)
    level = ChosenLevel(EditMenuSystem().Menus[static_cast<size_t>(menuNumber)]);
  for (size_t s = EditMenuSystem().OpenStack.size(); level.empty() && s > 0; --s)
    level =
        ChosenLevel(EditMenuSystem().Menus[static_cast<size_t>(EditMenuSystem().OpenStack[s - 1])]);
  if (level.empty()) {
    Log(LogLevel::kWarning, "menus", "No level to start: the game folders hold none");
    return;
  }
  EntitiesHost().QueueCommandLine("map " + level);
}

// The uiScripts this engine does.
enum class TUIScript { kNone, kQuit, kStartServer, kLoadArenas, kCloseJoin, kCloseInGame };

TUIScript UIScriptOf(const std::string& line) {
  // Lower case on both sides, so the spelling in the menu file does not matter.
  const std::string name = Lower(UIScriptName(line));
  if (name == "quit") return TUIScript::kQuit;
  if (name == "startserver" || name == "skirmishstart") return TUIScript::kStartServer;
  if (name == "loadarenas") return TUIScript::kLoadArenas;
  if (name == "closejoin") return TUIScript::kCloseJoin;
  if (name == "closeingame") return TUIScript::kCloseInGame;
  return TUIScript::kNone;
}

// Every action record of a menu, for the load report.
template <typename F>
void ForEachAction(const TRTCWMenus& menu, F&& f) {
  // The menu's own record and its open and escape actions come first, then two records for each
  // item. FinishMenuLoad reads their Exec lines.
  f(menu.Def->Menu);
  f(menu.Def->OnOpen);
  f(menu.Def->OnEsc);
  for (const TRTCWMenuItems& entry : menu.Def->Items) {
    f(entry.Action);
    f(entry.DoubleClick);
  }
}

void AddOwnQuitMenu() {
  // Does nothing when no menu was loaded or a quit confirmation is already there, so a second call
  // adds no second copy.
  if (EditMenuSystem().Count == 0 || QuitMenu() >= 0) return;
  // The engine's own text: the fonts, and no files, variables or shaders.
  struct TFontsOnly final : TEntitiesHost {
    std::string FindFile(const std::string&) const override { return {}; }
    bool ReadFile(const std::string&, std::string&) const override { return false; }
    bool CvarExists(const std::string&) const override { return false; }
    void RequestShader(const std::string&) const override {}
    std::string DefaultCursor() const override { return {}; }
  };
  TRTCWMenus menu = ParseMenuFile(kOwnQuitMenuText, kOwnQuitMenu, {}, TFontsOnly{});
  // The game's pointer, as its first menu has it.
  const TRTCWassetGlobalDef& first = EditMenuSystem().Menus.front().Assets;
  menu.Assets.Cursor = first.Cursor;
  menu.Assets.CursorId = first.CursorId;
  menu.Assets.CursorIsShader = first.CursorIsShader;
  EditMenuSystem().Menus.push_back(std::move(menu));
  // Count has to follow the vector's size: FindMenu and the other range checks go by Count and
  // would miss the new menu.
  EditMenuSystem().Count = static_cast<int32_t>(EditMenuSystem().Menus.size());
  // Room for every menu, so that opening each of them once does not make the stack reallocate.
  EditMenuSystem().OpenStack.reserve(EditMenuSystem().Menus.size());
}

}  // namespace

// ---- public ----------------------------------------------------------------------------------

TScreenRect VirtualRectOnScreen(float x, float y, float w, float h, const TMenuView& view) {
  TScreenRect rect;
  rect.left = x * view.sx + view.ox;
  rect.width = std::fabs(w * view.sx);
  rect.height = std::fabs(h * view.sy);
  // Turns a y counted down from the top into a lower edge counted up from the window's bottom. In
  // a window 960 high with sy 2 and oy 0, y 180 and height 110 give 960 - 220 - 360 = 380.
  rect.bottom = static_cast<float>(Window().height) + view.oy - rect.height - y * view.sy;
  return rect;
}

// Decides whether a widget reacts at all: a disabled one shows a dash and takes no keys. A key
// bind needs a host with key bindings and a known command, other value widgets an available
// setting; items of other kinds always count as enabled.
bool ItemEnabled(const TRTCWMenuItem& item) {
  if (item.Type == kTypeBind)
    return !item.Cvar.empty() && EntitiesHost().HasKeyBindings() &&
           !MenuBindCommand(item.Cvar).empty();
  if (IsValueWidget(item)) return MenuSettingAvailable(item.Cvar);
  return true;
}

void DrawItemWidget(TRTCWMenus& menu, int32_t itemNumber, const TScreenRect& rect,
                    const TMenuColour& colour, const TMenuView& view) {
  // The record must be writable, because drawing a level list also corrects its selection and
  // scroll position.
  TRTCWMenuItem& item = MutableDef(menu).Items[static_cast<size_t>(itemNumber)].Item;
  if (IsValueWidget(item))
    DrawValue(item, colour, view);
  else if (IsMapList(item))
    DrawMapList(menu, item, view);
  // Tested separately from the widget kinds above, so an item can show the level shot as well as
  // its own value or list.
  if (item.OwnerDraw == kOwnerDrawMapCinematic || item.OwnerDraw == kOwnerDrawMapPreview)
    DrawLevelShot(menu, rect);
}

// Offers the frame's keys to the focused item and returns true when one was used. The menu number
// must be valid; the focus may be out of range, which means that no item has it.
bool HandleWidgetKeys(int32_t menuNumber) {
  TRTCWMenus& menu = EditMenuSystem().Menus[static_cast<size_t>(menuNumber)];
  if (menu.Focus < 0 || menu.Focus >= static_cast<int32_t>(menu.Def->Items.size())) return false;
  TRTCWMenuItems& entry = MutableDef(menu).Items[static_cast<size_t>(menu.Focus)];
  TRTCWMenuItem& item = entry.Item;
  const auto take = [](int key) { return EditMenuSystem().Input.Take(key); };
  if (IsMapList(item)) {
    const auto count = static_cast<int32_t>(Levels().size());
    if (take(kVirtualKeyUp)) {
      --item.ListSelected;
      ClampList(item, count);
      // True even at the first row, where the selection cannot move, so the key still counts as
      // used.
      return true;
    }
    if (take(kVirtualKeyDown)) {
      ++item.ListSelected;
      ClampList(item, count);
      return true;
    }
    if (take(kVirtualKeyReturn)) {
      // Return does what a second click on the chosen row does. Nothing of the item is used
      // afterwards, since an action may open or close menus.
      RunMenuAction(entry.DoubleClick, menuNumber);
      return true;
    }
    return false;
  }
  if (!IsValueWidget(item) || !ItemEnabled(item)) return false;
  // The type is tested before the key is taken. The other way round, Return would be used up here
  // and never reach the yes/no and multi widgets below.
  if ((item.Type == kTypeBind || IsTextField(item)) && take(kVirtualKeyReturn)) {
    StartCapture(menuNumber, menu.Focus);
    return true;
  }
  if (item.Type != kTypeYesNo && item.Type != kTypeMulti && item.Type != kTypeSlider) return false;
  if (take(kVirtualKeyLeft)) {
    StepWidget(item, -1);
    // The value is changed first, so the action already finds the new setting.
    RunMenuAction(entry.Action, menuNumber);
    return true;
  }
  // Return is not taken for a slider, so it stays in the input for whoever asks next.
  if (take(kVirtualKeyRight) || (item.Type != kTypeSlider && take(kVirtualKeyReturn))) {
    StepWidget(item, 1);
    RunMenuAction(entry.Action, menuNumber);
    return true;
  }
  return false;
}

bool ClickWidget(int32_t menuNumber, int32_t itemNumber, const TMenuView& view) {
  TRTCWMenus& menu = EditMenuSystem().Menus[static_cast<size_t>(menuNumber)];
  TRTCWMenuItems& entry = MutableDef(menu).Items[static_cast<size_t>(itemNumber)];
  TRTCWMenuItem& item = entry.Item;
  float mx = 0.0f, my = 0.0f;
  MouseInVirtual(view, mx, my);
  if (IsMapList(item)) {
    const auto count = static_cast<int32_t>(Levels().size());
    const int32_t rows = VisibleRows(item);
    if (count > rows && mx >= item.Rect[0] + std::fabs(item.Rect[2]) - kScrollStripWidth) {
      item.ListTop += my < item.Rect[1] + std::fabs(item.Rect[3]) / 2 ? -rows : rows;
      // The enclosing test guarantees count > rows, so the limits are in order. With 10 levels and
      // 7 rows, paging down from 0 asks for 7 and gets 3.
      item.ListTop = std::clamp(item.ListTop, 0, count - rows);
      // Brings the selection along onto the new page. If it stayed behind, ClampList would scroll
      // the list back to it at the next draw.
      item.ListSelected = std::clamp(item.ListSelected, item.ListTop, item.ListTop + rows - 1);
      return true;
    }
    const int32_t row =
        ClampedInteger(std::floor((my - item.Rect[1]) / RowHeight(item)), 0, rows - 1);
    const int32_t index = item.ListTop + row;
    // A click on the blank space below the last level is used up without changing the selection.
    if (index >= count) return true;
    // A second click on the chosen row is the list's double click.
    const bool hasDoubleClick = !entry.DoubleClick.Exec.empty() || !entry.DoubleClick.Open.empty();
    // No time is measured: a click on a row that is already chosen counts, however late it comes.
    // Without a double-click action the click just chooses the row again.
    if (index == item.ListSelected && hasDoubleClick) {
      RunMenuAction(entry.DoubleClick, menuNumber);
      return true;
    }
    item.ListSelected = index;
    ClampList(item, count);
    return true;
  }
  if (!IsValueWidget(item)) return false;
  // A disabled widget reports the click as handled, but neither its value nor its action is
  // touched.
  if (!ItemEnabled(item)) return true;
  if (item.Type == kTypeBind || IsTextField(item)) {
    StartCapture(menuNumber, itemNumber);
    return true;
  }
  if (item.Type == kTypeSlider && item.HasCvarRange) {
    const float left = ValueX(item, view);
    // The click's place along the bar becomes the fraction. Clicks on the label or past the bar's
    // end are clamped to the range's ends.
    SetSliderFraction(item, (view.mouseX - left) / (kSliderWidth * view.sx));
  } else {
    StepWidget(item, 1);
  }
  RunMenuAction(entry.Action, menuNumber);
  return true;
}

bool HandleCapturedKeys(int32_t menuNumber) {
  // Must come before the capture is read, because this call clears one that has gone stale. The
  // reference below stays valid, as clearing assigns to the same object.
  TRTCWMenuItem* item = CapturedItem();
  TCapture& capture = Widgets().capture;
  if (!item || capture.menu != menuNumber) return false;
  bool done = false;
  if (EditMenuSystem().Input.TakeClick()) {
    // A click elsewhere lets go of the keyboard, changing nothing.
    done = true;
  } else if (item->Type == kTypeBind) {
    // If several keys are down in the same frame, the one with the lowest code is bound.
    for (int key = 1; key < 256 && !done; ++key) {
      if (!EditMenuSystem().Input.Down(key)) continue;
      BindCapturedKey(*item, key);
      done = true;
    }
  } else {
    const TFieldEnd end = TypeIntoField(*item, capture.text);
    done = end != TFieldEnd::kTyping;
    if (end == TFieldEnd::kCommitted) {
      // The field's own action after a committed change.
      const int32_t itemNumber = capture.item;
      capture = {};
      EditMenuSystem().Input.TakeAll();
      RunMenuAction(EditMenuSystem()
                        .Menus[static_cast<size_t>(menuNumber)]
                        .Def->Items[static_cast<size_t>(itemNumber)]
                        .Action,
                    menuNumber);
      return true;
    }
  }
  // The widget has every key of the frame: none moves the focus or runs an
  // item, and none stays down for the next frame.
  EditMenuSystem().Input.TakeAll();
  if (done) capture = {};
  return true;
}

// Goes through CapturedItem, so a capture whose menu has closed is ended here and not reported.
bool MenuCapturesInput() { return CapturedItem() != nullptr; }

bool IsUIScriptLine(const std::string& line) { return SameText(FirstWordOf(line), "uiscript"); }

bool UIScriptSupported(const std::string& line) { return UIScriptOf(line) != TUIScript::kNone; }

void RunUIScript(const std::string& line, int32_t menuNumber) {
  switch (UIScriptOf(line)) {
    case TUIScript::kQuit: {
      // From the confirmation itself (or with none loaded) the game quits;
      // elsewhere the confirmation opens.
      const int32_t confirm = QuitMenu();
      // The same script serves both steps. Run from the main menu, it opens the confirmation; run
      // by that menu's "Yes", the menu number is the confirmation's own and the game quits.
      const bool fromConfirm = confirm >= 0 && confirm == menuNumber;
      if (confirm < 0 || fromConfirm) {
        EntitiesHost().QueueCommandLine("quit");
      } else {
        OpenMenu(EditMenuSystem().Menus[static_cast<size_t>(confirm)].Name);
      }
      break;
    }
    case TUIScript::kStartServer:
      StartChosenLevel(menuNumber);
      break;
    case TUIScript::kLoadArenas:
      // Only marks the list as old. The folders are read when the levels are next needed.
      Widgets().levelsRead = false;
      break;
    case TUIScript::kCloseJoin:
      if (menuNumber >= 0 && menuNumber < EditMenuSystem().Count) {
        CloseMenu(EditMenuSystem().Menus[static_cast<size_t>(menuNumber)].Name);
        // Leads back to the main menu, if the game names one, after the join menu has closed.
        if (!GameInfo().mainMenu.empty()) OpenMenu(GameInfo().mainMenu);
      }
      break;
    case TUIScript::kCloseInGame:
      // Back to the game: every menu over the level closes.
      if (World().mapLoaded)
        CloseAllMenus();
      else if (menuNumber >= 0 && menuNumber < EditMenuSystem().Count)
        CloseMenu(EditMenuSystem().Menus[static_cast<size_t>(menuNumber)].Name);
      break;
    // Scripts not done here are passed over silently at this point; FinishMenuLoad has a line in
    // the log for them.
    case TUIScript::kNone:
      break;
  }
}

bool MenuCommandExists(const std::string& line) {
  // Only the first word counts, and its arguments are not checked.
  const std::string word = FirstWordOf(line);
  // The console also takes "<variable> [value]".
  if (!word.empty() && Cvars().FindVariable(word) >= 0) return true;
  for (int32_t i = 0; i < Commands().Count(); ++i)
    if (SameText(Commands().At(i).command.name, word)) return true;
  return false;
}

// Called when the game's menus are in place. It completes them with a quit confirmation, then
// reports the actions this engine does not do, in one line for scripts and one for commands
// instead of one for each use.
void FinishMenuLoad() {
  // Comes first, so the actions of our own confirmation go through the same check.
  AddOwnQuitMenu();
  // Each name once, in the spelling first met.
  std::vector<std::string> scripts, commands;
  // Keys are in lower case with a prefix for the kind, so a script and a command of the same name
  // are both reported, while "Foo" and "foo" of one kind are reported once.
  std::set<std::string> seen;
  for (const TRTCWMenus& menu : EditMenuSystem().Menus)
    ForEachAction(menu, [&](const TRTCWMenuItem& record) {
      if (record.Exec.empty()) return;
      const bool script = IsUIScriptLine(record.Exec);
      if (script ? UIScriptSupported(record.Exec) : MenuCommandExists(record.Exec)) return;
      const std::string name = script ? UIScriptName(record.Exec) : FirstWordOf(record.Exec);
      if (name.empty() || !seen.insert((script ? "s " : "c ") + Lower(name)).second) return;
      (script ? scripts : commands).push_back(name);
    });
  const auto join = [](const std::vector<std::string>& names) {
    std::string text;
    for (const std::string& name : names) text += (text.empty() ? "" : ", ") + name;
    return text;
  };
  if (!scripts.empty())
    Log(LogLevel::kInfo, "menus", "Menu uiScripts not supported here: " + join(scripts));
  if (!commands.empty())
    Log(LogLevel::kInfo, "menus", "Menu commands not supported here: " + join(commands));
}

// Drops the capture, the level names and the shots together, so no menu number or texture number
// outlives the menus it came from.
void ClearMenuWidgets() {
  Widgets() = {};
  ForgetChosenDisplay();
}

}  // namespace vx
