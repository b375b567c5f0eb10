// Start-up problems on screen (see startup_notice.h).
#include "engine/shell/startup_notice.h"

#include <algorithm>

#include "engine/common/log.h"
#include "engine/console/console.h"
#include "engine/materials/overlay.h"
#include "engine/platform/gl_api.h"
#include "engine/platform/window_state.h"
#include "engine/entities/menus.h"
#include "engine/world/world_state.h"

namespace vx {

namespace {

// Collects problem lines during start-up, logs each at once, repeats them together once and draws
// them in a centred band until ClearStartupNotices empties the list. All the functions share this
// one record.
TStartupNotices gNotices;

}  // namespace

const TStartupNotices& StartupNotices() { return gNotices; }

namespace {
// Lines past the eighth are still logged, but neither repeated nor drawn.
constexpr size_t kMaxNotices = 8;
constexpr float kLine = 14.0f;
}  // namespace

void AddStartupNotice(const std::string& line) {
  Log(LogLevel::kWarning, "shell", line);
  if (gNotices.lines.size() < kMaxNotices) gNotices.lines.push_back(line);
}

void RepeatStartupNotices() {
  if (gNotices.lines.empty() || gNotices.shown) return;
  gNotices.shown = true;
  EngineLog("");
  EngineLog("--- Start-up problems ---");
  for (const std::string& line : gNotices.lines) EngineLog(line);
}

// Resets the shown flag as well, so notices added later can be repeated again.
void ClearStartupNotices() { gNotices = {}; }

void DrawStartupNotices() {
  if (gNotices.lines.empty() || !Console() || !Console()->fontReady) return;
  // Over the menu or the empty screen; a model or a video being shown has
  // the player's eyes.
  if (World().worldActive && !AnyMenuOpen()) return;
  const TSystemFont* font = Console()->font.get();
  // The extra line is the dismissal hint. Three notices make 4 * 14 + 12 = 68 pixels, so in a
  // window 480 high bandY is 206.
  const auto count = static_cast<float>(gNotices.lines.size() + 1);
  const float bandHeight = count * kLine + 12.0f;
  const float bandY = static_cast<float>(Window().height) / 2.0f - bandHeight / 2.0f;
  DrawColouredQuad({0.0f, 0.0f, 0.0f}, 0.0f, bandY, static_cast<float>(Window().width), bandHeight,
                   0.8f);
  std::vector<std::string> lines = gNotices.lines;
  lines.push_back("(any key to dismiss)");
  // Text is placed from the window's top, with half of the 12 spare pixels above it: 480 - 206 -
  // 68 + 6 = 212.
  float top = static_cast<float>(Window().height) - bandY - bandHeight + 6.0f;
  for (const std::string& line : lines) {
    const int32_t width = TextWidth(line, font);
    // A line wider than the window starts 4 pixels in, so its beginning stays readable.
    const float x = std::max(4.0f, static_cast<float>(Window().width - width) / 2.0f);
    DrawTextTop(line, {1.0f, 0.85f, 0.3f}, font, x, top, 1.0f, kLine);
    top += kLine;
  }
  glColor3f(1.0f, 1.0f, 1.0f);
}

}  // namespace vx
