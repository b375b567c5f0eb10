// The console: log packing and scrolling, keyboard input and history, the
// executor's fall-through, and what the open console and the HUD draw.
// Scrolling and input run on a console of their own (no engine); drawing
// runs on the headless engine.
#include "engine/console/console.h"

#include <gtest/gtest.h>

#include <array>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "engine/platform/gl_api.h"
#include "engine/world/world_state.h"
#include "engine/platform/platform.h"
#include "engine/shell/engine_state.h"
#include "engine/shell/frame.h"
#include "engine/shell/player_input.h"
#include "engine/shell/game_state.h"
#include "engine/shell/gl_window.h"
#include "engine/platform/hires_timer.h"
#include "engine/materials/overlay.h"
#include "engine/platform/system_font.h"
#include "engine/shell/startup_notice.h"
#include "tests/engine_fixture.h"

namespace {

using vxtest::Rgb;

constexpr int kPageUp = 33, kEnter = 13, kShift = 16, kUp = 38, kDown = 40, kBackspace = 8;

// Key presses and typed characters as the window delivers them: a key code
// for each entry, characters as their own entries ('A'..'Z', '0'..'9' and
// punctuation typed as text).
struct Typed {
  std::vector<vx::TTypedInput> entries;
  Typed& Key(int key) {
    entries.push_back({key, 0});
    return *this;
  }
  Typed& Text(const std::string& text) {
    for (const char c : text) entries.push_back({0, c});
    return *this;
  }
};

// Presses each key of `keys` in its own frame, as a typist would.
void Type(vx::TConsole& console, const std::vector<int>& keys) {
  for (const int key : keys) {
    std::array<uint8_t, 256> state{};
    state[static_cast<size_t>(key)] = 1;
    Typed typed;
    if (key >= 'A' && key <= 'Z')
      typed.Text(std::string(1, static_cast<char>(key)));
    else
      typed.Key(key);
    console.HandleKeys(state.data(), typed.entries);
  }
}

TEST(ConsoleLog, PrintBlockPacksFourNamesToALine) {
  struct Case {
    std::string block;
    std::vector<std::string> lines;
  };
  const Case cases[] = {
      {"a\nb\nc\nd\ne\nf\ng\nh\ni", {"   a b c d", "   e f g h", "   i"}},
      {"a\r\nb\rc", {"   a", "   b", "   c"}},
      {"a\nb\nc\nd\n", {"   a b c d"}},
  };
  for (const Case& c : cases) {
    vx::TConsole console(320, 240, false);
    console.PrintBlock(c.block);
    EXPECT_EQ(console.Log(), c.lines) << c.block;
  }
}

TEST(ConsoleLog, PrintOnceSkipsARepeatOfTheNewestLine) {
  vx::TConsole console(320, 240, false);
  console.PrintOnce("Shader error");
  console.PrintOnce("SHADER ERROR");
  console.Print("x");
  console.PrintOnce("Shader error");
  EXPECT_EQ(console.Log(), (std::vector<std::string>{"Shader error", "   x", "Shader error"}));
}

// A per-frame error reaches the terminal (and the console window) once,
// however many frames repeat it; the in-game log keeps its own rule.
TEST(ConsoleLog, PrintOnceLinesAreMirroredOnce) {
  vx::TConsole console(320, 240, false);
  testing::internal::CaptureStdout();
  for (int frame = 0; frame < 5; ++frame) {
    console.PrintOnce("SCRIPT> Unknown Command");
    console.PrintOnce("Menu Roq File Not Found");
  }
  std::fflush(stdout);
  const std::string out = testing::internal::GetCapturedStdout();
  for (const std::string line : {"SCRIPT> Unknown Command\n", "Menu Roq File Not Found\n"}) {
    const size_t at = out.find(line);
    ASSERT_NE(at, std::string::npos) << out;
    EXPECT_EQ(out.find(line, at + 1), std::string::npos) << out;
  }
  EXPECT_EQ(console.Log().size(), 10u);  // alternating lines are no repeats
}

// A script flooding the log keeps memory flat: the oldest lines go, and the
// first line says how many.
TEST(ConsoleLog, TheLogDropsItsOldestLinesPastItsBound) {
  vx::TConsole console(320, 240, false);
  console.maxLogLines = 100;
  testing::internal::CaptureStdout();
  for (int i = 0; i < 1000; ++i) console.Print("line " + std::to_string(i));
  for (int i = 0; i < 50; ++i) console.PrintOnce(i % 2 ? "odd" : "even");
  testing::internal::GetCapturedStdout();
  const std::vector<std::string>& log = console.Log();
  EXPECT_LE(log.size(), 101u);
  EXPECT_GE(log.size(), 90u);
  EXPECT_EQ(log.back(), "odd");
  EXPECT_EQ(log[1], "   line " + std::to_string(1050 - log.size() + 1)) << log[1];
  EXPECT_EQ(log.front(), "   " + std::to_string(1050 - (log.size() - 1)) + " older lines dropped");
  console.Clear();
  console.Print("fresh");
  EXPECT_EQ(console.Log(), std::vector<std::string>{"   fresh"});
}

TEST(ConsoleScroll, LinesArrivingWhileScrolledBackKeepTheViewInPlace) {
  vx::TConsole console(320, 240, false);  // 20 rows
  ASSERT_EQ(console.rows, 20);
  for (int i = 0; i < 30; ++i) console.Print("line " + std::to_string(i));
  EXPECT_EQ(console.scroll, 0);
  ASSERT_EQ(console.PageLines(), 18);
  Type(console, {kPageUp});
  EXPECT_EQ(console.scroll, 11);  // a page, held where the oldest line shows
  for (int i = 0; i < 3; ++i) console.Print("more");
  EXPECT_EQ(console.scroll, 14);

  // End, Home and Page Down.
  Type(console, {35});
  EXPECT_EQ(console.scroll, 0);
  Type(console, {36});
  EXPECT_EQ(console.scroll, 33 - 20 - 1);
  Type(console, {34});
  EXPECT_EQ(console.scroll, 0);
}

TEST(ConsoleScroll, ANewCommandJumpsBackToTheNewestLine) {
  vx::TConsole console(320, 240, false);
  for (int i = 0; i < 60; ++i) console.Print("line " + std::to_string(i));
  Type(console, {kPageUp, kPageUp});
  ASSERT_GT(console.scroll, 0);
  Type(console, {'X', kEnter});
  EXPECT_EQ(console.scroll, 0);
}

TEST(ConsoleScroll, AShortLogDoesNotScroll) {
  vx::TConsole console(320, 240, false);
  for (int i = 0; i < 10; ++i) console.Print("line");
  Type(console, {kPageUp, 36});
  EXPECT_EQ(console.scroll, 0);
  Type(console, {34});
  EXPECT_EQ(console.scroll, 0);
}

TEST(ConsoleInput, TypedTextAndKeysKeepTheirOrderWithinOneFrame) {
  struct Case {
    Typed typed;  // all within one frame
    std::string input;
    std::vector<std::string> history;
  };
  const Case cases[] = {
      {Typed().Text("help"), "help", {}},  // not "EHLP": no reordering by key code
      {Typed().Text("time"), "time", {}},
      {Typed().Text("Cg_Fov 90_|\\>"), "Cg_Fov 90_|\\>", {}},
      {Typed().Text("ab").Key(kBackspace).Text("c"), "ac", {}},
      {Typed().Text("clr").Key(kEnter).Text("x"), "x", {"clr"}},
      {Typed().Key(27).Key(9), "", {}},  // Escape and Tab type nothing
  };
  for (const Case& c : cases) {
    vx::TConsole console(320, 240, false);
    std::array<uint8_t, 256> keys{};
    keys['W'] = keys[kShift] = keys[kEnter] = 1;
    console.HandleKeys(keys.data(), c.typed.entries);
    EXPECT_EQ(console.input, c.input);
    EXPECT_EQ(console.History(), c.history);
  }
}

TEST(ConsoleInput, HistoryStopsAtItsEnds) {
  vx::TConsole console(320, 240, false);
  Type(console, {kEnter});  // an empty line does nothing
  EXPECT_TRUE(console.Log().empty());
  Type(console, {'A', kEnter, 'B', kEnter});
  ASSERT_EQ(console.History(), (std::vector<std::string>{"A", "B"}));
  EXPECT_EQ(console.historyIndex, 2);
  std::vector<std::string> seen;
  for (const int key : {kUp, kUp, kUp, kDown, kDown, kDown, kUp}) {
    Type(console, {key});
    seen.push_back(console.input);
  }
  // Up stops at the oldest line; Down past the newest gives the fresh line.
  EXPECT_EQ(seen, (std::vector<std::string>{"B", "A", "A", "B", "", "", "B"}));
}

TEST(ConsoleInput, ALineBeforeTheEngineRunsIsRefused) {
  ASSERT_FALSE(vx::EngineInitialised());
  vx::TConsole console(320, 240, false);
  EXPECT_FALSE(console.Execute("quit"));
  EXPECT_EQ(console.Log(), (std::vector<std::string>{"   Engine not running, line ignored: quit"}));
}

class ConsoleTest : public vxtest::EngineTest {
 protected:
  // A 24-bit uncompressed TGA of one colour.
  void WriteTga(const std::string& relative, int side, Rgb colour) const {
    std::string data(18, '\0');
    data[2] = 2;
    data[12] = static_cast<char>(side);
    data[14] = static_cast<char>(side);
    data[16] = 24;
    for (int i = 0; i < side * side; ++i) {
      data += static_cast<char>(colour.b);
      data += static_cast<char>(colour.g);
      data += static_cast<char>(colour.r);
    }
    WriteFile(relative, data);
  }

  static bool IsWhite(Rgb p) { return p.r > 200 && p.g > 200 && p.b > 200; }
  static bool Near(Rgb p, Rgb q) {
    return std::abs(p.r - q.r) <= 2 && std::abs(p.g - q.g) <= 2 && std::abs(p.b - q.b) <= 2;
  }
  // White pixels in rows y0..y1 (bottom-up) of the frame.
  static int WhiteIn(const std::vector<uint8_t>& pixels, int width, int y0, int y1) {
    int count = 0;
    for (int y = y0; y <= y1; ++y)
      for (int x = 0; x < width; ++x) count += IsWhite(PixelAt(pixels, width, x, y));
    return count;
  }
};

TEST_F(ConsoleTest, ExecutorFallsThroughFromCommandsToVariables) {
  WriteSettings("0");
  ASSERT_TRUE(Start());
  struct Case {
    std::string line;
    std::vector<std::string> tail;  // the newest log lines afterwards
  };
  const Case cases[] = {
      {"cg_fov", {"   ", "   cg_fov", "   cg_fov: 45"}},
      {"  CG_Fov  ", {"   ", "   cg_fov", "   CG_Fov: 45"}},
      {"   ", {"   CG_Fov: 45"}},  // a blank line is ignored: nothing new
      {"frobnicate  now", {"   ", "   frobnicate  now", "   Unknown command: frobnicate  now"}},
  };
  for (const Case& c : cases) {
    Run(c.line);
    const auto& log = vx::Console()->Log();
    ASSERT_GE(log.size(), c.tail.size());
    EXPECT_EQ(std::vector<std::string>(log.end() - static_cast<long>(c.tail.size()), log.end()),
              c.tail)
        << c.line;
  }
  // Words split at blanks only; the arguments are joined with one blank.
  vx::Console()->Execute("mapname  a\tb   c");
  EXPECT_EQ(vx::Console()->Arguments(), (std::vector<std::string>{"mapname", "a\tb", "c"}));
  EXPECT_EQ(vx::Console()->GetArgs(), "a\tb c");
}

TEST_F(ConsoleTest, OpenConsoleDrawsBackgroundAndTextOverTheView) {
  WriteSettings("0", 320, 240);
  const Rgb dark{96, 16, 16};
  WriteTga("Main/gfx/console.tga", 8, dark);
  ASSERT_TRUE(Start());
  ASSERT_NE(vx::ConsoleState().texture, 0u);
  const auto pixels = DrawAndReadPixels();
  ASSERT_TRUE(vx::Console()->open);  // no world: forced open
  const Rgb clear{40, 111, 162};
  int background = 0, text = 0, cleared = 0;
  for (int y = 0; y < 240; ++y) {
    for (int x = 0; x < 320; ++x) {
      const Rgb p = PixelAt(pixels, 320, x, y);
      background += Near(p, dark);
      text += IsWhite(p);
      cleared += Near(p, clear);
    }
  }
  EXPECT_EQ(cleared, 0);                 // the console covers the whole view
  EXPECT_GT(background, 320 * 240 / 2);  // mostly the console texture
  EXPECT_GT(text, 500);                  // the log lines
  // The newest log line sits two rows above the input line, which is on the
  // bottom row (rows 20: input top 225, newest line top 201).
  EXPECT_GT(WhiteIn(pixels, 320, 240 - 213, 240 - 203), 0);
  // The input line ">" at the left of the bottom row.
  int promptPixels = 0;
  for (int y = 0; y < 12; ++y)
    for (int x = 0; x < 10; ++x) promptPixels += IsWhite(PixelAt(pixels, 320, x, y));
  EXPECT_GT(promptPixels, 0);
}

TEST_F(ConsoleTest, ClosedConsoleOverAWorldShowsOnlyTheVersionLine) {
  WriteSettings("0", 320, 240);
  ASSERT_TRUE(Start());
  vx::SetWorldActive(true);  // as if a level were shown
  vx::Console()->open = false;
  vx::ClearStartupNotices();  // the "no levels" notice is not this test's
  const auto pixels = DrawAndReadPixels();
  EXPECT_FALSE(vx::Console()->open);
  // " Project Vexlar v1.4 Alpha" with its baseline 4 pixels above the bottom.
  EXPECT_GT(WhiteIn(pixels, 320, 0, 14), 20);
  EXPECT_EQ(WhiteIn(pixels, 320, 20, 239), 0);
  EXPECT_TRUE(Near(PixelAt(pixels, 320, 300, 120), Rgb{40, 111, 162}));

  // While F12 is held no other key is handled.
  vx::SetKeyDown(vx::kKeyScreenshot, true);
  vx::SetKeyDown(vx::kKeyConsole, true);
  DrawAndReadPixels();
  EXPECT_FALSE(vx::Console()->open);
  EXPECT_EQ(vx::Window().keyState[vx::kKeyScreenshot], 1);
  vx::SetKeyDown(vx::kKeyScreenshot, false);

  // The toggle key opens it with the slide; it does not reach the input line.
  DrawAndReadPixels();
  EXPECT_TRUE(vx::Console()->open);
  EXPECT_TRUE(vx::Console()->sliding);
  EXPECT_EQ(vx::Window().keyState[vx::kKeyConsole], 0);
  EXPECT_EQ(vx::Console()->input, "");
  vx::SetWorldActive(false);
}

TEST_F(ConsoleTest, WindowEventsTypeInOrderAndEscapeClosesTheConsole) {
  WriteSettings("0", 320, 240);
  ASSERT_TRUE(Start());
  vx::SetWorldActive(true);
  auto send = [](vx::platform::EventType type, int key, const std::string& text = "") {
    vx::platform::Event event;
    event.type = type;
    event.a = key;
    event.text = text;
    vx::GLWindowProc(event);
  };
  using vx::platform::EventType;
  // The console key's own character never reaches the line.
  send(EventType::KeyDown, vx::kKeyConsole);
  send(EventType::TextInput, 0, "`");
  DrawAndReadPixels();
  ASSERT_TRUE(vx::Console()->open);
  EXPECT_FALSE(vx::PointerWanted());  // the pointer is free over an open console
  // A whole command typed within one frame, keys and text interleaved as
  // the window system sends them.
  for (const char c : std::string("time")) {
    send(EventType::KeyDown, std::toupper(c));
    send(EventType::TextInput, 0, std::string(1, c));
  }
  send(EventType::KeyDown, 13);
  DrawAndReadPixels();
  EXPECT_TRUE(LogHas("   time")) << Log();
  EXPECT_FALSE(LogHas("   Unknown command: itme"));
  EXPECT_EQ(vx::Console()->input, "");

  send(EventType::KeyDown, vx::kKeyEscape);
  DrawAndReadPixels();
  EXPECT_FALSE(vx::Console()->open);
  EXPECT_TRUE(vx::PointerWanted());
  vx::SetPaused(true);
  EXPECT_FALSE(vx::PointerWanted());
  vx::SetPaused(false);
  // Text typed with the console closed is not kept for later.
  send(EventType::TextInput, 0, "w");
  DrawAndReadPixels();
  EXPECT_TRUE(vx::Window().typed.empty());
  vx::SetWorldActive(false);
}

TEST_F(ConsoleTest, AnOpenConsoleTakesEveryKeyButShiftAndCtrl) {
  WriteSettings("0", 320, 240);
  ASSERT_TRUE(Start());
  vx::SetWorldActive(true);
  vx::SetKeyDown(vx::kKeyConsole, true);
  DrawAndReadPixels();
  ASSERT_TRUE(vx::Console()->open);
  for (const int key : {vx::kKeyForward, kShift, 17, kEnter, vx::kKeyPause})
    vx::SetKeyDown(key, true);
  DrawAndReadPixels();
  // Shift stays for the movement code, Ctrl for the next frame's Ctrl+V.
  for (int key = 0; key < 256; ++key)
    EXPECT_EQ(vx::Window().keyState[key], key == kShift || key == 17 ? 1 : 0) << key;
  EXPECT_FALSE(vx::PlayerButtons().forward);
  EXPECT_FALSE(vx::World().paused);
  vx::ConsumeAllKeys();
  vx::SetWorldActive(false);
}

TEST_F(ConsoleTest, SlideTakesFiveHundredMillisecondsOfFrameTime) {
  WriteSettings("0", 320, 240);
  ASSERT_TRUE(Start());
  vx::SetWorldActive(true);
  vx::TConsole& console = *vx::Console();
  console.open = true;
  console.Toggle();
  ASSERT_TRUE(console.sliding);
  vx::Timer()->frameTime = 0.1;
  console.UpdateLayout();
  EXPECT_FLOAT_EQ(console.slideTime, 100.0f);
  EXPECT_FLOAT_EQ(console.slideHeight, console.rows * 12 * 0.2f);
  for (int i = 0; i < 4; ++i) console.UpdateLayout();
  EXPECT_FALSE(console.sliding);
  EXPECT_TRUE(console.slideDone);
  EXPECT_FLOAT_EQ(console.slideHeight, -1.0f);
  // Closing has no animation.
  console.open = false;
  console.Toggle();
  EXPECT_TRUE(console.slideDone);
  EXPECT_FLOAT_EQ(console.slideTime, 500.0f);
  vx::SetWorldActive(false);
}

// The overlay primitives drawn straight into a cleared frame with the 2D
// projection of the frame driver.
class OverlayTest : public ConsoleTest {
 protected:
  template <typename Draw>
  std::vector<uint8_t> DrawOverlay(Draw draw) {
    namespace gl = vx::gl;
    gl::glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    gl::glDisable(GL_TEXTURE_2D);
    gl::glDisable(GL_DEPTH_TEST);
    gl::glMatrixMode(GL_PROJECTION);
    gl::glLoadIdentity();
    gl::glOrtho(0, vx::Window().width, 0, vx::Window().height, -1, 1);
    draw();
    gl::glFinish();
    std::vector<uint8_t> pixels(static_cast<size_t>(vx::Window().width) * vx::Window().height * 3);
    gl::glPixelStorei(GL_PACK_ALIGNMENT, 1);
    gl::glReadPixels(0, 0, vx::Window().width, vx::Window().height, GL_RGB, GL_UNSIGNED_BYTE,
                     pixels.data());
    return pixels;
  }
};

TEST_F(OverlayTest, QuadsAndAlignedTextLandWhereTheyShould) {
  WriteSettings("0", 200, 100);
  ASSERT_TRUE(Start());
  const vx::TConsole& console = *vx::Console();
  ASSERT_TRUE(console.fontReady);

  // Texture 0 shows the plain colour; alpha 0.5 lets the clear colour through.
  auto pixels = DrawOverlay([] { vx::DrawColouredQuad({1, 0, 0}, 10, 10, 20, 20, 0.5f); });
  EXPECT_TRUE(Near(PixelAt(pixels, 200, 15, 15), Rgb{148, 56, 81}));
  EXPECT_TRUE(Near(PixelAt(pixels, 200, 35, 15), Rgb{40, 111, 162}));
  EXPECT_TRUE(Near(PixelAt(pixels, 200, 15, 35), Rgb{40, 111, 162}));

  // Right-aligned at x = width - 10, counted from the top: the text ends 10
  // pixels from the right edge inside the top line.
  const vx::Vec3 white{1, 1, 1};
  pixels = DrawOverlay([&] {
    vx::DrawTextAligned("MMMM", white, console.font.get(), 190, 0, 1, 12, vx::kAlignRight);
  });
  int minX = 200, maxX = -1, minY = 100;
  for (int y = 0; y < 100; ++y)
    for (int x = 0; x < 200; ++x)
      if (IsWhite(PixelAt(pixels, 200, x, y))) {
        minX = std::min(minX, x);
        maxX = std::max(maxX, x);
        minY = std::min(minY, y);
      }
  EXPECT_LE(maxX, 189);
  EXPECT_GE(maxX, 186);
  EXPECT_EQ(minX, 190 - vx::TextWidth("MMMM", console.font.get()) + 1);
  EXPECT_GE(minY, 100 - 12 - 3);  // the baseline is 12 pixels below the top

  // Codes above 126 have no glyph: nothing drawn, 7 pixels counted.
  pixels = DrawOverlay([&] { vx::DrawTextAt("\xC8\xFF", white, console.font.get(), 50, 50, 1); });
  EXPECT_EQ(WhiteIn(pixels, 200, 0, 99), 0);
  EXPECT_EQ(vx::TextWidth("\xC8\xFF", console.font.get()), 14);
  EXPECT_EQ(vx::TextWidth("abc", nullptr), 21);
}

TEST_F(OverlayTest, WithoutTheFontFileTheBuiltInFaceDraws) {
  WriteSettings("0", 200, 100);
  ASSERT_TRUE(Start());
  const auto font = vx::BuildSystemFont((base / "missing.ttf").string());
  ASSERT_TRUE(font->builtIn);
  EXPECT_EQ(vx::TextWidth("Ab~\t", font.get()), 28);
  const auto pixels = DrawOverlay([&] {
    vx::DrawTextAt("Hello", vx::Vec3{1, 1, 1}, font.get(), 20, 50, 1);
  });
  EXPECT_GT(WhiteIn(pixels, 200, 50, 57), 20);  // capitals stand 7 pixels on the baseline
  EXPECT_EQ(WhiteIn(pixels, 200, 58, 99), 0);
  vx::DeleteSystemFontAtlas(*font);
}

}  // namespace
